// The player runs none of the hostile pages' code: each row of the table is published as it is, not
// cleaned by the capture, as a screen and as the rich text of a lead step (text, button label, field
// label); its marker fires nowhere, not even when its links and buttons are clicked, and the page keeps
// its look.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { button, capturedPage, makePublication, nextPagesPublication, step, templateDir } from './support/fixture.mjs';
import { saverScriptSources } from '../../scripts/asset-steps/web-player.mjs';
import { hostileRows, recordMarkers } from './support/hostile.mjs';
import { waitStep } from './support/player.mjs';

const rows = hostileRows();
let server;
let browser;
const roots = [];

before(async () => {
    server = await startServer(fs.mkdtempSync('/tmp/quillet-empty-'));
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    for (const root of roots)
        fs.rmSync(root, { recursive: true, force: true });
});

// As the publication build starts every screen file; the player must keep working with it.
const saverBundle = fs.readFileSync(path.join(templateDir, '../../../scripts/Resources/Javascript/single-file.js'), 'utf8');
const screenPolicy = '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; img-src data:; ' +
    'font-src data:; media-src data:; style-src data: \'unsafe-inline\'; ' +
    `script-src ${saverScriptSources(saverBundle)}; object-src 'none'; base-uri 'none'; form-action 'none'">`;

function publish(row) {
    const page = capturedPage(`<h1 class="kept">Kept ${row.name}</h1>${row.body}`, '.kept { color: rgb(1, 2, 3); }')
        .replace('<!DOCTYPE html>', '\ufeff<!DOCTYPE html><meta charset="utf-8">' + screenPolicy);
    const lead = step(1, 'lead', {
        texts: [{
            'text.item.label': 'Text Field', 'text.item.text': row.body, 'text.item.text.internal': row.body,
            'text.item.font': 'Montserrat', 'text.item.font.size': 10, 'text.item.font.color': 'rgba(39,39,39,1.00)',
            'text.item.order': 1,
        }],
        buttons: [button('Go', 'next', { text: row.body, 'text.internal': row.body })],
        fields: [row.body],
    });
    const files = row.frame ? { 'frame.html': row.frame } : {};
    const root = makePublication({ projects: [{ name: 'project', title: row.name, pages: [
        { folder: 'Screen001', html: page, files, steps: [lead] },
    ] }] });
    roots.push(root);
    return root;
}

for (const row of rows) {
    test(`hostile page ${row.name}: nothing of it runs in the player`, async () => {
        server.setRoot(publish(row));
        const { page } = await openPage(browser.browser, server.origin);
        await recordMarkers(page);
        await page.goto(server.origin + '/index.html');
        await waitStep(page, 1);
        await new Promise(resolve => setTimeout(resolve, 300));
        const clicked = await page.evaluate(() => {
            const targets = [...document.querySelectorAll('#quilPageHolder [id=hit]'),
                ...quilUi().querySelectorAll('.quil-box [id=hit]')];
            for (const target of targets)
                target.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
            return targets.length;
        });
        await new Promise(resolve => setTimeout(resolve, 500));
        const result = await page.evaluate(() => ({
            fired: window.__fired,
            kept: getComputedStyle(document.querySelector('#quilPageHolder h1.kept')).color,
            step: document.documentElement.dataset.quilletStep,
        }));
        assert.deepEqual(result, { fired: [], kept: 'rgb(1, 2, 3)', step: '1' });
        if (row.click)
            assert.ok(clicked > 0, 'the link or button to click is there');
        await page.close();
    });
}

// The player shows the shadow roots a screen declares (DOMParser attaches none), nested ones and those
// in the older form too, cleaned like the rest of the page; frames and links in them load nothing.
test('declared shadow roots are shown, cleaned, in the player', async () => {
    const mark = 'top.postMessage(`fired:shadow`,`*`)';
    const body = '<h1 class="kept">Kept</h1><div id="host"><template shadowrootmode="open">' +
        '<style>p { color: rgb(7, 8, 9); }</style><p>Inside</p>' +
        `<img src="/none.png" onerror="${mark}"><script>${mark}</script>` +
        '<iframe src="http://127.0.0.1:9/f.html"></iframe><link rel="stylesheet" href="//127.0.0.1:9/s.css">' +
        '<section><template shadowroot="open"><b>Deeper</b></template></section></template></div>';
    const root = makePublication({ projects: [{ name: 'project', title: 'shadow', pages: [
        { folder: 'Screen001', html: capturedPage(body, '.kept { color: rgb(1, 2, 3); }'), steps: [step(1, 'text')] },
    ] }] });
    roots.push(root);
    server.setRoot(root);
    const { page, outside } = await openPage(browser.browser, server.origin);
    await recordMarkers(page);
    await page.goto(server.origin + '/index.html');
    await waitStep(page, 1);
    await new Promise(resolve => setTimeout(resolve, 300));
    const shown = await page.evaluate(() => {
        const host = document.querySelector('#quilPageHolder #host');
        const shadow = host && host.shadowRoot;
        const deeper = shadow && shadow.querySelector('section').shadowRoot;
        return {
            fired: window.__fired,
            colour: shadow ? getComputedStyle(shadow.querySelector('p')).color : 'no root',
            deeper: deeper ? deeper.textContent : 'no root',
            templates: document.querySelectorAll('#quilPageHolder template').length,
            handlers: shadow ? shadow.querySelectorAll('[onerror]').length : -1,
            scripts: shadow ? shadow.querySelectorAll('script').length : -1,
            frameSource: shadow ? shadow.querySelector('iframe').getAttribute('src') : 'no root',
            links: shadow ? shadow.querySelectorAll('link').length : -1,
        };
    });
    assert.deepEqual(shown, { fired: [], colour: 'rgb(7, 8, 9)', deeper: 'Deeper', templates: 0, handlers: 0,
        scripts: 0, frameSource: null, links: 0 });
    assert.deepEqual(outside.filter(url => url.includes('127.0.0.1:9')), []);
    await page.close();
});

// A screen that still holds addresses of another site (an older or hand-made one, published without the
// build's cleaning) loads none of them in the player: the start page's own policy holds where the
// player's cleaning does not reach (pictures, videos, a frame's content).
test("the player page's policy keeps a screen's remote addresses out", async () => {
    const remote = 'http://127.0.0.1:9';
    const frame = `<!DOCTYPE html><img src="${remote}/framed.png" alt="">`;
    const body = '<h1 class="kept">Kept</h1>' +
        `<img src="${remote}/p.png" alt=""><picture><source srcset="${remote}/s.png"><img alt=""></picture>` +
        `<video autoplay muted src="${remote}/v.webm" poster="${remote}/poster.png"></video>` +
        `<audio autoplay><source src="${remote}/a.ogg"></audio>` +
        `<iframe srcdoc="${frame.replaceAll('"', '&quot;')}"></iframe>` +
        `<div class="spin">Spin</div><svg width="20" height="20"><rect width="20" height="20" fill="url(${remote}/s.svg#g)"/></svg>`;
    const style = '.kept { color: rgb(1, 2, 3); } ' +
        `@keyframes spin { from { background-image: url(${remote}/k.png); } } .spin { animation: spin 1s infinite; }`;
    const root = makePublication({ projects: [{ name: 'project', title: 'remote', pages: [
        { folder: 'Screen001', html: capturedPage(body, style), steps: [step(1, 'text')] },
    ] }] });
    roots.push(root);
    server.setRoot(root);
    const { page, outside } = await openPage(browser.browser, server.origin);
    await page.evaluateOnNewDocument(() => {
        window.__blocked = [];
        document.addEventListener('securitypolicyviolation', event => window.__blocked.push(event.blockedURI));
    });
    await page.goto(server.origin + '/index.html');
    await waitStep(page, 1);
    // The picture, the video's poster and its file were each asked for, and held back by the policy.
    await page.waitForFunction(() => ['/p.png', '/poster.png', '/v.webm']
        .every(name => window.__blocked.some(address => address.endsWith(name))));
    const kept = await page.evaluate(() => getComputedStyle(document.querySelector('#quilPageHolder h1.kept')).color);
    assert.equal(kept, 'rgb(1, 2, 3)');
    assert.deepEqual(outside, []);
    assert.deepEqual(page.errors || [], []);
    await page.close();
});

// The page's links to another site go nowhere when the visitor clicks them, whatever their kind: a
// download, SVG links by href and xlink:href, links in a shadow root, and a middle click on a plain one.
test('no link of the page leaves the player on a click', async () => {
    const remote = 'http://127.0.0.1:9';
    const row = (id, link) => `<div style="height: 30px">${link}</div>`;
    const rows = [
        ['download', row('download', `<a id="download" download href="${remote}/file.zip">Download</a>`)],
        ['svg href', row('svg-href', `<svg width="200" height="25"><a id="svg-href" href="${remote}/svg">` +
            '<rect width="200" height="25" fill="red"/></a></svg>')],
        ['svg xlink:href', row('svg-xlink', `<svg width="200" height="25"><a id="svg-xlink" xlink:href="${remote}/x">` +
            '<rect width="200" height="25" fill="blue"/></a></svg>')],
        ['link in a shadow root', `<div id="host" style="height: 30px"><template shadowrootmode="open">` +
            `<a href="${remote}/shadow">Shadow link</a></template></div>`],
        ['svg link in a shadow root', `<div id="svg-host" style="height: 30px"><template shadowrootmode="open">` +
            `<svg width="200" height="25"><a href="${remote}/shadow-svg"><rect width="200" height="25"/></a></svg>` +
            '</template></div>'],
        ['middle click', row('plain', `<a id="plain" href="${remote}/plain">Plain</a>`)],
    ];
    const body = rows.map(([, markup]) => markup).join('');
    const root = makePublication({ projects: [{ name: 'project', title: 'links', pages: [
        { folder: 'Screen001', html: capturedPage(body), steps: [step(1, 'text', { background: { background: false } })] },
    ] }] });
    roots.push(root);
    server.setRoot(root);
    const { page, outside } = await openPage(browser.browser, server.origin);
    const opened = [];
    const onTarget = target => opened.push(target.url());
    browser.browser.on('targetcreated', onTarget);
    try {
        await page.goto(server.origin + '/index.html');
        await waitStep(page, 1);
        for (const [index, [name]] of rows.entries()) {
            await page.mouse.click(20, 5 + index * 30, { button: name === 'middle click' ? 'middle' : 'left' });
            await new Promise(resolve => setTimeout(resolve, 200));
            assert.deepEqual({ outside, opened, address: page.url() },
                { outside: [], opened: [], address: server.origin + '/index.html' }, name);
        }
    } finally {
        browser.browser.off('targetcreated', onTarget);
        await page.close();
    }
});

// A root the page declared closed is one the guard must see into as well: by every button and modifier
// that would follow a link or open it elsewhere.
test('a link in a declared closed shadow root does not leave the player', async () => {
    const remote = 'http://127.0.0.1:9';
    const body = `<div id="host" style="height: 30px"><template shadowrootmode="closed">` +
        `<a href="${remote}/closed" style="display: block; height: 30px">Closed root link</a></template></div>`;
    const root = makePublication({ projects: [{ name: 'project', title: 'closed', pages: [
        { folder: 'Screen001', html: capturedPage(body), steps: [step(1, 'text', { background: { background: false } })] },
    ] }] });
    roots.push(root);
    server.setRoot(root);
    const { page, outside } = await openPage(browser.browser, server.origin);
    const opened = [];
    const onTarget = target => opened.push(target.url());
    browser.browser.on('targetcreated', onTarget);
    try {
        await page.goto(server.origin + '/index.html');
        await waitStep(page, 1);
        const clicks = [['main button', 'left'], ['ctrl', 'left', 'Control'], ['meta', 'left', 'Meta'],
            ['middle button', 'middle'], ['shift', 'left', 'Shift']];
        const left = {};
        // What the browser would do by default with each click (a headless one opens no tab for some).
        const watchDefaults = () => page.evaluate(() => {
            window.__followed = [];
            for (const type of ['click', 'auxclick'])
                window.addEventListener(type, event => event.defaultPrevented || window.__followed.push(type));
        });
        await watchDefaults();
        for (const [name, button, modifier] of clicks) {
            const [loaded, tabs] = [outside.length, opened.length];
            await page.evaluate(() => { window.__followed.length = 0; });
            if (modifier)
                await page.keyboard.down(modifier);
            await page.mouse.click(20, 15, { button });
            if (modifier)
                await page.keyboard.up(modifier);
            await new Promise(resolve => setTimeout(resolve, 200));
            left[name] = [...outside.slice(loaded), ...opened.slice(tabs)];
            const followed = await page.evaluate(() => window.__followed || ['left the page'])
                .catch(() => ['left the page']);
            left[name].push(...followed);
            if (page.url() !== server.origin + '/index.html' || followed.includes('left the page')) {
                await page.goto(server.origin + '/index.html');
                await waitStep(page, 1);
                await watchDefaults();
            }
        }
        assert.deepEqual(left, Object.fromEntries(clicks.map(([name]) => [name, []])));
        assert.deepEqual(page.errors || [], []);
    } finally {
        browser.browser.off('targetcreated', onTarget);
        await page.close();
    }
});

// Elements a page's script nested where markup cannot hold them come back to their parents in the
// player, also when a parent is a form whose field takes the name of a member the repair reads.
test('the nesting of a page with named form fields is repaired in the player', async () => {
    const mark = 'data-sf-nesting-track-id';
    const body = `<p id="para" ${mark}="1.1" style="width: 300px; margin: 0"></p>` +
        `<div id="built" ${mark}="1.1.1" style="height: 40px"></div>` +
        `<form id="outer" ${mark}="1.2"><input name="getAttribute"><input name="appendChild">` +
        '<input name="parentElement"><input name="removeAttribute"></form>' +
        `<form id="inner" ${mark}="1.2.1"><input name="inside"></form>`;
    const root = makePublication({ projects: [{ name: 'project', title: 'nesting', pages: [{
        folder: 'Screen001', steps: [step(1, 'text')],
        html: capturedPage(body).replace('<div id="quillet_tag"', `<div id="quillet_tag" ${mark}="1"`),
    }] }] });
    roots.push(root);
    server.setRoot(root);
    const { page } = await openPage(browser.browser, server.origin);
    const errors = [];
    page.on('console', message => {
        if (message.type() === 'error')
            errors.push(message.text());
    });
    try {
        await page.goto(server.origin + '/index.html');
        await waitStep(page, 1);
        const shown = await page.evaluate(mark => {
            const parent = id => document.getElementById(id)?.parentElement?.id ?? 'not shown';
            const box = document.getElementById('para')?.getBoundingClientRect() ?? {};
            return { built: parent('built'), inner: parent('inner'), para: [box.width, box.height],
                marks: document.querySelectorAll(`[${mark}]`).length };
        }, mark);
        assert.deepEqual({ ...shown, errors: [...errors, ...(page.errors || [])] },
            { built: 'para', inner: 'outer', para: [300, 40], marks: 0, errors: [] });
    } finally {
        await page.close();
    }
});

// The next page is parsed ahead so that its pictures are in the cache when it is shown; a form of it
// whose field takes the name of a member the player reads is read through the prototype.
test('the next page is prepared ahead whatever names its form fields take', async () => {
    const root = nextPagesPublication('prefetch', [
        { html: capturedPage('<h1>First</h1>') },
        { html: capturedPage('<form class="styled"><input name="removeAttribute"><input name="querySelectorAll">' +
            '</form><h1>Second</h1>') },
    ]);
    roots.push(root);
    server.setRoot(root);
    const { page } = await openPage(browser.browser, server.origin);
    try {
        await page.goto(server.origin + '/index.html');
        await waitStep(page, 1);
        await page.waitForFunction(() => document.querySelector('.quil-prefetch')?.dataset.folder === 'Screen002' &&
            !document.querySelector('.quil-prefetch [class]'), { timeout: 5000 });
        assert.deepEqual(page.errors || [], []);
    } finally {
        await page.close();
    }
});

// A script link the capture's cleaner disarmed points at the screen itself: clicked in the screen opened
// alone, it opens no other tab and downloads nothing, whatever it carried.
test('a disarmed script link opens nothing in the screen opened alone', async () => {
    const links = [
        ['target', 'target="_blank"'],
        ['download', 'download="page.html"'],
        ['target and download', 'target="_blank" download'],
        ['area with a target', null],
        ['svg link with a target', null],
    ];
    const markup = ([name, attributes], index) => {
        const place = `position: absolute; left: 0; top: ${index * 40}px; width: 300px; height: 30px`;
        if (name.startsWith('area'))
            return `<img usemap="#m" alt="" style="${place}" src="data:image/gif;base64,R0lGODlhAQABAAAAACw=">` +
                '<map name="m"><area shape="rect" coords="0,0,300,30" href="javascript:void(0)" target="_blank"></map>';
        if (name.startsWith('svg'))
            return `<svg style="${place}"><a href="javascript:void(0)" target="_blank" xlink:show="new">` +
                '<rect width="300" height="30"/></a></svg>';
        return `<a href="javascript:void(0)" ${attributes} style="display: block; ${place}">${name}</a>`;
    };
    const dirty = capturedPage(links.map(markup).join(''));
    const cleaner = await browser.browser.newPage();
    let cleaned;
    try {
        await cleaner.addScriptTag({ content: fs.readFileSync(path.join(templateDir,
            '../../../scripts/Resources/Javascript/page-cleaner.js'), 'utf8') });
        cleaned = await cleaner.evaluate(text => quilletCleanScreenText(text), dirty);
    } finally {
        await cleaner.close();
    }
    const root = makePublication({ projects: [{ name: 'project', title: 'disarmed', pages: [{ folder: 'Screen001',
        html: cleaned.replace('<!DOCTYPE html>', '<!DOCTYPE html>' + screenPolicy), steps: [step(1, 'text')] }] }] });
    roots.push(root);
    server.setRoot(root);
    const address = `${server.origin}/assets/project/Screen001/index.html`;
    const { page } = await openPage(browser.browser, server.origin);
    const opened = [];
    const downloads = [];
    const onTarget = target => opened.push(target.url());
    browser.browser.on('targetcreated', onTarget);
    const session = await browser.browser.target().createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'deny', eventsEnabled: true });
    session.on('Browser.downloadWillBegin', event => downloads.push(event.url));
    const acted = {};
    try {
        for (const [index, [name]] of links.entries()) {
            await page.goto(address);
            const before = { opened: opened.length, downloads: downloads.length };
            await page.mouse.click(150, index * 40 + 15);
            await new Promise(resolve => setTimeout(resolve, 300));
            const what = [...opened.slice(before.opened), ...downloads.slice(before.downloads)];
            if (page.url() !== address)
                what.push(page.url());
            if (what.length)
                acted[name] = what;
        }
    } finally {
        browser.browser.off('targetcreated', onTarget);
        await session.send('Browser.setDownloadBehavior', { behavior: 'default' });
        await session.detach();
        await page.close();
    }
    assert.deepEqual(acted, {});
});
