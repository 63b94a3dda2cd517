// The capture keeps none of the site's code: a page with inline scripts, script files, inline event
// handlers and script links is saved by the capture script and the page saver, as the program runs
// them, and the copy for upload holds no script but the page saver's own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { button, makePublication, sourceDir, step, templateDir } from './support/fixture.mjs';
import { waitStep } from './support/player.mjs';
import { saverScriptTexts } from '../../scripts/asset-steps/web-player.mjs';
import { hostileRows } from './support/hostile.mjs';

const site = `<!DOCTYPE html><html><head><title>Site</title>
<link rel="stylesheet" href="site.css">
<script>window.inlineRan = 1; /* SITE_CODE inline */</script>
<script src="site.js"></script>
<script type="module">/* SITE_CODE module */ window.moduleRan = 1;</script>
<script type="application/ld+json">{"@type": "Organization"}</script>
</head><body onload="/* SITE_CODE onload */">
<h1 onclick="/* SITE_CODE onclick */">Welcome</h1>
<img src="pixel.png" onerror="/* SITE_CODE onerror */" onmouseover="/* SITE_CODE hover */">
<a href="javascript:/* SITE_CODE link */void 0">Script link</a>
<a href="  JavaScript:/* SITE_CODE spaced link */0">Spaced link</a>
<form action="javascript:/* SITE_CODE form */0"><button formaction="javascript:/* SITE_CODE button */0">Go</button></form>
<iframe srcdoc="&lt;p onclick='/* SITE_CODE frame handler */'&gt;inner&lt;/p&gt;&lt;script&gt;/* SITE_CODE frame */&lt;/script&gt;"></iframe>
<svg><a href="javascript:/* SITE_CODE svg */0"><text y="20">svg</text></a><script>/* SITE_CODE svg script */</script></svg>
<p style="position:fixed;top:0">Fixed</p>
</body></html>`;

// A paragraph whose script appended a block, which markup cannot hold: parsed back from markup, the
// block would follow the paragraph across the whole width.
const nestingSite = `<!DOCTYPE html><html><head><title>Nesting</title>
<style>body { margin: 0 } p { width: 300px; margin: 0; background: rgb(200, 220, 240) }</style></head>
<body><p id="para"></p><p>After</p>
<script>document.getElementById('para').appendChild(document.createElement('div')).id = 'built';
document.getElementById('built').style.height = '40px';</script></body></html>`;

// A sign-in box the page opened modal, beside dialogs that carry the capture's mark in the page's own
// markup: one closed, one shown but not modal, one in a declared shadow root, and the modal one itself.
const modalSite = `<!DOCTYPE html><html><head><title>Modal</title></head><body><p>Behind</p>
<dialog id="closed" data-quillet-modal><p>Closed</p></dialog>
<dialog id="plain" open data-quillet-modal style="top: 400px"><p>Plain</p></dialog>
<div id="host"><template shadowrootmode="open"><dialog id="shadowed" open data-quillet-modal>In a root</dialog>
</template></div>
<dialog id="signin" data-quillet-modal="page"><p>Sign in</p></dialog>
<script>document.getElementById('signin').showModal();</script></body></html>`;

const bridgeStub = () => {
    window.foo = {
        startDownload(url, id) {
            fetch(url).then(async reply => {
                const bytes = new Uint8Array(await reply.arrayBuffer());
                let binary = '';
                bytes.forEach(byte => { binary += String.fromCharCode(byte); });
                const headers = Array.from(reply.headers.entries()).map(([k, v]) => k + ': ' + v).join('\r\n');
                window.resolveDownloadFetchQt(id, btoa(binary), reply.status, headers);
            }).catch(error => window.rejectDownloadFetchQt(id, String(error)));
        },
        receiveHtml(html, upload) {
            window.__captured = { html, upload };
        },
        capture_functions_injected() {},
        postExecutionAction() {},
    };
};

let server;
let remote;
let browser;
let folder;

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-site-'));
    fs.writeFileSync(path.join(folder, 'site.html'), site);
    fs.writeFileSync(path.join(folder, 'site.js'), 'window.fileRan = 1; /* SITE_CODE file */');
    fs.writeFileSync(path.join(folder, 'site.css'), 'h1 { color: rgb(1, 2, 3); }');
    fs.writeFileSync(path.join(folder, 'nesting.html'), nestingSite);
    fs.writeFileSync(path.join(folder, 'modal.html'), modalSite);
    fs.copyFileSync(path.join(templateDir, 'assets/icons/logo.png'), path.join(folder, 'pixel.png'));
    server = await startServer(folder);
    // The other site the hostile rows load from.
    const remoteFolder = path.join(folder, 'remote');
    fs.mkdirSync(remoteFolder);
    fs.copyFileSync(path.join(templateDir, 'assets/icons/logo.png'), path.join(remoteFolder, 'p.png'));
    fs.writeFileSync(path.join(remoteFolder, 's.css'), 'p { color: rgb(4, 5, 6); background: url(p.png); }');
    remote = await startServer(remoteFolder);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    await remote?.close();
    fs.rmSync(folder, { recursive: true, force: true });
});

const scripts = path.join(templateDir, '../../../scripts/Resources/Javascript');

// Runs the capture as the program does on the page at address and returns its two copies.
async function capture(page, address) {
    await page.goto(address);
    await page.evaluate(bridgeStub);
    await page.addScriptTag({ content: fs.readFileSync(path.join(scripts, 'single-file.js'), 'utf8') });
    await page.addScriptTag({ content: fs.readFileSync(path.join(scripts, 'page-cleaner.js'), 'utf8') });
    await page.addScriptTag({ content: fs.readFileSync(path.join(scripts, 'quillet-selectors.js'), 'utf8') });
    await page.addScriptTag({ content: fs.readFileSync(path.join(sourceDir, 'web/scripts/quillet.js'), 'utf8') });
    await page.evaluate(() => window.getPageData(1));
    await page.waitForFunction(() => window.__captured, { timeout: 30000 });
    return page.evaluate(() => window.__captured);
}

test('a captured page keeps none of the site code', async () => {
    const saverBundle = fs.readFileSync(path.join(scripts, 'single-file.js'), 'utf8');
    const { page } = await openPage(browser.browser, server.origin);
    const captured = await capture(page, server.origin + '/site.html');
    assert.notEqual(captured.upload, 'ERROR');
    // The publication build drops what the capture marked for the program's own use (the frame script).
    captured.upload = captured.upload.replace(/<!-- QUILLET_START_COMMENT -->[\s\S]*?<!-- QUILLET_END_COMMENT -->/g, '')
        .replace(/&lt;!-- QUILLET_START_COMMENT --&gt;[\s\S]*?&lt;!-- QUILLET_END_COMMENT --&gt;/g, '');

    for (const [name, text] of Object.entries(captured)) {
        const leaks = [...text.matchAll(/SITE_CODE/g)].map(m => text.slice(m.index - 60, m.index + 20));
        assert.deepEqual(leaks, [], `${name} copy`);
    }
    const saverTexts = new Set(saverScriptTexts(saverBundle));
    const found = await page.evaluate((upload) => {
        const doc = new DOMParser().parseFromString(upload, 'text/html');
        const documents = [doc, ...Array.from(doc.querySelectorAll('iframe[srcdoc]'))
            .map(frame => new DOMParser().parseFromString(frame.getAttribute('srcdoc'), 'text/html'))];
        const result = { scripts: [], handlers: [], links: [] };
        for (const d of documents) {
            d.querySelectorAll('script').forEach(s => result.scripts.push({ type: s.type, src: s.getAttribute('src'), text: s.textContent }));
            d.querySelectorAll('*').forEach(node => {
                for (const attribute of node.attributes) {
                    if (/^on/i.test(attribute.name))
                        result.handlers.push(attribute.name);
                    if (/^\s*javascript:/i.test(attribute.value) && attribute.value !== 'javascript:void(0)')
                        result.links.push(attribute.value);
                }
            });
        }
        return result;
    }, captured.upload);
    assert.deepEqual(found.handlers, []);
    assert.deepEqual(found.links, []);
    // Left are data (structured data, the saver's options) and the saver's own scripts, nothing else.
    for (const script of found.scripts) {
        const data = script.type === 'application/ld+json' || script.type === 'application/json';
        assert.ok(!script.src && (data || saverTexts.has(script.text.trim()) ||
            /^document\.currentScript\.remove\(\);addEventListener\("load"/.test(script.text)), JSON.stringify(script).slice(0, 200));
    }
    // The page itself is kept: its text, its styles and the marks the steps are bound to.
    assert.match(captured.upload, /Welcome/);
    assert.match(captured.upload, /quilletClass1-\d+/);
    assert.match(captured.upload, /rgb\(1, 2, 3\)|#010203/);
    await page.close();
});

// In this browser the live page has what the program's engine does not know: shadow roots declared in
// the markup and newer event handlers; the capture's copies keep none of the rows' code, and nothing
// in them loads from the other site the rows name.
for (const row of hostileRows('/hostile-frame.html', 'REMOTE_ORIGIN', 'REMOTE_HOST').filter(row => !row.storedOnly)) {
    test(`the capture of hostile page ${row.name} keeps none of its code`, async () => {
        fs.writeFileSync(path.join(folder, 'hostile.html'), '<!DOCTYPE html><html><head><title>Hostile</title>' +
            `<style>h1.kept { color: rgb(1, 2, 3); }</style></head><body><h1 class="kept">Kept ${row.name}</h1>` +
            `${row.body.replaceAll('REMOTE_ORIGIN', remote.origin).replaceAll('REMOTE_HOST', new URL(remote.origin).host)}` +
            '</body></html>');
        fs.writeFileSync(path.join(folder, 'hostile-frame.html'), row.frame);
        fs.writeFileSync(path.join(folder, 'remote', 'f.html'), row.frame);
        const { page } = await openPage(browser.browser, server.origin, { origins: [remote.origin] });
        const captured = await capture(page, server.origin + '/hostile.html');
        const shadowText = /Shadow [a-z ]+/.exec(row.body);
        for (const [name, text] of Object.entries(captured)) {
            assert.match(text, new RegExp(`Kept ${row.name}`), name);
            assert.match(text, /rgb\(1, ?2, ?3\)|#010203/, name);
            const at = text.indexOf('fired:');
            assert.equal(at, -1, `${name}: ${text.slice(at - 200, at + 60)}`);
            // A link to the other site (the saver's link to a video) is followed only by a click.
            const loads = text.replace(/<a [^>]*>/g, '<a>');
            // Its host and port: an address may be written with backslashes.
            const remoteAt = loads.indexOf(new URL(remote.origin).host);
            assert.equal(remoteAt, -1, `${name}: ${loads.slice(remoteAt - 200, remoteAt + 60)}`);
            if (shadowText)
                assert.ok(text.includes(shadowText[0]), `${name} keeps "${shadowText[0]}"`);
        }
        await page.close();
    });
}

test('what a page script nested as markup cannot hold shows so in the player', async () => {
    const { page } = await openPage(browser.browser, server.origin);
    const captured = await capture(page, server.origin + '/nesting.html');
    await page.close();
    const upload = captured.upload.replace(/<!-- QUILLET_START_COMMENT -->[\s\S]*?<!-- QUILLET_END_COMMENT -->/g, '');
    const root = makePublication({ projects: [{ name: 'project', title: 'Nesting', pages: [
        { folder: 'Screen001', html: upload, steps: [step(1, 'text', { buttons: [button('Next', 'next')] })] },
    ] }] });
    const published = await startServer(root);
    const { page: player } = await openPage(browser.browser, published.origin);
    try {
        await player.goto(published.origin + '/index.html');
        await waitStep(player, 1);
        const shown = await player.evaluate(() => {
            const box = node => [node.getBoundingClientRect().width, node.getBoundingClientRect().height];
            const built = document.querySelector('#quilPageHolder #built');
            return { parent: built.parentElement.id, para: box(built.parentElement), built: box(built),
                marks: document.querySelectorAll('[data-sf-nesting-track-id]').length };
        });
        assert.deepEqual(shown, { parent: 'para', para: [300, 40], built: [300, 40], marks: 0 });
    } finally {
        await player.close();
        await published.close();
        fs.rmSync(root, { recursive: true, force: true });
    }
});

// Only the capture's own marks reach its copies, as the dialog's place in the order the page opened them;
// the live page gets its own markup back.
test("a capture keeps its own modal marks and none of the page's", async () => {
    const { page } = await openPage(browser.browser, server.origin);
    try {
        const captured = await capture(page, server.origin + '/modal.html');
        const marked = await page.evaluate(copies => Object.fromEntries(Object.entries(copies).map(([name, text]) => {
            const doc = new DOMParser().parseFromString(text, 'text/html');
            const roots = [doc, ...Array.from(doc.querySelectorAll('template'), template => template.content)];
            return [name, roots.flatMap(root => Array.from(root.querySelectorAll('[data-quillet-modal]'),
                node => `${node.id}=${node.getAttribute('data-quillet-modal')}`))];
        })), captured);
        const live = await page.evaluate(() => Array.from(document.querySelectorAll('dialog'),
            node => `${node.id}=${node.getAttribute('data-quillet-modal')}`));
        assert.deepEqual(marked, { html: ['signin=1'], upload: ['signin=1'] });
        assert.deepEqual(live, ['closed=', 'plain=', 'signin=page']);
    } finally {
        await page.close();
    }
});
