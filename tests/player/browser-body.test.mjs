// What a page's body gives the browser's viewport, its overflow and (over a root that paints nothing) its
// background, the player gives its own viewport while the page is shown, and takes back for the next page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { nextPagesPublication } from './support/fixture.mjs';
import { clickButton, waitStep } from './support/player.mjs';

// A screen as the capture writes it for upload, the body's rules on the wrapper.
function screen(style, body, wrapperStyle = '') {
    return `<!DOCTYPE html><html><head><meta charset="utf-8"><style>${style}</style></head>` +
        `<div id="quillet_tag" class=" " style="${wrapperStyle}">${body}</div></html>`;
}

const prose = '<p>' + 'A page long enough to scroll. '.repeat(40) + '</p>';

let server;
let browser;
let root;

before(async () => {
    const pages = [
        // The body hides what sticks out sideways and paints the page's colour; its bar sticks.
        screen('#quillet_tag { margin: 0; overflow-x: hidden; background: rgb(20, 40, 60); color: #fff }' +
            '.bar { position: sticky; top: 0; height: 40px; background: rgb(200, 120, 0) }',
        `<div class="bar">Bar</div>${prose.repeat(12)}`, 'font-size: 17px; background-color: rgb(20, 40, 60)'),
        // The root paints and scrolls by itself: the body keeps its own overflow and background.
        screen('html { background: rgb(230, 230, 230); overflow-y: scroll }' +
            '#quillet_tag { margin: 0; overflow-x: hidden; background: rgb(0, 0, 200) }', '<p>Short</p>'),
        // Nothing to give.
        screen('#quillet_tag { margin: 0 }', '<p>Plain</p>'),
    ];
    root = nextPagesPublication('Body', pages.map(html => ({ html })));
    server = await startServer(root);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

// The computed overflow and background of the player's root and of the wrapper, and the wrapper's own
// style attribute.
function state(page) {
    return page.evaluate(() => {
        const wrapper = document.querySelector('#quilPageHolder > #quillet_tag');
        const of = element => {
            const style = getComputedStyle(element);
            return { overflow: `${style.overflowX} ${style.overflowY}`, background: style.backgroundColor };
        };
        return { root: of(document.documentElement), wrapper: of(wrapper), style: wrapper.getAttribute('style') };
    });
}

test('the body\'s overflow and background go to the viewport and come back for the next page', async () => {
    const { page } = await openPage(browser.browser, server.origin, { width: 1000, height: 700 });
    try {
        await page.goto(`${server.origin}/index.html`, { waitUntil: 'load' });
        await waitStep(page, 1);
        assert.deepEqual(await state(page), {
            root: { overflow: 'hidden auto', background: 'rgb(20, 40, 60)' },
            wrapper: { overflow: 'visible visible', background: 'rgba(0, 0, 0, 0)' },
            style: 'font-size: 17px; background: none !important; overflow: visible !important;',
        });
        // The wrapper scrolls no more: its bar sticks to the top of the window.
        const barTop = await page.evaluate(async () => {
            window.scrollTo(0, 600);
            await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
            return [window.scrollY, document.querySelector('.bar').getBoundingClientRect().top];
        });
        assert.deepEqual(barTop, [600, 0]);
        // A new width asks again; the page's own style attribute is what the answer starts from.
        await page.setViewport({ width: 900, height: 700 });
        await page.waitForFunction(() => innerWidth === 900);
        assert.equal((await state(page)).root.background, 'rgb(20, 40, 60)');

        await clickButton(page, 'Next');
        await waitStep(page, 2);
        assert.deepEqual(await state(page), {
            root: { overflow: 'auto scroll', background: 'rgb(230, 230, 230)' },
            wrapper: { overflow: 'hidden auto', background: 'rgb(0, 0, 200)' },
            style: '',
        });

        await clickButton(page, 'Next');
        await waitStep(page, 3);
        assert.deepEqual(await state(page), {
            root: { overflow: 'visible visible', background: 'rgba(0, 0, 0, 0)' },
            wrapper: { overflow: 'visible visible', background: 'rgba(0, 0, 0, 0)' },
            style: '',
        });
        assert.equal(await page.evaluate(() => document.documentElement.style.length), 0);
    } finally {
        await page.close();
    }
});

// What the page's root and body carried comes with the page and goes with it: the root's attributes and
// style, the colour scheme of its metadata, the body's attributes and what its colour attributes ask for,
// the browser's own body margin, and no box for the player's own elements when the page styles divs.
test('the page\'s root and body attributes hold while the page is shown', async () => {
    const themed = '<!DOCTYPE html><html lang="ar" dir="rtl" class="site" data-theme="dark" style="--accent: red">' +
        '<head><meta charset="utf-8"><meta name="color-scheme" content="dark">' +
        '<style>div { padding: 33px; border: 1px solid red }</style></head>' +
        '<div id="quillet_tag" dir="rtl" bgcolor="1d3b2a" text="white" link="#ffcc00" data-part="main">' +
        '<p><a href="#x">A link</a></p></div></html>';
    const plain = '<!DOCTYPE html><html><head><meta charset="utf-8"></head><div id="quillet_tag"><p>Plain</p></div></html>';
    // The root's style attribute comes with the page's settings, as the capture stores it.
    const ownRoot = nextPagesPublication('Roots',
        [{ html: themed, rootStyle: '--accent: red' }, { html: plain }]);
    const own = await startServer(ownRoot);
    const { page } = await openPage(browser.browser, own.origin, { width: 1000, height: 700 });
    const shown = () => page.evaluate(() => {
        const root = document.documentElement;
        const body = document.querySelector('#quilPageHolder > #quillet_tag');
        const rootStyle = getComputedStyle(root);
        const bodyStyle = getComputedStyle(body);
        const attributes = element => Object.fromEntries(element.getAttributeNames()
            .filter(name => name !== 'style').map(name => [name, element.getAttribute(name)]));
        return {
            root: attributes(root),
            scheme: rootStyle.colorScheme,
            accent: rootStyle.getPropertyValue('--accent').trim(),
            canvas: rootStyle.backgroundColor,
            body: { tag: body.localName, ...attributes(body) },
            text: bodyStyle.color,
            link: body.querySelector('a') ? getComputedStyle(body.querySelector('a')).color : null,
            margin: bodyStyle.margin,
            boxes: ['#quilPageHolder', '#quillet_tag', '.quil-ui'].map(selector =>
                getComputedStyle(document.querySelector(selector)).paddingTop),
        };
    });
    try {
        await page.goto(`${own.origin}/index.html`, { waitUntil: 'load' });
        await waitStep(page, 1);
        assert.deepEqual(await shown(), {
            root: { lang: 'ar', dir: 'rtl', class: 'quillet-player site', 'data-theme': 'dark', 'data-quillet-step': '1' },
            scheme: 'dark',
            accent: 'red',
            canvas: 'rgb(29, 59, 42)',
            body: { tag: 'quillet-body', id: 'quillet_tag', dir: 'rtl', bgcolor: '1d3b2a', text: 'white',
                link: '#ffcc00', 'data-part': 'main' },
            text: 'rgb(255, 255, 255)',
            link: 'rgb(255, 204, 0)',
            margin: '8px',
            boxes: ['0px', '0px', '0px'],
        });

        await clickButton(page, 'Next');
        await waitStep(page, 2);
        assert.deepEqual(await shown(), {
            root: { lang: 'en', class: 'quillet-player', 'data-quillet-step': '2' },
            scheme: 'normal',
            accent: '',
            canvas: 'rgba(0, 0, 0, 0)',
            body: { tag: 'quillet-body', id: 'quillet_tag' },
            text: 'rgb(0, 0, 0)',
            link: null,
            margin: '8px',
            boxes: ['0px', '0px', '0px'],
        });
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(ownRoot, { recursive: true, force: true });
    }
});

// The player's stand-ins for what the browser and the body's attributes give a body count less than
// every rule of the page, in a cascade layer or not, as in the page itself.
test('every rule of the page outranks the browser\'s look of the body, layered or not', async () => {
    const body = '<div id="quillet_tag" text="white"><p>Text</p><p>Text</p></div>';
    const rows = [
        { name: 'reset of the body in a layer', style: '@layer base { #quillet_tag { margin: 0 } }',
            wanted: { margin: '0px', display: 'block', color: 'rgb(255, 255, 255)' } },
        { name: 'reset of every element in a layer', style: '@layer reset { *, ::before, ::after { margin: 0 } }',
            wanted: { margin: '0px', display: 'block', color: 'rgb(255, 255, 255)' } },
        { name: 'grid body and colour in a later layer',
            style: '@layer base, layout; @layer layout { #quillet_tag { display: grid; color: rgb(1, 2, 3) } }',
            wanted: { margin: '8px', display: 'grid', color: 'rgb(1, 2, 3)' } },
        { name: 'rules outside layers', style: '#quillet_tag { margin: 3px; display: flex }',
            wanted: { margin: '3px', display: 'flex', color: 'rgb(255, 255, 255)' } },
    ];
    const pages = rows.map(row => ({
        html: `<!DOCTYPE html><html><head><meta charset="utf-8"><style>${row.style}</style></head>${body}</html>`,
    }));
    const layeredRoot = nextPagesPublication('Layers', pages);
    const own = await startServer(layeredRoot);
    const { page } = await openPage(browser.browser, own.origin, { width: 1000, height: 700 });
    try {
        await page.goto(`${own.origin}/index.html`, { waitUntil: 'load' });
        for (const [index, row] of rows.entries()) {
            if (index)
                await clickButton(page, 'Next');
            await waitStep(page, index + 1);
            const shown = await page.evaluate(() => {
                const style = getComputedStyle(document.querySelector('#quilPageHolder > #quillet_tag'));
                return { margin: style.margin, display: style.display, color: style.color };
            });
            assert.deepEqual(shown, row.wanted, row.name);
        }
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(layeredRoot, { recursive: true, force: true });
    }
});

// A page's root that is inert or hidden makes neither the player's own controls: the visitor moves on
// by a real click of the Next button.
test('the player\'s controls keep working whatever the page\'s root carries', async () => {
    const page1 = '<!DOCTYPE html><html inert hidden lang="en"><head><meta charset="utf-8"></head>' +
        '<div id="quillet_tag"><p>Inert</p></div></html>';
    const plain = '<!DOCTYPE html><html><head><meta charset="utf-8"></head><div id="quillet_tag"><p>Plain</p></div></html>';
    const inertRoot = nextPagesPublication('Inert', [{ html: page1 }, { html: plain }]);
    const own = await startServer(inertRoot);
    const { page } = await openPage(browser.browser, own.origin, { width: 1000, height: 700 });
    try {
        await page.goto(`${own.origin}/index.html`, { waitUntil: 'load' });
        await waitStep(page, 1);
        const root = await page.evaluate(() => document.documentElement.getAttributeNames().sort());
        assert.deepEqual(root, ['class', 'data-quillet-step', 'lang']);
        const [x, y] = await page.evaluate(() => {
            const rect = quilUi().querySelector('.quil-box .quil-button').getBoundingClientRect();
            return [rect.left + rect.width / 2, rect.top + rect.height / 2];
        });
        await page.mouse.click(x, y);
        await waitStep(page, 2);
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(inertRoot, { recursive: true, force: true });
    }
});

// A page's modal dialog, and a dialog that carries the capture's mark without having been modal: whatever
// the dialog does or is, the player's step box stays out of the page's elements, shows, and its Next button
// answers a real click. The page's rules for dialogs' children and backdrops would hide the player's
// elements if they stood in a dialog of the page.
const dialogStyle = 'dialog > :not(form) { display: none !important; } ::backdrop { background: rgba(0, 0, 0, 0.4); }' +
    ' @keyframes fade { from { opacity: 0; } } .fading { animation: fade 3s; } .only-modal:not(:modal) { display: none; }';
const modalDialog = '<dialog open data-quillet-modal closedby="any"><form method="dialog"><p>Cookies?</p>' +
    '<button id="accept">Accept</button></form></dialog>';
const dialogRows = [
    ['Escape closes it', modalDialog, page => page.keyboard.press('Escape')],
    ['a backdrop click closes it', modalDialog, page => page.mouse.click(5, 5)],
    ['its method="dialog" button closes it',
        modalDialog, page => page.evaluate(() => document.getElementById('accept').click())],
    ["a script's close() closes it",
        modalDialog, page => page.evaluate(() => document.querySelector('#quilPageHolder dialog').close())],
    ['a mark on a closed dialog', '<dialog data-quillet-modal><p>Closed</p></dialog>', null],
    ['a mark on a dialog of display:none', '<dialog open data-quillet-modal style="display: none"><p>None</p></dialog>',
        null],
    ['a mark on a see-through dialog', '<dialog open data-quillet-modal style="opacity: 0"><p>Clear</p></dialog>',
        null],
    // The capture's own marks on dialogs that show only as they come in, or only when modal, still count.
    ['a modal dialog that fades in', '<dialog open data-quillet-modal class="fading"><form>In</form></dialog>',
        'modal'],
    ['a dialog the page shows only modal',
        '<dialog open data-quillet-modal class="only-modal"><form>Only</form></dialog>', 'modal'],
];

test("the player's controls stay the player's whatever a page's dialog does", async () => {
    const plain = screen('#quillet_tag { margin: 0 }', '<p>Plain</p>');
    const rows = dialogRows.map(([name, dialog, act]) => ({ name, act: typeof act === 'function' ? act : null,
        modal: act === null ? false : act === 'modal' ? true : undefined,
        root: nextPagesPublication('Dialog', [{ html: screen(dialogStyle, `<p>Behind</p>${dialog}`) },
            { html: plain }]) }));
    const own = await startServer(rows[0].root);
    // What went wrong in each row, so that one row's fault hides no other's.
    const faults = {};
    try {
        for (const row of rows) {
            own.setRoot(row.root);
            const { page } = await openPage(browser.browser, own.origin, { width: 1000, height: 700 });
            const fault = text => faults[row.name] = [...(faults[row.name] || []), text];
            try {
                await page.goto(`${own.origin}/index.html`, { waitUntil: 'load' });
                await waitStep(page, 1);
                if (row.act)
                    await row.act(page);
                const shown = await page.evaluate(() => {
                    const host = quilUi().host;
                    const dialog = document.querySelector('#quilPageHolder dialog');
                    const button = quilUi().querySelector('.quil-box .quil-button');
                    const rect = button ? button.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
                    return { inPage: !!host.parentElement.closest('#quilPageHolder, dialog:not(#quilTopLayer)'),
                        modal: dialog.matches(':modal'), at: [rect.left + rect.width / 2, rect.top + rect.height / 2] };
                });
                if (shown.inPage)
                    fault('in a page element');
                if (row.modal !== undefined && shown.modal !== row.modal)
                    fault(row.modal ? 'not shown modal' : 'shown modal');
                await page.mouse.click(...shown.at);
                await waitStep(page, 2, 2000).catch(() => fault('Next does not answer'));
            } finally {
                await page.close();
            }
        }
    } finally {
        await own.close();
        rows.forEach(row => fs.rmSync(row.root, { recursive: true, force: true }));
    }
    assert.deepEqual(faults, {});
});
