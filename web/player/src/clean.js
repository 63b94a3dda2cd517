// Cleaning of captured pages and of step texts with DOMPurify. A captured page keeps every element and
// attribute that only shapes its look, and loses whatever can run code: script elements (but the page
// saver's own), "on…" attributes of any name, script and document addresses, frames of other places,
// plugins, refreshes and SVG animations of links, in shadow-root templates and frame contents alike. Step texts keep an allow-list.
import DOMPurify from 'dompurify';
import { isSaverScript } from './pagescripts.js';

// Elements that load or run code whatever their attributes say.
const forbiddenTags = ['noscript', 'object', 'embed', 'applet', 'base', 'portal'];
// Attributes that only ever hold text; a value such as "JavaScript: the basics" is harmless there.
const textAttributes = new Set(['alt', 'title', 'placeholder', 'value', 'label', 'content', 'summary']);
// Where a data address is shown as a picture, a sound or a video, never opened as a document.
const mediaTags = new Set(['img', 'image', 'source', 'picture', 'input', 'video', 'audio', 'track', 'use', 'feimage',
    'link']);
const frameTags = new Set(['iframe', 'frame']);
const documentTypes = new Set(['text/html', 'application/xhtml+xml', 'application/xml', 'text/xml', 'image/svg+xml',
    'text/xsl']);
const linkTags = new Set(['a', 'area']);
const animationTags = new Set(['animate', 'set', 'animatemotion', 'animatetransform', 'discard']);
// Frames inside frames inside frames: deeper ones lose their content.
const maxFrameDepth = 8;

// Browsers drop blanks and control characters around and inside a scheme; the DOM has decoded entities.
function compact(value) {
    return String(value).replace(/[\u0000-\u0020\u007f]/g, '').toLowerCase();
}

// Each scheme below starts with one of these letters: a value whose first character that compact()
// keeps is another one (every style attribute) needs no closer look.
const schemeStart = /^[\u0000-\u0020\u007f]*[djlv]/i;

// Whether an attribute value is an address that runs script or opens a document that could.
export function isUnsafeAddress(tag, name, value) {
    if (!schemeStart.test(String(value)))
        return false;
    const text = compact(value);
    if (/^(?:javascript|vbscript|livescript):/.test(text))
        return true;
    if (!text.startsWith('data:'))
        return false;
    if (frameTags.has(tag) && name === 'src')
        return true;
    const type = text.slice(5).split(/[;,]/)[0];
    return documentTypes.has(type) && !mediaTags.has(tag);
}

function isRefresh(node) {
    return compact(node.getAttribute('http-equiv') || '') === 'refresh';
}

function animatesLink(node) {
    const target = compact(node.getAttribute('attributeName') || '');
    return target === 'href' || target.endsWith(':href');
}

function keptScript(node) {
    return isSaverScript(node.textContent, node.getAttribute('type') || '', node.hasAttribute('src'));
}

// A saved frame shows its own content (srcdoc) or a file beside the page, never a document of another
// place: an address with a scheme (but about:) or one that starts with two slashes goes.
function isOutsideFrameSource(tag, name, value) {
    if (name !== 'src' || !frameTags.has(tag))
        return false;
    const text = compact(value);
    return /^(?:[a-z][a-z\d+.-]*:|[\\/]{2})/.test(text) && !text.startsWith('about:');
}

// Whether an attribute of the element holds an address that runs script or opens a document (the name
// in lower case, the value as DOMPurify hands it to the attribute hook).
function holdsUnsafeAddress(node, name, value) {
    const tag = node.nodeName.toLowerCase();
    if (isOutsideFrameSource(tag, name, value))
        return true;
    // Every scheme ends with a colon: most values need no closer look.
    return value.includes(':') && !textAttributes.has(name) && !name.startsWith('data-') &&
        !name.startsWith('aria-') && isUnsafeAddress(tag, name, value);
}

// Whether the attribute hook keeps an attribute of the element as it is (the name in lower case): it
// removes handlers and unsafe addresses and rewrites srcdoc; DOMPurify itself looks at SVG animations'
// attributeName. DOMPurify trims every value but value's before the hook sees it.
function keptAsIs(node, name, value) {
    if (name.startsWith('on') || name === 'srcdoc' || name === 'attributename')
        return false;
    return !holdsUnsafeAddress(node, name, name === 'value' ? value : value.trim());
}

function defaultParse(text) {
    return new DOMParser().parseFromString(text, 'text/html');
}

let hooked = false;
// The options of the cleaning in progress (hooks are per instance, the options per call).
let current = null;

function pageHooks(purifier) {
    purifier.addHook('uponSanitizeElement', (node, data) => {
        const tag = data.tagName;
        if (!current || tag.startsWith('#'))
            return;
        let allowed = !forbiddenTags.includes(tag);
        if (tag === 'script')
            allowed = current.keepScripts && keptScript(node);
        else if (tag === 'meta')
            allowed = !isRefresh(node);
        else if (animationTags.has(tag))
            allowed = !animatesLink(node);
        data.allowedTags[tag] = allowed;
    });
    // Where every attribute of an element is kept as it is, the bundled DOMPurify skips its walk over
    // them (data is null where DOMPurify does not know keepAttributes). Two attributes of one name, in
    // different namespaces, are only told apart by that walk.
    purifier.addHook('beforeSanitizeAttributes', (node, data) => {
        if (!data || !current || node.nodeType !== Node.ELEMENT_NODE)
            return;
        const names = node.getAttributeNames();
        for (let i = 0; i < names.length; ++i) {
            if (names.indexOf(names[i]) !== i || !keptAsIs(node, names[i].toLowerCase(), node.getAttribute(names[i])))
                return;
        }
        data.keepAttributes = true;
    });
    purifier.addHook('uponSanitizeAttribute', (node, data) => {
        if (!current)
            return;
        const name = data.attrName;
        if (name.startsWith('on')) {
            data.keepAttr = false;
            return;
        }
        if (name === 'srcdoc') {
            const text = cleanFrameText(node.getAttribute('srcdoc'));
            if (text === null) {
                data.keepAttr = false;
                return;
            }
            node.setAttribute('srcdoc', current.trust(text));
            data.forceKeepAttr = true;
            return;
        }
        if (holdsUnsafeAddress(node, name, String(data.attrValue))) {
            // A link keeps being a link, so that the page's link styles still apply.
            if (linkTags.has(node.nodeName.toLowerCase()) && (name === 'href' || name === 'xlink:href')) {
                node.setAttribute(name, '#');
                data.forceKeepAttr = true;
            } else {
                data.keepAttr = false;
            }
            return;
        }
        data.forceKeepAttr = true;
    });
}

// Pages and step texts share the instance the module makes on import: making another one builds its
// tag and attribute sets again. The page hooks act only while a page is cleaned.
function purifier() {
    if (!hooked) {
        pageHooks(DOMPurify);
        hooked = true;
    }
    return DOMPurify;
}

// A frame document's own doctype as markup, or nothing for one without, so that the frame's text keeps
// the mode it was read in (quirks, limited quirks or standards). A doctype the parser read as quirks
// although it looks sound (one cut short, say) is left out.
function doctypeMarkup(doc) {
    const doctype = doc.doctype;
    let text = '';
    if (doctype) {
        // An identifier never holds both kinds of quote, nor ">"; a name holds no blank and no ">".
        const quoted = value => (value.includes('"') ? `'${value}'` : `"${value}"`);
        text = `<!DOCTYPE ${doctype.name}`;
        if (doctype.publicId)
            text += ` PUBLIC ${quoted(doctype.publicId)}`;
        else if (doctype.systemId)
            text += ' SYSTEM';
        if (doctype.systemId)
            text += ` ${quoted(doctype.systemId)}`;
        text += '>';
    }
    const quirks = doc.compatMode === 'BackCompat';
    if ((current.parse(text).compatMode === 'BackCompat') !== quirks)
        return quirks ? '' : '<!DOCTYPE html>';
    return text;
}

function cleanFrameText(text) {
    if (current.depth >= maxFrameDepth)
        return null;
    const doc = current.parse(String(text));
    if (!doc || !doc.documentElement)
        return null;
    const outer = current;
    current = { ...outer, depth: outer.depth + 1 };
    try {
        return doctypeMarkup(doc) + cleanRoot(doc.documentElement).outerHTML;
    } finally {
        current = outer;
    }
}

const pageConfig = {
    // Roots the caller may hand over; every other element is judged by the hook.
    ADD_TAGS: ['html', 'head', 'body', 'template'],
    FORBID_TAGS: forbiddenTags,
    KEEP_CONTENT: true,
    ALLOW_DATA_ATTR: true,
    ALLOW_ARIA_ATTR: true,
    // Ids and names keep the page's style rules; no script of the page runs to be misled by them.
    SANITIZE_DOM: false,
    // A saved page is read back whole, in the same kind of document; its style sheets may quote markup.
    SAFE_FOR_XML: false,
};

// Cleans a document element where it is. The roots handed over here are documents parsed for the
// cleaning and held by nobody else: where DOMPurify knows PARSED_ROOT (the bundled player and cleaner) it
// walks them once, as it walks its own parse of a text; elsewhere it cleans a copy in a document of its own.
function cleanRoot(root) {
    return purifier().sanitize(root, { ...pageConfig, RETURN_DOM: true, PARSED_ROOT: true });
}

// Cleans a parsed page and returns its cleaned document element: the page's own where the cleaner
// knows PARSED_ROOT, a copy in a document of its own elsewhere. Only for a document that was parsed
// for this and that nobody else holds or shows. `parse` reads a frame's content (a page under
// Trusted Types needs its own policy), `trust` wraps the cleaned content for the srcdoc attribute;
// `keepScripts` keeps the page saver's scripts.
export function cleanPage(root, { parse = defaultParse, trust = text => text, keepScripts = false } = {}) {
    const outer = current;
    current = { parse, trust, keepScripts, depth: 0 };
    try {
        return cleanRoot(root);
    } finally {
        current = outer;
    }
}

// Cleans a saved page's text and returns its document element, parsed as a whole document. Cheaper
// than parsing first and cleaning in place: the in-place cleaning walks the tree several times to
// guard nodes a caller could still reach, and nobody else holds this tree.
export function cleanPageText(text, { keepScripts = false } = {}) {
    const outer = current;
    current = { parse: defaultParse, trust: value => value, keepScripts, depth: 0 };
    try {
        return purifier().sanitize(String(text), { ...pageConfig, WHOLE_DOCUMENT: true, RETURN_DOM: true });
    } finally {
        current = outer;
    }
}

// Step texts, button labels and lead-field labels come from the program's rich-text editor: its
// paragraphs, spans, lists, tables and links, styled inline, and nothing else.
const textConfig = {
    ALLOWED_TAGS: ['p', 'div', 'span', 'br', 'b', 'strong', 'i', 'em', 'u', 's', 'strike', 'sub', 'sup', 'font', 'a',
        'ul', 'ol', 'li', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'code', 'hr', 'table', 'thead',
        'tbody', 'tr', 'td', 'th', 'img'],
    ALLOWED_ATTR: ['style', 'align', 'href', 'title', 'dir', 'color', 'face', 'size', 'width', 'height', 'colspan',
        'rowspan', 'valign', 'bgcolor', 'border', 'cellspacing', 'cellpadding', 'src', 'alt'],
    // Links are web or mail addresses; anything without a scheme is relative.
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i,
    RETURN_DOM_FRAGMENT: true,
};

// The rich text as a fragment of the current document that cannot run code.
export function cleanRichText(html) {
    const fragment = purifier().sanitize(String(html || ''), textConfig);
    return document.importNode(fragment, true);
}
