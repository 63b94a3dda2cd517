// The page saver marks each element of a page with its place in the tree ("1.3.2") where a page's
// script nested elements as markup cannot hold them (a div in a paragraph), and keeps a script that
// puts the moved ones back under the element of their parent's place. Neither the player's start page
// nor the editor's view of a stored screen runs that script: both put them back themselves, as the
// script does (the player in the parsed page before it is shown), and drop the marks. The marked
// elements are read through the prototypes: any of them may be a form whose fields take the members'
// names.
import { element as read, queryAll } from './own-document.js';

const nestingMark = 'data-sf-nesting-track-id';

export function repairNesting(top) {
    if (!top)
        return;
    const below = Array.from(queryAll(top, `[${nestingMark}]`));
    if (!below.length)
        return;
    const marked = read.nodeType(top) === Node.ELEMENT_NODE ? [top, ...below] : below;
    const places = new Map();
    for (const element of marked) {
        const place = read.getAttribute(element, nestingMark);
        if (place)
            places.set(place, element);
    }
    for (const [place, element] of places) {
        const parent = places.get(place.slice(0, place.lastIndexOf('.')));
        if (place.includes('.') && parent && read.parentElement(element) !== parent)
            read.appendChild(parent, element);
    }
    for (const element of marked)
        read.removeAttribute(element, nestingMark);
}
