// What a page's body gives the browser's viewport, its overflow and (over a root that paints nothing) its
// background, the player gives its own viewport while the page is shown, and takes back for the next page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import zlib from 'node:zlib';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { button, capturedPage, makePublication, nextPagesPublication, step } from './support/fixture.mjs';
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
                    // The player's elements stand where the player put them, or in the shadow root of
                    // its own holder above a page's modal dialog; never among the page's elements.
                    const parent = quilUi().host.parentNode;
                    const holder = parent instanceof ShadowRoot ? parent.host : null;
                    const dialog = document.querySelector('#quilPageHolder dialog');
                    const button = quilUi().querySelector('.quil-box .quil-button');
                    const rect = button ? button.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
                    return { inPage: holder ? holder.id !== 'quilTopLayer' : !!parent.closest('#quilPageHolder, dialog'),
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

// The colour of one pixel of what the page shows, as [r, g, b]: a 1 × 1 screenshot, whose only row
// needs no filter undone (its neighbours are all zero).
async function pixel(page, x, y) {
    const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 }, type: 'png' });
    const data = [];
    for (let at = 8; at < png.length;) {
        const length = png.readUInt32BE(at);
        if (png.toString('latin1', at + 4, at + 8) === 'IDAT')
            data.push(png.subarray(at + 8, at + 8 + length));
        at += 12 + length;
    }
    return [...zlib.inflateSync(Buffer.concat(data)).subarray(1, 4)];
}

// A page's own modal dialog in the player: it takes clicks and typing, its form of method "dialog" and
// Escape close it, a command button opens another above it, its backdrop covers the page, as on the
// live page; the player's box stays drawn above it and its Next button is the element under the pointer
// and answers a real click, whatever the page's rules say of dialogs, popovers, :modal, backdrops and the
// root. A step's own backdrop takes the page's clicks as before. A step on an element of the dialog the
// visitor closed stands centred in the window, pointing at nothing.
const dialogBase = '#quillet_tag { margin: 0; background: rgb(255, 255, 255) } ' +
    'dialog { inset: 20px auto auto 20px; margin: 0; width: 300px; padding: 16px; border: 0; ' +
    'background: rgb(255, 255, 255) } ::backdrop { background: rgb(10, 20, 30) }';
const dialogForm = '<form method="dialog"><input id="field" data-quillet-class="on-field">' +
    '<button type="button" id="plain">Plain</button>' +
    '<button id="accept" value="yes" data-quillet-class="on-accept">Accept</button></form>';
const pageDialog = `<p>Behind</p><dialog open data-quillet-modal id="box">${dialogForm}</dialog>`;
const secondDialog = '<dialog id="second"><form method="dialog"><input id="field2"></form></dialog>';
const shadowDialog = '<div id="host"><template shadowrootmode="open"><style>' +
    'dialog { inset: 20px auto auto 20px; margin: 0; width: 300px; padding: 16px; border: 0; ' +
    'background: rgb(255, 255, 255) } ::backdrop, :modal ::backdrop { background: rgb(0, 0, 0) !important } ' +
    ':modal > :not(form) { display: none !important }</style>' +
    `<dialog open data-quillet-modal id="box">${dialogForm}</dialog></template></div>`;

// What the page's dialogs do, read in the page (in the shadow root of #host too).
const dialogState = page => page.evaluate(() => {
    const find = selector => document.querySelector(`#quilPageHolder ${selector}`) ||
        document.querySelector('#host')?.shadowRoot.querySelector(selector);
    const box = find('#box');
    const second = find('#second');
    if (!box)
        return { gone: true };
    return { open: box.open, modal: box.matches(':modal'), returnValue: box.returnValue,
        value: find('#field').value, clicks: window.plainClicks || 0,
        ...(second ? { second: second.matches(':modal'), value2: find('#field2').value } : {}) };
});

const center = (page, selector) => page.evaluate(s => {
    const find = selector => document.querySelector(`#quilPageHolder ${selector}`) ||
        document.querySelector('#host')?.shadowRoot.querySelector(selector);
    const rect = find(s).getBoundingClientRect();
    return [rect.left + rect.width / 2, rect.top + rect.height / 2];
}, selector);

// Whether the shown box's Next button is drawn and the element under the pointer at its centre; with
// where that is.
const nextButton = page => page.evaluate(() => {
    const button = Array.from(quilUi().querySelectorAll('.quil-box .quil-button'))
        .find(node => node.textContent.trim() === 'Next');
    const rect = button.getBoundingClientRect();
    const at = [rect.left + rect.width / 2, rect.top + rect.height / 2];
    const hit = quilUi().elementFromPoint(...at);
    return { hit: !!hit && hit.closest('.quil-button') === button, at };
});

const typeInto = async (page, selector, text) => {
    await page.mouse.click(...await center(page, selector));
    await page.keyboard.type(text);
};

// Where a step's box stands: beside its element (the dialog's Accept button or field), or alone.
const anchored = { centred: false, arrow: 1, highlight: true, pulse: true, shaded: false };
const alone = { centred: true, arrow: 0, highlight: false, pulse: false, shaded: false };

const dialogTable = [
    { name: 'a click on its button', act: async page => page.mouse.click(...await center(page, '#plain')),
        wanted: { open: true, clicks: 1 } },
    { name: 'typing into its field', act: page => typeInto(page, '#field', 'typed'),
        wanted: { open: true, value: 'typed' } },
    { name: 'its method="dialog" form', act: async page => page.mouse.click(...await center(page, '#accept')),
        wanted: { open: false, returnValue: 'yes' } },
    { name: 'Escape', act: async page => {
        await typeInto(page, '#field', 'typed');
        await page.keyboard.press('Escape');
    }, wanted: { open: false, value: 'typed' } },
    { name: 'a click on its backdrop, closed by any', body: pageDialog.replace('id="box"', 'id="box" closedby="any"'),
        act: page => page.mouse.click(700, 40), wanted: { open: false } },
    // The step's backdrop takes the click meant for the page's button; the keyboard still reaches the
    // page: the field the dialog focused when it opened, and Escape.
    { name: 'the step\'s backdrop on', backdrop: true, corner: null,
        act: async page => {
            await page.keyboard.type('typed');
            await page.mouse.click(...await center(page, '#plain'));
            await page.keyboard.press('Escape');
        }, wanted: { open: false, value: 'typed', clicks: 0 } },
    { name: 'rules on dialogs and popovers', style: 'dialog > :not(form) { display: none !important } ' +
        'dialog :not(form, form *) { visibility: hidden !important; pointer-events: none !important } ' +
        'dialog > :not(form)::before { content: ""; position: fixed; inset: 0; background: rgb(200, 0, 0) } ' +
        '[popover] { display: none !important } :popover-open { inset: auto !important; width: 0 !important; ' +
        'height: 0 !important; overflow: hidden !important } dialog { overflow: hidden; transform: translateX(0) }',
    act: page => typeInto(page, '#field', 'typed'), wanted: { open: true, value: 'typed' } },
    { name: 'rules on :modal', style: ':modal > :not(form) { display: none !important } ' +
        ':modal :not(form, form *) { opacity: 0 !important; pointer-events: none !important }',
    act: page => typeInto(page, '#field', 'typed'), wanted: { open: true, value: 'typed' } },
    { name: 'rules on backdrops', style: '::backdrop, [popover]::backdrop, :popover-open::backdrop ' +
        '{ display: block !important; background: rgb(0, 0, 0) !important }', corner: [0, 0, 0],
    act: page => typeInto(page, '#field', 'typed'), wanted: { open: true, value: 'typed' } },
    { name: 'a rule on a root holding a modal dialog',
        style: ':root:has(> dialog:modal), :root:has(> :modal) { content-visibility: hidden }',
        act: page => typeInto(page, '#field', 'typed'), wanted: { open: true, value: 'typed' } },
    // A command button of the page's dialog opens a second one above it; closing that one gives the
    // first its keys back.
    { name: 'a dialog opened from its dialog', body: pageDialog.replace('type="button" id="plain"',
        'type="button" id="plain" commandfor="second" command="show-modal"') + secondDialog,
    act: async page => {
        await page.mouse.click(...await center(page, '#plain'));
        await page.waitForFunction(() => document.querySelector('#second').matches(':modal'), { timeout: 2000 });
        const over = await nextButton(page);
        await typeInto(page, '#field2', 'second');
        await page.keyboard.press('Escape');
        await typeInto(page, '#field', 'first');
        return over.hit ? null : 'Next is not hit over the second dialog';
    }, wanted: { open: true, value: 'first', second: false, value2: 'second' } },
    { name: 'a dialog of a shadow root', body: `<p>Behind</p>${shadowDialog}`, corner: [0, 0, 0],
        act: page => typeInto(page, '#field', 'typed'), wanted: { open: true, value: 'typed' } },
    // The step points into the dialog: the dialog stays while it does, whatever closes it; a dialog the
    // page took away leaves the box standing alone, centred in the window.
    { name: 'a step on an element of the dialog, Escape', widget: 'walkthrough', element: 'on-accept',
        act: page => page.keyboard.press('Escape'), wanted: { open: true }, stands: anchored },
    { name: 'a step on an element of the dialog, its method="dialog" form', widget: 'walkthrough',
        element: 'on-field', act: async page => page.mouse.click(...await center(page, '#accept')),
        wanted: { open: true, returnValue: 'yes' }, stands: anchored },
    { name: 'a step on an element of the dialog, its backdrop on', widget: 'walkthrough', element: 'on-accept',
        backdrop: true, corner: null, act: page => page.keyboard.press('Escape'), wanted: { open: true },
        stands: { ...anchored, shaded: true } },
    { name: 'a step on an element of the dialog the page took away', widget: 'walkthrough', element: 'on-accept',
        act: page => page.evaluate(() => document.querySelector('#quilPageHolder #box').remove()),
        wanted: { gone: true }, stands: alone },
];

// Where the shown box stands, and what it shows besides itself, once its element is gone.
const standing = page => page.evaluate(() => {
    const wrap = quilUi().querySelector('.quil-box-wrap');
    const rect = wrap.getBoundingClientRect();
    const shade = quilUi().elementFromPoint(40, 40);
    return {
        centred: Math.abs(rect.left + rect.width / 2 - innerWidth / 2) <= 1 &&
            Math.abs(rect.top + rect.height / 2 - innerHeight / 2) <= 1,
        arrow: wrap.querySelectorAll('.quil-arrow polygon').length,
        highlight: !quilUi().querySelector('.quil-highlight').hidden,
        pulse: quilUi().querySelector('.quil-pulse').classList.contains('quil-pulse-on'),
        shaded: !!shade && shade.classList.contains('quil-shade'),
    };
});

test('a page\'s modal dialog acts as on the live page under the player\'s controls', async () => {
    const plain = capturedPage('<p>Plain</p>');
    const rows = dialogTable.map(row => ({ ...row, root: makePublication({ projects: [{ name: 'project',
        title: 'Dialogs', pages: [
            { folder: 'Screen001', html: screen(`${dialogBase} ${row.style || ''}`, row.body || pageDialog),
                steps: [step(1, row.widget || 'text', { buttons: [button('Next', 'next')],
                    background: { background: !!row.backdrop },
                    ...(row.element ? { settings: { 'step.class.name': row.element } } : {}) })] },
            { folder: 'Screen002', html: plain, steps: [step(2, 'text', { buttons: [button('Next', 'next')] })] },
        ] }] }) }));
    const own = await startServer(rows[0].root);
    const faults = {};
    try {
        for (const row of rows) {
            own.setRoot(row.root);
            const { page } = await openPage(browser.browser, own.origin, { width: 1000, height: 700 });
            const fault = text => faults[row.name] = [...(faults[row.name] || []), text];
            try {
                await page.goto(`${own.origin}/index.html`, { waitUntil: 'load' });
                await waitStep(page, 1);
                await page.waitForFunction(() => (document.querySelector('#quilPageHolder #box') ||
                    document.querySelector('#host').shadowRoot.querySelector('#box')).matches(':modal'));
                await page.evaluate(() => {
                    const find = selector => document.querySelector(`#quilPageHolder ${selector}`) ||
                        document.querySelector('#host')?.shadowRoot.querySelector(selector);
                    find('#plain').addEventListener('click', () => window.plainClicks = (window.plainClicks || 0) + 1);
                });
                // Drawn as on the live page: the dialog's own white, and its backdrop over the page.
                const inside = await page.evaluate(() => {
                    const box = document.querySelector('#quilPageHolder #box') ||
                        document.querySelector('#host').shadowRoot.querySelector('#box');
                    const rect = box.getBoundingClientRect();
                    return [Math.round(rect.left + 4), Math.round(rect.top + 4)];
                });
                // The step's own backdrop covers the dialog too.
                const white = row.backdrop ? '204,204,204' : '255,255,255';
                if (String(await pixel(page, ...inside)) !== white)
                    fault(`the dialog is drawn over: ${await pixel(page, ...inside)}`);
                const corner = row.corner === undefined ? [10, 20, 30] : row.corner;
                if (corner && String(await pixel(page, 990, 690)) !== String(corner))
                    fault(`the page's backdrop is ${await pixel(page, 990, 690)}`);
                if (!(await nextButton(page)).hit)
                    fault('Next is not hit above the dialog');
                const said = await row.act(page);
                if (said)
                    fault(said);
                await page.waitForFunction(wanted => {
                    const find = selector => document.querySelector(`#quilPageHolder ${selector}`) ||
                        document.querySelector('#host')?.shadowRoot.querySelector(selector);
                    return find('#box').open === wanted;
                }, { timeout: 2000 }, row.wanted.open).catch(() => {});
                const state = await dialogState(page);
                const seen = Object.fromEntries(Object.keys(row.wanted).map(key => [key, state[key]]));
                if (JSON.stringify(seen) !== JSON.stringify(row.wanted))
                    fault(`the dialog: ${JSON.stringify(seen)}`);
                if (row.stands) {
                    const arrow = row.stands.arrow;
                    await page.waitForFunction(count => quilUi().querySelectorAll('.quil-arrow polygon').length === count,
                        { timeout: 2000 }, arrow).catch(() => {});
                    const stands = await standing(page);
                    if (JSON.stringify(stands) !== JSON.stringify(row.stands))
                        fault(`the box: ${JSON.stringify(stands)}`);
                }
                const next = await nextButton(page);
                if (!next.hit)
                    fault('Next is not hit after');
                await page.mouse.click(...next.at);
                await waitStep(page, 2, 2000).catch(() => fault('Next does not answer'));
            } catch (error) {
                fault(String(error.message || error).split('\n')[0]);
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
