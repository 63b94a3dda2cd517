// No name a page gives its elements changes what our scripts do, from the capture to the visitor's browser.
// Each row is a fixture page on loopback whose elements are named after the members our bundled scripts
// read (the capture's, the cleaner's and the player's). The program's capture page captures it and the
// publication build publishes it with the program's cleaner (capture_publish); the stored screen and the
// published screen must keep the page's names and forms, and the player must show its first step in
// Chromium, its marks on the real root element, with no error; the capture leaves the live page as it found
// it. Each row also runs as its named copy (named-copy.mjs), through the editor too. The rows are split
// into parts (QUILLET_TEST_SHARD) that CTest runs side by side.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer } from '../player/support/server.mjs';
import { launchBrowser, openPage } from '../player/support/browser.mjs';
import { shardOf } from '../player/support/shard.mjs';
import { assertLivePageKept, assertNamedCopyBehaves, namedCopy, namedSuffix, pageNames, publishedScreen,
    runCapturePublish, whatTheCaptureSaid } from './named-copy.mjs';

const escape = text => String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
const fields = names => names.map(name => `<input name="${escape(name)}" value="${escape(name)}">`).join('');

const page = (title, body, script = '') => `<!DOCTYPE html>
<html lang="en" class="names-root"><head><meta charset="utf-8"><title>${title}</title>
<style>body { font: 14px sans-serif; margin: 20px; } input { width: 60px; } img { width: 4px; height: 4px; }
iframe { width: 8px; height: 8px; }</style></head>
<body><h1>${title}</h1>${body}${script ? `<script>${script}</script>` : ''}</body></html>`;

// Radio groups of forms that share a name, each form with its own choice.
const radioForms = [['shipping', 'method', ['post', 'courier'], 'courier'],
    ['payment', 'method', ['card', 'transfer'], 'transfer'],
    ['first', 'action', ['keep', 'drop'], 'keep'],
    ['second', 'action', ['keep', 'drop'], 'drop']];

// A page taller than the window with a placeholder far below that the page's script fills once it is seen,
// as pages with lazy content do: the capture runs its lazy-content pass on it.
const lazyPart = '<div style="height: 3000px">Tall</div><div class="later" style="height: 40px"></div>';
const lazyScript = `const later = Document.prototype.querySelector.call(document, '.later');
new IntersectionObserver((entries, observer) => {
    if (entries.some(entry => entry.isIntersecting)) {
        later.textContent = 'Loaded';
        observer.disconnect();
    }
}).observe(later);`;
const hookNames = ['_singleFile_getBoundingClientRect', '_singleFileImage'];

// Each row: its page, and what the stored and the published screen keep of it: `names` on the elements
// that `selector` finds (inside shadow-root templates too), and the forms.
function rows({ form, document: documentNames, playerDocument }) {
    const tagRow = (tag, markup, kept, names = documentNames) => ({
        names: kept ? names : [], selector: `${tag}[name]`, forms: tag === 'form' ? names.length : 0,
        html: page(`Names on ${tag}`, names.map(markup).join('\n')),
    });
    return {
        // All names in one form, and the one that the cleaning read first by itself.
        'form fields': {
            names: [...form, 'getAttribute'], selector: 'form input', forms: 2,
            html: page('Form fields', `<form action="/x" method="post">${fields(form)}</form>` +
                '<form action="/y"><input name="getAttribute" value="v"></form>'),
        },
        'form fields in a declared open root': {
            names: form, selector: 'form input', forms: 1,
            html: page('Declared root', '<div class="host"><template shadowrootmode="open"><p>In the root</p>' +
                `<form action="/x">${fields(form)}</form></template></div>`),
        },
        'form fields in an attached open root': {
            names: form, selector: 'form input', forms: 1,
            html: page('Attached root', '<div id="host"></div>',
                `const root = document.getElementById('host').attachShadow({ mode: 'open' });
root.innerHTML = '<p>In the root</p><form action="/x">' + ${JSON.stringify(fields(form))} + '</form>';`),
        },
        'img names and ids': tagRow('img', name => `<img name="${escape(name)}" id="${escape(name)}" alt="">`, true),
        'form names and ids': tagRow('form', name =>
            `<form name="${escape(name)}" id="${escape(name)}"><p>${escape(name)}</p></form>`, true),
        // Plugins go in the cleaning: they only stand in the live page.
        'embed names and ids': tagRow('embed', name =>
            `<embed name="${escape(name)}" id="${escape(name)}" type="text/plain">`, false),
        'object names and ids': tagRow('object', name =>
            `<object name="${escape(name)}" id="${escape(name)}"></object>`, false),
        // The capture takes a moment for each frame: frames stand for the names the player's document has.
        'iframe names and ids': tagRow('iframe', name =>
            `<iframe name="${escape(name)}" id="${escape(name)}" srcdoc="x"></iframe>`, true, playerDocument),
        // The page's script reads each picture through the form once: the form keeps answering to that name.
        'past names': {
            names: form, selector: 'form img', forms: 1,
            html: page('Past names', `<form action="/x">${form.map(name =>
                `<img name="${escape(name)}" alt="">`).join('')}<input name="kept" value="kept"></form>`,
            `const form = Document.prototype.querySelector.call(document, 'form');
for (const name of ${JSON.stringify(form)})
    void form[name];`),
        },
        // The capture's lazy-content pass makes the window as high as the page for a moment: the page
        // sizes its header from the window, and must be stored, and left, at the size the user saw.
        'a full-screen header sized from innerHeight': {
            names: [], selector: 'header[name]', forms: 0, header: true,
            html: page('Full-screen header', `<header style="background: #234">Welcome</header>${lazyPart}`,
                `const header = Document.prototype.querySelector.call(document, 'header');
const size = () => { header.style.height = innerHeight + 'px'; };
size();
addEventListener('resize', size);
${lazyScript}`),
        },
        // The names under which the hooks once kept what they replaced for that moment.
        'elements named after the lazy pass\'s replaced members': {
            names: hookNames, selector: 'img[name], form[name]', forms: 1,
            html: page('Hook names', `<img name="${hookNames[0]}" id="${hookNames[0]}" alt="">` +
                `<form name="${hookNames[1]}" id="${hookNames[1]}"><p>Form</p></form>${lazyPart}`, lazyScript),
        },
        'globals named after the lazy pass\'s replaced members': {
            names: [], selector: 'img[name]', forms: 0,
            html: page('Hook globals', lazyPart,
                `${hookNames.map(name => `var ${name} = 'the page\\'s';`).join('\n')}\n${lazyScript}`),
        },
        'radio groups of forms that share names': {
            names: radioForms.flatMap(([, name, values]) => values.map(() => name)), selector: 'input[type=radio]',
            forms: radioForms.length,
            checked: radioForms.map(([id, , , choice]) => `${id}:${choice}`),
            html: page('Radios', radioForms.map(([id, name, values, choice]) => `<form id="${id}">${values.map(value =>
                `<label><input type="radio" name="${name}" value="${value}"${value === choice ? ' checked' : ''}>` +
                `${value}</label>`).join('')}</form>`).join('\n')),
        },
    };
}

// What a page's markup holds: the names on the elements a selector finds and the forms, in the document
// and in its shadow-root templates, and the checked radios as "form id:value". Read in the browser,
// through the prototypes, as the page's names hide the document's own members.
function inspectMarkup(page, html, selector) {
    return page.evaluate(`(${inspectTree})(new DOMParser().parseFromString(${JSON.stringify(html)}, 'text/html'),
        ${JSON.stringify(selector)})`);
}

function inspectTree(doc, selector) {
    const all = (root, query) => {
        const proto = root instanceof Document ? Document.prototype
            : root instanceof DocumentFragment ? DocumentFragment.prototype : Element.prototype;
        return Array.from(proto.querySelectorAll.call(root, query));
    };
    const attribute = (node, name) => Element.prototype.getAttribute.call(node, name);
    const parts = [doc];
    for (let i = 0; i < parts.length; ++i) {
        for (const node of all(parts[i], 'template'))
            parts.push(node.content);
        for (const node of all(parts[i], '*')) {
            const root = Object.getOwnPropertyDescriptor(Element.prototype, 'shadowRoot').get.call(node);
            if (root)
                parts.push(root);
        }
    }
    const names = [];
    let forms = 0;
    const checked = [];
    const checkedOf = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'checked').get;
    for (const part of parts) {
        names.push(...all(part, selector).map(node => attribute(node, 'name')));
        forms += all(part, 'form').length;
        for (const radio of all(part, 'input[type=radio]')) {
            if (checkedOf.call(radio))
                checked.push(`${attribute(radio.closest('form'), 'id')}:${attribute(radio, 'value')}`);
        }
    }
    return { names: names.sort(), forms, checked: checked.sort() };
}

let site;
let publicationServer;
let browser;
let folder;
let table = {};
let run = { stdout: '', stderr: '', ended: 'not run' };

before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-names-'));
    const siteFolder = path.join(folder, 'site');
    fs.mkdirSync(siteFolder);
    browser = await launchBrowser();
    site = await startServer(siteFolder);
    // Which of the names a form and a document answer to, as the browser has them.
    const { page: blank } = await openPage(browser.browser, site.origin);
    const names = await pageNames(blank);
    await blank.close();
    for (const name of ['getAttribute', 'nodeName', 'attributes', 'childNodes', 'parentNode', 'nextSibling'])
        assert.ok(names.form.includes(name), `the scripts read ${name}`);
    for (const name of ['createElement', 'documentElement', 'body', 'querySelector', 'addEventListener'])
        assert.ok(names.document.includes(name), `the scripts read ${name}`);
    table = rows(names);
    const demos = [];
    // Each row also as its named copy, which goes through the editor too.
    const named = [];
    for (const [index, [row, { html }]] of Object.entries(table).entries()) {
        if (!partRows.includes(row))
            continue;
        fs.writeFileSync(path.join(siteFolder, `row${index}.html`), html);
        fs.writeFileSync(path.join(siteFolder, `row${index}.named.html`), namedCopy(html, names));
        table[row].demo = `row${index}`;
        table[row].named = {};
        demos.push(`row${index}=${site.origin}/row${index}.html`,
            `row${index}${namedSuffix}=${site.origin}/row${index}.named.html`);
        named.push(`row${index}${namedSuffix}/row${index}`);
    }
    const program = process.env.QUILLET_CAPTURE_PUBLISH;
    assert.ok(program && fs.existsSync(program), 'QUILLET_CAPTURE_PUBLISH names the capture program');
    run = await runCapturePublish(program, [`--editor-road=${named.join(',')}`, ...demos]);
    for (const line of run.stdout.split('\n').filter(Boolean)) {
        const [demo, publication, screen, state] = line.split('\t');
        const plain = demo.endsWith(namedSuffix) ? demo.slice(0, -namedSuffix.length) : demo;
        const entry = Object.values(table).find(value => value.demo === plain);
        Object.assign(plain === demo ? entry : entry.named, { publication, screen, state: JSON.parse(state) });
    }
    publicationServer = await startServer(folder);
});

after(async () => {
    await browser?.close();
    await publicationServer?.close();
    await site?.close();
    if (folder)
        fs.rmSync(folder, { recursive: true, force: true });
});

// The first step on screen: the box in view, the step's mark on the real root element and the page
// root's class beside it; what the page holder holds of the row's page.
async function playerState(page, selector) {
    return page.evaluate((inspectSource, selector) => {
        const inspect = new Function(`return ${inspectSource};`)();
        const root = Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement').get.call(document);
        const ui = Element.prototype.querySelector.call(root, '.quil-ui');
        const box = ui && ui.shadowRoot.querySelector('.quil-box[data-order="1"]');
        const rect = box ? box.getBoundingClientRect() : null;
        const marked = Array.from(Document.prototype.querySelectorAll.call(document, '[data-quillet-step]'));
        const holder = Element.prototype.querySelector.call(root, '#quilPageHolder');
        return {
            step: root.getAttribute('data-quillet-step'),
            boxShown: !!rect && rect.width > 0 && rect.height > 0,
            marksOnRootOnly: marked.length === 1 && marked[0] === root,
            rootClass: root.classList.contains('names-root'),
            holder: holder ? inspect(holder, selector) : null,
        };
    }, inspectTree.toString(), selector);
}

const rowNames = ['form fields', 'form fields in a declared open root', 'form fields in an attached open root',
    'img names and ids', 'form names and ids', 'embed names and ids', 'object names and ids', 'iframe names and ids',
    'past names', 'a full-screen header sized from innerHeight', 'elements named after the lazy pass\'s replaced members',
    'globals named after the lazy pass\'s replaced members', 'radio groups of forms that share names'];
// The rows of this part of the run, each with its named copy.
const partRows = shardOf(rowNames);

for (const row of partRows) {
    test(`${row}: captured, stored, published and played`, async () => {
        const entry = table[row];
        assert.ok(entry.screen && entry.publication,
            `${row} was captured and published; ${whatTheCaptureSaid(run, entry.demo)}`);
        const expected = {
            names: [...entry.names].sort(), forms: entry.forms, checked: [...(entry.checked || [])].sort(),
        };
        const { page: reader } = await openPage(browser.browser, site.origin);
        try {
            const screenFile = path.join(entry.screen, 'index.html');
            const stored = await inspectMarkup(reader, fs.readFileSync(screenFile, 'utf8'), entry.selector);
            assert.deepEqual(stored, expected, 'the stored screen keeps the names and forms');
            if (entry.header) {
                const style = await reader.evaluate(html => new DOMParser().parseFromString(html, 'text/html')
                    .querySelector('header').getAttribute('style'), fs.readFileSync(screenFile, 'utf8'));
                assert.match(style, new RegExp(`height:\\s*${entry.state.innerHeight.before}px`),
                    'the header is stored as high as the window the user saw');
            }
            const published = publishedScreen(entry.publication);
            assert.ok(published, 'the publication holds the screen');
            const cleaned = await inspectMarkup(reader, fs.readFileSync(published, 'utf8'), entry.selector);
            assert.deepEqual(cleaned, expected, 'the published screen keeps the names and forms');
        } finally {
            await reader.close();
        }

        const { page: player } = await openPage(browser.browser, publicationServer.origin);
        const errors = [];
        player.on('console', message => {
            if (message.type() === 'error' && !message.text().startsWith('Failed to load resource'))
                errors.push(message.text());
        });
        try {
            publicationServer.setRoot(entry.publication);
            await player.goto(`${publicationServer.origin}/index.html`, { waitUntil: 'load' });
            await player.waitForFunction(() => Object.getOwnPropertyDescriptor(Document.prototype, 'documentElement')
                .get.call(document).getAttribute('data-quillet-step') === '1', { timeout: 20000 })
                .catch(() => {});
            const state = await playerState(player, entry.selector);
            assert.deepEqual({ ...state, errors: [...errors, ...(player.errors || [])] }, {
                step: '1', boxShown: true, marksOnRootOnly: true, rootClass: true, holder: expected, errors: [],
            });
        } finally {
            await player.close();
        }
        assertLivePageKept(entry.state, row);
    });
}

for (const row of partRows) {
    test(`${row}: the named copy shows and behaves as the plain copy`, async () => {
        const entry = table[row];
        await assertNamedCopyBehaves({
            server: publicationServer,
            open: async () => (await openPage(browser.browser, publicationServer.origin)).page,
            plain: entry, named: entry.named,
            why: copy => whatTheCaptureSaid(run, copy === 'named' ? `${entry.demo}${namedSuffix}` : entry.demo),
        });
    });
}
