// The page cleaner the capture runs on the saved page before it hands the page to the program: the
// player's cleaning module with DOMPurify, bundled for the capture's isolated world, where it defines
// quilletCleanPage, and quilletCleanScreenText for the publication build's cleaning of stored screens.
// It keeps the same page saver scripts as the player, taken from the saver bundle that the step before
// this one built. Its DOMPurify is changed while bundling (each change is checked, so that a changed
// upstream file fails the build instead of silently losing it), as in the player's bundle: see
// purifyPatches in web-player.mjs.
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { modalDialogScript, playerTargets, purifyPatchPlugin, saverScriptTexts } from './web-player.mjs';

export async function bundleCleaner(sourceDir, saverBundle) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const state = { patched: false };
    const module = path.join(sourceDir, 'web', 'player', 'src', 'clean.js').split(path.sep).join('/');
    const result = await esbuild.build({
        stdin: {
            contents: `import { cleanPage, cleanScreenText } from ${JSON.stringify(module)};\n` +
                'globalThis.quilletCleanPage = cleanPage;\nglobalThis.quilletCleanScreenText = cleanScreenText;\n' +
                `globalThis.quilletModalDialogScript = ${JSON.stringify(modalDialogScript)};\n`,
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
