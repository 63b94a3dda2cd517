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
