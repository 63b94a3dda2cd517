// The player's hold on the page: the shown box follows its element at most once per animation frame
// however many events ask, its frame stays out of the page while the first page loads (for a moment),
// and taking the player down leaves no listener, timer, observer or element of it behind.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { button, capturedPage, makePublication, step } from './support/fixture.mjs';
import { waitStep } from './support/player.mjs';

let server;
let browser;
let root;

before(async () => {
    const target = '<div class="quilletClass1-1" style="position:absolute;left:300px;top:300px;width:120px;height:40px">' +
        'Target</div><div style="height:3000px"></div>';
    root = makePublication({
        projects: [{
            name: 'project', pages: [{
                folder: 'Screen001', html: capturedPage(target),
                steps: [
                    step(1, 'walkthrough', { settings: { 'step.class.name': 'quilletClass1-1' },
                        buttons: [button('Next', 'next')] }),
                    step(2, 'text', { buttons: [button('Next', 'next')] }),
                ],
            }],
        }],
    });
    server = await startServer(root);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

// Records what is added to the window and the document and what is taken away again: listeners,
// intervals, timeouts, animation frames and mutation observers; and how often the element in
// __measured.element is measured. The player calls the prototypes' methods, taken when it starts.
function recordHolds() {
    const live = { listeners: [], intervals: new Set(), timeouts: new Set(), frames: new Set(), observers: new Set(),
        frameAsks: 0 };
    window.__holds = live;
    const capture = (options) => typeof options === 'boolean' ? options : !!(options && options.capture);
    const targets = new Map([[window, 'window'], [document, 'document']]);
    const { addEventListener: add, removeEventListener: remove } = EventTarget.prototype;
    EventTarget.prototype.addEventListener = function (type, listener, options) {
        if (targets.has(this))
            live.listeners.push({ name: targets.get(this), type, listener, capture: capture(options) });
        return add.call(this, type, listener, options);
    };
    EventTarget.prototype.removeEventListener = function (type, listener, options) {
        const at = live.listeners.findIndex(entry => entry.name === targets.get(this) && entry.type === type &&
            entry.listener === listener && entry.capture === capture(options));
        if (at >= 0)
            live.listeners.splice(at, 1);
        return remove.call(this, type, listener, options);
    };
    const measured = window.__measured = { element: null, calls: 0 };
    const measure = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function () {
        if (this === measured.element)
            ++measured.calls;
        return measure.call(this);
    };
    const { setInterval, clearInterval, setTimeout, clearTimeout, requestAnimationFrame, cancelAnimationFrame } = window;
    window.setInterval = (...args) => {
        const id = setInterval(...args);
        live.intervals.add(id);
        return id;
    };
    window.clearInterval = (id) => {
        live.intervals.delete(id);
        clearInterval(id);
    };
    window.setTimeout = (callback, ...rest) => {
        const id = setTimeout((...args) => {
            live.timeouts.delete(id);
            callback(...args);
        }, ...rest);
        live.timeouts.add(id);
        return id;
    };
    window.clearTimeout = (id) => {
        live.timeouts.delete(id);
        clearTimeout(id);
    };
    window.requestAnimationFrame = (callback) => {
        ++live.frameAsks;
        const id = requestAnimationFrame((time) => {
            live.frames.delete(id);
            callback(time);
        });
        live.frames.add(id);
        return id;
    };
    window.cancelAnimationFrame = (id) => {
        live.frames.delete(id);
        cancelAnimationFrame(id);
    };
    const Observer = window.MutationObserver;
    window.MutationObserver = class extends Observer {
        observe(...args) {
            live.observers.add(this);
            return super.observe(...args);
        }
        disconnect() {
            live.observers.delete(this);
            return super.disconnect();
        }
    };
}

async function open() {
    const opened = await openPage(browser.browser, server.origin);
    await opened.page.evaluateOnNewDocument(recordHolds);
    await opened.page.goto(server.origin + '/index.html');
    await waitStep(opened.page, 1);
    return opened;
}

test('many scroll and resize events place the box once, in the next animation frame', async () => {
    const { page } = await open();
    const counts = await page.evaluate(async () => {
        const nextFrame = () => new Promise(resolve => requestAnimationFrame(() => resolve()));
        const measured = window.__measured;
        measured.element = document.querySelector('#quilPageHolder .quilletClass1-1');
        await nextFrame();
        measured.calls = 0;
        for (let i = 0; i < 30; ++i) {
            window.dispatchEvent(new Event('scroll'));
            window.dispatchEvent(new Event('resize'));
        }
        const during = measured.calls;
        await nextFrame();
        return { during, nextFrame: measured.calls };
    });
    assert.deepEqual(counts, { during: 0, nextFrame: 1 });
    // The box still follows a real scroll of the page, keeping its place against the element.
    const before = await page.evaluate(async () => {
        // The box slides in; its rectangle counts that until the slide ends.
        await Promise.all(quilUi().querySelector('.quil-box-wrap').getAnimations().map(animation => animation.finished));
        window.boxAgainstElement = () => {
            const box = quilUi().querySelector('.quil-box-wrap').getBoundingClientRect();
            const element = document.querySelector('#quilPageHolder .quilletClass1-1').getBoundingClientRect();
            return { gap: box.top - element.top, element: element.top };
        };
        return window.boxAgainstElement();
    });
    await page.evaluate(() => window.scrollBy(0, 200));
    await page.waitForFunction(before => {
        const now = window.boxAgainstElement();
        return Math.abs(now.element - before.element) > 100 && Math.abs(now.gap - before.gap) < 1;
    }, { timeout: 3000 }, before);
    await page.close();
});

test('taking the player down leaves nothing of it in the page', async () => {
    for (const when of ['on the first step', 'on a step without element']) {
        const { page } = await open();
        if (when === 'on a step without element') {
            await page.evaluate(() => quilUi().querySelector('.quil-box .quil-button').click());
            await waitStep(page, 2);
        }
        const left = await page.evaluate(async () => {
            window.quilletPlayer.destroy();
            // Events and time that used to reach the player.
            window.dispatchEvent(new Event('scroll'));
            window.dispatchEvent(new Event('resize'));
            document.body.append(document.createElement('div'));
            await new Promise(resolve => setTimeout(resolve, 400));
            const holds = window.__holds;
            return {
                // The start script's own error reporter stays for the page's life.
                listeners: holds.listeners.filter(entry => entry.type !== 'unhandledrejection')
                    .map(entry => `${entry.name} ${entry.type}`),
                intervals: holds.intervals.size,
                timeouts: holds.timeouts.size,
                frames: holds.frames.size,
                observers: holds.observers.size,
                elements: document.querySelectorAll('.quil-ui, #quilPageHolder, .quil-prefetch, #quilRootStyle').length,
            };
        });
        assert.deepEqual(left, { listeners: [], intervals: 0, timeouts: 0, frames: 0, observers: 0, elements: 0 }, when);
        assert.equal(page.errors, undefined, when);
        await page.close();
    }
});

// A frame asked for costs the page a rendering pass even when nothing moves; while the first page
// loads, or while the shown box follows no element, the player asks for none.
test('the player asks for animation frames only while its box follows an element', async () => {
    const { page } = await openPage(browser.browser, server.origin);
    await page.evaluateOnNewDocument(recordHolds);
    const screen = '/assets/project/Screen001/index.html';
    // The first page stays loading until the player has been watched meanwhile, however slow the machine.
    server.hold(screen);
    try {
        await page.goto(server.origin + '/index.html');
        // Polled by time: the default polling asks for animation frames itself.
        await page.waitForFunction(() => window.quilletPlayer && window.__holds, { polling: 50 });
        await new Promise(resolve => setTimeout(resolve, 400));
        const asks = {};
        asks.loading = await page.evaluate(() => document.documentElement.dataset.quilletStep === undefined &&
            window.__holds.frameAsks);
        server.release(screen);
        await waitStep(page, 1, 10000);
        const quietFor = (ms) => page.evaluate(async (ms) => {
            // The box's own entrance asks for one frame; what counts is what comes after it.
            await new Promise(resolve => setTimeout(resolve, 100));
            const before = window.__holds.frameAsks;
            await new Promise(resolve => setTimeout(resolve, ms));
            return window.__holds.frameAsks - before;
        }, ms);
        // A frame each 1/60 s: a second leaves room for a browser many times slower.
        asks.anchored = (await quietFor(1000)) >= 3;
        await page.evaluate(() => quilUi().querySelector('.quil-box .quil-button').click());
        await waitStep(page, 2);
        asks.withoutElement = await quietFor(400);
        assert.deepEqual(asks, { loading: 0, anchored: true, withoutElement: 0 });
    } finally {
        server.release(screen);
        await page.close();
    }
});

// When the player's frame (preloader, logo) and its page holder joined the page, when the first page's
// content came into the page (with the holder or into it), and whether the preloader showed as the
// frame joined.
function recordFrame() {
    const seen = {};
    window.__frame = seen;
    new MutationObserver(records => {
        const now = performance.now();
        for (const record of records) {
            for (const node of record.addedNodes) {
                if (node.nodeType !== Node.ELEMENT_NODE)
                    continue;
                if (seen.shown === undefined && node.classList.contains('quil-ui')) {
                    seen.shown = now;
                    const preloader = node.shadowRoot && node.shadowRoot.querySelector('.quil-preloader');
                    seen.preloader = !!preloader && !preloader.hidden;
                }
                if (seen.holder === undefined && node.id === 'quilPageHolder')
                    seen.holder = now;
                const holderIn = node.id === 'quilPageHolder' && node.hasChildNodes();
                if (seen.page === undefined && (holderIn || record.target.id === 'quilPageHolder'))
                    seen.page = now;
            }
        }
    }).observe(document, { childList: true, subtree: true });
}

test('the player\'s frame joins the page with the first page, or after a moment while that loads', async () => {
    const screen = '/assets/project/Screen001/index.html';
    const cases = [['first screen held back', true], ['first screen at once', false]];
    for (const [name, heldBack] of cases) {
        const { page } = await openPage(browser.browser, server.origin);
        await page.evaluateOnNewDocument(recordFrame);
        if (heldBack)
            server.hold(screen);
        try {
            await page.goto(server.origin + '/index.html');
            if (heldBack) {
                // Held until the frame has joined, or long past the moment it waits for, on any machine.
                await page.waitForFunction(() => window.__frame.shown !== undefined, { polling: 50, timeout: 10000 })
                    .catch(() => {});
                server.release(screen);
            }
            await waitStep(page, 1, 10000);
            const { shown, holder, page: pageIn, preloader, start } = await page.evaluate(() => ({
                ...window.__frame, start: performance.getEntriesByName('quillet-start')[0].startTime,
            }));
            // Never before the first page is in, unless that takes longer than the moment.
            assert.ok(shown >= Math.min(pageIn, start + 300), `${name}: frame at ${shown - start} ms, page at ${pageIn - start} ms`);
            // The empty holder does not change the start page before that either.
            assert.equal(holder, shown, `${name}: holder at ${holder - start} ms, frame at ${shown - start} ms`);
            if (heldBack)
                assert.ok(shown < pageIn && preloader, `${name}: the preloader shows while the page loads`);
        } finally {
            server.release(screen);
            await page.close();
        }
    }
});
