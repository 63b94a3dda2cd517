// Time from navigation to the first step on screen for a published 20-screen demo on a loopback
// server, in Debian's Chromium, next to the first screen's page opened alone, and next to a floor: a
// bare start page that only fetches the first screen as text and inserts it (no cleaning, no project
// file, no box), as the player shows pages. Run by hand after a build:
//   node benchmarks/player/first-step.mjs [runs]
// QUILLET_PLAYER_TEMPLATE set to another build's generated-assets/OnlineFiles/Resources/OnlineFiles
// measures that build's player (its Fonts/Web folder three levels up).
// Paint is the fair yardstick: the page alone's load event comes before its first layout and paint,
// while the player's first step can only be marked once the page is laid out (the box is placed on
// it); the first contentful paint is what a visitor sees in either case. The load-event figures stay
// printed next to it. Each round checks that the player's first paint shows the step (comes after the
// step's mark); a figure of the preloader or of an empty page would not be the step.
// Both pages are opened without puppeteer's request interception (which the tests need to record
// outside requests): it sends every request on a round trip through node, which a visitor's browser
// does not have, and the player makes 8-11 requests where the screen alone makes one, so with it the
// benchmark would measure puppeteer as much as the player.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { startServer } from '../../tests/player/support/server.mjs';
import { launchBrowser, openPage } from '../../tests/player/support/browser.mjs';
import { button, capturedPage, makePublication, step, templateDir } from '../../tests/player/support/fixture.mjs';
import { waitStep } from '../../tests/player/support/player.mjs';

// Paint times come in steps of a few milliseconds, a step of 3 % of the screen alone's: the default
// number of rounds keeps the medians from moving a step from run to run.
const runs = Number(process.argv[2]) || 31;
const screens = 20;

// A screen of a realistic size: a few hundred elements with inline styles.
function screen(number) {
    let body = `<h1 class="quilletClass${number}-0">Screen ${number}</h1>`;
    for (let i = 1; i < 400; ++i) {
        body += `<div class="quilletClass${number}-${i}" style="padding:4px;margin:2px;border:1px solid #ddd">` +
            `Row ${i} of screen ${number} with some text to lay out</div>`;
    }
    return capturedPage(body, '.row{color:#333}'.repeat(50));
}

const pages = [];
for (let number = 1; number <= screens; ++number) {
    const folder = 'Screen' + String(number).padStart(3, '0');
    pages.push({ folder, html: screen(number), steps: [
        step(number * 2 - 1, 'tooltip', { settings: { 'step.class.name': `quilletClass${number}-5` } }),
        step(number * 2, 'walkthrough', { settings: { 'step.class.name': `quilletClass${number}-20` },
            buttons: [button('Next', 'next')] }),
    ] });
}
// With the player's own fonts, as every publication ships them.
const root = makePublication({ projects: [{ name: 'project', title: 'Benchmark', pages }], fonts: true });
const firstScreen = './assets/project/Screen001/index.html';
// The floor: the least a start page does to show the first screen the way the player shows pages.
fs.writeFileSync(path.join(root, 'floor.html'), '<!doctype html><html><head><meta charset="utf-8">' +
    `<link rel="preload" href="${firstScreen}" as="fetch" crossorigin="anonymous"></head>` +
    '<body><div id="holder"></div><script type="module" src="./floor.js"></script></body></html>');
fs.writeFileSync(path.join(root, 'floor.js'), `
const reply = await fetch('${firstScreen}', { cache: 'no-cache' });
const page = new DOMParser().parseFromString(await reply.text(), 'text/html');
const fragment = document.createDocumentFragment();
for (const part of Array.from(page.documentElement.children))
    fragment.append(...part.childNodes);
document.getElementById('holder').append(fragment);
document.querySelector('.quilletClass1-5').getBoundingClientRect();
performance.mark('floor-shown');
`);

const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
const loadBefore = load();
const server = await startServer(root);
const browser = await launchBrowser();
const figures = {
    alone: { shown: [], paint: [] },
    player: { shown: [], paint: [], own: [] },
    floor: { shown: [], paint: [] },
};
// Requests that left loopback and failed: a figure with any of them measured a page that was not whole.
const outside = [];

// The page's first contentful paint, once the browser reports it.
function firstPaint(page) {
    return page.evaluate(() => new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no first contentful paint within 10 s')), 10000);
        new PerformanceObserver(list => {
            const entry = list.getEntriesByName('first-contentful-paint')[0];
            if (entry) {
                clearTimeout(timer);
                resolve(entry.startTime);
            }
        }).observe({ type: 'paint', buffered: true });
    }));
}

async function open(address) {
    const opened = await openPage(browser.browser, server.origin, { intercept: false });
    await opened.page.setCacheEnabled(false);
    await opened.page.goto(server.origin + address, { waitUntil: 'load' });
    return opened;
}

const measure = {
    async alone() {
        const opened = await open(firstScreen.slice(1));
        figures.alone.shown.push(await opened.page.evaluate(() =>
            performance.getEntriesByType('navigation')[0].loadEventEnd));
        figures.alone.paint.push(await firstPaint(opened.page));
        return opened;
    },
    async player() {
        const opened = await open('/index.html');
        await waitStep(opened.page, 1, 10000);
        const [start, first] = await opened.page.evaluate(() => ['quillet-start', 'quillet-first-step']
            .map(name => performance.getEntriesByName(name)[0].startTime));
        const paint = await firstPaint(opened.page);
        if (paint < first) {
            throw new Error(`the player painted at ${paint.toFixed(0)} ms, before its first step at ` +
                `${first.toFixed(0)} ms: its first paint did not show the step`);
        }
        figures.player.shown.push(first);
        figures.player.own.push(first - start);
        figures.player.paint.push(paint);
        return opened;
    },
    async floor() {
        const opened = await open('/floor.html');
        await opened.page.waitForFunction(() => performance.getEntriesByName('floor-shown').length, { timeout: 10000 });
        figures.floor.shown.push(await opened.page.evaluate(() =>
            performance.getEntriesByName('floor-shown')[0].startTime));
        figures.floor.paint.push(await firstPaint(opened.page));
        return opened;
    },
};

try {
    for (let run = 0; run < runs; ++run) {
        // Alternating the three pages (reversed every other round), so that all see the same load.
        const order = ['alone', 'player', 'floor'];
        if (run % 2)
            order.reverse();
        for (const name of order) {
            const opened = await measure[name]();
            await opened.page.close();
            outside.push(...opened.outside);
        }
    }
} finally {
    await browser.close();
    await server.close();
    fs.rmSync(root, { recursive: true, force: true });
}
if (outside.length)
    throw new Error('requests outside the loopback server failed: ' + [...new Set(outside)].join(', '));

const sorted = values => [...values].sort((a, b) => a - b);
const median = values => sorted(values)[Math.floor(values.length / 2)];
const spread = values => `median ${median(values).toFixed(0)} ms, min ${sorted(values)[0].toFixed(0)} ms, ` +
    `max ${sorted(values)[values.length - 1].toFixed(0)} ms`;
const ratio = (values, to) => (median(values) / median(to)).toFixed(2) + ' x';
// Each round's pages saw the same load: the median of the rounds' own ratios.
const paired = (values, to) => median(values.map((value, round) => value / to[round])).toFixed(2) + ' x';
const { alone, player, floor } = figures;
console.log(`${screens} screens, ${runs} cold loads of each page`);
console.log('first contentful paint (what a visitor sees):');
console.log(`  first step:             ${spread(player.paint)}`);
console.log(`  first screen alone:     ${spread(alone.paint)}`);
console.log(`  floor (fetch + insert): ${spread(floor.paint)}`);
console.log(`  first step / first screen alone: ${ratio(player.paint, alone.paint)} (medians); ` +
    `floor / first screen alone: ${ratio(floor.paint, alone.paint)}`);
console.log(`  paired by round: first step ${paired(player.paint, alone.paint)}, ` +
    `floor ${paired(floor.paint, alone.paint)}`);
console.log('first step mark (page laid out, box placed) and load event:');
console.log(`  first step:             ${spread(player.shown)}`);
console.log(`    of which from the player's start: median ${median(player.own).toFixed(0)} ms`);
console.log(`  first screen alone:     ${spread(alone.shown)} (load event)`);
console.log(`  floor (fetch + insert): ${spread(floor.shown)} (inserted and laid out)`);
console.log(`  first step / first screen alone: ${ratio(player.shown, alone.shown)} (medians); ` +
    `floor / first screen alone: ${ratio(floor.shown, alone.shown)}`);
const main = fs.readFileSync(path.join(templateDir, 'main.js'));
console.log(`main.js: ${main.length} bytes minified, ${zlib.gzipSync(main).length} bytes gzip`);
console.log(`load (1 minute): ${loadBefore} before, ${load()} after`);
