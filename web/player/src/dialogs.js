// Dialogs the page had opened with showModal() carry the capture's mark (data-quillet-modal) and are shown
// modal again: above the page, on their backdrop, the page behind them inert, as on the live page.
import { queryAll } from './own-document.js';

const close = Function.prototype.call.bind(HTMLDialogElement.prototype.close);
const showModal = Function.prototype.call.bind(HTMLDialogElement.prototype.showModal);

// Shows the marked dialogs below `root` modal, in the page's order; returns the topmost, or null.
export function showModalDialogs(root) {
    let top = null;
    for (const dialog of queryAll(root, 'dialog[data-quillet-modal]')) {
        try {
            close(dialog);
            showModal(dialog);
            top = dialog;
        } catch {
            // A dialog out of the document, or another realm's: it stays as it was stored.
        }
    }
    return top;
}
