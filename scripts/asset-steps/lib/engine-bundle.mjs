// One bundle for the Chromium of the program's web engine, which runs the capture and editor scripts.
import path from 'node:path';
import { createRequire } from 'node:module';

export async function bundleForEngine(sourceDir, contents, sourcefile, options = {}) {
    const require = createRequire(path.join(sourceDir, 'package.json'));
    const esbuild = require('esbuild');
    const result = await esbuild.build({
        stdin: { contents, resolveDir: sourceDir, sourcefile, loader: 'js' },
        bundle: true,
        write: false,
        format: 'iife',
        platform: 'browser',
        target: 'chrome102',
        legalComments: 'inline',
        logLevel: 'warning',
        ...options,
    });
    return result.outputFiles[0].text;
}
