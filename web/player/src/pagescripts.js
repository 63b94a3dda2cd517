// The page saver writes a few small scripts of its own into a saved page; those are the only scripts a
// cleaned screen keeps. Their exact texts come from the page saver bundle at build time.
/* global __QUILLET_SAVER_SCRIPTS__ */

const knownTexts = new Set(typeof __QUILLET_SAVER_SCRIPTS__ !== 'undefined' ? __QUILLET_SAVER_SCRIPTS__ : []);
const scrollRestore = /^document\.currentScript\.remove\(\);addEventListener\("load",\(\)=>scrollTo\(-?\d+(?:\.\d+)?,-?\d+(?:\.\d+)?\)\)$/;
const duplicateStyles = 'document.currentScript.remove();addEventListener("load",()=>document.querySelectorAll(' +
    '"style[data-sf-duplicate-stylesheet-ref]").forEach(e=>e.remove()))';

function isScriptType(type) {
    const value = String(type || '').trim().toLowerCase();
    return value === '' || value === 'text/javascript' || value === 'application/javascript';
}

// Whether a script element of a saved page is one the page saver wrote.
export function isSaverScript(text, type = '', hasSource = false) {
    if (hasSource || !isScriptType(type))
        return false;
    const code = String(text).trim();
    return knownTexts.has(code) || scrollRestore.test(code) || code === duplicateStyles;
}

// The page saver marks each element of a page with its place in the tree ("1.3.2") where a page's
// script nested elements as markup cannot hold them (a div in a paragraph), and keeps a script that
// puts the moved ones back under the element of their parent's place. The player's start page runs no
// inline script: the player puts them back itself, as the script does, in a parsed page before it is
// shown, and drops the marks.
const nestingMark = 'data-sf-nesting-track-id';

export function repairNesting(top) {
    if (!top || !top.querySelector(`[${nestingMark}]`))
        return;
    const marked = [top, ...top.querySelectorAll(`[${nestingMark}]`)];
    const places = new Map();
    for (const element of marked) {
        const place = element.getAttribute(nestingMark);
        if (place)
            places.set(place, element);
    }
    for (const [place, element] of places) {
        const parent = places.get(place.slice(0, place.lastIndexOf('.')));
        if (place.includes('.') && parent && element.parentElement !== parent)
            parent.appendChild(element);
    }
    for (const element of marked)
        element.removeAttribute(nestingMark);
}
