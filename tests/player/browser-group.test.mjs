// A published group: the menu, completion kept across visits, analytics events and the site's own
// browser storage left alone.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { button, capturedPage, makePublication, step, writeMenu } from './support/fixture.mjs';
import { clickButton, hostsOf, waitStep } from './support/player.mjs';

let server;
let browser;
let root;

function member(name, title, count) {
    const steps = [];
    for (let order = 1; order <= count; ++order)
        steps.push(step(order, 'text', { buttons: [button('Next', 'next'), button('Open menu', 'menu')] }));
    return {
        name, title, description: `About ${title}`, documentName: title,
        pages: [{ folder: 'Screen001', html: capturedPage(`<h1>${title}</h1>`), steps }],
    };
}

before(async () => {
    root = makePublication({
        title: 'Group demo', description: 'Two tours', analyticsId: 'G-TEST123', menuCta: 'All tours',
        cta: { position: 'BottomRight' },
        projects: [member('00000001', 'First tour', 2), member('00000002', 'Second tour', 1)],
    });
    server = await startServer(root);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

async function open() {
    const opened = await openPage(browser.browser, server.origin);
    await opened.page.goto(server.origin + '/index.html');
    return opened;
}

const menuState = (page) => page.evaluate(() => ({
    open: quilUi().querySelector('.quil-menu-layer').classList.contains('quil-open'),
    rows: Array.from(quilUi().querySelectorAll('.quil-menu-row')).map(row => ({
        title: row.querySelector('.quil-menu-entry-title').textContent,
        selected: row.classList.contains('quil-selected'),
        completed: row.classList.contains('quil-completed'),
    })),
    percent: quilUi().querySelector('.quil-menu-percent').textContent,
    heading: quilUi().querySelector('.quil-menu-title').textContent,
}));

test('the menu lists the projects, loads the chosen one and keeps completion across visits', async () => {
    const { page, outside } = await open();
    // The site's own data and another demo's progress must survive the visit.
    await page.evaluate(() => {
        localStorage.setItem('site-key', 'keep');
        localStorage.setItem('quillet:http://other.invalid/:completed', '["x"]');
    });
    await page.reload();
    await waitStep(page, 1);
    assert.equal(await page.$eval('.quil-ui >>> .quil-cta-text', node => node.textContent), 'All tours');
    assert.equal(await page.$eval('.quil-ui >>> .quil-cta-circle', node => node.textContent), '1');
    // The logo keeps clear of the menu button's corner.
    assert.equal(await page.$eval('.quil-ui >>> .quil-logo', node => node.style.left), '30px');
    let menu = await menuState(page);
    assert.equal(menu.open, false);
    await page.click('.quil-ui >>> .quil-cta');
    menu = await menuState(page);
    assert.equal(menu.open, true);
    assert.equal(menu.heading, 'Group demo');
    assert.deepEqual(menu.rows.map(r => [r.title, r.selected, r.completed]),
        [['First tour', true, false], ['Second tour', false, false]]);
    assert.equal(menu.percent, '0%');

    await page.click('.quil-ui >>> .quil-menu-row:nth-child(2)');
    await page.waitForFunction(() => document.title === 'Second tour');
    await waitStep(page, 1);
    menu = await menuState(page);
    assert.equal(menu.open, false);
    // The second tour has one step: showing it completes the tour.
    assert.deepEqual(menu.rows.map(r => [r.selected, r.completed]), [[false, false], [true, true]]);
    assert.equal(menu.percent, '50%');

    await clickButton(page, 'Open menu');
    assert.equal((await menuState(page)).open, true);
    await page.click('.quil-ui >>> .quil-menu-close');
    await waitStep(page, 1);
    assert.equal((await menuState(page)).open, false);

    await page.reload();
    await waitStep(page, 1);
    menu = await menuState(page);
    assert.deepEqual(menu.rows.map(r => r.completed), [false, true]);
    assert.equal(menu.percent, '50%');
    const keys = await page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map(k => [k, localStorage.getItem(k)])));
    assert.deepEqual(keys, {
        'site-key': 'keep',
        'quillet:http://other.invalid/:completed': '["x"]',
        'quillet:http://demo.invalid/Group%20demo/:completed': '["00000002"]',
    });
    assert.deepEqual(hostsOf(outside), ['www.googletagmanager.com']);
    await page.close();
});

test('analytics events carry the shown project address and their labels', async () => {
    const { page } = await open();
    await waitStep(page, 1);
    await clickButton(page, 'Next');
    await waitStep(page, 2);
    const calls = await page.evaluate(() => window.__analyticsCalls);
    const events = calls.filter(call => call[0] === 'event').map(call => [call[1], call[2]]);
    const url = 'http://demo.invalid/Group%20demo/';
    assert.deepEqual(events, [
        ['Open App', { url: '', event_label: 'Group demo' }],
        ['Open Project', { url: '', event_label: 'First tour' }],
        ['Open Widget', { url, event_label: 'text', event_value: 'Step 1' }],
        ['Open Widget', { url, event_label: 'text', event_value: 'Step 2' }],
    ]);
    assert.deepEqual(calls.find(call => call[0] === 'config'), ['config', 'G-TEST123']);
    await page.close();
});

// Every position the style editor offers, as it stores it, places the menu button and the opened menu
// at that side of the window, horizontally centred for the two centre positions.
test('the menu button and the menu sit where the style puts them', async () => {
    const original = fs.readFileSync(`${root}/assets/menu.json`, 'utf8');
    const { page } = await open();
    await page.setCacheEnabled(false);
    const near = (a, b) => Math.abs(a - b) <= 2;
    try {
        for (const position of ['BottomLeft', 'BottomRight', 'BottomCentre', 'TopLeft', 'TopRight', 'TopCentre']) {
            const menu = JSON.parse(original);
            menu.cta.position = position;
            writeMenu(root, menu);
            await page.reload();
            await waitStep(page, 1);
            await page.click('.quil-ui >>> .quil-cta');
            await page.waitForFunction(() => quilUi().querySelector('.quil-menu-layer').classList.contains('quil-open'));
            const boxes = await page.evaluate(() => {
                const box = (selector) => {
                    const rect = quilUi().querySelector(selector).getBoundingClientRect();
                    return { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom };
                };
                return { cta: box('.quil-cta'), menu: box('.quil-menu'), width: innerWidth, height: innerHeight };
            });
            const { cta, menu: panel, width, height } = boxes;
            const where = `${position}: ${JSON.stringify(boxes)}`;
            const vertical = position.startsWith('Top') ? 'top' : 'bottom';
            const horizontal = position.endsWith('Left') ? 'left' : position.endsWith('Right') ? 'right' : 'centre';
            if (vertical === 'top') {
                assert.ok(near(cta.top, 30) && near(panel.top, 50), where);
            } else {
                assert.ok(near(height - cta.bottom, 30) && near(height - panel.bottom, 50), where);
            }
            if (horizontal === 'left') {
                assert.ok(near(cta.left, 30) && near(panel.left, 50), where);
            } else if (horizontal === 'right') {
                assert.ok(near(width - cta.right, 30) && near(width - panel.right, 50), where);
            } else {
                assert.ok(near((cta.left + cta.right) / 2, width / 2) && near((panel.left + panel.right) / 2, width / 2),
                    where);
            }
            await page.click('.quil-ui >>> .quil-menu-close');
        }
    } finally {
        writeMenu(root, JSON.parse(original));
        await page.close();
    }
});

// A member without steps shows its first screen as it is, not the preloader for ever, and the menu
// leads on to the other members and back.
test('a member without steps shows its first screen', async () => {
    const emptyRoot = makePublication({
        title: 'Group demo', projects: [member('00000001', 'Empty tour', 0), member('00000002', 'Second tour', 1)],
    });
    const own = await startServer(emptyRoot);
    const { page, outside } = await openPage(browser.browser, own.origin);
    const shown = () => page.evaluate(() => ({
        heading: document.querySelector('#quilPageHolder h1')?.textContent ?? null,
        preloader: quilUi().querySelector('.quil-preloader').hidden ? 'hidden' : 'shown',
        boxes: quilUi().querySelectorAll('.quil-box').length,
    }));
    const emptyShown = () => document.querySelector('#quilPageHolder h1')?.textContent === 'Empty tour' &&
        quilUi().querySelector('.quil-preloader').hidden;
    try {
        await page.goto(own.origin + '/index.html');
        await page.waitForFunction(emptyShown, { timeout: 10000 });
        assert.deepEqual(await shown(), { heading: 'Empty tour', preloader: 'hidden', boxes: 0 });
        assert.ok(own.requests.includes('/assets/00000001/Screen001/index.html'));

        await page.click('.quil-ui >>> .quil-cta');
        await page.click('.quil-ui >>> .quil-menu-row:nth-child(2)');
        await waitStep(page, 1);
        assert.deepEqual(await shown(), { heading: 'Second tour', preloader: 'hidden', boxes: 1 });

        await clickButton(page, 'Open menu');
        await page.click('.quil-ui >>> .quil-menu-row:nth-child(1)');
        await page.waitForFunction(emptyShown, { timeout: 10000 });
        assert.deepEqual(await shown(), { heading: 'Empty tour', preloader: 'hidden', boxes: 0 });
        assert.deepEqual(page.errors || [], []);
        assert.deepEqual(outside, []);
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(emptyRoot, { recursive: true, force: true });
    }
});

// The start page carries the menu as a data block, so the player needs no request for it; a start
// page without one (an older publication) or with one it cannot read leaves the player on the menu
// file. A title that looks like markup stays text and ends nothing.
test('the menu comes from the start page, else from the menu file', async () => {
    const original = JSON.parse(fs.readFileSync(`${root}/assets/menu.json`, 'utf8'));
    const markup = 'First </script><script>window.__ran = true</script><!-- tour';
    const { page } = await open();
    await page.setCacheEnabled(false);
    try {
        for (const { name, block, fetched } of [
            { name: 'as published', block: 'menu', fetched: 0 },
            { name: 'no block', block: 'none', fetched: 1 },
            { name: 'cut short', block: '{"projects": [', fetched: 1 },
            { name: 'not an object', block: '[{"name": "00000002"}]', fetched: 1 },
            { name: 'empty', block: '', fetched: 1 },
        ]) {
            const menu = structuredClone(original);
            menu.projects[0].title = markup;
            writeMenu(root, menu, { block });
            const before = server.requests.length;
            await page.reload();
            await waitStep(page, 1);
            await page.click('.quil-ui >>> .quil-cta');
            const shown = await page.evaluate(() => ({
                titles: Array.from(quilUi().querySelectorAll('.quil-menu-entry-title')).map(node => node.textContent),
                ran: window.__ran === true,
            }));
            assert.deepEqual(shown, { titles: [markup, 'Second tour'], ran: false }, name);
            assert.equal(server.requests.slice(before).filter(path => path === '/assets/menu.json').length, fetched, name);
        }
    } finally {
        writeMenu(root, original);
        await page.close();
    }
});

// Nothing of a step stays once another member is shown: a tooltip's pulse, highlight and box go with it,
// also when the member shown next has no step that would put its own in their place.
test('a pulsing step leaves nothing behind on a member without steps', async () => {
    const pulsing = {
        name: '00000001', title: 'Pulse tour', description: '', documentName: 'Pulse tour',
        pages: [{ folder: 'Screen001', html: capturedPage('<h1 class="quilletClass1-0">Pulse tour</h1>'), steps: [
            step(1, 'tooltip', { settings: { 'step.class.name': 'quilletClass1-0' }, box: { 'box.pulse': true },
                background: { highlight: true } }),
        ] }],
    };
    const ownRoot = makePublication({ title: 'Group demo', projects: [pulsing, member('00000002', 'Empty tour', 0)] });
    const own = await startServer(ownRoot);
    const { page } = await openPage(browser.browser, own.origin);
    const leftOvers = () => page.evaluate(() => {
        const pulse = quilUi().querySelector('.quil-pulse');
        const shown = getComputedStyle(pulse);
        return {
            pulse: pulse.classList.contains('quil-pulse-on') || shown.opacity !== '0' || shown.pointerEvents !== 'none',
            highlight: !quilUi().querySelector('.quil-highlight').hidden,
            boxes: quilUi().querySelectorAll('.quil-box').length,
        };
    });
    try {
        await page.goto(own.origin + '/index.html');
        await waitStep(page, 1);
        await page.waitForFunction(() => quilUi().querySelector('.quil-pulse').classList.contains('quil-pulse-on'));
        assert.deepEqual(await leftOvers(), { pulse: true, highlight: true, boxes: 1 });

        await page.click('.quil-ui >>> .quil-cta');
        await page.click('.quil-ui >>> .quil-menu-row:nth-child(2)');
        await page.waitForFunction(() => document.querySelector('#quilPageHolder h1')?.textContent === 'Empty tour' &&
            quilUi().querySelector('.quil-preloader').hidden, { timeout: 10000 });
        assert.deepEqual(await leftOvers(), { pulse: false, highlight: false, boxes: 0 });
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(ownRoot, { recursive: true, force: true });
    }
});
