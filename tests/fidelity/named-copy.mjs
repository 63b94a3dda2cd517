// The named copy of a test page: the page as it is, whose forms get fields and which gets pictures, forms,
// embeds, objects and frames with names and ids after every member our bundled scripts read. A page's
// elements stand in for the document's and the window's members by their names, and a form's fields for
// the form's: a script of ours that reads a member directly then meets an element. The copy goes the
// whole road (capture, stored screen, editor, publication, player) and must show and behave as the plain
// page does. The names come from the bundles themselves, so that a new module is held to it at once.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { templateDir } from '../player/support/fixture.mjs';

export const scriptsDir = process.env.QUILLET_PAGE_SCRIPTS ||
    path.join(templateDir, '../../../scripts/Resources/Javascript');
export const playerFiles = ['runtime.js', 'polyfills.js', 'main.js'].map(name => path.join(templateDir, name));

// Every script of ours that runs in a page (the capture's, the frames', the hooks, the cleaner, the
// editor's) and the player's bundles. jQuery, which the bridge carries, is not ours to change.
export function scriptFiles() {
    const own = fs.readdirSync(scriptsDir).filter(name => name.endsWith('.js') && !name.startsWith('jquery'))
        .sort().map(name => path.join(scriptsDir, name));
    return [...own, ...playerFiles];
}

// The names read after a dot, and those read from the global object (which the bundler may rename).
export function namesTheScriptsRead(files) {
    const members = new Set();
    const globals = new Set();
    for (const file of files) {
        const text = fs.readFileSync(file, 'utf8');
        for (const match of text.matchAll(/\.\s*([A-Za-z_$][\w$]*)/g))
            members.add(match[1]);
        for (const match of text.matchAll(/\b(?:globalThis\d*|window|self)\.([A-Za-z_$][\w$]*)/g))
            globals.add(match[1]);
    }
    return { members: [...members].sort(), globals: [...globals].sort() };
}

// Which of the names a form and a document answer to, as the browser of `page` has them: `form` for the
// fields, `document` for the names and ids of the page's elements (the document's members and the globals
// the window does not have of its own), `playerDocument` for those of the player's bundles alone.
export async function pageNames(page) {
    const { members, globals } = namesTheScriptsRead(scriptFiles());
    return page.evaluate((members, globals, playerMembers) => ({
        form: members.filter(name => name in HTMLFormElement.prototype),
        document: [...new Set([...members.filter(name => name in Document.prototype || name in HTMLDocument.prototype),
            ...globals.filter(name => !(name in window))])].sort(),
        playerDocument: playerMembers.filter(name => Object.hasOwn(Document.prototype, name) ||
            Object.hasOwn(HTMLDocument.prototype, name) || Object.hasOwn(EventTarget.prototype, name)),
    }), members, globals, namesTheScriptsRead(playerFiles).members);
}

// Runs in the page, first of its scripts. Once the page has loaded and its own load handlers ran (the
// page's scripts read the document's members as pages do), every form gets the fields, and a holder out
// of sight the named elements and a form of fields of its own, which the editor's road shows and clicks.
function addNames(names) {
    const call = Function.prototype.call;
    const createElement = call.bind(Document.prototype.createElement);
    const setAttribute = call.bind(Element.prototype.setAttribute);
    const appendChild = call.bind(Node.prototype.appendChild);
    const querySelectorAll = call.bind(Document.prototype.querySelectorAll);
    const querySelectorAllIn = call.bind(DocumentFragment.prototype.querySelectorAll);
    const shadowRoot = call.bind(Object.getOwnPropertyDescriptor(Element.prototype, 'shadowRoot').get);
    const body = call.bind(Object.getOwnPropertyDescriptor(Document.prototype, 'body').get);
    const listen = call.bind(EventTarget.prototype.addEventListener);
    const doc = document;
    const later = setTimeout;
    const outOfSight = 'position: absolute; left: 0; top: 0; width: 0; height: 0; margin: 0; padding: 0; ' +
        'border: 0; overflow: hidden';
    const element = (tag, attributes) => {
        const node = createElement(doc, tag);
        for (const [name, value] of Object.entries(attributes))
            setAttribute(node, name, value);
        return node;
    };
    const fields = (holder) => {
        for (const name of names.form)
            appendChild(holder, element('input', { name, value: name }));
        return holder;
    };
    listen(window, 'load', () => later(() => {
        // The document's forms and those of its open shadow roots.
        const forms = Array.from(querySelectorAll(doc, 'form'));
        const roots = Array.from(querySelectorAll(doc, '*')).map(shadowRoot).filter(Boolean);
        for (let i = 0; i < roots.length; ++i) {
            for (const node of Array.from(querySelectorAllIn(roots[i], '*'))) {
                if (shadowRoot(node))
                    roots.push(shadowRoot(node));
            }
            forms.push(...Array.from(querySelectorAllIn(roots[i], 'form')));
        }
        for (const form of forms)
            appendChild(form, fields(element('span', { 'data-quillet-test-fields': '', style: outOfSight })));
        const holder = element('div', { 'data-quillet-test-names': '', style: outOfSight });
        appendChild(holder, fields(element('form', { 'data-quillet-test-form': '', action: '/named' })));
        for (const name of names.document) {
            appendChild(holder, element('img', { name, id: name, alt: '' }));
            appendChild(holder, element('form', { name, id: name }));
        }
        for (const name of names.few) {
            appendChild(holder, element('embed', { name, id: name, type: 'text/plain' }));
            appendChild(holder, element('object', { name, id: name }));
        }
        for (const name of names.few.slice(0, 1))
            appendChild(holder, element('iframe', { name, id: name, srcdoc: '' }));
        appendChild(body(doc), holder);
    }, 0));
}

// Pictures and forms take every name. A hundred embeds hold the next page of the same engine back for
// seconds: embeds and objects take the document's members that our scripts read most, and a frame, which
// costs the capture more than a second, the first of them.
const fewNames = names => names.filter(name => ['body', 'documentElement', 'head', 'querySelector',
    'createElement', 'getElementById'].includes(name));

// The named copy of a page's markup: the script above goes at the end of the head (after the page's
// character set), or after the start tags where the markup has no head.
export function namedCopy(html, { form, document }) {
    const script = `<script>(${addNames})(${JSON.stringify({ form, document, few: fewNames(document) })
        .replace(/</g, '\\u003c')});</script>`;
    const end = html.search(/<\/head\s*>/i);
    const at = end >= 0 ? end : ['<body', '<html', '<!doctype'].map(tag => {
        const match = new RegExp(`${tag}\\b[^>]*>`, 'i').exec(html);
        return match ? match.index + match[0].length : -1;
    }).find(index => index >= 0) ?? 0;
    return html.slice(0, at) + script + html.slice(at);
}

export const namedSuffix = '~named';

// Each element's box in document order, ours left out, and the player's step on the root: read through
// the prototypes.
function layoutBoxes() {
    const getter = (owner, name) => Object.getOwnPropertyDescriptor(owner.prototype, name).get;
    const localName = getter(Element, 'localName');
    const root = getter(Document, 'documentElement').call(document);
    const boxes = [];
    // What is drawn: the saver may gather the test's style attributes into a sheet of the head.
    const shown = 'body *, body, html';
    const ours = '[data-quillet-test-names], [data-quillet-test-fields], style, script, link, meta, template';
    for (const node of Array.from(Document.prototype.querySelectorAll.call(document, shown))) {
        if (Element.prototype.closest.call(node, ours))
            continue;
        const rect = Element.prototype.getBoundingClientRect.call(node);
        boxes.push([localName.call(node), ...[rect.left, rect.top, rect.width, rect.height].map(Math.round)]);
    }
    return { boxes, step: Element.prototype.getAttribute.call(root, 'data-quillet-step') };
}

// The player has shown its first step.
export function waitFirstStep(page) {
    return page.waitForFunction(() => Element.prototype.getAttribute.call(
        Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get.call(document),
        'data-quillet-step') === '1', { timeout: 20000 }).catch(() => {});
}

function differences(plain, named) {
    const found = [];
    if (plain.boxes.length !== named.boxes.length)
        found.push(`${plain.boxes.length} elements in the plain copy, ${named.boxes.length} in the named one`);
    for (let i = 0; i < Math.min(plain.boxes.length, named.boxes.length) && found.length < 5; ++i) {
        const [a, b] = [plain.boxes[i], named.boxes[i]];
        if (a[0] !== b[0] || a.slice(1).some((value, k) => Math.abs(value - b[k + 1]) > 1))
            found.push(`element ${i}: ${a.join(' ')} / ${b.join(' ')}`);
    }
    return found;
}

// What the pages of ours said in their consoles that reads as an error.
const errorLike = text => /error|uncaught|not a function|failed|cannot|undefined|null/i.test(text) &&
    !/^Failed to load resource/.test(text);

// The published screen's page: the one index.html below the publication's project folder.
export function publishedScreen(publication) {
    const assets = path.join(publication, 'assets');
    for (const project of fs.readdirSync(assets)) {
        const projectFolder = path.join(assets, project);
        if (!fs.statSync(projectFolder).isDirectory())
            continue;
        for (const screen of fs.readdirSync(projectFolder)) {
            const file = path.join(projectFolder, screen, 'index.html');
            if (fs.existsSync(file))
                return file;
        }
    }
    return null;
}

// Runs the capture program; resolves with its output, its error output and, where it failed as a whole, how
// it ended.
export function runCapturePublish(program, args) {
    return new Promise(resolve => {
        execFile(program, args, { timeout: 800000, maxBuffer: 1 << 24 }, (error, stdout, stderr) => {
            const ended = !error ? '' : error.killed ? `was killed by ${error.signal} at its time limit` :
                error.signal ? `was ended by ${error.signal}` : `exited with ${error.code}`;
            resolve({ stdout, stderr: String(stderr), ended });
        });
    });
}

// What the capture program (a run of runCapturePublish) wrote to its error output about `demo`: the last lines
// from the start of the demo's capture to the line that gave it up, or to the end where the program
// ended first, and how the program ended when it failed.
export function whatTheCaptureSaid(run, demo) {
    const lines = run.stderr.split('\n');
    const start = lines.lastIndexOf(`Capturing ${demo}`);
    const gaveUp = [`No demo for ${demo}`, `No publication for ${demo}`, `No editor shots for ${demo}`];
    const end = start < 0 ? -1 : lines.findIndex((line, index) => index > start && gaveUp.includes(line.trim()));
    const said = start < 0 ? lines.slice(-20) : lines.slice(start, end < 0 ? lines.length : end + 1).slice(-20);
    const ended = run.ended ? `\n(the capture program ${run.ended})` : '';
    return `the capture program said:\n${said.join('\n').trim()}${ended}`;
}

// The capture left the live page as it found it: no member of the window, the screen, the root element or
// the prototypes described otherwise, the window as high as the view, and following the view's size.
export function assertLivePageKept(state, shown) {
    assert.ok(state, `${shown}: the capture program reported the live page`);
    const { before, after, resized, view, resizedView } = state.innerHeight;
    assert.deepEqual({ changed: state.changed, after, resized }, { changed: [], after: before, resized: resizedView },
        `${shown}: the live page is left as it was found (view ${view} px high)`);
    assert.equal(before, view, `${shown}: the window was as high as the view`);
}

// Opens `file` (below `root`, which `server` then serves) in `page` and reads its boxes and the errors it
// wrote (`errors` is where the page's console errors are gathered); `wait` runs first.
async function boxesOf(page, errors, server, root, file, wait) {
    errors.length = 0;
    page.errors = [];
    server.setRoot(root);
    await page.goto(`${server.origin}/${path.relative(root, file).split(path.sep).join('/')}`,
        { waitUntil: 'load' });
    if (wait)
        await wait(page);
    await page.evaluate(() => Object.getOwnPropertyDescriptor(Document.prototype, 'fonts').get.call(document).ready
        .then(() => new Promise(resolve => setTimeout(resolve, 50))));
    return { ...await page.evaluate(layoutBoxes), errors: [...errors, ...page.errors] };
}

// The named copy against the plain one: `plain` and `named` are what the capture program wrote of each
// ({ screen, publication, state }); `why(copy)` says what the program wrote of the 'plain' or 'named' copy
// where it published none. The stored screens and the published screens opened by themselves
// and the player's first step show the same boxes, nothing of ours writes an error in a console, the
// capture left both live pages as it found them, and the editor took the named copy's tooltip.
export async function assertNamedCopyBehaves({ server, open, plain, named, why }) {
    const unpublished = copy => `the ${copy} copy was captured and published${why ? `; ${why(copy)}` : ''}`;
    assert.ok(plain.screen && plain.publication, unpublished('plain'));
    assert.ok(named.screen && named.publication, unpublished('named'));
    assertLivePageKept(plain.state, 'plain copy');
    assertLivePageKept(named.state, 'named copy');
    const newErrors = named.state.console.filter(errorLike)
        .filter(text => !plain.state.console.includes(text));
    assert.deepEqual(newErrors, [], 'the named copy brought no error to the capture\'s or the editor\'s console');

    // Where the editor does not load the named copy, it does not load the plain one either.
    const road = named.state.editor || {};
    assert.ok(road.loaded || road.plainLoaded === false,
        'the editor loads the named copy as it loads the plain one');
    if (road.loaded) {
        const formBox = road.formBox;
        assert.deepEqual({ picking: road.picking, hover: road.hover, bound: road.bound,
            spotlight: road.spotlight, saved: road.saved }, { picking: true, hover: formBox, bound: true, spotlight: formBox, saved: true },
            'the editor hovers the named copy\'s form, binds a tooltip to it and puts the spotlight on it');
    }

    const failures = [];
    // One page for every view: a new page costs the browser about as much again as a load.
    const page = await open();
    const errors = [];
    page.on('console', message => {
        if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
            errors.push(message.text());
    });
    await page.setCacheEnabled(false);
    const views = [
        ['stored screen', copy => [copy.screen, path.join(copy.screen, 'index.html')]],
        ['published screen', copy => [copy.publication, publishedScreen(copy.publication)]],
        ['player', copy => [copy.publication, path.join(copy.publication, 'index.html')], waitFirstStep],
    ];
    try {
        for (const [shown, where, wait] of views) {
            const [plainRoot, plainFile] = where(plain);
            const [namedRoot, namedFile] = where(named);
            const a = await boxesOf(page, errors, server, plainRoot, plainFile, wait);
            const b = await boxesOf(page, errors, server, namedRoot, namedFile, wait);
            if (wait && (a.step !== '1' || b.step !== '1'))
                failures.push(`${shown}: the first step is not shown (plain: ${a.step}, named: ${b.step})`);
            for (const difference of differences(a, b))
                failures.push(`${shown}: ${difference}`);
            for (const error of b.errors.filter(text => !a.errors.includes(text)))
                failures.push(`${shown}: ${error}`);
        }
    } finally {
        await page.close();
    }
    assert.deepEqual(failures, [], 'the named copy shows as the plain one, with no error of ours');
}
