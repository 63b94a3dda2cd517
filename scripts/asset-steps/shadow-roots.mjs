// The editor's script that attaches the shadow roots a screen declares ("quillet-shadow-roots.js"), bundled
// from the player's module for the editor engine's Chromium, which knows only the older attribute; it
// also scrolls the elements that the user had scrolled in the page back where they were, puts back what
// a page's script nested as markup cannot hold and shows the page's modal dialogs modal, as the player does.
import { bundleForEngine } from './lib/engine-bundle.mjs';

const entry = `
import { attachDeclaredRoots } from "./web/player/src/shadow-roots.js";
import { restoreScrollPositions } from "./web/player/src/scroll-positions.js";
import { repairNesting } from "./web/player/src/nesting.js";
import { showModalDialogs } from "./web/player/src/dialogs.js";
globalThis.quilletAttachDeclaredRoots = attachDeclaredRoots;
globalThis.quilletShowModalDialogs = showModalDialogs;
globalThis.quilletRestoreScrollPositions = restoreScrollPositions;
globalThis.quilletRepairNesting = repairNesting;
`;

export default async function ({ sourceDir, putText }) {
    putText('scripts/Resources/Javascript/quillet-shadow-roots.js',
        await bundleForEngine(sourceDir, entry, 'quillet-shadow-roots-entry.js'));
}
