// Cleaning of captured pages and of step texts with DOMPurify. A captured page keeps every element and
// attribute that only shapes its look, and loses whatever can run code: script elements (but the page
// saver's own), "on…" attributes of any name, script and document addresses, frames of other places,
// plugins, refreshes and SVG animations of links, resource hints in any letter case, and CSS addresses of
// other places (url(), image-set(), @import) in style sheets, style attributes and SVG presentation
// attributes, in shadow-root templates and frame contents alike. Step texts keep an allow-list.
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

// The page's nodes are read through the prototypes, never through their own members: a form answers
// to its fields' names before its own members (a field named getAttribute is form.getAttribute), and
// a document to its pictures', forms' and frames' names. Bound when the first page is cleaned.
let dom = null;

function domReads() {
    const call = Function.prototype.call;
    const method = (type, name) => call.bind(type.prototype[name]);
    const getter = (type, name) => call.bind(Object.getOwnPropertyDescriptor(type.prototype, name).get);
    return {
        getAttribute: method(Element, 'getAttribute'),
        hasAttribute: method(Element, 'hasAttribute'),
        setAttribute: method(Element, 'setAttribute'),
        removeAttribute: method(Element, 'removeAttribute'),
        getAttributeNames: method(Element, 'getAttributeNames'),
        querySelectorAll: method(Element, 'querySelectorAll'),
        nodeName: getter(Node, 'nodeName'),
        nodeType: getter(Node, 'nodeType'),
        textContent: getter(Node, 'textContent'),
        setTextContent: call.bind(Object.getOwnPropertyDescriptor(Node.prototype, 'textContent').set),
        outerHTML: getter(Element, 'outerHTML'),
        fragmentQuerySelectorAll: method(DocumentFragment, 'querySelectorAll'),
        templateContent: getter(HTMLTemplateElement, 'content'),
        firstChild: getter(Node, 'firstChild'),
        namespaceURI: getter(Element, 'namespaceURI'),
        localName: getter(Element, 'localName'),
        textData: Object.getOwnPropertyDescriptor(CharacterData.prototype, 'data'),
        formElements: getter(HTMLFormElement, 'elements'),
        documentElement: getter(Document, 'documentElement'),
        doctype: getter(Document, 'doctype'),
        compatMode: getter(Document, 'compatMode'),
    };
}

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

// Link relations that have the browser reach a place before anything there is needed (a compression
// dictionary is fetched ahead for later requests); a page's own letter case does not matter to the browser.
const hintRelations = new Set(['preload', 'prefetch', 'modulepreload', 'preconnect', 'dns-prefetch', 'prerender',
    'manifest', 'compression-dictionary', 'dictionary']);

// Whether a link names a hint among its relations: such a link goes whole, as what else it names (an
// alternate version, say) only points at another place.
function namesHint(node) {
    return (dom.getAttribute(node, 'rel') || '').split(/[\t\n\f\r ]+/)
        .some(token => hintRelations.has(token.toLowerCase()));
}

// A compact() address that reaches a place of its own: one with a scheme, or two slashes of either kind
// up front (browsers read "\" as "/" in web addresses).
const placeAddress = /^(?:[a-z][a-z\d+.-]*:|[\\/]{2})/;

// An address (a CSS one with its escapes resolved) that reaches a place of its own, but a data: one.
function isOutsideAddress(value) {
    const text = compact(value);
    return placeAddress.test(text) && !text.startsWith('data:');
}

function unescapeCss(text) {
    return text.replace(/\\(?:([\da-f]{1,6})[\t\n\f\r ]?|(\r\n|[\n\f\r])|([\s\S]))/gi, (all, hex, newline, other) => {
        if (newline)
            return '';
        if (other !== undefined)
            return other;
        const code = parseInt(hex, 16);
        return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? '\ufffd' :
            String.fromCodePoint(code);
    });
}

// Comments, strings, url() tokens, the functions whose strings are addresses (image-set) or are not
// (type() inside image-set), @import, and what opens or closes a block or a declaration.
const styleToken = new RegExp([
    '/\\*[\\s\\S]*?(?:\\*/|$)',
    '"(?:[^"\\\\\\n]|\\\\[\\s\\S])*"?',
    "'(?:[^'\\\\\\n]|\\\\[\\s\\S])*'?",
    'url\\(\\s*(?:"(?:[^"\\\\\\n]|\\\\[\\s\\S])*"|\'(?:[^\'\\\\\\n]|\\\\[\\s\\S])*\'|(?:[^)\\\\\\s"\']|\\\\[\\s\\S])*)\\s*\\)',
    '(?:-webkit-)?image-set\\(',
    'type\\(',
    '@import',
    '[();{}]',
].join('|'), 'gi');
const identifierCharacter = /[\w\u0080-\uffff-]/;
// What stands for an address that goes: an empty picture, which loads nothing.
const emptyAddress = '"data:,"';

// A style sheet's or a style attribute's text without addresses of other places: each url() that names
// one becomes an empty picture, and so does each such string where a string is an address (image-set
// and its -webkit- form, @import). The same text when nothing changed.
export function cleanStyleText(text) {
    text = String(text);
    if (!/url\(|image-set\(|@import/i.test(text))
        return text;
    const parts = [];
    let copied = 0;
    const functions = [];
    let importing = false;
    styleToken.lastIndex = 0;
    for (let match; (match = styleToken.exec(text));) {
        const token = match[0];
        const at = match.index;
        const first = token.charAt(0);
        // Part of a longer name (myurl(, xtype(): an ordinary function.
        const named = /^[a-z-]/i.test(first) && at > 0 && identifierCharacter.test(text.charAt(at - 1));
        let replacement = null;
        if (first === '/') {
            // a comment
        } else if (first === '"' || first === "'") {
            const inSet = functions.length > 0 && functions[functions.length - 1] === 'set';
            const closed = token.length > 1 && token.endsWith(first);
            if ((inSet || (importing && !functions.length)) &&
                isOutsideAddress(unescapeCss(token.slice(1, closed ? -1 : undefined))))
                replacement = emptyAddress;
        } else if (named) {
            // A url() token of that name holds its own parentheses.
            if (token.endsWith('('))
                functions.push('other');
        } else if (token === '(') {
            functions.push('other');
        } else if (token === ')') {
            functions.pop();
        } else if (token === ';' || token === '{' || token === '}') {
            importing = false;
            functions.length = 0;
        } else if (token.charAt(0) === '@') {
            importing = true;
        } else if (/^type\(/i.test(token)) {
            functions.push('type');
        } else if (/image-set\($/i.test(token)) {
            functions.push('set');
        } else {
            const inner = token.slice(token.indexOf('(') + 1, -1).trim();
            const quoted = inner.charAt(0) === '"' || inner.charAt(0) === "'";
            if (isOutsideAddress(unescapeCss(quoted ? inner.slice(1, -1) : inner)))
                replacement = `url(${emptyAddress})`;
        }
        if (replacement !== null) {
            parts.push(text.slice(copied, at), replacement);
            copied = at + token.length;
        }
    }
    if (!parts.length)
        return text;
    parts.push(text.slice(copied));
    return parts.join('');
}

// SVG elements that draw what their address names. The page saver inlines the ones it sees; one it
// brings in itself (a symbol of another site's sprite, with its picture) can still name another site.
const svgPictureTags = new Set(['image', 'feimage', 'use']);

function namesOutsidePicture(tag, name, value) {
    return (name === 'href' || name === 'xlink:href') && svgPictureTags.has(tag) && isOutsideAddress(value);
}

// Attributes that hold CSS: the style attribute, and the SVG presentation attributes that take a url().
const styleAttributes = new Set(['style', 'fill', 'stroke', 'filter', 'mask', 'clip-path', 'marker-start',
    'marker-mid', 'marker-end', 'cursor']);

// A meta element that acts: one that takes the page elsewhere or sets a cookie.
function isActingMeta(node) {
    const equiv = compact(dom.getAttribute(node, 'http-equiv') || '');
    return equiv === 'refresh' || equiv === 'set-cookie';
}

// An SVG animation that sets an address or an event handler.
function animatesLinkOrHandler(node) {
    const target = compact(dom.getAttribute(node, 'attributeName') || '');
    return target === 'href' || target.endsWith(':href') || target.startsWith('on');
}

function keptScript(node) {
    return isSaverScript(dom.textContent(node), dom.getAttribute(node, 'type') || '',
        dom.hasAttribute(node, 'src'));
}

// A saved frame shows its own content (srcdoc) or a file beside the page, never a document of another
// place: an address with a scheme (but about:) or one that starts with two slashes goes.
function isOutsideFrameSource(tag, name, value) {
    if (name !== 'src' || !frameTags.has(tag))
        return false;
    const text = compact(value);
    return placeAddress.test(text) && !text.startsWith('about:');
}

// What makes a click on a link act besides following its address: another window (SVG 1.1's
// xlink:show="new" as well), a download, pings and attribution reports.
const clickActions = new Set(['target', 'download', 'ping', 'attributionsrc', 'xlink:show']);

// A link whose address the cleaning emptied (or that had none to begin with, as an older cleaning left it)
// points at the screen itself: a click on it must neither open the screen elsewhere nor download it.
function disarmEmptyLink(node) {
    if (dom.nodeType(node) !== Node.ELEMENT_NODE || !linkTags.has(dom.nodeName(node).toLowerCase()))
        return;
    const names = dom.getAttributeNames(node);
    const addresses = names.filter(name => /^(?:xlink:)?href$/i.test(name));
    if (!addresses.length || addresses.some(name => compact(dom.getAttribute(node, name)) !== ''))
        return;
    for (const name of names) {
        if (clickActions.has(name.toLowerCase()))
            dom.removeAttribute(node, name);
    }
}

// Whether an attribute of the element holds an address that runs script or opens a document (the tag
// and attribute names in lower case, the value as DOMPurify hands it to the attribute hook).
function holdsUnsafeAddress(tag, name, value) {
    if (isOutsideFrameSource(tag, name, value))
        return true;
    // Every scheme ends with a colon: most values need no closer look.
    return value.includes(':') && !textAttributes.has(name) && !name.startsWith('data-') &&
        !name.startsWith('aria-') && isUnsafeAddress(tag, name, value);
}

// Whether the attribute hook keeps an attribute of an element as it is (tag and name in lower case): it
// removes handlers and unsafe addresses and rewrites srcdoc; DOMPurify itself looks at SVG animations'
// attributeName. DOMPurify trims every value but value's before the hook sees it.
function keptAsIs(tag, name, value) {
    if (name.startsWith('on') || name === 'srcdoc' || name === 'attributename')
        return false;
    if (styleAttributes.has(name) && cleanStyleText(value) !== value)
        return false;
    if (namesOutsidePicture(tag, name, value))
        return false;
    return !holdsUnsafeAddress(tag, name, name === 'value' ? value : value.trim());
}

function cleanStyleElement(node) {
    const text = dom.textContent(node);
    const cleaned = cleanStyleText(text);
    if (cleaned !== text)
        dom.setTextContent(node, cleaned);
}

// A form's field or picture named after a member of the form hides that member from DOMPurify too, whose
// own check then takes the whole form away. Such names and ids are set aside (emptied, as an empty name
// names nothing) while the page is cleaned and given back after, in place: they only name things, and
// the cleaning keeps names and ids of that kind as they are.
function setAsideFieldNames(form) {
    const named = [...dom.formElements(form), ...dom.querySelectorAll(form, 'img')];
    for (const field of named) {
        for (const name of ['name', 'id']) {
            const value = dom.getAttribute(field, name);
            if (value && value in HTMLFormElement.prototype) {
                current.asides.push([field, name, value]);
                dom.setAttribute(field, name, '');
            }
        }
    }
}

function giveBackFieldNames() {
    for (const [field, name, value] of current.asides)
        dom.setAttribute(field, name, value);
    current.asides = [];
}

function defaultParse(text) {
    return new DOMParser().parseFromString(text, 'text/html');
}

let hooked = false;
// The options of the cleaning in progress (hooks are per instance, the options per call).
let current = null;

// Runs `work` with the options of one cleaning in place of those of the cleaning around it, if any.
function cleaning(options, work) {
    const outer = current;
    dom = dom || domReads();
    current = { parse: defaultParse, trust: text => text, keepScripts: false, depth: 0, ...options, asides: [] };
    try {
        return work();
    } finally {
        current = outer;
    }
}

function pageHooks(purifier) {
    purifier.addHook('beforeSanitizeElements', node => {
        if (current && node instanceof HTMLFormElement)
            setAsideFieldNames(node);
    });
    purifier.addHook('uponSanitizeElement', (node, data) => {
        const tag = data.tagName;
        if (!current || tag.startsWith('#'))
            return;
        let allowed = !forbiddenTags.includes(tag);
        if (tag === 'script')
            allowed = current.keepScripts && keptScript(node);
        else if (tag === 'meta')
            allowed = !isActingMeta(node);
        else if (tag === 'style')
            cleanStyleElement(node);
        else if (tag === 'link')
            allowed = !namesHint(node);
        else if (animationTags.has(tag))
            allowed = !animatesLinkOrHandler(node);
        data.allowedTags[tag] = allowed;
    });
    // Where every attribute of an element is kept as it is, the bundled DOMPurify skips its walk over
    // them (data is null where DOMPurify does not know keepAttributes). Two attributes of one name, in
    // different namespaces, are only told apart by that walk.
    purifier.addHook('beforeSanitizeAttributes', (node, data) => {
        if (!data || !current || dom.nodeType(node) !== Node.ELEMENT_NODE)
            return;
        const names = dom.getAttributeNames(node);
        const tag = dom.nodeName(node).toLowerCase();
        for (let i = 0; i < names.length; ++i) {
            if (names.indexOf(names[i]) !== i ||
                !keptAsIs(tag, names[i].toLowerCase(), dom.getAttribute(node, names[i])))
                return;
        }
        data.keepAttributes = true;
    });
    purifier.addHook('afterSanitizeAttributes', node => {
        if (current)
            disarmEmptyLink(node);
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
            const text = cleanFrameText(dom.getAttribute(node, 'srcdoc'));
            if (text === null) {
                data.keepAttr = false;
                return;
            }
            dom.setAttribute(node, 'srcdoc', current.trust(text));
            data.forceKeepAttr = true;
            return;
        }
        const tag = dom.nodeName(node).toLowerCase();
        if (namesOutsidePicture(tag, name, String(data.attrValue))) {
            data.keepAttr = false;
            return;
        }
        if (styleAttributes.has(name)) {
            // A kept attribute is not written back: the cleaned text is set here.
            const text = String(data.attrValue);
            const cleaned = cleanStyleText(text);
            if (cleaned !== text)
                dom.setAttribute(node, name, cleaned);
            data.forceKeepAttr = true;
            return;
        }
        if (holdsUnsafeAddress(tag, name, String(data.attrValue))) {
            // A link keeps being a link, so that the page's link styles still apply; an empty address
            // matches no rule on how an address starts, ends or what it holds ("#" met a[href^="#"]).
            if (linkTags.has(tag) && (name === 'href' || name === 'xlink:href')) {
                dom.setAttribute(node, name, '');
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
    const doctype = dom.doctype(doc);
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
    const quirks = dom.compatMode(doc) === 'BackCompat';
    if ((dom.compatMode(current.parse(text)) === 'BackCompat') !== quirks)
        return quirks ? '' : '<!DOCTYPE html>';
    return text;
}

// Markup drops a line break right after the start tag of a pre, textarea or listing, and the browser's
// serialiser writes no second one where the text opens with one: in `root` (an element or a template's
// content, and the contents of its templates) such a text gets the second one, for the markup written next.
// Only for a tree parsed for the cleaning.
function keepLeadingBreaks(root) {
    const query = dom.nodeType(root) === Node.ELEMENT_NODE ? dom.querySelectorAll : dom.fragmentQuerySelectorAll;
    for (const element of query(root, 'pre, textarea, listing, template')) {
        if (dom.namespaceURI(element) !== 'http://www.w3.org/1999/xhtml')
            continue;
        if (dom.localName(element) === 'template') {
            const content = dom.templateContent(element);
            if (content)
                keepLeadingBreaks(content);
            continue;
        }
        const text = dom.firstChild(element);
        if (text && dom.nodeType(text) === Node.TEXT_NODE && dom.textData.get.call(text).startsWith('\n'))
            dom.textData.set.call(text, '\n' + dom.textData.get.call(text));
    }
}

function cleanFrameText(text) {
    if (current.depth >= maxFrameDepth)
        return null;
    const doc = current.parse(String(text));
    const root = doc && dom.documentElement(doc);
    if (!root)
        return null;
    return cleaning({ ...current, depth: current.depth + 1 }, () => {
        const doctype = doctypeMarkup(doc);
        const before = current.keepUnchangedFrames ? dom.outerHTML(root) : null;
        const cleaned = cleanRoot(root);
        if (before !== null && dom.outerHTML(cleaned) === before)
            return String(text);
        keepLeadingBreaks(cleaned);
        return doctype + dom.outerHTML(cleaned);
    });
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
    // The hooks below look at elements and attributes only: the bundled DOMPurify then walks no text.
    SKIP_TEXT_NODES: true,
};

// Cleans a document element where it is. The roots handed over here are documents parsed for the
// cleaning and held by nobody else: where DOMPurify knows PARSED_ROOT (the bundled player and cleaner) it
// walks them once, as it walks its own parse of a text; elsewhere it cleans a copy in a document of its own.
function cleanRoot(root) {
    return sanitizePage(root, { ...pageConfig, RETURN_DOM: true, PARSED_ROOT: true });
}

function sanitizePage(dirty, config) {
    try {
        return purifier().sanitize(dirty, config);
    } finally {
        giveBackFieldNames();
    }
}

// Cleans a parsed page and returns its cleaned document element: the page's own where the cleaner
// knows PARSED_ROOT, a copy in a document of its own elsewhere. Only for a document that was parsed
// for this and that nobody else holds or shows. `parse` reads a frame's content (a page under
// Trusted Types needs its own policy), `trust` wraps the cleaned content for the srcdoc attribute;
// `keepScripts` keeps the page saver's scripts.
export function cleanPage(root, { parse = defaultParse, trust = text => text, keepScripts = false } = {}) {
    return cleaning({ parse, trust, keepScripts }, () => cleanRoot(root));
}

// Cleans a saved page's text and returns its document element, parsed as a whole document. Cheaper
// than parsing first and cleaning in place: the in-place cleaning walks the tree several times to
// guard nodes a caller could still reach, and nobody else holds this tree.
export function cleanPageText(text, { keepScripts = false } = {}) {
    return cleaning({ keepScripts },
        () => sanitizePage(String(text), { ...pageConfig, WHOLE_DOCUMENT: true, RETURN_DOM: true }));
}

// The page is published as UTF-8, as the cleaner read it, whatever it declared: read in another
// character set, its bytes would make other markup than the cleaner judged. Other declarations go, and
// the head opens with ours.
function declareUtf8(root) {
    for (const meta of dom.querySelectorAll(root, 'meta')) {
        const equiv = compact(dom.getAttribute(meta, 'http-equiv') || '');
        if (dom.hasAttribute(meta, 'charset') || equiv === 'content-type')
            Element.prototype.remove.call(meta);
    }
    const head = dom.querySelectorAll(root, ':scope > head')[0];
    if (!head)
        return;
    const read = name => Object.getOwnPropertyDescriptor(Node.prototype, name).get.call(head);
    const meta = Document.prototype.createElement.call(read('ownerDocument'), 'meta');
    dom.setAttribute(meta, 'charset', 'utf-8');
    Node.prototype.insertBefore.call(head, meta, read('firstChild'));
}

// Cleans a stored screen's text as a new capture is cleaned (the page saver's own scripts stay), for a
// screen that was written before today's cleaning or by hand. Returns the cleaned page as it is published:
// a byte order mark and its doctype first, declared UTF-8, so that a visitor's browser reads the very tree
// the cleaner judged; null when the text holds no document. A frame whose content stays as it was keeps
// its text.
export function cleanScreenText(text) {
    return cleaning({ keepScripts: true, keepUnchangedFrames: true }, () => {
        const doc = defaultParse(String(text));
        const root = doc && dom.documentElement(doc);
        if (!root)
            return null;
        const doctype = doctypeMarkup(doc);
        const cleaned = cleanRoot(root);
        declareUtf8(cleaned);
        keepLeadingBreaks(cleaned);
        return '\ufeff' + doctype + dom.outerHTML(cleaned);
    });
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
    // The player's document holds captured pages, whose names may hide its own members.
    return Document.prototype.importNode.call(document, fragment, true);
}
