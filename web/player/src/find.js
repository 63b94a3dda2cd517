// Finding and measuring elements of the page on screen, inside its same-origin frames too.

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
            const inner = frame.contentDocument && frame.contentDocument.querySelector(selector);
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
    const rect = element.getBoundingClientRect();
    let x = rect.left;
    let y = rect.top;
    let view = element.ownerDocument.defaultView;
    while (view && view !== window && view.frameElement) {
        const frameRect = view.frameElement.getBoundingClientRect();
        x += frameRect.left + view.frameElement.clientLeft;
        y += frameRect.top + view.frameElement.clientTop;
        view = view.parent;
    }
    return { x, y, w: rect.width, h: rect.height };
}

export function inFixedPart(element) {
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
        const position = getComputedStyle(node).position;
        if (position === 'fixed' || position === 'sticky')
            return true;
    }
    return false;
}

export function scrollableAncestor(element) {
    for (let node = element.parentElement; node && node !== document.body && node !== document.documentElement;
        node = node.parentElement) {
        const style = getComputedStyle(node);
        if (/(auto|scroll)/.test(style.overflowY) && node.scrollHeight > node.clientHeight)
            return node;
    }
    return null;
}

export function isTextInput(element) {
    if (!element)
        return false;
    const tag = element.tagName;
    if (tag === 'TEXTAREA')
        return true;
    return tag === 'INPUT' && textInputTypes.has(String(element.getAttribute('type') || '').toLowerCase());
}
