// Finding and measuring elements of the page on screen, inside its same-origin frames too. The page's
// elements and frame documents are read through the prototypes: any of them may answer to a name of
// the page in place of its own member.
import {
    bodyElement, documentBody, documentQuery, documentRoot, element as read, rootElement, scrollingElementOf, windowOf,
} from './own-document.js';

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

const scrolls = /^(auto|scroll|overlay)$/;

// The element's parent as the page is laid out: a slotted element sits in its slot, a shadow root's
// children in its host.
function layoutParent(node) {
    const slot = read.assignedSlot(node);
    if (slot)
        return slot;
    const parent = read.parentElement(node);
    if (parent)
        return parent;
    const up = read.parentNode(node);
    return up && read.nodeType(up) === Node.DOCUMENT_FRAGMENT_NODE ? read.host(up) : null;
}

// How far a scroller can still move its content each way; an axis the visitor cannot scroll has none.
// `axes` is the overflow that governs it ({ overflowX, overflowY, direction }), `viewport` whether it is
// a document's viewport, which scrolls unless its overflow is hidden.
function roomOf(axes, viewport, left, top, scrollWidth, scrollHeight, clientWidth, clientHeight) {
    const across = Math.max(0, scrollWidth - clientWidth);
    const down = Math.max(0, scrollHeight - clientHeight);
    const scrollable = value => (viewport ? !/^(hidden|clip)$/.test(value) : scrolls.test(value));
    // Right to left, the content starts at the right: scrollLeft runs from -across to 0.
    const minLeft = axes.direction === 'rtl' ? -across : 0;
    const x = scrollable(axes.overflowX) && across > 0;
    const y = scrollable(axes.overflowY) && down > 0;
    return { above: y ? Math.max(0, top) : 0, below: y ? Math.max(0, down - top) : 0,
        left: x ? Math.max(0, left - minLeft) : 0, right: x ? Math.max(0, minLeft + across - left) : 0 };
}

// What governs a document's viewport: its root's overflow, or its body's when the root leaves it visible.
function viewportAxes(doc) {
    const root = getComputedStyle(documentRoot(doc));
    const body = documentBody(doc);
    const from = root.overflowX === 'visible' && root.overflowY === 'visible' && body ? getComputedStyle(body) : root;
    return { overflowX: from.overflowX, overflowY: from.overflowY, direction: root.direction };
}

function viewportRoom(doc, view) {
    const scroller = scrollingElementOf(doc);
    if (!scroller)
        return { above: 0, below: 0, left: 0, right: 0 };
    return roomOf(viewportAxes(doc), true, view.scrollX, view.scrollY, read.scrollWidth(scroller),
        read.scrollHeight(scroller), read.clientWidth(scroller), read.clientHeight(scroller));
}

// How far the window can still scroll each way.
export function windowRoom() {
    return viewportRoom(document, window);
}

function elementPart(node) {
    const room = () => roomOf(getComputedStyle(node), false, read.scrollLeft(node), read.scrollTop(node),
        read.scrollWidth(node), read.scrollHeight(node), read.clientWidth(node), read.clientHeight(node));
    const rect = () => {
        const outer = viewportRect(node);
        return { x: outer.x + read.clientLeft(node), y: outer.y + read.clientTop(node), w: read.clientWidth(node),
            h: read.clientHeight(node) };
    };
    return { rect, room, scrollBy: (left, top) => read.scrollBy(node, { left, top, behavior: 'instant' }) };
}

// A frame's own viewport: the frame element's inside, scrolled by the frame's window.
function framePart(frame, view, doc) {
    return { rect: elementPart(frame).rect, room: () => viewportRoom(doc, view),
        scrollBy: (left, top) => view.scrollBy({ left, top, behavior: 'instant' }) };
}

// What scrolls the element into view, innermost first: the elements around it with scroll bars of their
// own (in shadow roots too) and the frames that hold it, with the frames' elements around them. The
// window is not one of them; neither is anything that only a script could scroll.
export function scrollingParts(element) {
    const parts = [];
    let node = element;
    for (;;) {
        const doc = read.ownerDocument(node);
        const view = windowOf(doc);
        const inFrame = view && view !== window && view.frameElement;
        const body = inFrame ? documentBody(doc) : bodyElement();
        const root = inFrame ? documentRoot(doc) : rootElement();
        for (let up = layoutParent(node); up && up !== body && up !== root; up = layoutParent(up)) {
            const room = elementPart(up).room();
            if (room.above || room.below || room.left || room.right)
                parts.push(elementPart(up));
        }
        if (!inFrame)
            return parts;
        parts.push(framePart(view.frameElement, view, doc));
        node = view.frameElement;
    }
}

export function isTextInput(element) {
    if (!element)
        return false;
    const tag = read.tagName(element);
    if (tag === 'TEXTAREA')
        return true;
    return tag === 'INPUT' && textInputTypes.has(String(read.getAttribute(element, 'type') || '').toLowerCase());
}
