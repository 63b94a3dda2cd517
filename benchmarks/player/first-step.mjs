// Time from navigation to the first step on screen for a published 20-screen demo on a loopback
// server, in Debian's Chromium, next to the time the first screen's page alone takes to load (its load
// event, opened directly), and the size of the player's bundle, with the machine's load (1 minute)
// before and after. Run by hand after a build:
//   node benchmarks/player/first-step.mjs [runs]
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

const runs = Number(process.argv[2]) || 15;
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
const root = makePublication({ projects: [{ name: 'project', title: 'Benchmark', pages }] });
const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
const loadBefore = load();
const server = await startServer(root);
const browser = await launchBrowser();
const times = [];
const ownTimes = [];
const screenTimes = [];
// Requests that left loopback and failed: a figure with any of them measured a page that was not whole.
const outside = [];
try {
    for (let run = 0; run < runs; ++run) {
        // Alternating with the player's runs, so that both see the same load.
        const alone = await openPage(browser.browser, server.origin, { intercept: false });
        await alone.page.setCacheEnabled(false);
        await alone.page.goto(server.origin + '/assets/project/Screen001/index.html', { waitUntil: 'load' });
        screenTimes.push(await alone.page.evaluate(() => performance.getEntriesByType('navigation')[0].loadEventEnd));
        await alone.page.close();
        outside.push(...alone.outside);

        const player = await openPage(browser.browser, server.origin, { intercept: false });
        const { page } = player;
        await page.setCacheEnabled(false);
        await page.goto(server.origin + '/index.html');
        await waitStep(page, 1, 10000);
        const [start, first] = await page.evaluate(() => ['quillet-start', 'quillet-first-step']
            .map(name => performance.getEntriesByName(name)[0].startTime));
        times.push(first);
        ownTimes.push(first - start);
        await page.close();
        outside.push(...player.outside);
    }
} finally {
    await browser.close();
    await server.close();
    fs.rmSync(root, { recursive: true, force: true });
}
if (outside.length)
    throw new Error('requests outside the loopback server failed: ' + [...new Set(outside)].join(', '));
times.sort((a, b) => a - b);
ownTimes.sort((a, b) => a - b);
screenTimes.sort((a, b) => a - b);
const main = fs.readFileSync(path.join(templateDir, 'main.js'));
const median = times[Math.floor(times.length / 2)];
console.log(`first step (${screens} screens, ${runs} cold loads): median ${median.toFixed(0)} ms, ` +
    `min ${times[0].toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms`);
console.log(`of which from the player's start: median ${ownTimes[Math.floor(ownTimes.length / 2)].toFixed(0)} ms`);
const screenMedian = screenTimes[Math.floor(screenTimes.length / 2)];
console.log(`first screen's page alone: median ${screenMedian.toFixed(0)} ms, min ${screenTimes[0].toFixed(0)} ms, ` +
    `max ${screenTimes[screenTimes.length - 1].toFixed(0)} ms`);
console.log(`first step / first screen alone: ${(median / screenMedian).toFixed(2)} x (medians)`);
console.log(`main.js: ${main.length} bytes minified, ${zlib.gzipSync(main).length} bytes gzip`);
console.log(`load (1 minute): ${loadBefore} before, ${load()} after`);
