// The player's pure helpers: step ordering, placement and address rewriting.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
    buildStepList, firstPageStep, firstStepIndex, needsPageChange, nextStepIndex, previousStepIndex,
    stepIndexByOrder,
} from '../../web/player/src/steps.js';
import {
    arrowOffset, arrowPlacement, arrowShape, arrowTrack, fitAnchoredBox, placeAnchoredBox, progressTexts, pulsePosition,
    scrollToShow, windowScroll,
} from '../../web/player/src/placement.js';
import {
    backdropColor, fieldNames, formBody, isFollowableAddress, publicationPath, rewritePageAddresses, videoEmbedAddress, videoType,
} from '../../web/player/src/addresses.js';
import { createStore } from '../../web/player/src/storage.js';
import { isSaverScript } from '../../web/player/src/pagescripts.js';
import { cleanStyleText, isUnsafeAddress } from '../../web/player/src/clean.js';

const page = (folder, ...orders) => ({
    settings: { 'document.page.folder': folder },
    actions: orders.map(([order, widget = 'text']) => ({ settings: { 'step.order': order, 'step.widget': widget } })),
});

test('steps are ordered by their document-wide order, page order breaking ties', () => {
    const steps = buildStepList({ pages: [page('Screen001', [2], [1]), page('Screen002', [3], [5, ''], [4])] });
    assert.deepEqual(steps.map(s => s.order), [1, 2, 3, 4, 5]);
    assert.deepEqual(steps.map(s => s.folder), ['Screen001', 'Screen001', 'Screen002', 'Screen002', 'Screen002']);
    // A second page's steps directly follow the first page's: no holes from adding page counts.
    assert.equal(stepIndexByOrder(steps, 3), 2);
    assert.equal(stepIndexByOrder(steps, 9), -1);
    const tied = buildStepList({ pages: [page('B', [1]), page('A', [1])] });
    assert.deepEqual(tied.map(s => s.folder), ['B', 'A']);
});

test('moving passes over steps without a widget', () => {
    const steps = buildStepList({ pages: [page('S1', [1, ''], [2], [3, ''], [4]), page('S2', [5, ''])] });
    assert.equal(firstStepIndex(steps), 1);
    assert.equal(nextStepIndex(steps, 1), 3);
    assert.equal(nextStepIndex(steps, 3), -1);
    assert.equal(previousStepIndex(steps, 3), 1);
    assert.equal(previousStepIndex(steps, 1), -1);
});

test('a project without a step to show has its first page with a folder shown instead', () => {
    const shown = firstPageStep({ pages: [{ settings: {} }, page('Screen002', [1, '']), page('Screen003')] });
    assert.equal(shown.folder, 'Screen002');
    assert.equal(shown.widget, '');
    assert.equal(shown.useImage, false);
    assert.equal(firstPageStep({ pages: [{ settings: { 'document.page.folder': '' } }] }), null);
    assert.equal(firstPageStep(null), null);
});

test('damaged project files give what can be read', () => {
    assert.deepEqual(buildStepList(null), []);
    assert.deepEqual(buildStepList({ pages: [null, { actions: [null, 7, { settings: null }] }] }).length, 1);
});

test('a page change is needed for another folder or an image step', () => {
    const a = { folder: 'S1', useImage: false };
    assert.equal(needsPageChange(null, a), true);
    assert.equal(needsPageChange(a, { folder: 'S1', useImage: false }), false);
    assert.equal(needsPageChange(a, { folder: 'S2', useImage: false }), true);
    assert.equal(needsPageChange(a, { folder: 'S1', useImage: true }), true);
    assert.equal(needsPageChange({ folder: 'S1', useImage: true }, a), true);
});

test('anchored boxes follow the position and alignment table', () => {
    const rect = { x: 100, y: 200, w: 80, h: 40 };
    const W = 180;
    const H = 60;
    const B = 2;
    const cases = [
        // position, alignment, pulse, expected centre X, top Y
        ['top', 'center', false, 140, 268], ['top', 'center', true, 140, 283],
        ['top', 'right', true, 90, 284], ['top', 'left', false, 190, 274],
        ['bottom', 'center', true, 140, 200 - 60 - 4 - 26 - 15], ['bottom', 'right', false, 180 - 90 - 10 + 2, 200 - 60 - 4 - 32],
        ['bottom', 'left', true, 190, 200 - 60 - 4 - 32 - 15],
        ['right', 'center', true, 100 - 90 - 26 - 2 - 10, 190], ['right', 'right', true, 100 - 90 - 26 - 2 - 15, 176],
        ['right', 'left', false, 100 - 90 - 26 - 2, 200],
        ['left', 'center', false, 180 + 90 + 26 + 2, 190], ['left', 'right', true, 180 + 90 + 32 + 2 + 10, 200],
        ['left', 'left', false, 180 + 90 + 32 + 2, 176],
    ];
    for (const [position, alignment, pulse, x, y] of cases) {
        const place = placeAnchoredBox(rect, { width: W, height: H, border: B, arrow: true, position, alignment, pulse });
        assert.deepEqual([place.centerX, place.top], [x, y], `${position} ${alignment} pulse ${pulse}`);
        assert.equal(place.left, x - W / 2);
    }
    // Without an arrow (or with values the table does not know) the box sits below, centred.
    for (const box of [{ arrow: false, position: 'left', alignment: 'left' }, { arrow: true, position: 'up', alignment: 'center' }]) {
        const place = placeAnchoredBox(rect, { width: W, height: H, border: 0, pulse: false, ...box });
        assert.deepEqual([place.centerX, place.top], [140, 266]);
    }
    assert.deepEqual(arrowPlacement({ arrow: false, position: 'left', alignment: 'right' }),
        { position: 'top', alignment: 'center', arrow: false });
});

test('the arrow sits on the side facing the element, a corner arrow sharpening its corner', () => {
    const centre = arrowShape('top', 'center', 200, 100, 0);
    assert.equal(centre.outer, null);
    assert.deepEqual(centre.inner, [[82, 0], [118, 0], [100, -12]]);
    assert.equal(centre.sharpCorner, null);
    const outlined = arrowShape('bottom', 'center', 200, 100, 2);
    assert.deepEqual(outlined.outer, [[80, 100], [120, 100], [100, 114]]);
    assert.deepEqual(arrowShape('left', 'left', 200, 100, 0).sharpCorner, 'bottom-left');
    assert.deepEqual(arrowShape('right', 'left', 200, 100, 0).sharpCorner, 'top-right');
    assert.deepEqual(arrowShape('top', 'right', 200, 100, 0).sharpCorner, 'top-right');
    assert.deepEqual(arrowShape('right', 'center', 200, 100, 0).inner, [[200, 32], [200, 68], [212, 50]]);
});

// A 1000 x 600 view; the box is 200 x 100 with its arrow on the top (below the element) unless a row
// says otherwise. Each row: the element, the arrow's side, the page's scroll room, and where the box ends.
test('a box out of reach turns to the other side, or moves into the view, and only then', () => {
    const rows = [
        ['in the view: as the table says', { x: 400, y: 200, w: 100, h: 40 }, 'top', [0, 0],
            { left: 350, top: 266, position: 'top', shift: { x: 0, y: 0 } }],
        ['below the view, the page can scroll to it: it stays', { x: 400, y: 520, w: 100, h: 40 }, 'top', [0, 200],
            { left: 350, top: 586, position: 'top', shift: { x: 0, y: 0 } }],
        ['below the view, no room to scroll: above the element', { x: 400, y: 520, w: 100, h: 40 }, 'top', [0, 0],
            { left: 350, top: 394, position: 'bottom', shift: { x: 0, y: 0 } }],
        ['above the view: below the element', { x: 400, y: 10, w: 100, h: 40 }, 'bottom', [0, 0],
            { left: 350, top: 76, position: 'top', shift: { x: 0, y: 0 } }],
        ['past the left edge: right of the element', { x: 10, y: 300, w: 40, h: 40 }, 'right', [0, 0],
            { left: 76, top: 270, position: 'left', shift: { x: 0, y: 0 } }],
        ['past the right edge of its side: along it', { x: 960, y: 200, w: 30, h: 40 }, 'top', [0, 0],
            { left: 792, top: 266, position: 'top', shift: { x: -83, y: 0 } }],
        ['no side in reach: moved into the view', { x: 400, y: 0, w: 100, h: 600 }, 'top', [0, 0],
            { left: 350, top: 492, position: 'top', shift: { x: 0, y: -134 } }],
        ['past the right edge, the page scrolls across to it: it stays', { x: 960, y: 200, w: 30, h: 40 }, 'top',
            [0, 0, 0, 300], { left: 875, top: 266, position: 'top', shift: { x: 0, y: 0 } }],
        ['past the left edge, the page scrolls back to it: it stays', { x: 10, y: 300, w: 40, h: 40 }, 'right',
            [0, 0, 300, 0], { left: -216, top: 270, position: 'right', shift: { x: 0, y: 0 } }],
        ['against the right edge: along it only as far as its arrow still reaches the element',
            { x: 978, y: 200, w: 12, h: 40 }, 'top', [0, 0], { left: 796, top: 266, position: 'top', shift: { x: -88, y: 0 } }],
    ];
    for (const [name, rect, position, [roomAbove, roomBelow, roomLeft = 0, roomRight = 0], expected] of rows) {
        const fit = fitAnchoredBox(rect, { width: 200, height: 100, border: 0, arrow: true, position,
            alignment: 'center' }, { width: 1000, height: 600, roomAbove, roomBelow, roomLeft, roomRight });
        assert.deepEqual({ left: fit.left, top: fit.top, position: fit.position, shift: fit.shift }, expected, name);
    }
});

// Near each edge of a 1000 x 600 view that cannot scroll, small elements with boxes on every side and
// alignment: where the box stands within the view, the arrow drawn on it ends on the element.
test('a box moved along its side keeps its arrow on the element', () => {
    const elements = { top: { x: 500, y: 4, w: 24, h: 24 }, bottom: { x: 500, y: 572, w: 24, h: 24 },
        left: { x: 4, y: 300, w: 24, h: 24 }, right: { x: 972, y: 300, w: 24, h: 24 },
        corner: { x: 978, y: 578, w: 12, h: 12 } };
    const misses = [];
    for (const [edge, rect] of Object.entries(elements)) {
        for (const position of ['top', 'bottom', 'left', 'right']) {
            for (const alignment of ['left', 'center', 'right']) {
                const box = { width: 200, height: 96, border: 2, arrow: true, position, alignment, pulse: true };
                const fit = fitAnchoredBox(rect, box, { width: 1000, height: 600, roomAbove: 0, roomBelow: 0 });
                const track = arrowTrack(fit.position, fit.alignment, 200, 100, 2);
                const tip = track.tip + arrowOffset(fit.position, track, fit.shift) +
                    (fit.position === 'top' || fit.position === 'bottom' ? fit.left : fit.top);
                const [start, size] = fit.position === 'top' || fit.position === 'bottom' ? [rect.x, rect.w] : [rect.y, rect.h];
                if (tip < start || tip > start + size)
                    misses.push(`${edge} edge, ${position} ${alignment}: tip at ${tip}, element ${start}..${start + size}`);
            }
        }
    }
    assert.deepEqual(misses, []);
});

// Scrolling a part of the page to show an element: [start, end, view start, view end, room before, room
// after] and how far it scrolls.
test('a part of the page scrolls just far enough to show the element, within its room', () => {
    const rows = [
        ['shown already', [120, 150, 100, 400, 0, 500], 0],
        ['below: to the view\'s end', [1300, 1330, 100, 400, 0, 2000], 930],
        ['above: to the view\'s start', [-1200, -1170, 100, 400, 1500, 0], -1300],
        ['longer than the view: its start at the view\'s start', [500, 900, 100, 400, 0, 2000], 400],
        ['no further than the room', [1300, 1330, 100, 400, 0, 200], 200],
    ];
    for (const [name, args, expected] of rows)
        assert.equal(scrollToShow(...args), expected, name);
});

// Scrolling the window to show an element with its box: [element, element and box, view size, room before,
// room after] and how far it scrolls.
test('the window shows the element with its box, centred when out of view', () => {
    const rows = [
        ['in view', [[100, 130], [100, 360], 650, 0, 1000], 0],
        ['below the view: centred', [[1000, 1030], [1000, 1260], 650, 0, 5000], 805],
        ['above the view: centred', [[-500, -470], [-740, -470], 650, 3000, 0], -930],
        ['too long for the view, box below: the element at the top', [[1000, 1030], [1000, 1900], 650, 0, 5000], 1000],
        ['too long for the view, box above: the element at the bottom', [[1870, 1900], [1000, 1900], 650, 0, 5000], 1250],
        ['no further than the room', [[1000, 1030], [1000, 1260], 650, 0, 300], 300],
    ];
    for (const [name, args, expected] of rows)
        assert.equal(windowScroll(...args), expected, name);
});

test('the pulse marks the side of the element that faces the box', () => {
    const rect = { x: 100, y: 200, w: 80, h: 40 };
    const at = (position, alignment, arrow = true) => pulsePosition(rect, { arrow, position, alignment });
    assert.deepEqual(at('top', 'center', false), { left: 128, top: 230 });
    assert.deepEqual(at('top', 'center'), { left: 127, top: 230 });
    assert.deepEqual(at('bottom', 'center'), { left: 127, top: 185 });
    assert.deepEqual(at('right', 'center'), { left: 88, top: 208 });
    assert.deepEqual(at('left', 'center'), { left: 170, top: 208 });
    assert.deepEqual(at('right', 'left'), { left: 88, top: 212 });
    assert.deepEqual(at('left', 'left'), { left: 170, top: 203 });
});

test('progress texts', () => {
    assert.deepEqual(progressTexts('slash', 2, 5), ['2', '/ 5']);
    assert.deepEqual(progressTexts('text', 2, 5), ['2', ' of 5']);
    assert.deepEqual(progressTexts('other', 2, 5), ['2', '']);
});

test('only http, https and mailto addresses are followed', () => {
    for (const good of ['https://example.com/x', 'http://example.com', 'mailto:a@example.com', ' https://e.com '])
        assert.equal(isFollowableAddress(good), true, good);
    for (const bad of ['javascript:alert(1)', ' JavaScript:alert(1)', 'data:text/html,x', 'file:///etc/passwd',
        'vbscript:x', 'example.com', '', null, 'ftp://e.com'])
        assert.equal(isFollowableAddress(bad), false, String(bad));
});

test('video addresses become embeddable players', () => {
    const watch = 'https://www.youtube.com/watch?v=abc_12-3';
    assert.equal(videoEmbedAddress(watch, false, false), 'https://www.youtube.com/embed/abc_12-3');
    assert.equal(videoEmbedAddress(watch, true, true),
        'https://www.youtube.com/embed/abc_12-3?autoplay=1&mute=1&loop=1&playlist=abc_12-3');
    assert.equal(videoEmbedAddress(watch, false, true), 'https://www.youtube.com/embed/abc_12-3?loop=1&playlist=abc_12-3');
    assert.equal(videoEmbedAddress('https://vimeo.com/12345', true, false),
        'https://player.vimeo.com/video/12345?autoplay=1&muted=1');
    assert.equal(videoEmbedAddress('javascript:alert(1)//watch?v=x', true, false), '');
    assert.equal(videoType('clip.WEBM'), 'video/webm');
    assert.equal(videoType('clip.ogv'), 'video/ogg');
    assert.equal(videoType('clip.mov'), 'video/mp4');
});

test('page and publication addresses', () => {
    assert.equal(rewritePageAddresses('<img src="./index_files/a.png"><link href="./index_files/b.css">',
        './assets/project/Screen001'),
    '<img src="./assets/project/Screen001/index_files/a.png"><link href="./assets/project/Screen001/index_files/b.css">');
    assert.equal(publicationPath('assets', 'my project', 'Screen001', 'index.html'),
        './assets/my%20project/Screen001/index.html');
    assert.equal(publicationPath('assets', '../..', 'x#y?z'), './assets/x%23y%3Fz');
});

test('lead form body and backdrop colour', () => {
    assert.equal(formBody([['Name', 'Ann Lee'], ['E-mail & co', 'a+b@c.de']]),
        'Name=Ann%20Lee&E-mail%20%26%20co=a%2Bb%40c.de');
    assert.equal(formBody([]), '');
    assert.equal(backdropColor('rgba(0,0,0,1.0)', 40), 'rgba(0,0,0,0.4)');
    assert.equal(backdropColor('rgba(0,0,0,0.30)', 40), 'rgba(0,0,0,0.30)');
});

test('lead fields keep distinct names when titles repeat', () => {
    assert.deepEqual(fieldNames(['Name', 'E-mail']), ['Name', 'E-mail']);
    assert.deepEqual(fieldNames(['Text Field', 'Text Field', 'Text Field']), ['Text Field', 'Text Field 2', 'Text Field 3']);
    // A generated name never takes a title another field has.
    assert.deepEqual(fieldNames(['A', 'A', 'A 2']), ['A', 'A 3', 'A 2']);
    assert.deepEqual(fieldNames([]), []);
    const names = fieldNames(['x', 'x', 'x 2', 'x', 'x 3']);
    assert.equal(new Set(names).size, names.length);
});

test('storage keeps its keys under the demo address and touches nothing else', () => {
    const data = new Map([['other', '1'], ['quillet:http://b/:completed', '["x"]']]);
    const storage = {
        getItem: k => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, v), removeItem: k => data.delete(k),
    };
    const store = createStore('http://a/', storage);
    assert.equal(store.get('completed'), null);
    store.set('completed', ['project']);
    assert.deepEqual(store.get('completed'), ['project']);
    store.remove('completed');
    assert.deepEqual([...data.keys()], ['other', 'quillet:http://b/:completed']);
    data.set('quillet:http://a/:broken', '{');
    assert.equal(store.get('broken'), null);
    const refusing = createStore('http://a/', { getItem() { throw new Error('denied'); }, setItem() { throw new Error('full'); } });
    assert.equal(refusing.get('x'), null);
    assert.doesNotThrow(() => refusing.set('x', 1));
});

test('the browser storage is opened at its first use, and once', () => {
    const previous = Object.getOwnPropertyDescriptor(globalThis, 'localStorage');
    let opened = 0;
    const useStorage = (get) => Object.defineProperty(globalThis, 'localStorage', { configurable: true, get });
    try {
        const data = new Map();
        useStorage(() => {
            ++opened;
            return { getItem: k => (data.has(k) ? data.get(k) : null), setItem: (k, v) => data.set(k, v),
                removeItem: k => data.delete(k) };
        });
        const store = createStore('http://a/');
        assert.equal(opened, 0);
        assert.equal(store.get('completed'), null);
        store.set('completed', ['project']);
        assert.deepEqual(store.get('completed'), ['project']);
        store.remove('completed');
        assert.equal(opened, 1);
        assert.equal(data.size, 0);
        // Refused storage (a private window, a blocked site): asked once, the visit goes on without it.
        opened = 0;
        useStorage(() => {
            ++opened;
            throw new Error('denied');
        });
        const refused = createStore('http://a/');
        assert.equal(refused.get('completed'), null);
        assert.doesNotThrow(() => refused.set('completed', ['project']));
        assert.equal(refused.get('completed'), null);
        assert.equal(opened, 1);
    } finally {
        if (previous)
            Object.defineProperty(globalThis, 'localStorage', previous);
        else
            delete globalThis.localStorage;
    }
});

test('addresses that run script or open a document are found whatever blanks and case hide them', () => {
    const rows = [
        ['a', 'href', 'javascript:alert(1)', true],
        ['a', 'href', ' \t\nJaVaScRiPt:alert(1)', true],
        ['a', 'href', '\u0000java\tscript:alert(1)', true],
        ['a', 'href', '\u007fVBScript:msgbox(1)', true],
        ['area', 'href', 'LiveScript:alert(1)', true],
        ['iframe', 'src', 'data:text/plain,x', true],
        ['a', 'href', ' DATA:text/html,<script>alert(1)</script>', true],
        ['embed', 'src', 'd\nata:image/svg+xml,<svg onload=alert(1)>', true],
        ['img', 'src', 'data:image/svg+xml,<svg/>', false],
        ['a', 'href', 'data:image/png;base64,AAAA', false],
        ['div', 'style', 'padding:4px;margin:2px;border:1px solid #ddd', false],
        ['div', 'style', 'background:url(javascript:alert(1))', false],
        ['a', 'href', 'https://example.com/javascript:alert(1)', false],
        ['a', 'href', 'xjavascript:alert(1)', false],
        ['a', 'href', '\u00a0javascript:alert(1)', false],
        ['a', 'href', 'mailto:someone@example.com', false],
        ['a', 'href', 'Lorem: ipsum', false],
    ];
    for (const [tag, name, value, unsafe] of rows)
        assert.equal(isUnsafeAddress(tag, name, value), unsafe, JSON.stringify([tag, name, value]));
});

test('style text keeps no address of another place', () => {
    const empty = 'url("data:,")';
    // [text, what it becomes]
    const rows = [
        ['a { background: url(http://x.test/p.png) }', `a { background: ${empty} }`],
        ['a { background: URL( "https://x.test/p.png" ) }', `a { background: ${empty} }`],
        ["a { background: url('//x.test/p.png') }", `a { background: ${empty} }`],
        ['a { background: image-set("http://x.test/p.png" 1x, "b.png" 2x) }',
            'a { background: image-set("data:," 1x, "b.png" 2x) }'],
        ["a { cursor: -webkit-image-set('http://x.test/p.png' type('image/png') 1x), auto }",
            'a { cursor: -webkit-image-set("data:," type(\'image/png\') 1x), auto }'],
        ['a::before { content: image-set(url(http://x.test/p.png) 1x) }',
            `a::before { content: image-set(${empty} 1x) }`],
        ['@keyframes k { from { background: url(http://x.test/p.png) } }',
            `@keyframes k { from { background: ${empty} } }`],
        ['@layer l { @counter-style c { symbols: url(http://x.test/p.png) } }',
            `@layer l { @counter-style c { symbols: ${empty} } }`],
        ['@import "http://x.test/s.css"; @import url(//x.test/s.css) print;',
            `@import "data:,"; @import ${empty} print;`],
        // Backslashes are slashes in a web address; escapes are what they stand for.
        ["a { background: url('http:\\\\x.test\\p.png') }", `a { background: ${empty} }`],
        ['a { background: url(http:\\\\x.test\\p.png) }', `a { background: ${empty} }`],
        ['a { background: url("\\68 ttp://x.test/p.png") }', `a { background: ${empty} }`],
        ["a { background: url('\\\\\\\\x.test/p.png') }", `a { background: ${empty} }`],
        ['a { background: url(/\\\\x.test/p.png) }', `a { background: ${empty} }`],
        // Kept: data, the page's own places, and strings that are not addresses.
        ['a { background: url(data:image/png;base64,AAAA) }', null],
        ['a { background: url(p.png), url(/p.png), url(#g) }', null],
        ['a { content: "url(http://x.test/p.png)"; font-family: "http://x.test" }', null],
        ['a[href^="http://x.test"] { color: red }', null],
        ['/* url(http://x.test/p.png) */ a { color: red }', null],
        ['a { background: myurl(http://x.test/p.png) }', null],
        ['a { background: image-set("p.png" 1x) } b { content: "http://x.test" }', null],
    ];
    for (const [text, cleaned] of rows)
        assert.equal(cleanStyleText(text), cleaned === null ? text : cleaned, text);
});

test('only the page saver own script forms are kept', () => {
    const scroll = 'document.currentScript.remove();addEventListener("load",()=>scrollTo(0,120))';
    assert.equal(isSaverScript(scroll), true);
    assert.equal(isSaverScript(scroll, 'module'), false);
    assert.equal(isSaverScript(scroll, '', true), false);
    assert.equal(isSaverScript('document.currentScript.remove();fetch("/steal")'), false);
    assert.equal(isSaverScript('document.currentScript.remove();addEventListener("load",()=>scrollTo(0,1));alert(1)'), false);
    assert.equal(isSaverScript('window.siteCode = 1'), false);
});
