// Dialogs the page had opened with showModal() carry the capture's mark (data-quillet-modal) and are shown
// modal again: above the page, on their backdrop, the page behind them inert, as on the live page. The
// mark's value is the dialog's place in the order the page opened them (a dialog opened later stands
// above); the dialogs of shadow roots count too.
import { element as read, queryAll } from './own-document.js';

const close = Function.prototype.call.bind(HTMLDialogElement.prototype.close);
const showModal = Function.prototype.call.bind(HTMLDialogElement.prototype.showModal);
const show = Function.prototype.call.bind(HTMLDialogElement.prototype.show);
const hasAttribute = Function.prototype.call.bind(Element.prototype.hasAttribute);
const removeAttribute = Function.prototype.call.bind(Element.prototype.removeAttribute);
const rectOf = Function.prototype.call.bind(Element.prototype.getBoundingClientRect);
const parentOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(Node.prototype, 'parentNode').get);
const hostOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(ShadowRoot.prototype, 'host').get);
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

// Whether an open dialog shows anything: the capture marks only dialogs it saw on top of the page, so a
// marked one that is hidden, see-through or of no size carries a mark the page wrote itself. One that
// fades in is see-through for a moment only.
function shows(dialog) {
    const rect = rectOf(dialog);
    if (!rect.width || !rect.height)
        return false;
    const fading = typeof Element.prototype.getAnimations === 'function' &&
        Element.prototype.getAnimations.call(dialog).length > 0;
    if (typeof Element.prototype.checkVisibility === 'function')
        return Element.prototype.checkVisibility.call(dialog, { opacityProperty: !fading, visibilityProperty: true });
    if (getComputedStyle(dialog).visibility !== 'visible')
        return false;
    for (let node = dialog; node && !fading && node.nodeType === Node.ELEMENT_NODE;) {
        if (getComputedStyle(node).opacity === '0')
            return false;
        const parent = parentOf(node);
        node = parent instanceof ShadowRoot ? hostOf(parent) : parent;
    }
    return true;
}

// Shows the marked dialogs below `root` modal, in the page's order, adding each to `shown`; returns the
// topmost, or null. A marked dialog the capture cannot have seen (closed, or not showing when modal) is
// left as it was stored and loses the mark here, so that nothing that reads the mark later takes it for
// a modal one.
export function showModalDialogs(root, shown = []) {
    let top = null;
    for (const dialog of markedDialogs(root)) {
        try {
            if (!hasAttribute(dialog, 'open')) {
                removeAttribute(dialog, 'data-quillet-modal');
                continue;
            }
            close(dialog);
            showModal(dialog);
            // Judged as the capture saw it, modal: the page's rules may tell a modal dialog from a plain one.
            if (!shows(dialog)) {
                close(dialog);
                show(dialog);
                removeAttribute(dialog, 'data-quillet-modal');
                continue;
            }
            shown.push(dialog);
            top = dialog;
        } catch {
            // A dialog out of the document, or another realm's: it stays as it was stored.
        }
    }
    return top;
}
