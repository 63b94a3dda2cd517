// The web player template that every publication starts from: the start page with its markers, the
// style sheet, three module scripts bundled from web/player/src, and the icons.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const prefix = 'OnlineFiles/Resources/OnlineFiles';
// Module scripts reach every current browser; older ones see the start page's notice instead.
export const playerTargets = ['chrome91', 'edge91', 'firefox90', 'safari14.1'];

// The exact texts of the page saver's own scripts that a saved page may hold, taken from the page
// saver bundle the capture runs: the player starts no other script of a captured page.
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
    return [`(${source})(document, "${attribute[1]}");`];
}

export async function bundlePlayer(sourceDir, { minify = true, saverBundle = '' } = {}) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const srcDir = path.join(sourceDir, 'web', 'player', 'src');
    const bundles = {};
    for (const name of ['runtime.js', 'polyfills.js', 'main.js']) {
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
        });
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
