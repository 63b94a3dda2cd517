// Finding and measuring elements of the page on screen, inside its same-origin frames too. The page's
// elements and frame documents are read through the prototypes: any of them may answer to a name of
// the page in place of its own member.
import { bodyElement, documentQuery, element as read, rootElement, windowOf } from './own-document.js';

const textInputTypes = new Set(['', 'text', 'email', 'search', 'tel', 'url', 'number']);

// Finds the element the capture marked `className` in the document or in its same-origin frames: screens
// captured now carry the mark in an attribute of its own, older ones as a class.
export function findByClass(root, className) {
    if (!className)
        return null;
    const escaped = CSS.escape(className);
    const selector = `[data-quillet-class="${escaped}"], .${escaped}`;
    const found = root.querySelector(selector);
    if (found)
        return found;
    for (const frame of root.querySelectorAll('iframe, frame')) {
        try {
            const inner = frame.contentDocument && documentQuery(frame.contentDocument, selector);
            if (inner)
                return inner;
        } catch {
            // A frame of another origin cannot be searched.
        }
    }
    return null;
}

// The element's rectangle in the top window's viewport, frames included.
export function viewportRect(element) {
    const rect = read.getBoundingClientRect(element);
    let x = rect.left;
    let y = rect.top;
    let view = windowOf(read.ownerDocument(element));
    while (view && view !== window && view.frameElement) {
        const frameRect = read.getBoundingClientRect(view.frameElement);
        x += frameRect.left + read.clientLeft(view.frameElement);
        y += frameRect.top + read.clientTop(view.frameElement);
        view = view.parent;
    }
    return { x, y, w: rect.width, h: rect.height };
}

export function inFixedPart(element) {
    for (let node = element; node && read.nodeType(node) === 1; node = read.parentElement(node)) {
        const position = getComputedStyle(node).position;
        if (position === 'fixed' || position === 'sticky')
            return true;
    }
    return false;
}

export function scrollableAncestor(element) {
    const body = bodyElement();
    const root = rootElement();
    for (let node = read.parentElement(element); node && node !== body && node !== root;
        node = read.parentElement(node)) {
        const style = getComputedStyle(node);
        if (/(auto|scroll)/.test(style.overflowY) && read.scrollHeight(node) > read.clientHeight(node))
            return node;
    }
    return null;
}

export function isTextInput(element) {
    if (!element)
        return false;
    const tag = read.tagName(element);
    if (tag === 'TEXTAREA')
        return true;
    return tag === 'INPUT' && textInputTypes.has(String(read.getAttribute(element, 'type') || '').toLowerCase());
}
