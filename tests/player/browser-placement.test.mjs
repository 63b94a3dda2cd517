// Anchored boxes land where the placement table puts them against the element's rectangle, for every
// arrow position and alignment, and the page scripts the player runs are only the page saver's own.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer } from './support/server.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { button, capturedPage, makePublication, step, templateDir } from './support/fixture.mjs';
import { clickButton, waitStep } from './support/player.mjs';
import { placeAnchoredBox } from '../../web/player/src/placement.js';
import { saverScriptTexts } from '../../scripts/asset-steps/web-player.mjs';

const combinations = [];
for (const position of ['top', 'bottom', 'left', 'right']) {
    for (const alignment of ['center', 'left', 'right'])
        combinations.push([position, alignment]);
}

let server;
let browser;
let root;
let saverScript;

before(async () => {
    const saverBundle = fs.readFileSync(path.join(templateDir, '../../../scripts/Resources/Javascript/single-file.js'), 'utf8');
    saverScript = saverScriptTexts(saverBundle)[0];
    const target = '<div class="quilletClass1-1" style="position:absolute;left:500px;top:300px;width:140px;height:50px">' +
        'Target</div>';
    const steps = combinations.map(([position, alignment], index) => step(index + 1, 'tooltip', {
        settings: { 'step.class.name': 'quilletClass1-1' },
        box: { 'box.arrow.position': position, 'box.arrow.alignment': alignment, 'box.style.stroke.size': 2,
            'box.pulse': index % 2 === 0, 'box.style.stroke.color': 'rgba(0,0,255,1.00)' },
    }));
    // A page as if the capture had let site code through: a script, an inline handler, a script link
    // and a frame with a script, next to the page saver's own script, whose repair the player makes
    // itself.
    const hostile = capturedPage(target +
        '<script>window.siteScriptRan = true;</script>' +
        '<script src="./site.js"></script>' +
        '<img src="./missing.png" onerror="window.siteHandlerRan = true">' +
        '<a class="quillet-disable-link" href="javascript:window.siteLinkRan=true">link</a>' +
        '<iframe srcdoc="&lt;script&gt;parent.siteFrameRan = true&lt;/script&gt;&lt;p&gt;frame&lt;/p&gt;"></iframe>' +
        // What the page saver makes of a page's pictures, frames and forms, which must survive.
        '<img class="inline-picture" src="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==">' +
        '<iframe src="data:text/html,&lt;script&gt;parent.siteDataFrameRan = true&lt;/script&gt;"></iframe>' +
        '<form action="/signup"><input class="site-email" name="email"></form>' +
        `<script>${saverScript}</script>`,
    // Broad rules of the site's own style sheet must not reach the player's boxes.
    'div, p, span { background: rgb(255, 0, 0) !important; padding: 33px !important; font-size: 40px !important; }');
    root = makePublication({ projects: [{ name: 'project', title: 'Placement', pages: [
        { folder: 'Screen001', html: hostile, files: { 'site.js': 'window.siteFileRan = true;' }, steps },
    ] }] });
    server = await startServer(root);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await server?.close();
    fs.rmSync(root, { recursive: true, force: true });
});

test('boxes are placed by the table for every position and alignment', async () => {
    const { page } = await openPage(browser.browser, server.origin);
    await page.goto(server.origin + '/index.html');
    for (let order = 1; order <= combinations.length; ++order) {
        await waitStep(page, order);
        const [position, alignment] = combinations[order - 1];
        // The box slides in; measure where it comes to rest.
        await page.waitForFunction(() => {
            const transform = getComputedStyle(quilUi().querySelector('.quil-box-wrap')).transform;
            return transform === 'none' || transform === 'matrix(1, 0, 0, 1, 0, 0)';
        });
        const measured = await page.evaluate(() => {
            const element = document.querySelector('#quilPageHolder .quilletClass1-1').getBoundingClientRect();
            const box = quilUi().querySelector('.quil-box').getBoundingClientRect();
            return { element: { x: element.left, y: element.top, w: element.width, h: element.height },
                box: { left: box.left, top: box.top, width: box.width, height: box.height } };
        });
        const expected = placeAnchoredBox(measured.element, {
            width: measured.box.width, height: measured.box.height - 4, border: 2, arrow: true, position, alignment,
            pulse: (order - 1) % 2 === 0,
        });
        const label = `${position} ${alignment}`;
        assert.ok(Math.abs(measured.box.left - expected.left) < 1, `${label}: left ${measured.box.left} vs ${expected.left}`);
        assert.ok(Math.abs(measured.box.top - expected.top) < 1, `${label}: top ${measured.box.top} vs ${expected.top}`);
        // The box is on the side the arrow points away from.
        const { element, box } = measured;
        const side = { top: box.top >= element.y + element.h, bottom: box.top + box.height <= element.y,
            left: box.left >= element.x + element.w, right: box.left + box.width <= element.x }[position];
        assert.ok(side, `${label}: box on the wrong side`);
        await page.click('.quil-ui >>> .quil-highlight');
    }
    await page.close();
});

test('no script of a captured page runs, not even the page saver\'s', async () => {
    const { page } = await openPage(browser.browser, server.origin);
    await page.evaluateOnNewDocument(() => {
        window.__rerun = [];
        const append = Element.prototype.append;
        Element.prototype.append = function (...nodes) {
            for (const node of nodes) {
                if (node instanceof HTMLScriptElement && !node.src)
                    window.__rerun.push(node.textContent);
            }
            return append.apply(this, nodes);
        };
    });
    await page.goto(server.origin + '/index.html');
    await waitStep(page, 1);
    await page.$eval('#quilPageHolder a', link => link.click());
    await new Promise(resolve => setTimeout(resolve, 300));
    const ran = await page.evaluate(() => ({
        script: !!window.siteScriptRan, file: !!window.siteFileRan, handler: !!window.siteHandlerRan,
        link: !!window.siteLinkRan, frame: !!window.siteFrameRan, rerun: window.__rerun,
        leftovers: document.querySelectorAll('#quilPageHolder script, #quilPageHolder [onerror]').length,
    }));
    assert.deepEqual(ran, {
        script: false, file: false, handler: false, link: false, frame: false,
        rerun: [], leftovers: 0,
    });
    assert.ok(!server.requests.includes('/assets/project/Screen001/site.js'));
    const kept = await page.evaluate(async () => {
        const holder = document.querySelector('#quilPageHolder');
        const picture = holder.querySelector('.inline-picture');
        await picture.decode().catch(() => {});
        return {
            picture: picture.naturalWidth,
            frames: Array.from(holder.querySelectorAll('iframe')).map(f => [f.getAttribute('sandbox'), f.hasAttribute('src')]),
            input: !!holder.querySelector('form .site-email'),
            dataFrame: !!window.siteDataFrameRan,
        };
    });
    assert.deepEqual(kept, {
        picture: 1, frames: [['allow-same-origin', false], ['allow-same-origin', false]], input: true, dataFrame: false,
    });
    const look = await page.evaluate(() => {
        const box = getComputedStyle(quilUi().querySelector('.quil-box'));
        const text = getComputedStyle(quilUi().querySelector('.quil-text span'));
        return [box.backgroundColor, box.paddingLeft, text.fontSize];
    });
    assert.deepEqual(look, ['rgb(255, 255, 255)', '10px', '13.3333px']);
    await page.close();
});

// A box whose side runs out of the view, on a page that cannot scroll to it, turns to the other side or
// moves along its side into the view: near each edge of a 1280 x 650 view, a box on the side toward the
// edge, and boxes on the sides along it aligned so that they stick out past it; a real click on the box's
// Next button moves on.
test("a box near the view's edges keeps its buttons within reach", async () => {
    const edges = { top: [600, 4], bottom: [600, 622], left: [4, 300], right: [1252, 300] };
    // The box's side and alignment that run out past each edge.
    const outward = {
        top: [['bottom', 'center'], ['left', 'left'], ['right', 'right']],
        bottom: [['top', 'center'], ['left', 'right'], ['right', 'left']],
        left: [['right', 'center'], ['top', 'right'], ['bottom', 'right']],
        right: [['left', 'center'], ['top', 'left'], ['bottom', 'left']],
    };
    const rows = [];
    for (const [edge, [x, y]] of Object.entries(edges)) {
        for (const [position, alignment] of outward[edge])
            rows.push({ edge, position, alignment, x, y });
    }
    const targets = rows.map((row, index) => `<div class="quilletClass1-${index + 1}" style="position: absolute; ` +
        `left: ${row.x}px; top: ${row.y}px; width: 24px; height: 24px; background: #ccc"></div>`).join('');
    const steps = rows.map((row, index) => step(index + 1, 'walkthrough', {
        settings: { 'step.class.name': `quilletClass1-${index + 1}` },
        box: { 'box.arrow.position': row.position, 'box.arrow.alignment': row.alignment, 'box.pulse': true,
            'box.width': '300 px', 'box.height': '200 px' },
        buttons: [button('Next', 'next')],
    }));
    // Where the last row's Next leads.
    steps.push(step(rows.length + 1, 'text'));
    const edgeRoot = makePublication({ projects: [{ name: 'project', title: 'Edges', pages: [{ folder: 'Screen001',
        html: capturedPage(targets, '#quillet_tag { position: relative; height: 650px; overflow: hidden; }'), steps,
    }] }] });
    server.setRoot(edgeRoot);
    const { page } = await openPage(browser.browser, server.origin, { width: 1280, height: 650 });
    const unreachable = [];
    try {
        await page.goto(server.origin + '/index.html');
        for (const [index, row] of rows.entries()) {
            await waitStep(page, index + 1);
            await page.waitForFunction(() => {
                const transform = getComputedStyle(quilUi().querySelector('.quil-box-wrap')).transform;
                return transform === 'none' || transform === 'matrix(1, 0, 0, 1, 0, 0)';
            });
            const at = await page.evaluate(() => {
                const rect = quilUi().querySelector('.quil-box .quil-button').getBoundingClientRect();
                return [rect.left + rect.width / 2, rect.top + rect.height / 2];
            });
            await page.mouse.click(...at);
            const moved = await waitStep(page, index + 2, 1500).then(() => true, () => false);
            if (!moved) {
                unreachable.push(`${row.position} ${row.alignment} at the ${row.edge} edge`);
                await page.evaluate(() => quilUi().querySelector('.quil-box .quil-button').click());
            }
        }
    } finally {
        await page.close();
        server.setRoot(root);
        fs.rmSync(edgeRoot, { recursive: true, force: true });
    }
    assert.deepEqual(unreachable, []);
});

// Where the step's element lies hidden, by how the page hides it: each row is { name, page (1 or 2),
// element (the marked element's markup inside its holders), position, alignment }.
function hiddenRows() {
    const panel = (style, scroll, inside) => `<div class="panel" style="position: absolute; overflow: auto; ${style}"` +
        (scroll ? ` data-quillet-scroll="${scroll}"` : '') + `>${inside}</div>`;
    const target = (n, style) => `<div class="quilletClass1-${n}" style="position: absolute; background: #ccc; ${style}">` +
        `T${n}</div>`;
    const tall = inside => `<div style="position: relative; width: 100%; height: 2000px">${inside}</div>`;
    const wide = inside => `<div style="position: relative; width: 3000px; height: 100%">${inside}</div>`;
    return [
        { name: 'below a scrolled panel of a page that does not scroll', page: 1, position: 'top', alignment: 'center',
            markup: n => panel('left: 100px; top: 100px; width: 300px; height: 300px', '',
                tall(target(n, 'left: 50px; top: 1200px; width: 120px; height: 30px'))) },
        { name: 'above a panel scrolled past it', page: 1, position: 'bottom', alignment: 'center',
            markup: n => panel('left: 500px; top: 100px; width: 300px; height: 300px', '0 1500',
                tall(target(n, 'left: 50px; top: 200px; width: 120px; height: 30px'))) },
        { name: 'left of a panel scrolled across', page: 1, position: 'left', alignment: 'center',
            markup: n => panel('left: 860px; top: 80px; width: 300px; height: 150px', '2000 0',
                wide(target(n, 'left: 100px; top: 40px; width: 120px; height: 30px'))) },
        { name: 'right of a panel, past what it shows', page: 1, position: 'top', alignment: 'left',
            markup: n => panel('left: 100px; top: 450px; width: 500px; height: 150px', '',
                wide(target(n, 'left: 2500px; top: 40px; width: 120px; height: 30px'))) },
        { name: 'in a panel hidden in another panel', page: 1, position: 'top', alignment: 'center',
            markup: n => panel('left: 700px; top: 300px; width: 400px; height: 250px', '',
                tall(panel('left: 20px; top: 1000px; width: 300px; height: 200px', '',
                    tall(target(n, 'left: 50px; top: 1500px; width: 120px; height: 30px'))))) },
        { name: 'below a scrolled panel that is below the fold of a long page', page: 2, position: 'top',
            alignment: 'center',
            markup: n => panel('left: 100px; top: 1500px; width: 300px; height: 300px', '',
                tall(target(n, 'left: 50px; top: 1200px; width: 120px; height: 30px'))) },
        // Beyond each edge of the window of a page that scrolls both ways, from where the row before left it.
        { name: 'below the window\'s bottom edge', page: 2, position: 'top', alignment: 'left',
            markup: n => target(n, 'left: 600px; top: 2700px; width: 100px; height: 30px') },
        { name: 'above the window\'s top edge', page: 2, position: 'bottom', alignment: 'right',
            markup: n => target(n, 'left: 600px; top: 150px; width: 100px; height: 30px') },
        { name: 'beyond the window\'s right edge', page: 2, position: 'left', alignment: 'center',
            markup: n => target(n, 'left: 2600px; top: 300px; width: 100px; height: 30px') },
        { name: 'beyond the window\'s left edge', page: 2, position: 'right', alignment: 'right',
            markup: n => target(n, 'left: 400px; top: 350px; width: 100px; height: 30px') },
    ];
}

// Once the box and the page are still: the element's rectangle, what of it each part of the page around it
// leaves in view, the box's rectangle and the arrow's tip, in the window's coordinates.
async function settledPlacement(page) {
    let last = '';
    for (let tries = 0; tries < 200; ++tries) {
        const now = await page.evaluate(() => new Promise(resolve => requestAnimationFrame(() => {
            const box = quilUi().querySelector('.quil-box').getBoundingClientRect();
            resolve(JSON.stringify([scrollX, scrollY, box.left, box.top,
                getComputedStyle(quilUi().querySelector('.quil-box-wrap')).transform]));
        })));
        if (now === last)
            break;
        last = now;
        await new Promise(resolve => setTimeout(resolve, 30));
    }
    return page.evaluate(() => {
        const order = document.documentElement.dataset.quilletStep;
        const element = document.querySelector(`#quilPageHolder .quilletClass1-${order}`);
        const rect = r => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
        let shown = rect(element.getBoundingClientRect());
        for (let up = element.parentElement; up; up = up.parentElement) {
            if (!/(auto|scroll)/.test(getComputedStyle(up).overflow))
                continue;
            const r = up.getBoundingClientRect();
            shown = { left: Math.max(shown.left, r.left + up.clientLeft), top: Math.max(shown.top, r.top + up.clientTop),
                right: Math.min(shown.right, r.left + up.clientLeft + up.clientWidth),
                bottom: Math.min(shown.bottom, r.top + up.clientTop + up.clientHeight) };
        }
        shown = { left: Math.max(shown.left, 0), top: Math.max(shown.top, 0), right: Math.min(shown.right, innerWidth),
            bottom: Math.min(shown.bottom, innerHeight) };
        // The tip: the arrow's point farthest from the box.
        const box = rect(quilUi().querySelector('.quil-box').getBoundingClientRect());
        const svg = quilUi().querySelector('.quil-arrow');
        const frame = svg.getBoundingClientRect();
        const [minX, minY] = svg.getAttribute('viewBox').split(' ').map(Number);
        const points = Array.from(svg.querySelectorAll('polygon')).flatMap(polygon =>
            polygon.getAttribute('points').split(' ').map(p => p.split(',').map(Number)))
            .map(([x, y]) => [frame.left + x - minX, frame.top + y - minY]);
        const outside = ([x, y]) => Math.max(box.left - x, x - box.right, box.top - y, y - box.bottom);
        const tip = points.reduce((best, p) => (outside(p) > outside(best) ? p : best));
        return { element: rect(element.getBoundingClientRect()), shown, box, tip,
            view: { width: innerWidth, height: innerHeight } };
    });
}

// A step's element hidden in a part of the page that scrolls, or lying against an edge of the view: the
// element is brought into view, the box stands beside it within the view, and the arrow's tip is on it.
test('the step\'s element comes into view, with the box beside it and the arrow on it', async () => {
    const rows = hiddenRows();
    const pageHtml = number => capturedPage(rows.map((row, index) => (row.page === number ? row.markup(index + 1) : ''))
        .join(''), number === 1 ? '#quillet_tag { position: relative; height: 650px; overflow: hidden; }'
        : '#quillet_tag { position: relative; width: 3000px; height: 3000px; }');
    const steps = page => rows.flatMap((row, index) => (row.page !== page ? [] : [step(index + 1, 'walkthrough', {
        settings: { 'step.class.name': `quilletClass1-${index + 1}` },
        box: { 'box.arrow.position': row.position, 'box.arrow.alignment': row.alignment, 'box.pulse': true,
            'box.width': '300 px', 'box.height': '200 px', 'box.style.stroke.size': 2 },
        buttons: [button('Next', 'next')],
    })]));
    const tableRoot = makePublication({ projects: [{ name: 'project', title: 'Hidden', pages: [
        { folder: 'Screen001', html: pageHtml(1), steps: steps(1) },
        { folder: 'Screen002', html: pageHtml(2), steps: steps(2) },
    ] }] });
    server.setRoot(tableRoot);
    const { page } = await openPage(browser.browser, server.origin, { width: 1280, height: 650 });
    const faults = [];
    try {
        await page.goto(server.origin + '/index.html');
        for (const [index, row] of rows.entries()) {
            await waitStep(page, index + 1);
            const { element, shown, box, tip, view } = await settledPlacement(page);
            const said = [];
            if (shown.right - shown.left < element.right - element.left - 1 ||
                shown.bottom - shown.top < element.bottom - element.top - 1)
                said.push(`element not in view: ${JSON.stringify(element)}, shown ${JSON.stringify(shown)}`);
            if (box.left < -1 || box.top < -1 || box.right > view.width + 1 || box.bottom > view.height + 1)
                said.push(`box out of the view: ${JSON.stringify(box)}`);
            // Beside: apart from the element across one axis by at most the arrow's room, overlapping it
            // along the other.
            const gapX = Math.max(box.left - element.right, element.left - box.right);
            const gapY = Math.max(box.top - element.bottom, element.top - box.bottom);
            const besideX = gapX >= -1 && gapX <= 60 && gapY <= 0;
            const besideY = gapY >= -1 && gapY <= 60 && gapX <= 0;
            if (!besideX && !besideY)
                said.push(`box not beside the element: ${JSON.stringify(box)} vs ${JSON.stringify(element)}`);
            const [x, y] = tip;
            const along = besideY ? x >= element.left - 1 && x <= element.right + 1
                : y >= element.top - 1 && y <= element.bottom + 1;
            if (!along)
                said.push(`arrow's tip at ${x},${y} not on ${JSON.stringify(element)}`);
            if (said.length)
                faults.push(`${row.name}: ${said.join('; ')}`);
            await clickButton(page, 'Next');
        }
    } finally {
        await page.close();
        server.setRoot(root);
        fs.rmSync(tableRoot, { recursive: true, force: true });
    }
    assert.deepEqual(faults, []);
});
