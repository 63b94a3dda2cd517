// The editor's script that attaches the shadow roots a screen declares ("quillet-shadow-roots.js"), bundled
// from the player's module for the editor engine's Chromium, which knows only the older attribute.
import path from 'node:path';
import { createRequire } from 'node:module';

const entry = `
import { attachDeclaredRoots } from "./web/player/src/shadow-roots.js";
globalThis.quilletAttachDeclaredRoots = attachDeclaredRoots;
`;

export default async function ({ sourceDir, putText }) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const result = await esbuild.build({
        stdin: {
            contents: entry, resolveDir: sourceDir, sourcefile: 'quillet-shadow-roots-entry.js', loader: 'js',
        },
        bundle: true,
        write: false,
        format: 'iife',
        platform: 'browser',
        target: 'chrome102',
        legalComments: 'inline',
        logLevel: 'warning',
    });
    putText('scripts/Resources/Javascript/quillet-shadow-roots.js', result.outputFiles[0].text);
}
