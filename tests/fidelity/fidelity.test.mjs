// A published page looks like the live one. Fixture sites on loopback servers are captured by the program's
// own capture page and published by its publication build (capture_publish), then each live page and the
// player showing its published screen are shot in Chromium in the same viewport, at the top and scrolled
// down, and compared pixel by pixel; the player's own elements (the step box, the logo) are left out. The
// web components' page is also compared in the editor's engine: the live page there with the stored
// screen as the editor shows it (capture_publish shoots both).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { startServer } from '../player/support/server.mjs';
import { launchBrowser, openPage } from '../player/support/browser.mjs';
import { sourceDir } from '../player/support/fixture.mjs';
import { waitStep } from '../player/support/player.mjs';

const viewport = { width: 1280, height: 900 };
// Share of the compared pixels that may differ, and how far a channel may be off before a pixel counts.
const allowedShare = 0.01;
const channelTolerance = 24;

// A PNG of the given size whose colour comes from `colour(x, y)` as [r, g, b].
function png(width, height, colour) {
    const rows = [];
    for (let y = 0; y < height; ++y) {
        const row = Buffer.alloc(1 + width * 3);
        for (let x = 0; x < width; ++x)
            Buffer.from(colour(x, y)).copy(row, 1 + x * 3);
        rows.push(row);
    }
    const chunk = (type, data) => {
        const length = Buffer.alloc(4);
        length.writeUInt32BE(data.length);
        const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
        const crc = Buffer.alloc(4);
        crc.writeUInt32BE(zlib.crc32(body));
        return Buffer.concat([length, body, crc]);
    };
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8);
    return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
        chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0))]);
}

const prose = 'A product demo walks the visitor through the real screens of the product, one step after ' +
    'the other, with a short text beside the part of the page that matters. ';

// Laid out by class selectors named "body", as generated documentation sites are.
const docsPage = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Getting started</title>
<link rel="stylesheet" href="docs.css"></head>
<body>
<div class="related"><a href="index.html">Index</a> | <a href="modules.html">Modules</a></div>
<div class="document">
<div class="sphinxsidebar"><h3>Contents</h3><ul>
<li><a href="#install">Install</a></li><li><a href="#first">A first demo</a></li><li><a href="#publish">Publish</a></li>
</ul></div>
<div class="documentwrapper"><div class="bodywrapper"><div class="body" role="main">
<section id="install"><h1>Getting started</h1>
<p>${prose}See <a href="install.html">the installation notes</a> and <code>quillet --help</code>. ${prose}</p>
<div class="body-note">Note: ${prose}</div>
<h2 id="first">A first demo</h2><p>${prose.repeat(3)}<a href="steps.html">Steps</a> ${prose}</p>
<h2 id="publish">Publish</h2><p>${prose.repeat(4)}</p>
<p class="page-body">${prose.repeat(2)}</p><p id="body">${prose.repeat(2)}</p>
</section></div></div></div></div>
<div class="footer">Last updated in the fixture.</div>
</body></html>`;

const docsStyle = `
body { margin: 0; padding: 0; font-family: sans-serif; font-size: 15px; background: #eeeeee; color: #222; }
div.related { background: #133f52; color: #fff; padding: 6px 12px; line-height: 30px; }
div.related a { color: #fff; }
div.document { position: relative; }
div.sphinxsidebar { position: absolute; left: 0; top: 0; width: 230px; padding: 10px 15px; box-sizing: border-box; }
div.sphinxsidebar a { color: #133f52; }
div.bodywrapper { margin-left: 230px; }
div.body { max-width: 800px; min-width: 450px; background: #ffffff; padding: 20px 30px; }
div.body h1 { font-weight: 300; font-size: 34px; color: #0a507a; border-bottom: 1px solid #ccc; margin-top: 0; }
div.body h2 { font-weight: 700; font-size: 22px; background: #f2f2f2; padding: 4px 8px; }
.body a { color: #c60f0f; text-decoration: none; border-bottom: 1px dotted #c60f0f; }
div.body p { line-height: 1.6; text-align: justify; }
div.body code { background: #ecf0f3; padding: 0 2px; }
.body-note { background: #e7f2fa; border-left: 6px solid #6ab0de; padding: 8px 12px; }
.page-body { color: #0b5d1e; }
#body { color: #5d0b4c; }
div.footer { text-align: right; padding: 10px; font-size: 12px; color: #555; }
`;

const mediaPage = (frameOrigin) => `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Media</title><style>
@font-face { font-family: "Site Serif"; src: url(fonts/serif.woff2) format("woff2"); font-display: block; }
body { margin: 0; font-family: "Site Serif", monospace; color: #1d1d1d; }
header { background: #2d2a4a; color: #fff; padding: 24px 40px; font-size: 40px; }
main { padding: 20px 40px; }
p { font-size: 20px; line-height: 1.5; max-width: 900px; }
iframe { display: block; width: 600px; height: 180px; border: 2px solid #999; }
.gallery img { display: block; width: 600px; height: 300px; margin: 24px 0; }
</style></head><body>
<header>Web fonts, lazy pictures and a frame</header>
<main>
<p>${prose}${prose}</p>
<iframe src="${frameOrigin}/frame.html" title="From another origin"></iframe>
<div class="gallery">
${[0, 1, 2, 3, 4, 5].map(i => `<img src="img/${i}.png" alt="" width="600" height="300" loading="lazy">`).join('\n')}
</div>
<p>${prose}</p>
</main></body></html>`;

const framePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Frame</title></head>
<body style="margin: 0; padding: 12px 16px; background: #fde8c8; font: 18px sans-serif; color: #5a2a00">
<h2 style="margin: 0 0 8px">From another origin</h2><p style="margin: 0">${prose}</p>
</body></html>`;

// Styles on html and body: the root's colour and font size, the body's box, both in selectors.
const rootsPage = `<!DOCTYPE html>
<html class="js" lang="en"><head><meta charset="utf-8"><title>Roots</title><style>
html { background: #f3f0e8; font-size: 62.5%; }
body { max-width: 700px; margin: 40px auto; padding: 2rem 3rem; background: #fff; font: 1.6rem/1.5 sans-serif;
    color: #333; border: 1px solid #ddd; }
html.js body h1 { color: #b3261e; font-size: 3.2rem; background: #fbe9e7; padding: 2rem; }
body > p:first-of-type { font-weight: bold; }
html body .note { background: #fff4c4; padding: 1rem; }
body.home .tag { background: #224; color: #fff; padding: .2rem .6rem; }
html > body ul { list-style: square; color: #225; background: #e3ecf7; padding: 2rem 4rem; }
</style></head><body class="home">
<h1>Styles on html and body</h1>
<p>${prose}</p><p class="note">${prose}</p><p><span class="tag">Tag</span> ${prose.repeat(2)}</p>
<ul><li>One</li><li>Two</li><li>Three</li></ul>
<p>${prose.repeat(6)}</p><p>${prose.repeat(6)}</p>
</body></html>`;

// Web components with open shadow roots (styles inside, slotted content, a root inside a root, a sheet
// adopted by a root), a sheet adopted by the document with a body rule, and a page shorter than the
// viewport with a body background.
const componentsPage = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Components</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; color: #1b1b1b; background: #dfe8f1; }
main { display: flex; gap: 20px; flex-wrap: wrap; }
</style></head><body>
<site-banner><span slot="title">Plans and prices</span></site-banner>
<main>
<price-card price="9" tone="#2f6f4e"><h3 slot="name">Starter</h3><p>${prose}</p></price-card>
<price-card price="29" tone="#3a5ea8"><h3 slot="name">Team</h3><p>${prose}</p></price-card>
<price-card price="99" tone="#8a3b8f"><h3 slot="name">Company</h3><p>${prose}</p></price-card>
</main>
<script>
const pageSheet = new CSSStyleSheet();
pageSheet.replaceSync('body { padding: 28px 36px; } h3 { font-size: 22px; }');
document.adoptedStyleSheets = [pageSheet];
customElements.define('tier-badge', class extends HTMLElement {
    constructor() {
        super();
        this.attachShadow({ mode: 'open' }).innerHTML = '<style>:host { display: inline-block; padding: 2px 10px; ' +
            'border-radius: 10px; background: #ffd35a; color: #4a3500; font-size: 13px; font-weight: bold; }</style>' +
            '<slot></slot>';
    }
});
customElements.define('site-banner', class extends HTMLElement {
    constructor() {
        super();
        this.attachShadow({ mode: 'open' }).innerHTML = '<style>:host { display: block; margin-bottom: 24px; ' +
            'padding: 18px 24px; background: #173049; color: #fff; border-radius: 6px; } ' +
            '::slotted(span) { font-size: 30px; letter-spacing: 1px; }</style>' +
            '<slot name="title"></slot> <tier-badge>New</tier-badge>';
    }
});
const cardSheet = new CSSStyleSheet();
cardSheet.replaceSync('.price { font-size: 34px; font-weight: bold; margin: 6px 0; }');
customElements.define('price-card', class extends HTMLElement {
    constructor() {
        super();
        const root = this.attachShadow({ mode: 'open' });
        root.adoptedStyleSheets = [cardSheet];
        root.innerHTML = '<style>:host { display: block; width: 340px; padding: 18px 22px; background: #fff; ' +
            'border-top: 8px solid ' + this.getAttribute('tone') + '; border-radius: 8px; ' +
            'box-shadow: 0 2px 6px rgba(0, 0, 0, 0.25); } ::slotted(h3) { margin: 0; color: ' +
            this.getAttribute('tone') + '; } ::slotted(p) { margin: 8px 0 0; color: #444; }</style>' +
            '<slot name="name"></slot><div class="price">$' + this.getAttribute('price') + '</div><slot></slot>';
    }
});
</script>
</body></html>`;

let site;
let frameSite;
let publicationServer;
let browser;
let folder;
const publications = {};
const editorShots = {};
const pages = ['docs', 'media', 'roots', 'components'];

function run(program, args) {
    return new Promise((resolve, reject) => {
        execFile(program, args, { timeout: 400000, maxBuffer: 1 << 20 }, (error, stdout, stderr) => {
            if (error)
                reject(new Error(`${path.basename(program)} failed: ${error.message}\n${stderr}`));
            else
                resolve(stdout);
        });
    });
}

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-fidelity-'));
    const siteFolder = path.join(folder, 'site');
    const frameFolder = path.join(folder, 'frame');
    fs.mkdirSync(path.join(siteFolder, 'img'), { recursive: true });
    fs.mkdirSync(path.join(siteFolder, 'fonts'), { recursive: true });
    fs.mkdirSync(frameFolder, { recursive: true });
    frameSite = await startServer(frameFolder);
    site = await startServer(siteFolder);
    fs.writeFileSync(path.join(siteFolder, 'docs.html'), docsPage);
    fs.writeFileSync(path.join(siteFolder, 'docs.css'), docsStyle);
    fs.writeFileSync(path.join(siteFolder, 'media.html'), mediaPage(frameSite.origin));
    fs.writeFileSync(path.join(siteFolder, 'roots.html'), rootsPage);
    fs.writeFileSync(path.join(siteFolder, 'components.html'), componentsPage);
    fs.writeFileSync(path.join(frameFolder, 'frame.html'), framePage);
    fs.copyFileSync(path.join(sourceDir, 'node_modules/@fontsource/lora/files/lora-latin-400-normal.woff2'),
        path.join(siteFolder, 'fonts/serif.woff2'));
    const hues = [[200, 60, 60], [60, 140, 200], [70, 160, 90], [180, 140, 40], [120, 80, 170], [40, 40, 40]];
    hues.forEach((hue, i) => fs.writeFileSync(path.join(siteFolder, `img/${i}.png`),
        png(120, 60, (x, y) => hue.map(c => Math.min(255, c + ((x + y) % 20) * 3)))));

    const program = process.env.QUILLET_CAPTURE_PUBLISH;
    assert.ok(program && fs.existsSync(program), 'QUILLET_CAPTURE_PUBLISH names the capture program');
    const output = await run(program, ['--editor-shots=components',
        ...pages.map(name => `${name}=${site.origin}/${name}.html`)]);
    for (const line of output.split('\n').filter(Boolean)) {
        const [name, publication, liveInEngine, editor] = line.split('\t');
        publications[name] = publication;
        if (editor)
            editorShots[name] = { live: liveInEngine, editor };
    }
    publicationServer = await startServer(folder);
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    await publicationServer?.close();
    await site?.close();
    await frameSite?.close();
    if (folder)
        fs.rmSync(folder, { recursive: true, force: true });
});

// Waits until the fonts have loaded and the pictures in view have arrived, then a moment for painting.
async function settle(page) {
    await page.evaluate(async () => {
        const inView = (node) => {
            const rect = node.getBoundingClientRect();
            return rect.bottom > 0 && rect.top < innerHeight && rect.width > 0;
        };
        const documents = [document];
        for (const frame of document.querySelectorAll('iframe')) {
            try {
                if (frame.contentDocument)
                    documents.push(frame.contentDocument);
            } catch {
                // another origin: its own load is awaited by the page's load
            }
        }
        const deadline = Date.now() + 5000;
        for (const doc of documents) {
            await doc.fonts.ready;
            while (Date.now() < deadline &&
                Array.from(doc.images).some(image => inView(image) && !(image.complete && image.naturalWidth)))
                await new Promise(resolve => setTimeout(resolve, 50));
        }
        await new Promise(resolve => setTimeout(resolve, 200));
    });
}

// The player's own elements in view, widened by their shadows.
async function playerRects(page) {
    return page.evaluate(() => Array.from(quilUi().querySelectorAll('.quil-box-wrap, .quil-logo, .quil-pulse'))
        .map(node => node.getBoundingClientRect())
        .filter(rect => rect.width && rect.height)
        .map(rect => ({ x: rect.left - 16, y: rect.top - 16, w: rect.width + 32, h: rect.height + 32 })));
}

async function compare(comparer, live, published, masks) {
    return comparer.evaluate(async (a, b, masks, tolerance) => {
        const load = data => new Promise((resolve, reject) => {
            const image = new Image();
            image.onload = () => resolve(image);
            image.onerror = reject;
            image.src = 'data:image/png;base64,' + data;
        });
        const [first, second] = await Promise.all([load(a), load(b)]);
        const pixels = image => {
            const canvas = document.createElement('canvas');
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            return context.getImageData(0, 0, image.width, image.height).data;
        };
        const width = first.width;
        const height = first.height;
        const p = pixels(first);
        const q = pixels(second);
        const masked = (x, y) => masks.some(m => x >= m.x && x < m.x + m.w && y >= m.y && y < m.y + m.h);
        let compared = 0;
        let differing = 0;
        for (let y = 0; y < height; ++y) {
            for (let x = 0; x < width; ++x) {
                if (masked(x, y))
                    continue;
                ++compared;
                const i = (y * width + x) * 4;
                if (Math.abs(p[i] - q[i]) > tolerance || Math.abs(p[i + 1] - q[i + 1]) > tolerance ||
                    Math.abs(p[i + 2] - q[i + 2]) > tolerance)
                    ++differing;
            }
        }
        return { compared, differing, sameSize: first.width === second.width && first.height === second.height };
    }, live, published, masks, channelTolerance);
}

// Fails with both pictures kept when more than the allowed share of the compared pixels differ; the
// share goes into the test's report either way.
function checkShare(t, label, result, shots) {
    const share = result.differing / result.compared;
    t.diagnostic(`${label}: ${(share * 100).toFixed(2)} % of the pixels differ`);
    if (share > allowedShare || !result.sameSize) {
        const kept = fs.mkdtempSync(path.join(os.tmpdir(), `quillet-fidelity-${label.split(' ')[0]}-`));
        fs.writeFileSync(path.join(kept, 'live.png'), Buffer.from(shots[0], 'base64'));
        fs.writeFileSync(path.join(kept, 'published.png'), Buffer.from(shots[1], 'base64'));
        assert.fail(`${label}: ${(share * 100).toFixed(2)} % of the pixels differ (screenshots in ${kept})`);
    }
}

test('components: the editor shows the stored screen like the live page in its engine', async (t) => {
    const shots = editorShots.components;
    assert.ok(shots, 'the capture program shot the components page in the editor');
    const { page: comparer } = await openPage(browser.browser, site.origin, viewport);
    try {
        const pictures = [shots.live, shots.editor].map(file => fs.readFileSync(file).toString('base64'));
        checkShare(t, 'components in the editor', await compare(comparer, pictures[0], pictures[1], []), pictures);
    } finally {
        await comparer.close();
    }
});

for (const name of pages) {
    test(`${name}: the published page looks like the live one`, async (t) => {
        const publication = publications[name];
        assert.ok(publication, `the capture program published ${name}`);
        const { page: live } = await openPage(browser.browser, site.origin, { ...viewport, origins: [frameSite.origin] });
        const { page: player } = await openPage(browser.browser, publicationServer.origin, viewport);
        const { page: comparer } = await openPage(browser.browser, site.origin, viewport);
        try {
            // Each page in front while it works: a page in the background gets no frames.
            await live.bringToFront();
            await live.goto(`${site.origin}/${name}.html`, { waitUntil: 'load' });
            publicationServer.setRoot(publication);
            await player.bringToFront();
            await player.goto(`${publicationServer.origin}/index.html`, { waitUntil: 'load' });
            await waitStep(player, 1, 20000);
            const bottom = await live.evaluate(() => document.scrollingElement.scrollHeight - innerHeight);
            for (const y of [0, bottom]) {
                const shots = [];
                let masks = [];
                for (const page of [live, player]) {
                    await page.bringToFront();
                    await page.evaluate(top => window.scrollTo(0, top), y);
                    await settle(page);
                    shots.push(await page.screenshot({ encoding: 'base64' }));
                    if (page === player)
                        masks = await playerRects(player);
                }
                await comparer.bringToFront();
                checkShare(t, `${name} at y=${y}`, await compare(comparer, shots[0], shots[1], masks), shots);
            }
        } finally {
            await Promise.all([live.close(), player.close(), comparer.close()]);
        }
    });
}
