// Elements that the user had scrolled inside a captured page (a side list scrolled to the current entry)
// are shown where they were, page after page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { capturedPage, nextPagesPublication } from './support/fixture.mjs';
import { clickButton, waitStep } from './support/player.mjs';

function screen(body) {
    return capturedPage(body,
        '.list { width: 200px; height: 100px; overflow: auto } .long { width: 700px; height: 1600px }');
}

const list = (id, mark) => `<div id="${id}" class="list"${mark === undefined ? '' : ` data-quillet-scroll="${mark}"`}>` +
    '<div class="long">entries</div></div>';

let server;
let browser;
let root;

before(async () => {
    const pages = [
        screen(list('down', '0 500') + list('across', '150 20') + list('still')),
        // The next page's list is a new element: it opens where its own screen had it.
        screen(list('down', '0 40')),
    ];
    root = nextPagesPublication('Scroll', pages.map(html => ({ html })));
    server = await startServer(root);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

function positions(page) {
    return page.evaluate(() => Array.from(document.querySelectorAll('#quilPageHolder .list'),
        list => `${list.id}:${list.scrollLeft},${list.scrollTop}`).join(' '));
}

test('lists scrolled in the captured page are shown scrolled there', async () => {
    const { page } = await openPage(browser.browser, server.origin, { width: 1000, height: 700 });
    try {
        await page.goto(`${server.origin}/index.html`, { waitUntil: 'load' });
        await waitStep(page, 1);
        assert.equal(await positions(page), 'down:0,500 across:150,20 still:0,0');
        await clickButton(page, 'Next');
        await waitStep(page, 2);
        assert.equal(await positions(page), 'down:0,40');
    } finally {
        await page.close();
    }
});
