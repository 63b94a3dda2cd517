// A published two-screen demo with every step type, played in Chromium from a loopback server.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { demoProject } from './support/demo.mjs';
import { button, capturedPage, makePublication, step, writeMenu } from './support/fixture.mjs';
import { clickButton, clickIcon, hostsOf, stubWindowOpen, waitStep } from './support/player.mjs';

let server;
let browser;
let root;

before(async () => {
    // The lead address names the server, so the server comes first and serves the folder made next.
    server = await startServer(fs.mkdtempSync('/tmp/quillet-empty-'));
    root = makePublication({ projects: [demoProject(server.origin)] });
    server.setRoot(root);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

async function open(options) {
    const opened = await openPage(browser.browser, server.origin, options);
    await stubWindowOpen(opened.page);
    await opened.page.goto(server.origin + '/index.html');
    return opened;
}

test('every step type plays in order across two screens', async () => {
    const { page, outside, dialogs } = await open();
    await waitStep(page, 1);
    assert.equal(await page.title(), 'Shop tour');
    // A tooltip shows no custom buttons and moves on when its element is clicked.
    assert.equal(await page.$$eval('.quil-ui >>> .quil-box .quil-button', nodes => nodes.length), 0);
    assert.equal(await page.$eval('.quil-ui >>> .quil-preloader', node => node.hidden), true);
    await page.click('.quil-ui >>> .quil-highlight');
    await waitStep(page, 2);
    assert.deepEqual(await page.$$eval('.quil-ui >>> .quil-box .quil-button', nodes => nodes.map(n => n.textContent.trim())),
        ['Next', 'Jump', 'Site', 'Bad']);
    assert.deepEqual(await page.$$eval('.quil-ui >>> .quil-progress-text span', nodes => nodes.map(n => n.textContent)), ['2', '/ 5']);
    // Clicking a walkthrough's element does not move on.
    await page.click('.quil-ui >>> .quil-highlight');
    await new Promise(resolve => setTimeout(resolve, 300));
    assert.equal(await page.evaluate(() => document.documentElement.dataset.quilletStep), '2');

    await clickButton(page, 'Site');
    await clickButton(page, 'Bad');
    assert.deepEqual(await page.evaluate(() => window.__opened), ['https://example.com/more']);

    await clickButton(page, 'Next');
    await waitStep(page, 3);
    assert.deepEqual(await page.$$eval('.quil-ui >>> .quil-progress-text span', nodes => nodes.map(n => n.textContent)), ['2', ' of 5']);
    assert.equal(await page.$eval('.quil-ui >>> .quil-box', box => box.firstElementChild.classList.contains('quil-progress')), true);
    await clickIcon(page, 'back');
    await waitStep(page, 2);
    await clickButton(page, 'Next');
    await waitStep(page, 3);

    await clickButton(page, 'Next');
    await waitStep(page, 4);
    assert.equal(await page.$eval('#quilPageHolder h2', node => node.textContent), 'Checkout');
    assert.equal(await page.$eval('.quil-ui >>> .quil-box iframe', node => node.getAttribute('src')),
        'https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1&mute=1&loop=1&playlist=dQw4w9WgXcQ');

    await clickButton(page, 'Next');
    await waitStep(page, 5);
    await page.type('.quil-ui >>> .quil-box input[name="Name"]', 'Ann Lee');
    await page.type('.quil-ui >>> .quil-box input[name="E-mail"]', 'ann+demo@example.com');
    // Two fields titled alike are sent apart, the later one under its place.
    await page.type('.quil-ui >>> .quil-box input[name="Name 2"]', 'Lee');
    assert.equal(await page.$eval('.quil-ui >>> .quil-box input[name="Name"]', node => node.placeholder), 'Type here...');
    await clickButton(page, 'Submit');
    await page.waitForFunction(() => true);
    await waitFor(() => dialogs.length === 1);
    assert.deepEqual(server.posts, [{
        path: '/lead', contentType: 'application/x-www-form-urlencoded;charset=UTF-8',
        body: 'Name=Ann%20Lee&E-mail=ann%2Bdemo%40example.com&Name%202=Lee',
    }]);
    assert.deepEqual(dialogs, ['Details Sent Successfully']);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.quilletStep), '5');

    // Step 6 has no widget and is passed over; step 7 shows its picture with the hotspot on it.
    await clickButton(page, 'Next');
    await waitStep(page, 7);
    const spot = await page.evaluate(() => {
        const picture = document.querySelector('.quil-step-image').getBoundingClientRect();
        const hotspot = document.querySelector('.quil-hotspot').getBoundingClientRect();
        return [(hotspot.left - picture.left) / picture.width, (hotspot.top - picture.top) / picture.height,
            hotspot.width / picture.width, hotspot.height / picture.height];
    });
    assert.deepEqual(spot.map(v => Math.round(v * 1000) / 1000), [0.25, 0.5, 0.25, 0.125]);
    await page.setViewport({ width: 1000, height: 800 });
    const followed = await page.evaluate(() => document.querySelector('.quil-hotspot').getBoundingClientRect().width);
    assert.equal(Math.round(followed), 250);
    await clickIcon(page, 'back');
    await waitStep(page, 5);
    assert.equal(await page.$eval('#quilPageHolder h2', node => node.textContent), 'Checkout');
    assert.deepEqual(page.errors || [], []);
    assert.deepEqual(hostsOf(outside), ['www.youtube.com']);
    await page.close();
});

async function waitFor(condition, timeout = 5000) {
    const end = Date.now() + timeout;
    while (!condition()) {
        if (Date.now() > end)
            throw new Error('timed out');
        await new Promise(resolve => setTimeout(resolve, 20));
    }
}

test('a jump crosses screens, an input value survives the page change, close ends the demo', async () => {
    const { page, outside } = await open();
    await waitStep(page, 1);
    await page.click('.quil-ui >>> .quil-highlight');
    await waitStep(page, 2);
    const field = '#quilPageHolder [data-quillet-class="quilletClass1-2"]';
    await page.type(field, 'typed on screen one');
    await clickButton(page, 'Next');
    await waitStep(page, 3);
    await clickButton(page, 'Next');
    await waitStep(page, 4);
    await clickIcon(page, 'back');
    await waitStep(page, 3);
    await page.waitForFunction(selector => document.querySelector(selector).value === 'typed on screen one', {},
        field);
    await clickIcon(page, 'back');
    await waitStep(page, 2);
    await clickButton(page, 'Jump');
    await waitStep(page, 5);
    assert.equal(await page.$eval('#quilPageHolder h2', node => node.textContent), 'Checkout');
    await page.reload();
    await waitStep(page, 1);
    await page.click('.quil-ui >>> .quil-highlight');
    await waitStep(page, 2);
    // Links of the captured page keep their own addresses, which the page's rules may select on, and lead
    // nowhere, by either button.
    const away = '#quilPageHolder [data-quillet-class="quilletClass1-3"]';
    assert.equal(await page.$eval(away, link => link.getAttribute('href')), '/away.html');
    assert.deepEqual(await page.$eval(away, link => ['click', 'auxclick'].map(type => link.dispatchEvent(
        new MouseEvent(type, { bubbles: true, cancelable: true, button: type === 'click' ? 0 : 1 })))),
    [false, false]);
    const navigation = page.waitForRequest(request => request.url() === 'https://example.com/done');
    await clickIcon(page, 'close');
    await navigation;
    assert.ok(outside.includes('https://example.com/done'));
    await page.close();
});

test('a single project shows no menu; a narrow window gets the notice until it is dismissed', async () => {
    const { page } = await open({ width: 700, height: 800 });
    await waitStep(page, 1);
    assert.equal(await page.$('.quil-ui >>> .quil-cta'), null);
    assert.equal(await page.$eval('.quil-ui >>> .quil-notice', node => node.hidden), false);
    assert.equal(await page.$eval('.quil-ui >>> .quil-notice', node => node.textContent),
        'Screen is too small to view this experience.Please view on a larger screenGot It!');
    await page.click('.quil-ui >>> .quil-notice-button');
    assert.equal(await page.$eval('.quil-ui >>> .quil-notice', node => node.hidden), true);
    await page.setViewport({ width: 600, height: 800 });
    assert.equal(await page.$eval('.quil-ui >>> .quil-notice', node => node.hidden), true);
    await page.close();

    const wide = await open({ width: 1280, height: 800 });
    await waitStep(wide.page, 1);
    assert.equal(await wide.page.$eval('.quil-ui >>> .quil-notice', node => node.hidden), true);
    await wide.page.setViewport({ width: 799, height: 800 });
    await wide.page.waitForFunction(() => !quilUi().querySelector('.quil-notice').hidden);
    await wide.page.close();
});

test('the Enter key does nothing on the page', async () => {
    const { page } = await open();
    await waitStep(page, 1);
    const prevented = await page.evaluate(() => {
        const event = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
        document.body.dispatchEvent(event);
        return event.defaultPrevented;
    });
    assert.equal(prevented, true);
    await page.close();
});

// The menu names the first step's screen so that it loads with the project file; a name that is stale,
// missing or not a folder name must not change what the first step shows. The second screen comes
// slowly, so that a step never shows on the page before its own.
test('the first step shows its own screen whatever screen the menu names', async () => {
    const original = fs.readFileSync(`${root}/assets/menu.json`, 'utf8');
    const { page } = await open();
    await page.setCacheEnabled(false);
    server.delay('/assets/project/Screen002/index.html', 700);
    try {
        for (const screen of ['Screen001', 'Screen002', 'Screen099', '../project/Screen002', undefined]) {
            const menu = JSON.parse(original);
            if (screen === undefined)
                delete menu.projects[0].screen;
            else
                menu.projects[0].screen = screen;
            writeMenu(root, menu);
            await page.reload();
            await waitStep(page, 1);
            const shown = await page.evaluate(() => ({
                title: document.querySelector('#quilPageHolder h1')?.textContent,
                second: !!document.querySelector('#quilPageHolder .quilletClass2-0'),
                onElement: ['.quil-ui', '#quilPageHolder .quilletClass1-1'].map(selector => {
                    const node = selector === '.quil-ui' ? quilUi().querySelector('.quil-highlight') : document.querySelector(selector);
                    if (!node)
                        return 'missing ' + selector;
                    const { left, top, width, height } = node.getBoundingClientRect();
                    return [left, top, width, height].map(Math.round).join(',');
                }).reduce((highlight, element) => highlight === element),
            }));
            assert.deepEqual(shown, { title: 'Shop', second: false, onElement: true }, `menu names ${screen}`);
            // The next page change shows the second screen, not a page prepared ahead for another, and
            // not before it is there, however soon after the first page the visitor moves on.
            await page.evaluate(async () => {
                quilUi().querySelector('.quil-highlight').click();
                while (!quilUi().querySelector('.quil-box[data-order="2"]'))
                    await new Promise(resolve => requestAnimationFrame(resolve));
                Array.from(quilUi().querySelectorAll('.quil-box .quil-button')).find(node => node.textContent.trim() === 'Jump').click();
            });
            await waitStep(page, 5);
            assert.equal(await page.$eval('#quilPageHolder h2', node => node.textContent), 'Checkout', `menu names ${screen}`);
        }
    } finally {
        server.delay('/assets/project/Screen002/index.html', 0);
        writeMenu(root, JSON.parse(original));
        await page.close();
    }
});

// Only a lead step sends its form, as the publication's policy and Publish's warning have it: a step whose
// type changed from lead keeps its Submit button, which then sends nothing and says nothing.
test('a Submit button sends only on a lead step', async () => {
    const own = await startServer(fs.mkdtempSync('/tmp/quillet-empty-'));
    const ownRoot = makePublication({ projects: [{ name: 'project', title: 'Submit', pages: [{
        folder: 'Screen001', html: capturedPage('<p>Page</p>'), steps: [
            step(1, 'text', { buttons: [button('Submit', 'submit', { 'action.url': own.origin + '/lead' }),
                button('Next', 'next')] }),
            step(2, 'lead', { fields: ['Name'],
                buttons: [button('Submit', 'submit', { 'action.url': own.origin + '/lead' })] }),
        ],
    }] }] });
    own.setRoot(ownRoot);
    const { page, dialogs } = await openPage(browser.browser, own.origin);
    try {
        await page.goto(own.origin + '/index.html');
        await waitStep(page, 1);
        await clickButton(page, 'Submit');
        await new Promise(resolve => setTimeout(resolve, 300));
        assert.deepEqual({ posts: own.posts, dialogs }, { posts: [], dialogs: [] });
        await clickButton(page, 'Next');
        await waitStep(page, 2);
        await clickButton(page, 'Submit');
        await waitFor(() => dialogs.length === 1);
        assert.deepEqual(own.posts.map(post => post.path), ['/lead']);
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(ownRoot, { recursive: true, force: true });
    }
});

// The faces the start page declares for the steps' fonts come after the first step's paint, which they
// would otherwise hold up (fetched, decoded and the box laid out again), and then the box takes them.
test('the player\'s font faces are declared once the first step has painted', async () => {
    const own = await startServer(fs.mkdtempSync('/tmp/quillet-empty-'));
    const ownRoot = makePublication({ fonts: true, projects: [{ name: 'project', title: 'Fonts', pages: [{
        folder: 'Screen001', html: capturedPage('<p>Page</p>'), steps: [step(1, 'text', { buttons: [button('Next', 'next')] })],
    }] }] });
    own.setRoot(ownRoot);
    const { page } = await openPage(browser.browser, own.origin);
    try {
        await page.goto(own.origin + '/index.html');
        await waitStep(page, 1);
        await page.waitForFunction(() => Array.from(document.fonts)
            .some(face => face.family.includes('Montserrat') && face.status === 'loaded'));
        const timing = await page.evaluate(() => ({
            paint: performance.getEntriesByName('first-contentful-paint')[0].startTime,
            step: performance.getEntriesByName('quillet-first-step')[0].startTime,
            fonts: performance.getEntriesByType('resource').filter(entry => entry.name.endsWith('.woff2'))
                .map(entry => entry.startTime),
        }));
        assert.ok(timing.paint >= timing.step && timing.fonts.length > 0 &&
            timing.fonts.every(start => start >= timing.paint), JSON.stringify(timing));
    } finally {
        await page.close();
        await own.close();
        fs.rmSync(ownRoot, { recursive: true, force: true });
    }
});
