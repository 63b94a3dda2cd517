// The editor's script that attaches the shadow roots a screen declares ("quillet-shadow-roots.js"), bundled
// from the player's module for the editor engine's Chromium, which knows only the older attribute.
import { bundleForEngine } from './lib/engine-bundle.mjs';

const entry = `
import { attachDeclaredRoots } from "./web/player/src/shadow-roots.js";
globalThis.quilletAttachDeclaredRoots = attachDeclaredRoots;
`;

export default async function ({ sourceDir, putText }) {
    putText('scripts/Resources/Javascript/quillet-shadow-roots.js',
        await bundleForEngine(sourceDir, entry, 'quillet-shadow-roots-entry.js'));
}
