// Dialogs the page had opened with showModal() carry the capture's mark (data-quillet-modal) and are shown
// modal again: above the page, on their backdrop, the page behind them inert, as on the live page. The
// mark's value is the dialog's place in the order the page opened them (a dialog opened later stands
// above); the dialogs of shadow roots count too.
import { element as read, queryAll } from './own-document.js';

const close = Function.prototype.call.bind(HTMLDialogElement.prototype.close);
const showModal = Function.prototype.call.bind(HTMLDialogElement.prototype.showModal);
const mark = 'data-quillet-modal';

// The marked dialogs below `root` and in the shadow roots below it, in the order they were opened (in the
// document's order where the marks do not tell).
function markedDialogs(root) {
    const found = [];
    const walk = node => {
        for (const candidate of queryAll(node, '*')) {
            if (read.localName(candidate) === 'dialog' && read.hasAttribute(candidate, mark))
                found.push(candidate);
            const shadow = read.shadowRoot(candidate);
            if (shadow)
                walk(shadow);
        }
    };
    walk(root);
    const place = dialog => Number(read.getAttribute(dialog, mark)) || 0;
    return found.map((dialog, index) => ({ dialog, index }))
        .sort((a, b) => place(a.dialog) - place(b.dialog) || a.index - b.index)
        .map(entry => entry.dialog);
}

// Shows the marked dialogs below `root` modal, in the page's order; returns the topmost, or null.
export function showModalDialogs(root) {
    let top = null;
    for (const dialog of markedDialogs(root)) {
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
