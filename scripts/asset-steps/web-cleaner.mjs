// The page cleaner the capture runs on the saved page before it hands the page to the program: the
// player's cleaning module with DOMPurify, bundled for the capture's isolated world, where it defines
// quilletCleanPage. It keeps the same page saver scripts as the player, taken from the saver bundle
// that the step before this one built. Its DOMPurify is changed while bundling (each change is checked,
// so that a changed upstream file fails the build instead of silently losing it), see purifyPatches.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { playerTargets, saverScriptTexts } from './web-player.mjs';

// DOMPurify as the capture bundles it: the same cleaning, at a fraction of the cost on pages of tens of
// thousands of nodes, most of which went into building objects for the garbage collector.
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
    // still reaches. The capture's pages are roots of documents that DOMParser made and nobody else
    // holds, as DOMPurify's own parse of a text is: PARSED_ROOT cleans such a root where it is, in the
    // walk that cleans a parsed text, and cleans an open shadow root where it meets one (DOMParser
    // attaches none).
    { from: '\tlet IN_PLACE = false;\n', to: '\tlet IN_PLACE = false;\n\tlet PARSED_ROOT = false;\n' },
    {
        from: '\t\tIN_PLACE = cfg.IN_PLACE || false;\n',
        to: '\t\tIN_PLACE = cfg.IN_PLACE || false;\n\t\tPARSED_ROOT = cfg.PARSED_ROOT === true && !IN_PLACE;\n',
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

function purifyPatchPlugin(state) {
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

export async function bundleCleaner(sourceDir, saverBundle) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const state = { patched: false };
    const module = path.join(sourceDir, 'web', 'player', 'src', 'clean.js').split(path.sep).join('/');
    const result = await esbuild.build({
        stdin: {
            contents: `import { cleanPage } from ${JSON.stringify(module)};\nglobalThis.quilletCleanPage = cleanPage;\n`,
            resolveDir: sourceDir,
            sourcefile: 'quillet-cleaner-entry.js',
            loader: 'js',
        },
        bundle: true,
        write: false,
        format: 'iife',
        platform: 'browser',
        target: playerTargets,
        define: { __QUILLET_SAVER_SCRIPTS__: JSON.stringify(saverScriptTexts(saverBundle)) },
        legalComments: 'inline',
        logLevel: 'warning',
        plugins: [purifyPatchPlugin(state)],
    });
    if (!state.patched)
        throw new Error('dompurify changed: the cleaner no longer bundles purify.es.mjs');
    return result.outputFiles[0].text;
}

export default async function ({ sourceDir, outDir, putText }) {
    const saverBundle = fs.readFileSync(path.join(outDir, 'scripts/Resources/Javascript/single-file.js'), 'utf8');
    putText('scripts/Resources/Javascript/page-cleaner.js', await bundleCleaner(sourceDir, saverBundle));
}
