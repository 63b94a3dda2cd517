// The web player template that every publication starts from: the start page with its markers, the
// style sheet, three module scripts bundled from web/player/src (DOMPurify changed while bundling, see
// purifyPatches), and the icons.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const prefix = 'OnlineFiles/Resources/OnlineFiles';
// Module scripts reach every current browser; older ones see the start page's notice instead.
export const playerTargets = ['chrome91', 'edge91', 'firefox90', 'safari14.1'];

// The capture's own script in a screen whose page had a dialog open modal: it shows the dialogs the capture
// marked modal again (the player and the editor do that with their own code), also in shadow roots, in the
// order of their marks (the order the page opened them), each above the ones before it.
export const modalDialogScript = '(function(){var r=Object.getOwnPropertyDescriptor(Element.prototype,' +
    '"shadowRoot").get,g=Element.prototype.getAttribute,f=[];(function w(n,q){q.call(n,"*").forEach(function(e){' +
    'if(e instanceof HTMLDialogElement&&g.call(e,"data-quillet-modal")!==null)' +
    'f.push([Number(g.call(e,"data-quillet-modal"))||0,f.length,e]);var s=r.call(e);' +
    'if(s)w(s,DocumentFragment.prototype.querySelectorAll)})})(document,Document.prototype.querySelectorAll);' +
    'f.sort(function(a,b){return a[0]-b[0]||a[1]-b[1]}).forEach(function(d){try{' +
    'HTMLDialogElement.prototype.close.call(d[2]);HTMLDialogElement.prototype.showModal.call(d[2])}catch(x){}})})();';

// The same script as screens captured before the order was kept hold it.
const earlierModalDialogScript = 'Document.prototype.querySelectorAll.call(document,' +
    '"dialog[data-quillet-modal]").forEach(function(d){HTMLDialogElement.prototype.close.call(d);' +
    'HTMLDialogElement.prototype.showModal.call(d)});';

// The exact texts of the page saver's own scripts that a saved page may hold, taken from the page
// saver bundle the capture runs, and the capture's own: the player starts no other script of a captured
// page.
export function saverScriptTexts(saverBundle) {
    const start = saverBundle.indexOf('function fixInvalidNesting(');
    const attribute = /NESTING_TRACK_ID_ATTRIBUTE_NAME = "([^"]+)"/.exec(saverBundle);
    if (start < 0 || !attribute)
        throw new Error('page saver changed: its invalid-nesting script was not found');
    let depth = 0;
    let end = -1;
    let quote = null;
    for (let i = saverBundle.indexOf('{', start); i < saverBundle.length; ++i) {
        const c = saverBundle[i];
        if (quote) {
            if (c === '\\')
                ++i;
            else if (c === quote)
                quote = null;
        } else if (c === '"' || c === "'" || c === '`') {
            quote = c;
        } else if (c === '{') {
            ++depth;
        } else if (c === '}' && --depth === 0) {
            end = i + 1;
            break;
        }
    }
    if (end < 0)
        throw new Error('page saver changed: its invalid-nesting script could not be read');
    // As the page saver writes it: the function's text with blanks collapsed, called on the document.
    const source = saverBundle.slice(start, end).replace(/\s+/g, ' ');
    return [`(${source})(document, "${attribute[1]}");`, modalDialogScript, earlierModalDialogScript];
}

// The hash sources of those scripts, with which a screen's own policy lets them run and nothing else.
export function saverScriptSources(saverBundle) {
    return saverScriptTexts(saverBundle)
        .map(text => `'sha256-${crypto.createHash('sha256').update(text, 'utf8').digest('base64')}'`).join(' ');
}

// The screen policy (src/model/ScreenPolicy.cpp) takes the sources from a header of the build tree, so
// that a new page saver's scripts run in stored screens without a change of the program's code.
function writeScriptSourcesHeader(outDir, saverBundle) {
    const file = path.join(outDir, 'include', 'SaverScriptSources.h');
    const text = '// Written by scripts/asset-steps/web-player.mjs from the page saver bundle.\n#pragma once\n' +
        `#define QUILLET_SAVER_SCRIPT_SOURCES "${saverScriptSources(saverBundle)}"\n`;
    fs.mkdirSync(path.dirname(file), { recursive: true });
    if (!fs.existsSync(file) || fs.readFileSync(file, 'utf8') !== text)
        fs.writeFileSync(file, text);
}

// DOMPurify as the player and the capture bundle it: the same cleaning, at a fraction of the cost on pages of
// tens of thousands of nodes, most of which went into building objects for the garbage collector.
const purifyPatches = [
    // Each call of a cached prototype function built an array of its arguments; a bound call does not.
    {
        from: `function unapply(func) {
\treturn function(thisArg) {
\t\tfor (var _len3 = arguments.length, args = new Array(_len3 > 1 ? _len3 - 1 : 0), _key3 = 1; _key3 < _len3; _key3++) args[_key3 - 1] = arguments[_key3];
\t\treturn apply(func, thisArg, args);
\t};
}
`,
        to: `function unapply(func) {
\treturn Function.prototype.call.bind(func);
}
`,
    },
    // Given a node, DOMPurify cleans a copy of it in a document of its own after a walk of every node
    // for attached shadow roots, or, in place, guards the tree with more walks: both for trees a caller
    // still reaches. The capture's pages and the player's frame contents are roots of documents that
    // DOMParser made and nobody else holds, as DOMPurify's own parse of a text is: PARSED_ROOT cleans such a root where it is, in the
    // walk that cleans a parsed text, and cleans an open shadow root where it meets one (DOMParser
    // attaches none).
    { from: '\tlet IN_PLACE = false;\n', to: '\tlet IN_PLACE = false;\n\tlet PARSED_ROOT = false;\n\tlet SKIP_TEXT_NODES = false;\n' },
    {
        from: '\t\tIN_PLACE = cfg.IN_PLACE || false;\n',
        to: '\t\tIN_PLACE = cfg.IN_PLACE || false;\n\t\tPARSED_ROOT = cfg.PARSED_ROOT === true && !IN_PLACE;\n' +
            '\t\tSKIP_TEXT_NODES = cfg.SKIP_TEXT_NODES === true;\n',
    },
    // Half the nodes of a page are text, and a text node is only ever changed by SAFE_FOR_TEMPLATES or
    // taken away when text is not allowed. A caller whose hooks leave text alone (SKIP_TEXT_NODES) has
    // the walks pass over text nodes where neither can happen; comments and the rest are still walked.
    {
        from: '(characterDataOnly ? 0 : NodeFilter.SHOW_ELEMENT) | NodeFilter.SHOW_COMMENT | NodeFilter.SHOW_TEXT |',
        to: '(characterDataOnly ? 0 : NodeFilter.SHOW_ELEMENT) | NodeFilter.SHOW_COMMENT | ' +
            "(SKIP_TEXT_NODES && !characterDataOnly && !SAFE_FOR_TEMPLATES && ALLOWED_TAGS['#text'] && " +
            "!FORBID_TAGS['#text'] ? 0 : NodeFilter.SHOW_TEXT) |",
    },
    {
        from: '\tconst _sanitize = function _sanitize(dirty) {\n',
        to: `\tconst _sanitizeOwnShadowRoot = function _sanitizeOwnShadowRoot(node) {
\t\tif (_readNodeType(node) !== NODE_TYPE.element) return;
\t\tconst shadowRoot = getShadowRoot(node);
\t\tif (!_isDocumentFragment(shadowRoot)) return;
\t\t_sanitizeAttachedShadowRoots(shadowRoot);
\t\t_sanitizeShadowDOM2(shadowRoot);
\t};
\tconst _sanitize = function _sanitize(dirty) {\n`,
    },
    {
        from: '\t\t} else if (_isNode(dirty)) {\n',
        to: '\t\t} else if (PARSED_ROOT && _isNode(dirty)) {\n\t\t\tbody = dirty;\n\t\t} else if (_isNode(dirty)) {\n',
    },
    {
        from: '\t\t\twhile (currentNode = nodeIterator.nextNode()) _sanitizeNode(currentNode, walkRoot);\n',
        to: '\t\t\twhile (currentNode = nodeIterator.nextNode()) {\n\t\t\t\t_sanitizeNode(currentNode, walkRoot);\n' +
            '\t\t\t\tif (PARSED_ROOT) _sanitizeOwnShadowRoot(currentNode);\n\t\t\t}\n',
    },
    // The walk over an element's attributes builds an attribute node for each. A beforeSanitizeAttributes
    // hook that has found every attribute of the element to be one the uponSanitizeAttribute hooks keep
    // as it is sets keepAttributes, and the walk is skipped; never where DOMPurify's own checks would
    // overrule a hook that keeps an attribute (SAFE_FOR_XML, SANITIZE_NAMED_PROPS).
    {
        from: `\tconst _sanitizeAttributes = function _sanitizeAttributes(currentNode, root) {
\t\t_executeHooks(hooks.beforeSanitizeAttributes, currentNode, null);
\t\tif (_handleHookDetachedNode(currentNode, root)) return;
`,
        to: `\tconst keptAttributesEvent = { keepAttributes: false };
\tconst _sanitizeAttributes = function _sanitizeAttributes(currentNode, root) {
\t\tkeptAttributesEvent.keepAttributes = false;
\t\t_executeHooks(hooks.beforeSanitizeAttributes, currentNode, keptAttributesEvent);
\t\tif (_handleHookDetachedNode(currentNode, root)) return;
\t\tif (keptAttributesEvent.keepAttributes && !SAFE_FOR_XML && !SANITIZE_NAMED_PROPS) {
\t\t\t_executeHooks(hooks.afterSanitizeAttributes, currentNode, null);
\t\t\t_handleHookDetachedNode(currentNode, root);
\t\t\treturn;
\t\t}
`,
    },
];

export function purifyPatchPlugin(state) {
    return {
        name: 'quillet-dompurify-patches',
        setup(build) {
            build.onLoad({ filter: /[\\/]dompurify[\\/]dist[\\/]purify\.es\.mjs$/ }, args => {
                state.patched = true;
                let text = fs.readFileSync(args.path, 'utf8');
                for (const patch of purifyPatches) {
                    const at = text.indexOf(patch.from);
                    if (at < 0 || text.indexOf(patch.from, at + 1) >= 0)
                        throw new Error('dompurify changed: no unique anchor for a patch in purify.es.mjs');
                    text = text.slice(0, at) + patch.to + text.slice(at + patch.from.length);
                }
                return { contents: text, loader: 'js', resolveDir: path.dirname(args.path) };
            });
        },
    };
}

export async function bundlePlayer(sourceDir, { minify = true, saverBundle = '' } = {}) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const srcDir = path.join(sourceDir, 'web', 'player', 'src');
    const bundles = {};
    for (const name of ['runtime.js', 'polyfills.js', 'main.js']) {
        const state = { patched: false };
        const result = await esbuild.build({
            entryPoints: [path.join(srcDir, name)],
            bundle: true,
            write: false,
            format: 'esm',
            platform: 'browser',
            target: playerTargets,
            minify,
            define: { __QUILLET_SAVER_SCRIPTS__: JSON.stringify(saverBundle ? saverScriptTexts(saverBundle) : []) },
            legalComments: 'none',
            logLevel: 'warning',
            plugins: [purifyPatchPlugin(state)],
        });
        if (name === 'main.js' && !state.patched)
            throw new Error('dompurify changed: the player no longer bundles purify.es.mjs');
        bundles[name] = result.outputFiles[0].text;
    }
    return bundles;
}

export default async function ({ sourceDir, outDir, put, putText }) {
    const playerDir = path.join(sourceDir, 'web', 'player');
    put(`${prefix}/index.html`, path.join(playerDir, 'index.html'));
    put(`${prefix}/styles.css`, path.join(playerDir, 'styles.css'));
    // The page saver's bundle is built by the step before this one.
    const saverBundle = fs.readFileSync(path.join(outDir, 'scripts/Resources/Javascript/single-file.js'), 'utf8');
    writeScriptSourcesHeader(outDir, saverBundle);
    for (const [name, text] of Object.entries(await bundlePlayer(sourceDir, { saverBundle })))
        putText(`${prefix}/${name}`, text);
    for (const name of ['back.svg', 'close.svg'])
        put(`${prefix}/assets/icons/${name}`, path.join(playerDir, 'icons', name));
    const { drawIcons } = await import(path.join(playerDir, 'icons', 'draw.mjs'));
    for (const [name, data] of Object.entries(drawIcons())) {
        const alias = name === 'favicon.ico' ? `${prefix}/${name}` : `${prefix}/assets/icons/${name}`;
        // put() copies from a file, so a drawn icon is written in place first (only when it changed).
        const target = path.join(outDir, alias);
        fs.mkdirSync(path.dirname(target), { recursive: true });
        if (!fs.existsSync(target) || !fs.readFileSync(target).equals(data))
            fs.writeFileSync(target, data);
        put(alias, target);
    }
}
