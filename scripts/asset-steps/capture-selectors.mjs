// The capture's style sheet rewriters ("quillet-selectors.js"): the html and body selectors for the copy
// that the player shows, and the colour scheme the page was captured in. Bundled from web/capture with
// the pinned CSS and selector parsers, for the capture engine's Chromium.
import path from 'node:path';
import { createRequire } from 'node:module';

const entry = `
import { renameRootSelectors } from "./web/capture/root-selectors.js";
import { resolveColorScheme } from "./web/capture/color-scheme.js";
globalThis.quilletRenameRootSelectors = renameRootSelectors;
globalThis.quilletResolveColorScheme = resolveColorScheme;
`;

export default async function ({ sourceDir, putText }) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const result = await esbuild.build({
        stdin: { contents: entry, resolveDir: sourceDir, sourcefile: 'quillet-selectors-entry.js', loader: 'js' },
        bundle: true,
        write: false,
        format: 'iife',
        platform: 'browser',
        target: 'chrome102',
        minify: true,
        // The parsers check for production mode through node's process object, which a page lacks.
        define: { 'process.env.NODE_ENV': '"production"' },
        legalComments: 'eof',
        logLevel: 'warning',
    });
    putText('scripts/Resources/Javascript/quillet-selectors.js', result.outputFiles[0].text);
}
