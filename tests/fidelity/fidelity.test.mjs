// A published page looks like the live one. Fixture sites on loopback servers are captured by the program's
// own capture page and published by its publication build (capture_publish), then each live page, its
// captured screen opened by itself and the player showing its published screen are shot in Chromium in the
// same viewport, at the top and scrolled down, and compared pixel by pixel; the player's own elements (the
// step box, the logo) are left out. Each comparison's figure is written as a diagnostic. The web components'
// page and the page with nesting that markup cannot hold are also compared in the editor's engine: the live
// page there with the stored screen as the editor shows it (capture_publish shoots both). Every fixture also
// runs as its named copy (named-copy.mjs), which must show and behave as the plain one; one run of the
// capture program captures both copies. The fixtures are split into parts (QUILLET_TEST_SHARD) that CTest
// runs side by side.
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
import { shardOf } from '../player/support/shard.mjs';
import { assertNamedCopyBehaves, namedCopy, namedSuffix, pageNames, runCapturePublish, whatTheCaptureSaid }
    from './named-copy.mjs';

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

// Rows of icons only: in limited-quirks and quirks mode a line with no text is only as tall as its image.
const iconRows = Array.from({ length: 60 }, (_, i) =>
    `<div class="row"><img src="img/${i % 6}.png" alt="" width="16" height="16"></div>`).join('\n');
const legacyStyle = `
body { margin: 0; font: 14px/22px sans-serif; color: #222; }
.tree { width: 260px; float: left; background: #eef2f8; }
.row { border-bottom: 1px solid #c9d5e6; padding-left: 8px; }
.content { margin-left: 280px; padding: 0 20px; }
table { border-collapse: collapse; margin: 12px 0; }
td { border: 1px solid #aab; padding: 2px 8px; }
h1 { font-size: 26px; color: #1c3d6e; }`;
const legacyBody = `<div class="tree">${iconRows}</div>
<div class="content"><h1>A page of another age</h1><p>${prose}${prose}</p>
<table><tr><td><img src="img/1.png" alt="" width="40" height="20"></td><td>${prose}</td></tr>
<tr><td><img src="img/2.png" alt="" width="40" height="20"></td><td>${prose}</td></tr></table>
<p>${prose.repeat(4)}</p></div>`;

// Limited-quirks mode, as generated documentation in XHTML 1.0 Transitional is laid out.
const legacyPage = `<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" \
"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8"/><title>Legacy</title>
<style>${legacyStyle}</style></head><body>${legacyBody}</body></html>`;

// No doctype at all: quirks mode (tables do not inherit the font size, lines of images shrink).
const quirksPage = `<html><head><meta charset="utf-8"><title>Quirks</title><style>${legacyStyle}
body { font-size: 18px; }</style></head><body>${legacyBody}</body></html>`;

// A frame with a scheme query of its own. The frame's element takes no colour scheme from the page, so
// that the frame sees the visitor's scheme in browsers that hand the element's scheme down to the frame.
const schemeFramePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Framed</title><style>
body { margin: 0; padding: 8px 20px; background: #f0f4f8; color: #1f2328; font: 16px/1.5 sans-serif; }
@media (prefers-color-scheme: dark) { body { background: #1c2128; color: #adbac7; } }
</style></head><body><p>${prose}${prose}</p></body></html>`;

// The page's script picks the theme of the visitor's scheme and turns the other theme's code style off.
const schemePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="color-scheme" content="light dark"><title>Scheme</title><style>
:root { color-scheme: light dark; --bg: #ffffff; --fg: #1f2328; --bar: #dde6f0; }
@media (prefers-color-scheme: dark) { :root { --bg: #0d1117; --fg: #e6edf3; --bar: #161b22; } }
body { margin: 0; background: var(--bg); color: var(--fg); font: 17px/1.6 sans-serif; }
header { background: var(--bar); padding: 18px 40px; font-size: 28px; }
main { padding: 10px 40px; }
input { font-size: 17px; width: 300px; }
</style>
<style id="code-light">pre { background: #f6f8fa; color: #24292e; padding: 16px; }</style>
<style id="code-dark">pre { background: #1e1e1e; color: #d4d4d4; padding: 16px; }</style>
<script>
document.getElementById(matchMedia('(prefers-color-scheme: dark)').matches ? 'code-light' : 'code-dark')
    .disabled = true;
</script></head><body>
<header>Light and dark</header>
<main><p>${prose}${prose}</p><pre>${'quillet publish --profile site\n'.repeat(6)}</pre>
<p><input value="A field follows the colour scheme"></p><p>${prose.repeat(3)}</p>
<iframe src="scheme-frame.html" style="color-scheme: normal; width: 100%; height: 200px; border: 0"></iframe>
<pre>${'let demo = capture(page);\n'.repeat(8)}</pre><p>${prose.repeat(3)}</p></main>
</body></html>`;

// A bar that stays at the top while the page scrolls under it; the body only hides what sticks out sideways.
const stickyPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Sticky</title><style>
body { margin: 0; overflow-x: hidden; font: 17px/1.6 sans-serif; color: #222; }
.bar { position: sticky; top: 0; background: #1b4d89; color: #fff; padding: 16px 40px; font-size: 24px; }
main { padding: 10px 40px; }
.wide { width: 1800px; height: 30px; background: #f0c040; }
</style></head><body>
<div class="bar">Always in view</div>
<main><div class="wide"></div>${`<p>${prose.repeat(4)}</p>`.repeat(8)}</main>
</body></html>`;

// Rules the page's script adopts, a body rule among them, and a shadow root's adopted sheets, one of them
// turned off.
const adoptedPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Adopted</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
</style></head><body class="docs">
<header>Adopted styles</header>
<main><p>${prose.repeat(3)}</p><div id="note"></div><p>${prose.repeat(3)}</p></main>
<script>
const sheet = new CSSStyleSheet();
sheet.replaceSync('body { padding: 0 24px; border-top: 12px solid #b58900; } ' +
    'body > header { background: #b58900; color: #fff; padding: 20px 40px; font-size: 26px; } ' +
    'body.docs main { background: #fdf6e3; padding: 10px 40px; }');
document.adoptedStyleSheets = [sheet];
const note = document.getElementById('note').attachShadow({ mode: 'open' });
note.innerHTML = '<p>A note in a shadow root.</p>';
const noteOn = new CSSStyleSheet();
noteOn.replaceSync('p { margin: 0; padding: 14px 40px; background: #eee8d5; }');
const noteOff = new CSSStyleSheet();
noteOff.replaceSync('p { padding: 80px 40px; background: #dc322f; color: #fff; }');
noteOff.disabled = true;
note.adoptedStyleSheets = [noteOn, noteOff];
</script></body></html>`;

// A page shorter than the window, on the body's colour.
const shortPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Short</title><style>
body { margin: 0; background: #1f3b4d; color: #f0f0f0; font: 18px/1.6 sans-serif; }
main { padding: 30px 40px; max-width: 700px; }
</style></head><body><main><h1>A short page</h1><p>${prose}</p></main></body></html>`;

// What a page's root and body carry, which the player's own root and body element must show as the page
// did: themes chosen by attributes of the root, the direction, colour attributes of the body, a colour
// scheme asked for by metadata alone, a root background around a body card, no style sheet at all, a rule
// for every div, and an app shell whose body scrolls instead of the window.
const themeRules = `
:root, [data-bs-theme=light] { color-scheme: light; --bs-body-bg: #fff; --bs-body-color: #212529;
    --bs-border-color: #dee2e6; --bs-secondary-bg: #e9ecef; --bs-link-color: #0d6efd; --bs-card-bg: #fff; }
[data-bs-theme=dark] { color-scheme: dark; --bs-body-bg: #212529; --bs-body-color: #dee2e6;
    --bs-border-color: #495057; --bs-secondary-bg: #343a40; --bs-link-color: #6ea8fe; --bs-card-bg: #2b3035; }
*, ::before, ::after { box-sizing: border-box; }
body { margin: 0; font: 16px/1.5 system-ui, sans-serif; color: var(--bs-body-color); background-color: var(--bs-body-bg);
    -webkit-text-size-adjust: 100%; }
a { color: var(--bs-link-color); }
.navbar { display: flex; gap: 24px; padding: 12px 24px; background: var(--bs-secondary-bg);
    border-bottom: 1px solid var(--bs-border-color); }
.container { max-width: 960px; margin: 0 auto; padding: 24px; }
.card { background: var(--bs-card-bg); border: 1px solid var(--bs-border-color); border-radius: 6px; padding: 16px;
    margin-bottom: 16px; }
.form-control { display: block; width: 100%; padding: 6px 12px; color: var(--bs-body-color);
    background: var(--bs-body-bg); border: 1px solid var(--bs-border-color); border-radius: 6px; }`;
const themeBody = `<nav class="navbar"><a href="#a">Home</a><a href="#b">Pricing</a><a href="#c">About</a></nav>
<div class="container"><h1>A dark theme</h1>
<div class="card"><p>${prose}</p><input class="form-control" value="A field"></div>
<div class="card"><p>${prose.repeat(2)}</p><select><option>One</option></select> <input type="checkbox" checked></div>
<p>${prose.repeat(3)}</p></div>`;
// As Bootstrap 5.3 lays out its colour modes.
const bootstrapThemePage = `<!DOCTYPE html>
<html lang="en" data-bs-theme="dark"><head><meta charset="utf-8"><title>Theme</title><style>${themeRules}</style>
</head><body>${themeBody}</body></html>`;

const dataThemePage = `<!DOCTYPE html>
<html lang="en" data-theme="dark"><head><meta charset="utf-8"><title>Data theme</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; background: #f7f7f2; color: #222; }
header { padding: 20px 40px; background: #dfe6ee; font-size: 26px; }
main { padding: 10px 40px; }
[data-theme=dark] body { background: #15181d; color: #d8dde4; }
html[data-theme="dark"] header { background: #252b33; color: #fff; }
[data-theme=dark] .note { background: #2f3a26; border-left: 6px solid #8fbf5a; padding: 10px 16px; }
</style></head><body><header>Data theme</header>
<main><p>${prose.repeat(2)}</p><p class="note">${prose}</p><p>${prose.repeat(6)}</p></main></body></html>`;

const arabic = 'يعرض العرض التوضيحي للمنتج شاشات المنتج الحقيقية خطوة بعد خطوة، مع نص قصير بجانب الجزء المهم من الصفحة. ';
const rtlRootPage = `<!DOCTYPE html>
<html lang="ar" dir="rtl"><head><meta charset="utf-8"><title>RTL</title><style>
body { margin: 0; font: 18px/1.7 sans-serif; color: #1e1e1e; }
.nav { display: flex; gap: 20px; padding: 14px 30px; background: #0f4c5c; color: #fff; }
html[dir=rtl] .nav { border-right: 12px solid #e36414; }
main { padding: 10px 30px; max-width: 800px; }
html[dir="rtl"] .aside { float: left; width: 260px; margin: 0 20px 10px 0; background: #fb8b24; padding: 12px; }
</style></head><body><div class="nav"><span>الرئيسية</span><span>الأسعار</span><span>من نحن</span></div>
<main><div class="aside">${arabic}</div><h1>عرض من اليمين إلى اليسار</h1><p>${arabic.repeat(4)}</p>
<p>${arabic.repeat(6)}</p><ul><li>${arabic}</li><li>${arabic}</li></ul><p>${arabic.repeat(6)}</p></main></body></html>`;

const bodyRtlPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Body RTL</title><style>
body { font: 18px/1.7 sans-serif; color: #1e1e1e; }
h1 { color: #0f4c5c; }
.box { width: 400px; background: #e9f5db; padding: 12px; }
</style></head><body dir="rtl"><h1>${arabic.slice(0, 40)}</h1><div class="box">${arabic}</div>
<p>${arabic.repeat(3)}</p><p>Short line.</p><ol><li>${arabic.slice(0, 30)}</li><li>2</li></ol></body></html>`;

// The colour attributes of a body, as old generated manuals write them; no style sheet sets the colours.
const bodyColoursContent = `<h1>Colours of the body</h1><p>${prose} <a href="#one">A link</a>, ` +
    `<a href="${'a'.repeat(3)}.html">another one</a>.</p><p>${prose.repeat(3)}</p>` +
    `<ul><li><a href="#two">First entry</a></li><li>Second entry</li></ul><p>${prose.repeat(2)}</p>`;
const bodyColoursPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Body colours</title><style>body { font: 17px/1.5 sans-serif; }</style>
</head><body bgcolor="#1d2b3a" text="#e8e0c8" link="#ffcc66" vlink="#cc99ff" alink="#ff0000">
${bodyColoursContent}</body></html>`;
// Quirks mode; margins set by the page, so that the first heading keeps its own in either mode.
const bodyColoursQuirksPage = `<html><head><meta charset="utf-8"><title>Body colours, quirks</title><style>
body { font: 17px/1.5 sans-serif; } h1, p, ul { margin: 14px 0; }</style>
</head><body bgcolor="1d3b2a" text="white" link="yellow">${bodyColoursContent}</body></html>`;

const metaSchemePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="color-scheme" content="dark"><title>Scheme by metadata</title>
</head><body><h1>Dark by metadata</h1><p>${prose}</p><p><input value="A field"> <button>A button</button>
<select><option>A choice</option></select> <input type="checkbox" checked></p><textarea>Text</textarea>
<p>${prose.repeat(2)}</p></body></html>`;

const rootCardPage = `<!DOCTYPE html>
<html class="site"><head><meta charset="utf-8"><title>Card</title><style>
html.site { background: #2e4057; }
body { max-width: 600px; margin: 60px auto; padding: 24px 32px; background: #fdfdfd; border-radius: 10px;
    font: 17px/1.6 sans-serif; color: #333; }
</style></head><body><h1>A card on the root's colour</h1><p>${prose}</p></body></html>`;

const unstyledPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Unstyled</title></head><body>
<h1>No style sheet at all</h1><p>${prose.repeat(2)}</p><h2>A list</h2><ul><li>One</li><li>Two</li></ul>
<pre>quillet --version</pre><table border="1"><tr><th>Key</th><th>Value</th></tr><tr><td>a</td><td>b</td></tr></table>
<p>${prose.repeat(8)}</p><dl><dt>Term</dt><dd>${prose}</dd></dl><p>${prose.repeat(8)}</p></body></html>`;

const divRulePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Div rule</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; }
div { border: 2px solid #b23a48; padding: 10px; margin: 10px; }
</style></head><body><div><h1>Every div is boxed</h1><div>${prose}</div><div>${prose}<div>${prose}</div></div></div>
<p>${prose.repeat(4)}</p></body></html>`;

// The root hides its overflow and the body scrolls, under a bar that sticks to its top.
const appShellPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>App shell</title><style>
html { height: 100%; overflow: hidden; }
body { height: 100%; margin: 0; overflow-y: auto; font: 17px/1.6 sans-serif; color: #222; background: #f4f1ea; }
.bar { position: sticky; top: 0; padding: 16px 40px; background: #3d5a80; color: #fff; font-size: 24px; }
main { padding: 10px 40px; }
</style></head><body><div class="bar">The body scrolls</div>
<main>${`<p>${prose.repeat(4)}</p>`.repeat(6)}</main></body></html>`;

// A page's cascade layers: a reset of the body and one of every element's margins, each in a layer, as
// modern resets are written; the browser's own body margin must give way to both.
const layeredResetPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Layered reset</title><style>
@layer base, reset;
@layer base { body { margin: 0; font: 17px/1.6 sans-serif; color: #222; background: #f6f3ee; } }
@layer reset { *, ::before, ::after { margin: 0; box-sizing: border-box; } }
header { background: #264653; color: #fff; padding: 18px 40px; font-size: 26px; }
main p { padding: 8px 40px; }
</style></head><body><header>Resets in layers</header>
<main>${`<p>${prose.repeat(3)}</p>`.repeat(8)}</main></body></html>`;

// A body laid out as a grid by a rule in a layer.
const layeredGridPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Layered grid</title><style>
@layer layout {
    body { display: grid; grid-template-columns: 240px 1fr; gap: 0 24px; margin: 0; min-height: 100vh;
        font: 16px/1.5 sans-serif; color: #1d1d1d; }
    nav { background: #e9c46a; padding: 20px; }
    main { padding: 20px 24px 20px 0; }
}
</style></head><body><nav>Contents<br>Install<br>Publish</nav>
<main><h1>A body laid out as a grid</h1>${`<p>${prose.repeat(3)}</p>`.repeat(8)}</main></body></html>`;

// Built with Tailwind CSS 4 at test time (its reset is in "@layer base"); the classes below are what its
// build finds in this page.
const tailwindPage = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Tailwind</title><link rel="stylesheet" href="tailwind.css">
</head><body class="bg-slate-50 text-slate-800 antialiased">
<header class="flex items-center justify-between bg-indigo-700 px-10 py-5 text-white">
<span class="text-2xl font-semibold tracking-tight">Quillet docs</span>
<nav class="flex gap-6 text-sm"><a href="#a" class="underline">Guide</a><a href="#b">API</a></nav></header>
<main class="mx-auto max-w-5xl px-6 py-10">
<h1 class="mb-4 text-4xl font-bold text-slate-900">Tailwind in layers</h1>
<p class="mb-8 text-lg leading-relaxed text-slate-600">${prose.repeat(2)}</p>
<div class="grid grid-cols-3 gap-6">
${[1, 2, 3, 4, 5, 6].map(i => `<section class="rounded-xl border border-slate-200 bg-white p-6 shadow-sm">
<h2 class="mb-2 text-xl font-semibold">Card ${i}</h2><p class="text-sm text-slate-600">${prose}</p>
<button class="mt-4 rounded-md bg-indigo-600 px-4 py-2 text-sm font-medium text-white">Open</button></section>`).join('\n')}
</div>
<ul class="mt-10 list-disc space-y-2 pl-6">${`<li>${prose}</li>`.repeat(6)}</ul>
</main></body></html>`;

// A paragraph whose script appended a block, which markup cannot hold: every viewer shows it inside.
const nestingPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Nesting</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; }
p.holder { width: 300px; margin: 20px 40px; background: #2a9d8f; }
</style></head><body><p class="holder" id="para"></p><p>${prose.repeat(4)}</p>
<script>
const built = document.getElementById('para').appendChild(document.createElement('div'));
built.id = 'built';
built.style.cssText = 'height: 40px; background: #e76f51';
</script></body></html>`;

// Rules on the page's own class and link attributes: by how a class ends, by the whole class text, by how
// a link's address starts or what it holds (links within the site and out of it).
const attributesPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Attributes</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
[class$="-box"] { background: #fde2c8; border: 4px solid #c2410c; padding: 16px; margin: 12px 0; }
div[class="exact"] { background: #dbeafe; border-left: 12px solid #1d4ed8; padding: 16px; margin: 12px 0; }
section[class$="-details"] { border: 3px solid #6b21a8; padding: 4px 16px; background: #f3e8ff; }
a[href^="/"] { color: #15803d; font-weight: bold; background: #dcfce7; }
a[href*="://"] { color: #b91c1c; }
a[href*="://"]::after { content: " [away]"; background: #fee2e2; }
</style></head><body><main>
<h1>Rules on the page's own attributes</h1>
<div class="note-box">${prose}</div>
<div class="exact">${prose}</div>
<p><a href="/attributes.html#top">Within the site</a>, <a href="guide.html">a relative link</a> and
<a href="http://127.0.0.1:9/away.html">a link out</a>. ${prose}</p>
<section class="member-details"><h2>Details</h2><p>${prose.repeat(2)}</p>
<p><a href="/docs/one.html">One</a> <a href="/docs/two.html">Two</a></p></section>
<p>${prose.repeat(6)}</p><div class="exact">${prose.repeat(2)}</div><p>${prose.repeat(6)}</p>
</main></body></html>`;

// What a page keeps scrolled inside it and a script's font: a side menu that the page scrolled to its
// current entry, a link first in it, as documentation themes scroll theirs (clicking Capture must not move it); a
// component (as Lit renders them) with its own list in an open shadow root, scrolled to entry 39; and a face
// the page's script adds to the document's fonts, declared in no style sheet.
const scrolledPartsPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Scrolled parts</title><style>
body { margin: 0; font: 18px/1.5 "Added Serif", monospace; color: #1d1d1d; background: #f7f4ee;
    display: flex; }
nav { flex: none; width: 280px; height: 100vh; overflow-y: auto; background: #2c3e50;
    font: 16px/1.5 sans-serif; }
nav a { display: block; padding: 10px 16px; color: #ecf0f1; border-bottom: 1px solid #46627f;
    text-decoration: none; }
nav a:nth-child(5n) { background: #8e44ad; }
main { padding: 10px 40px; }
</style></head><body>
<nav id="menu">${Array.from({ length: 60 }, (_, i) => `<a href="#entry${i}">Entry ${i}</a>`).join('')}</nav>
<main><h1>Entry 12</h1><p>${prose}</p><entry-list></entry-list><p>${prose.repeat(2)}</p></main>
<script>
document.getElementById('menu').scrollTop = 400;
const face = new FontFace('Added Serif', 'url(fonts/serif.woff2)', { display: 'block' });
document.fonts.add(face);
face.load();
customElements.define('entry-list', class extends HTMLElement {
    connectedCallback() {
        const root = this.attachShadow({ mode: 'open' });
        root.innerHTML = '<style>:host { display: block; width: 420px; } ' +
            'ol { height: 240px; overflow-y: auto; margin: 0; padding: 0; list-style: none; ' +
            'border: 2px solid #555; } ' +
            'li { height: 40px; line-height: 40px; padding: 0 12px; box-sizing: border-box; } ' +
            'li:nth-child(odd) { background: #d9e7f5; } li:nth-child(7n) { background: #f5c26b; }</style>' +
            '<ol>' + Array.from({ length: 80 }, (_, i) => '<li>Entry ' + (i + 1) + '</li>').join('') +
            '</ol>';
        root.querySelector('ol').scrollTop = 38 * 40;
    }
});
</script></body></html>`;

// Rules the capture's engine does not know: a named container query and a scoped rule, as current
// browsers apply them.
const containerScopePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Container and scope</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
.card { container: card / inline-size; width: 640px; margin: 24px 40px; border: 1px solid #bbb; }
.card h2 { margin: 0; padding: 8px 16px; background: #e5e7eb; }
@container card (min-width: 10px) { .card h2 { padding: 28px 16px; background: #1d4ed8; color: #fff; } }
@scope (.panel) to (.inner) { p { padding: 16px; background: #fde68a; border-left: 16px solid #b45309; } }
</style></head><body>
<div class="card"><h2>A card that knows its width</h2><p>${prose}</p></div>
<div class="panel"><p>${prose.repeat(2)}</p><div class="inner"><p>${prose}</p></div><p>${prose.repeat(2)}</p></div>
<p>${prose.repeat(4)}</p>
</body></html>`;

// Rules whose selectors the capture's engine cannot parse: a title's margin given up before its subtitle,
// as Bulma 1.0 writes it, and a box that holds a badge.
const hasRulePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Has</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
.title { font-size: 32px; margin: 0; }
.title:not(:last-child) { margin-bottom: 24px; }
.subtitle { font-size: 20px; color: #555; margin: 0; }
.title:not(:last-child):has(+ .subtitle) { margin-bottom: 0; }
.box { padding: 16px; margin: 16px 0; border: 2px solid #ccc; }
.box:has(> .badge) { background: #fee2e2; border: 6px solid #b91c1c; }
</style></head><body><main>
<h1 class="title">A title</h1><p class="subtitle">and its subtitle</p>
<div class="box"><span class="badge">New</span><p>${prose.repeat(2)}</p></div>
<div class="box"><p>${prose.repeat(2)}</p></div>
<p>${prose.repeat(6)}</p>
</main></body></html>`;

// A sign-in box the page opened with showModal(): above the page, on its backdrop.
const modalDialogPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Modal dialog</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
dialog { width: 420px; border: 0; border-radius: 8px; padding: 24px 32px; background: #fff; }
dialog::backdrop { background: rgba(20, 30, 60, 0.7); }
dialog h2 { margin: 0 0 12px; color: #1d4ed8; }
</style></head><body>
<main><h1>Behind the box</h1>${`<p>${prose.repeat(3)}</p>`.repeat(4)}</main>
<dialog id="signin"><h2>Sign in</h2><p>${prose}</p><p>Use the account you were given.</p></dialog>
<script>document.getElementById('signin').showModal();</script>
</body></html>`;

// Modal dialogs over modal dialogs: a settings box the page opened first, a help box inside it opened next,
// and last a question that stands before both in the markup; each above the one opened before it.
const nestedModalPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Nested modal dialogs</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
dialog { border: 0; border-radius: 8px; padding: 20px 28px; }
dialog::backdrop { background: rgba(20, 30, 60, 0.45); }
#settings { width: 760px; height: 520px; background: #e0f2fe; }
#help { width: 480px; height: 300px; background: #fef3c7; }
#leave { width: 300px; background: #fee2e2; }
</style></head><body>
<dialog id="leave"><h2>Leave?</h2><p>Your changes are kept.</p></dialog>
<main><h1>Behind the boxes</h1>${`<p>${prose.repeat(3)}</p>`.repeat(4)}</main>
<dialog id="settings"><h2>Settings</h2><p>${prose}</p>
<dialog id="help"><h2>Help</h2><p>${prose}</p></dialog></dialog>
<script>['settings', 'help', 'leave'].forEach(id => document.getElementById(id).showModal());</script>
</body></html>`;

// A consent box a component opened modal in its own open shadow root, and then a notice the page opened
// modal above it, which stands before the component in the markup. (The editor picks no element inside a
// shadow root: the named copy's form goes into the notice, so the topmost dialog is the page's own.)
const shadowModalPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Modal in a shadow root</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
#notice { width: 280px; border: 0; border-radius: 8px; padding: 16px 24px; background: #e0e7ff; }
#notice::backdrop { background: rgba(10, 10, 40, 0.3); }
</style></head><body>
<dialog id="notice"><h2>Signed out</h2><p>Sign in again to go on.</p></dialog>
<main><h1>Behind the consent box</h1>${`<p>${prose.repeat(3)}</p>`.repeat(4)}</main>
<consent-box></consent-box>
<script>
customElements.define('consent-box', class extends HTMLElement {
    connectedCallback() {
        const root = this.attachShadow({ mode: 'open' });
        root.innerHTML = '<style>dialog { width: 560px; height: 420px; border: 0; border-radius: 8px; ' +
            'padding: 24px 32px; background: #ecfccb; } dialog::backdrop { background: rgba(40, 20, 10, 0.6); }' +
            '</style><dialog><h2>Cookies</h2><p>We keep what you allow.</p></dialog>';
        root.querySelector('dialog').showModal();
    }
});
document.getElementById('notice').showModal();
</script>
</body></html>`;

// Text that opens with a line break (in markup, a second one after the tag), as generated manuals write
// their pre blocks, and a text field and a listing that do so too.
const leadingBreakPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Leading line breaks</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; color: #222; }
main { padding: 10px 40px; }
pre, listing { background: #1e293b; color: #e2e8f0; padding: 0 12px; font: 16px/24px monospace; }
textarea { display: block; width: 500px; height: 120px; font: 16px/24px monospace; background: #fef9c3; }
</style></head><body><main>
${Array.from({ length: 6 }, (_, i) => `<pre>\n\n${'*help-' + i + '*  Getting help\n'.repeat(2)}</pre>`).join('\n')}
<textarea>\n\nThe first line is empty.</textarea>
<listing>\n\nA listing after an empty line.</listing>
<p>${prose.repeat(4)}</p>
</main></body></html>`;

// Imported sheets in a layer, under supports() and media conditions, beside the page's own layers.
const importLayerPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Imported layers</title><style>
@layer base, theme;
@import url(import-base.css) layer(base);
@import url(import-grid.css) layer supports(not (display: grid));
@import url(import-print.css) print;
@import url(import-wide.css) layer(theme) supports(display: grid) (min-width: 3000px);
@layer theme {
    .card { background: #dcfce7; border: 6px solid #15803d; }
    h1 { color: #15803d; }
}
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
</style></head><body><main>
<h1>Imported into layers</h1>
${Array.from({ length: 4 }, () => `<div class="card"><p>${prose.repeat(2)}</p></div>`).join('\n')}
</main></body></html>`;
const importedSheets = {
    'import-base.css': '.card { padding: 12px 20px; margin: 16px 0; background: #fee2e2; ' +
        'border: 6px solid #b91c1c; }\nh1 { color: #b91c1c; font-size: 34px; }\n',
    'import-grid.css': 'main { background: #7f1d1d; color: #fff; }\n',
    'import-print.css': 'body { background: #1e1b4b; }\n',
    'import-wide.css': '.card { padding: 60px; }\n',
};

// Old browser hacks: a later declaration of a property that browsers reject, after the one they keep.
const rejectedDeclarationPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Rejected declarations</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
.panel { background: #dbeafe; background: #fde68a\\9; padding: 16px; margin: 12px 0; }
.note { color: #065f46; color: #991b1b !ie; border-left: 12px solid #065f46; border-left: 12px solid #991b1b\\9;
    padding: 8px 16px; background: #ecfdf5; }
.wide { width: 600px; width: 200px\\0/; height: 60px; background: #7c3aed; }
.kept { background: #fecaca; background: #bbf7d0; padding: 16px; }
</style></head><body><main>
<h1>Hacks of another age</h1>
<div class="panel">${prose.repeat(2)}</div><p class="note">${prose}</p><div class="wide"></div>
<div class="kept">${prose}</div><div class="panel">${prose.repeat(3)}</div>
</main></body></html>`;

// :has() inside :is() and :where(), which the capture's engine takes for a selector that matches nothing.
const hasInIsPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Has inside is</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
.card { padding: 16px; margin: 16px 0; border: 2px solid #ccc; }
:is(.card:has(> .badge), .never) { background: #fee2e2; border: 6px solid #b91c1c; }
:where(.card:has(.tag)) h2 { background: #1d4ed8; color: #fff; padding: 8px; }
</style></head><body><main>
<div class="card"><span class="badge">New</span><p>${prose.repeat(2)}</p></div>
<div class="card"><h2>Tagged <span class="tag">beta</span></h2><p>${prose.repeat(2)}</p></div>
<div class="card"><p>${prose.repeat(2)}</p></div>
<p>${prose.repeat(4)}</p>
</main></body></html>`;

// A figure drawn by an SVG picture in an object element, sized by the picture, as PostgreSQL's
// documentation draws its figures.
const figureSvg = `<svg xmlns="http://www.w3.org/2000/svg" width="1038" height="357" viewBox="0 0 1038 357">
<rect width="1038" height="357" fill="#eef2ff"/><rect x="20" y="20" width="300" height="317" fill="#4338ca"/>
<rect x="360" y="60" width="300" height="240" fill="#16a34a"/><circle cx="850" cy="178" r="150" fill="#dc2626"/>
</svg>`;
const svgObjectPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Figure</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
.mediaobject { margin: 16px 0; }
</style></head><body><main>
<h1>Page layout</h1><p>${prose}</p>
<div class="figure"><div class="mediaobject"><object type="image/svg+xml" data="figure.svg"></object></div>
<p class="title">Figure 1. Page layout</p></div>
<p>${prose.repeat(4)}</p>
</main></body></html>`;

// In-page links styled by their address next to links that run script, which the cleaning disarms.
const cleanedLinkPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Links</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
a { color: #1d4ed8; }
a[href^="#"] { display: inline-block; padding: 14px 28px; margin: 6px; background: #fde047; border: 4px solid #a16207;
    color: #422006; }
</style></head><body><main>
<h1 id="top">Links</h1>
<p><a href="#top">Back to the top</a> <a href="#more">Read more</a></p>
<p>${['Show all', 'Expand', 'Print', 'Share', 'Compare', 'Save'].map(t => `<a href="javascript:void(0)">${t}</a>`)
        .join(' ')}</p>
<p id="more">${prose.repeat(6)}</p>
</main></body></html>`;

// A frame of the same site with a box the frame's script scrolled.
const scrolledFramePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Framed list</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; }
ol { height: 300px; overflow-y: auto; margin: 0; padding: 0; list-style: none; border: 2px solid #555; }
li { height: 40px; line-height: 40px; padding: 0 12px; }
li:nth-child(odd) { background: #d9e7f5; } li:nth-child(5n) { background: #f5c26b; }
</style></head><body><ol id="list">${Array.from({ length: 60 }, (_, i) => `<li>Entry ${i + 1}</li>`).join('')}</ol>
<script>document.getElementById('list').scrollTop = 25 * 40;</script></body></html>`;
const frameScrollPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Frame with a scrolled box</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
iframe { display: block; width: 600px; height: 320px; border: 0; }
</style></head><body><main><h1>A list in a frame</h1><iframe src="scrolled-frame.html" title="List"></iframe>
<p>${prose.repeat(3)}</p></main></body></html>`;

// Card titles cut to two lines, as CSS libraries clamp them: a flexible box of the old syntax, which only
// the vendor-prefixed display value gives, alone and before a later value browsers reject.
const lineClampPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Line clamp</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { display: grid; grid-template-columns: repeat(3, 360px); gap: 24px; padding: 24px 40px; }
.card { background: #f1f5f9; border: 2px solid #94a3b8; padding: 12px 16px; }
.card h2 { display: -webkit-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical; overflow: hidden;
    margin: 0 0 8px; font-size: 26px; line-height: 34px; color: #0f172a; }
.card p { display: -webkit-box; display: box; -webkit-line-clamp: 3; -webkit-box-orient: vertical;
    overflow: hidden; margin: 0; background: #fef9c3; }
</style></head><body><main>
${Array.from({ length: 6 }, (_, i) =>
        `<div class="card"><h2>Card ${i + 1}: ${prose}</h2><p>${prose.repeat(3)}</p></div>`).join('\n')}
</main><p style="padding: 0 40px">${prose.repeat(4)}</p></body></html>`;

// A column as wide as its container, written for every browser: a fallback width, then the values of each
// engine, the one for Firefox before the one the capture's engine applies.
const fillAvailablePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Fill available</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
.column { width: 60%; width: -moz-available; width: -webkit-fill-available; margin: 16px 40px; padding: 16px;
    background: #e0f2fe; border: 4px solid #0369a1; }
.badge { display: inline-block; width: -webkit-fill-available; background: #0369a1; color: #fff; padding: 8px; }
.side { position: absolute; right: 0; top: 600px; width: 200px; width: -webkit-fill-available; height: 80px;
    background: #f97316; }
</style></head><body>
<div class="column"><span class="badge">Badge</span><p>${prose.repeat(3)}</p></div>
<div class="column"><p>${prose.repeat(2)}</p></div>
<div class="side"></div>
<p style="padding: 0 40px">${prose.repeat(4)}</p></body></html>`;

// Gradients in the syntax of the old WebKit prefix: after a plain colour as the fallback, and alone.
const webkitGradientPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>WebKit gradients</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
header { height: 240px; background: #334155; background: -webkit-linear-gradient(top, #1e3a8a, #93c5fd);
    color: #fff; font-size: 36px; padding: 24px 40px; box-sizing: border-box; }
.band { height: 120px; margin: 16px 40px; background-image: -webkit-linear-gradient(left, #f97316, #fde047); }
.ring { width: 300px; height: 300px; margin: 16px 40px; background: #ccc;
    background: -webkit-radial-gradient(center, circle, #15803d 30%, #bbf7d0 70%); }
</style></head><body><header>Gradients of another age</header>
<div class="band"></div><div class="ring"></div><p style="padding: 0 40px">${prose.repeat(4)}</p></body></html>`;

// Values only Firefox knows, each written last, after the value every other browser applies: a plain one,
// a prefixed one the capture's engine applies, and the prefixed box a line clamp needs.
const mozOnlyPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Firefox values</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
.plain { width: 500px; width: -moz-available; height: 60px; margin: 16px 40px; background: #a855f7; }
.stretch { width: 400px; width: -webkit-fill-available; width: -moz-available; margin: 16px 40px; padding: 16px;
    background: #fee2e2; border: 4px solid #b91c1c; }
.shade { height: 160px; margin: 16px 40px; background: #1f2937;
    background: -webkit-linear-gradient(top, #7c2d12, #fdba74); background: -moz-linear-gradient(top, #000, #fff); }
.clamp { display: -webkit-box; display: -moz-box; -webkit-line-clamp: 2; -webkit-box-orient: vertical;
    overflow: hidden; margin: 16px 40px; font-size: 24px; line-height: 32px; background: #ecfccb; }
</style></head><body>
<div class="plain"></div><div class="stretch">${prose.repeat(2)}</div><div class="shade"></div>
<p class="clamp">${prose.repeat(3)}</p><p class="clamp">${prose.repeat(3)}</p>
<p style="padding: 0 40px">${prose.repeat(3)}</p></body></html>`;

// Layers in layers: a layer's own rules come after its sublayers' (and before, for important ones).
const nestedLayersPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Nested layers</title><style>
body { margin: 0; font: 17px/1.6 sans-serif; color: #222; }
main { padding: 20px 40px; }
@layer outer {
    @layer inner {
        .card { color: #7f1d1d; background: #fecaca; border-left: 16px solid #b91c1c; padding: 4px 16px; }
        .tight { padding: 40px 16px !important; }
        @layer deep { .card h2 { background: #b91c1c; color: #fff; } }
        .card h2 { margin: 0; padding: 8px; background: #1d4ed8; color: #fff; }
    }
    .card { color: #14532d; background: #dcfce7; border-left: 16px solid #15803d; margin: 16px 0; }
    .tight { padding: 4px 16px !important; }
}
</style></head><body><main>
${Array.from({ length: 4 }, (_, i) => `<div class="card${i % 2 ? ' tight' : ''}"><h2>Layer ${i + 1}</h2>` +
        `<p>${prose.repeat(2)}</p></div>`).join('\n')}
</main></body></html>`;

// Text that opens with a line break in a component's shadow root, in a shadow root the markup declares and
// in a frame; the markup writes a second one after each start tag, which its parser drops.
const breakStyle = 'pre, listing { background: #1e293b; color: #e2e8f0; padding: 0 12px; font: 16px/24px monospace; ' +
    'margin: 12px 0; } textarea { display: block; width: 500px; height: 96px; font: 16px/24px monospace; ' +
    'background: #fef9c3; }';
const breakBlocks = `${Array.from({ length: 5 }, (_, i) => `<pre>\n\n${`*help-${i}*  Getting help\n`.repeat(2)}</pre>`)
    .join('')}<textarea>\n\nThe first line is empty.</textarea><listing>\n\nA listing after an empty line.</listing>`;
const shadowBreakPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Line breaks in a shadow root</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; color: #222; } main { padding: 10px 40px; }
</style></head><body><main><h1>In a component</h1><help-text></help-text><p>${prose.repeat(4)}</p></main>
<script>
customElements.define('help-text', class extends HTMLElement {
    connectedCallback() {
        this.attachShadow({ mode: 'open' }).innerHTML = ${JSON.stringify(`<style>${breakStyle}</style>${breakBlocks}`)};
    }
});
</script></body></html>`;
const declaredBreakPage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Line breaks in a declared shadow root</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; color: #222; } main { padding: 10px 40px; }
</style></head><body><main><h1>In a declared root</h1>
<div><template shadowrootmode="open"><style>${breakStyle}</style>${breakBlocks}</template></div>
<p>${prose.repeat(4)}</p></main></body></html>`;
const breakFramePage = `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Framed help</title><style>
:root { color-scheme: light; } body { margin: 0; padding: 0 8px; } ${breakStyle}
</style></head><body>${breakBlocks}</body></html>`;
const frameBreakPage = (frameOrigin) => `<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Line breaks in frames</title><style>
body { margin: 0; font: 16px/1.5 sans-serif; color: #222; } main { padding: 10px 40px; }
iframe { display: block; width: 1000px; height: 360px; border: 0; margin: 8px 0; }
</style></head><body><main><h1>In frames</h1>
<iframe src="break-frame.html" title="Same site"></iframe>
<iframe src="${frameOrigin}/break-frame.html" title="Another origin"></iframe>
<p>${prose.repeat(4)}</p></main></body></html>`;

// The fixtures by name. `viewerScheme` is the colour scheme the visitor's browser prefers (the capture's is
// light); `playerMeasured`: the player shows the page in its own standards-mode document, so only the
// captured screen is held to the live page and the player's figures are reported; `innerScroll`: an element
// scrolled inside the page, which the screen opened by itself (no script runs there) shows at its top, so
// the screen's figures are reported and the player's held, as is the editor's.
const fixtures = {
    docs: {},
    media: {},
    roots: {},
    legacy: { playerMeasured: true },
    quirks: { playerMeasured: true },
    scheme: { viewerScheme: 'dark' },
    sticky: {},
    adopted: {},
    short: {},
    components: {},
    bootstrapTheme: {},
    dataTheme: {},
    rtlRoot: {},
    bodyRtl: {},
    bodyColours: {},
    bodyColoursQuirks: {},
    metaScheme: {},
    rootCard: {},
    unstyled: {},
    divRule: {},
    appShell: { wheel: true },
    layeredReset: {},
    layeredGrid: {},
    tailwind: {},
    nesting: { nesting: true },
    attributes: {},
    scrolledParts: { innerScroll: true },
    containerScope: {},
    hasRule: {},
    modalDialog: {},
    svgObject: {},
    cleanedLink: {},
    frameScroll: { innerScroll: true },
    nestedModal: {},
    shadowModal: {},
    leadingBreak: {},
    importLayer: {},
    rejectedDeclaration: {},
    hasInIs: {},
    lineClamp: {},
    fillAvailable: {},
    webkitGradient: {},
    mozOnly: {},
    nestedLayers: {},
    shadowBreak: {},
    declaredBreak: {},
    frameBreak: {},
};

// Shot in the editor's engine too: the live page there against the stored screen as the editor shows it.
const editorFixtures = ['components', 'nesting', 'attributes', 'scrolledParts', 'modalDialog', 'svgObject',
    'cleanedLink', 'frameScroll', 'nestedModal', 'shadowModal', 'leadingBreak', 'importLayer', 'rejectedDeclaration',
    'hasInIs'];

// Tailwind's own command-line build of the page's style sheet, minified as sites ship it.
async function buildTailwind(siteFolder) {
    const input = path.join(siteFolder, 'tailwind.input.css');
    fs.writeFileSync(input, `@import ${JSON.stringify(path.join(sourceDir, 'node_modules/tailwindcss/index.css'))};\n`);
    await run(process.execPath, [path.join(sourceDir, 'node_modules/@tailwindcss/cli/dist/index.mjs'),
        '--input', input, '--output', path.join(siteFolder, 'tailwind.css'), '--minify', '--cwd', siteFolder]);
    fs.rmSync(input);
    assert.match(fs.readFileSync(path.join(siteFolder, 'tailwind.css'), 'utf8'), /@layer base\{/);
}

let site;
let frameSite;
let publicationServer;
let screenServer;
let browser;
let folder;
const publications = {};
const screens = {};
const editorShots = {};
// The fixtures of this part of the run, each with its plain and its named rows.
const partFixtures = shardOf(Object.keys(fixtures));
const partEditorFixtures = editorFixtures.filter(name => partFixtures.includes(name));
// What the capture program wrote of each fixture's named copy, and of the plain copy's live page.
const namedCopies = {};
const states = {};

function run(program, args) {
    return new Promise((resolve, reject) => {
        execFile(program, args, { timeout: 800000, maxBuffer: 1 << 24 }, (error, stdout, stderr) => {
            if (error)
                reject(new Error(`${path.basename(program)} failed: ${error.message}\n${stderr}`));
            else
                resolve(stdout);
        });
    });
}

// The capture program's run: its error output says why a fixture has no publication.
let captureRun = { stdout: '', stderr: '', ended: 'not run' };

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
    fs.writeFileSync(path.join(siteFolder, 'legacy.html'), legacyPage);
    fs.writeFileSync(path.join(siteFolder, 'quirks.html'), quirksPage);
    fs.writeFileSync(path.join(siteFolder, 'scheme.html'), schemePage);
    fs.writeFileSync(path.join(siteFolder, 'scheme-frame.html'), schemeFramePage);
    fs.writeFileSync(path.join(siteFolder, 'sticky.html'), stickyPage);
    fs.writeFileSync(path.join(siteFolder, 'adopted.html'), adoptedPage);
    fs.writeFileSync(path.join(siteFolder, 'short.html'), shortPage);
    fs.writeFileSync(path.join(siteFolder, 'components.html'), componentsPage);
    for (const [name, text] of Object.entries({
        bootstrapTheme: bootstrapThemePage, dataTheme: dataThemePage, rtlRoot: rtlRootPage, bodyRtl: bodyRtlPage,
        bodyColours: bodyColoursPage, bodyColoursQuirks: bodyColoursQuirksPage, metaScheme: metaSchemePage,
        rootCard: rootCardPage, unstyled: unstyledPage, divRule: divRulePage, appShell: appShellPage,
        layeredReset: layeredResetPage, layeredGrid: layeredGridPage, tailwind: tailwindPage, nesting: nestingPage,
        attributes: attributesPage, scrolledParts: scrolledPartsPage, containerScope: containerScopePage,
        hasRule: hasRulePage, modalDialog: modalDialogPage, svgObject: svgObjectPage, cleanedLink: cleanedLinkPage,
        frameScroll: frameScrollPage, nestedModal: nestedModalPage, shadowModal: shadowModalPage,
        leadingBreak: leadingBreakPage, importLayer: importLayerPage,
        rejectedDeclaration: rejectedDeclarationPage, hasInIs: hasInIsPage, lineClamp: lineClampPage,
        fillAvailable: fillAvailablePage, webkitGradient: webkitGradientPage, mozOnly: mozOnlyPage,
        nestedLayers: nestedLayersPage, shadowBreak: shadowBreakPage, declaredBreak: declaredBreakPage,
        frameBreak: frameBreakPage(frameSite.origin),
    }))
        fs.writeFileSync(path.join(siteFolder, `${name}.html`), text);
    fs.writeFileSync(path.join(frameFolder, 'frame.html'), framePage);
    fs.writeFileSync(path.join(siteFolder, 'break-frame.html'), breakFramePage);
    fs.writeFileSync(path.join(frameFolder, 'break-frame.html'), breakFramePage);
    fs.writeFileSync(path.join(siteFolder, 'figure.svg'), figureSvg);
    for (const [file, text] of Object.entries(importedSheets))
        fs.writeFileSync(path.join(siteFolder, file), text);
    fs.writeFileSync(path.join(siteFolder, 'scrolled-frame.html'), scrolledFramePage);
    fs.copyFileSync(path.join(sourceDir, 'node_modules/@fontsource/lora/files/lora-latin-400-normal.woff2'),
        path.join(siteFolder, 'fonts/serif.woff2'));
    const hues = [[200, 60, 60], [60, 140, 200], [70, 160, 90], [180, 140, 40], [120, 80, 170], [40, 40, 40]];
    hues.forEach((hue, i) => fs.writeFileSync(path.join(siteFolder, `img/${i}.png`),
        png(120, 60, (x, y) => hue.map(c => Math.min(255, c + ((x + y) % 20) * 3)))));

    if (partFixtures.includes('tailwind'))
        await buildTailwind(siteFolder);

    const program = process.env.QUILLET_CAPTURE_PUBLISH;
    assert.ok(program && fs.existsSync(program), 'QUILLET_CAPTURE_PUBLISH names the capture program');
    browser = await launchBrowser();
    const pages = partFixtures.map(name => `${name}=${site.origin}/${name}.html`);
    // The plain pages first: the named copies' editor road asks the plain demo where the named one fails.
    captureRun = await runCapturePublish(program, [`--editor-shots=${partEditorFixtures.join(',')}`,
        `--editor-road=${partFixtures.map(name => `${name}${namedSuffix}/${name}`).join(',')}`, ...pages,
        ...await writeNamedCopies(siteFolder)]);
    for (const line of captureRun.stdout.split('\n').filter(Boolean)) {
        const [name, publication, screen, state, liveInEngine, editor] = line.split('\t');
        if (name.endsWith(namedSuffix)) {
            namedCopies[name.slice(0, -namedSuffix.length)] = { publication, screen, state: JSON.parse(state) };
            continue;
        }
        publications[name] = publication;
        screens[name] = screen;
        states[name] = JSON.parse(state);
        if (editor)
            editorShots[name] = { live: liveInEngine, editor };
    }
    publicationServer = await startServer(folder);
    screenServer = await startServer(folder);
});

// The part's fixtures' pages, as the site serves them, also as their named copies: "<name>.named.html"
// beside each.
async function writeNamedCopies(siteFolder) {
    const { page: blank } = await openPage(browser.browser, site.origin);
    const names = await pageNames(blank);
    await blank.close();
    return partFixtures.map(name => {
        const html = fs.readFileSync(path.join(siteFolder, `${name}.html`), 'utf8');
        fs.writeFileSync(path.join(siteFolder, `${name}.named.html`), namedCopy(html, names));
        return `${name}${namedSuffix}=${site.origin}/${name}.named.html`;
    });
}

after(async () => {
    await browser?.close();
    await publicationServer?.close();
    await screenServer?.close();
    await site?.close();
    await frameSite?.close();
    if (folder)
        fs.rmSync(folder, { recursive: true, force: true });
});

// Waits until the fonts have loaded and the pictures in view have arrived, then until the page has painted
// them (two frames: the one that lays them out and the one that shows them).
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
        await new Promise(resolve => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    });
}

// The player's own elements in view, widened by their shadows.
async function playerRects(page) {
    return page.evaluate(() => Array.from(quilUi().querySelectorAll('.quil-box-wrap, .quil-logo, .quil-pulse'))
        .map(node => node.getBoundingClientRect())
        .filter(rect => rect.width && rect.height)
        .map(rect => ({ x: rect.left - 16, y: rect.top - 16, w: rect.width + 32, h: rect.height + 32 })));
}

// The page that compares pictures, one for the whole run: it holds no document of its own.
let comparing;
function comparerPage() {
    comparing ||= openPage(browser.browser, site.origin, viewport).then(opened => opened.page);
    return comparing;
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
        // The masks drawn once into a map of the picture: a million pixels each asking every mask is slow.
        const masked = new Uint8Array(width * height);
        for (const m of masks) {
            const [left, right] = [Math.max(0, Math.ceil(m.x)), Math.min(width, Math.ceil(m.x + m.w))];
            for (let y = Math.max(0, Math.ceil(m.y)); y < Math.min(height, m.y + m.h); ++y)
                masked.fill(1, y * width + left, y * width + Math.max(left, right));
        }
        let compared = 0;
        let differing = 0;
        for (let n = 0, i = 0; n < width * height; ++n, i += 4) {
            if (masked[n])
                continue;
            ++compared;
            if (Math.abs(p[i] - q[i]) > tolerance || Math.abs(p[i + 1] - q[i + 1]) > tolerance ||
                Math.abs(p[i + 2] - q[i + 2]) > tolerance)
                ++differing;
        }
        return { compared, differing, sameSize: first.width === second.width && first.height === second.height };
    }, live, published, masks, channelTolerance);
}

// How far the page and each of its elements are scrolled, in all.
function scrolledDistance(page) {
    return page.evaluate(() => Array.from(document.querySelectorAll('*'))
        .reduce((sum, node) => sum + node.scrollTop, 0));
}

// Turns the mouse wheel over the middle of the page, as a visitor scrolls, and waits until the page is
// at rest.
async function turnWheel(page) {
    await page.mouse.move(viewport.width / 2, viewport.height / 2);
    await page.mouse.wheel({ deltaY: 600 });
    let last = -1;
    for (let still = 0; still < 3;) {
        await new Promise(resolve => setTimeout(resolve, 100));
        const now = await scrolledDistance(page);
        still = now === last ? still + 1 : 0;
        last = now;
    }
}

// Scrolls the page to `y` (or by the wheel, for "wheel"), waits until it settled and shoots it.
async function shoot(page, y) {
    await page.bringToFront();
    if (y === 'wheel')
        await turnWheel(page);
    else
        await page.evaluate(top => window.scrollTo(0, top), y);
    await settle(page);
    return page.screenshot({ encoding: 'base64', optimizeForSpeed: true });
}

for (const name of partEditorFixtures) {
    test(`${name}: the editor shows the stored screen like the live page in its engine`, async (t) => {
        const shots = editorShots[name];
        assert.ok(shots,
            `the capture program shot the ${name} page in the editor; ${whatTheCaptureSaid(captureRun, name)}`);
        const [liveShot, shot] = [shots.live, shots.editor]
            .map(file => fs.readFileSync(file).toString('base64'));
        const result = await compare(await comparerPage(), liveShot, shot, []);
        const share = result.differing / result.compared;
        t.diagnostic(`${name}, editor: ${(share * 100).toFixed(2)} % differ`);
        assert.ok(share <= allowedShare && result.sameSize,
            `${name} in the editor: ${(share * 100).toFixed(2)} % of the pixels differ ` +
            `(${shots.editor})`);
    });
}

for (const [name, fixture] of partFixtures.map(name => [name, fixtures[name]])) {
    test(`${name}: the captured screen and the published page look like the live one`, async (t) => {
        const publication = publications[name];
        assert.ok(publication && screens[name],
            `the capture program published ${name}; ${whatTheCaptureSaid(captureRun, name)}`);
        const { page: live } = await openPage(browser.browser, site.origin, { ...viewport, origins: [frameSite.origin] });
        const { page: screen } = await openPage(browser.browser, screenServer.origin, viewport);
        const { page: player } = await openPage(browser.browser, publicationServer.origin, viewport);
        const comparer = await comparerPage();
        try {
            const scheme = [{ name: 'prefers-color-scheme', value: fixture.viewerScheme }];
            for (const page of fixture.viewerScheme ? [screen, player] : [])
                await page.emulateMediaFeatures(scheme);
            // Each page in front while it works: a page in the background gets no frames.
            await live.bringToFront();
            await live.goto(`${site.origin}/${name}.html`, { waitUntil: 'load' });
            screenServer.setRoot(screens[name]);
            await screen.bringToFront();
            await screen.goto(`${screenServer.origin}/index.html`, { waitUntil: 'load' });
            publicationServer.setRoot(publication);
            await player.bringToFront();
            await player.goto(`${publicationServer.origin}/index.html`, { waitUntil: 'load' });
            await waitStep(player, 1, 20000);
            if (fixture.nesting) {
                // The block the script built is inside its paragraph, at its size, in every viewer.
                for (const [shown, page] of [['live', live], ['screen', screen], ['player', player]]) {
                    const nested = await page.evaluate(() => {
                        const built = document.querySelector('#built');
                        const box = node => [node.getBoundingClientRect().width, node.getBoundingClientRect().height];
                        return built && { parent: built.parentElement.id, holder: box(built.parentElement), built: box(built) };
                    });
                    assert.deepEqual(nested, { parent: 'para', holder: [300, 40], built: [300, 40] }, shown);
                }
            }
            const bottom = await live.evaluate(() => document.scrollingElement.scrollHeight - innerHeight);
            const failures = [];
            for (const y of fixture.wheel ? [0, bottom, 'wheel'] : [0, bottom]) {
                const liveShot = await shoot(live, y);
                for (const [shown, page] of [['screen', screen], ['player', player]]) {
                    const shot = await shoot(page, y);
                    const masks = page === player ? await playerRects(player) : [];
                    await comparer.bringToFront();
                    const result = await compare(comparer, liveShot, shot, masks);
                    const share = result.differing / result.compared;
                    const where = y === 'wheel' ? `after the wheel (${await scrolledDistance(page)} px)` : `at y=${y}`;
                    const figure = `${name}, ${shown} ${where}: ${(share * 100).toFixed(2)} % differ`;
                    t.diagnostic(figure);
                    const reportedOnly = (shown === 'player' && fixture.playerMeasured) ||
                        (shown === 'screen' && fixture.innerScroll);
                    if (reportedOnly)
                        continue;
                    if (share > allowedShare || !result.sameSize) {
                        const kept = fs.mkdtempSync(path.join(os.tmpdir(), `quillet-fidelity-${name}-`));
                        fs.writeFileSync(path.join(kept, 'live.png'), Buffer.from(liveShot, 'base64'));
                        fs.writeFileSync(path.join(kept, `${shown}.png`), Buffer.from(shot, 'base64'));
                        failures.push(`${figure} (screenshots in ${kept})`);
                    }
                }
            }
            assert.deepEqual(failures, []);
        } finally {
            await Promise.all([live.close(), screen.close(), player.close()]);
        }
    });
}

for (const name of partFixtures) {
    test(`${name}: the named copy shows and behaves as the plain copy`, async () => {
        await assertNamedCopyBehaves({
            server: screenServer,
            open: async () => (await openPage(browser.browser, screenServer.origin, viewport)).page,
            plain: { publication: publications[name], screen: screens[name], state: states[name] },
            named: namedCopies[name] || {},
            why: copy => whatTheCaptureSaid(captureRun, copy === 'named' ? `${name}${namedSuffix}` : name),
        });
    });
}
