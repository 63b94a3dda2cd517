// Elements that scrolled inside a captured page carry where the user had scrolled them
// (data-quillet-scroll, "left top" in pixels): the player's page holder and the editor's screen scroll
// them there again once the page is laid out.
import { element as read, queryAll } from './own-document.js';

// `root` and the open shadow roots below it: a component's own list scrolls inside its root.
export function restoreScrollPositions(root) {
    for (const element of queryAll(root, '[data-quillet-scroll]')) {
        const [left, top] = String(read.getAttribute(element, 'data-quillet-scroll')).split(' ').map(Number);
        if (Number.isFinite(left) && Number.isFinite(top)) {
            read.setScrollLeft(element, left);
            read.setScrollTop(element, top);
        }
    }
    for (const host of queryAll(root, '*')) {
        const shadow = read.shadowRoot(host);
        if (shadow)
            restoreScrollPositions(shadow);
    }
}
