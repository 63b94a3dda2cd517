// The capture's style sheet rewriters ("quillet-selectors.js"): the html and body selectors for the copy
// that the player shows, and the colour scheme the page was captured in. Bundled from web/capture with
// the pinned CSS and selector parsers, for the capture engine's Chromium.
import { bundleForEngine } from './lib/engine-bundle.mjs';

const entry = `
import { renameRootSelectors } from "./web/capture/root-selectors.js";
import { resolveColorScheme } from "./web/capture/color-scheme.js";
globalThis.quilletRenameRootSelectors = renameRootSelectors;
globalThis.quilletResolveColorScheme = resolveColorScheme;
`;

export default async function ({ sourceDir, putText }) {
    const text = await bundleForEngine(sourceDir, entry, 'quillet-selectors-entry.js', {
        minify: true,
        // The parsers check for production mode through node's process object, which a page lacks.
        define: { 'process.env.NODE_ENV': '"production"' },
        legalComments: 'eof',
    });
    putText('scripts/Resources/Javascript/quillet-selectors.js', text);
}
