// The page saver writes the live page's markup with its own serialiser and parses that text into the
// copy it works on. The browser's own markup (outerHTML) is written many times faster and parses into
// the same copy, except around a few constructs: there each element is written both ways and compared,
// and where the two differ the saver's text is taken, so the copy stays what it always was.

// Elements whose text the saver's serialiser writes unescaped (in any namespace: it goes by tag name)
// and templates, whose own children it writes where the browser writes their content: each is written
// both ways and compared.
const textTags = new Set(['style', 'script', 'xmp', 'iframe', 'noembed', 'noframes', 'plaintext', 'noscript',
    'template']);
// Elements the saver writes without an end tag: the browser then leaves their children out, writes an
// end tag for them in SVG and MathML, and always for command.
const voidTags = 'area,base,basefont,bgsound,br,col,command,embed,frame,hr,img,input,keygen,link,meta,param,' +
    'source,track,wbr';
const comparedElements = [...textTags].join(',') + ',' + voidTags;

// Attribute names the saver's serialiser leaves out (the markup parser lets them through), and nodes it
// cannot write.
const unwritableName = /["'=/>]/;

// Through the prototypes: a form keeps answering with a picture by a name it once had ("hasAttributes").
const hasAttributes = Function.prototype.call.bind(Element.prototype.hasAttributes);
const getAttributeNames = Function.prototype.call.bind(Element.prototype.getAttributeNames);

function hasUnwritable(doc) {
    if (doc.evaluate('count(//processing-instruction())', doc, null, 1 /* NUMBER_TYPE */, null).numberValue)
        return true;
    // The names as strings: an XPath filter over every attribute, or reading attribute nodes, makes a node
    // for each attribute and costs several times more.
    for (const candidate of doc.getElementsByTagName('*')) {
        if (!hasAttributes(candidate))
            continue;
        for (const name of getAttributeNames(candidate)) {
            if (unwritableName.test(name))
                return true;
        }
    }
    return false;
}

// Markup drops a line break right after the start tag of these: the saver's serialiser writes a second one
// where the text opens with one, which outerHTML does not. The places (in the document's order of these
// elements) where the copy parsed from outerHTML lost one.
const leadingBreakTags = 'pre,textarea,listing';

function leadingBreaks(doc) {
    const found = [];
    doc.querySelectorAll(leadingBreakTags).forEach((candidate, index) => {
        const text = candidate.firstChild;
        if (candidate.namespaceURI === xhtml && text && text.nodeType === 3 && text.data.startsWith('\n'))
            found.push(index);
    });
    return found;
}

// The saver lower-cases tag names beyond ASCII, which markup does not, and goes by the upper-cased
// name, so that it also writes an element named, say, "Style" (made by a script) as a style sheet.
const wideTagName = /<\/?[A-Za-z][^\s/>]*[^\x00-\x7F]/;
const caseVariant = new RegExp('<\\/?(?=[a-zA-Z]*[A-Z])(?:' + comparedElements.split(',')
    .map(name => name.replace(/[a-z]/g, letter => `[${letter}${letter.toUpperCase()}]`)).join('|') + ')[\\s/>]');

const xhtml = 'http://www.w3.org/1999/xhtml';

// The saver escapes "</" and "/>" in style sheets and in scripts it could run.
function escapedBySaver(candidate) {
    if (candidate.namespaceURI !== xhtml)
        return false;
    if (candidate.localName === 'script')
        return !candidate.type || candidate.type === 'text/javascript';
    return candidate.localName === 'style';
}

function escapeLikeSaver(text) {
    return text.replace(/<\//g, '<\\/').replace(/\/>/g, '\\/>');
}

// Whether markup parses `candidate`'s text back whole, as one text node, where the saver would write it
// escaped: no end tag of its own inside, and in a script nothing that starts the script's escaped states.
function escapedTextParsesAlike(candidate) {
    const text = candidate.firstChild;
    if (!text || text.nextSibling || text.nodeType !== 3)
        return false;
    const data = text.data;
    return candidate.localName === 'style' ? !/<\/style/i.test(data) : !/<\/script|<!--/i.test(data);
}

// What the saver writes between an element's tags: a template's own children, else its content.
function savedContent(candidate, serializeNode) {
    if (candidate.tagName.toUpperCase() === 'TEMPLATE' && !candidate.firstChild)
        return candidate.innerHTML;
    let text = '';
    for (let child = candidate.firstChild; child; child = child.nextSibling)
        text += serializeNode(child);
    return text;
}

// The markup of `doc` for the saver's copy: { content, escapeText } where content parses into what the
// saver's own text of it parses into once `escapeText` (when true) has been applied to the parsed copy;
// null where only the saver's own text gives that copy. `nativeMarkup` writes the document type as the
// saver does and the rest with outerHTML; `serializeNode` is the saver's serialiser of one node.
export function liveMarkup(doc, nativeMarkup, serializeNode) {
    const root = doc.documentElement;
    if (!root || root.namespaceURI !== xhtml || root.localName !== 'html')
        return null;
    let escapeText = false;
    for (const candidate of doc.querySelectorAll(comparedElements)) {
        if (!textTags.has(candidate.localName)) {
            if (candidate.firstChild || candidate.namespaceURI !== xhtml || candidate.localName === 'command')
                return null;
            continue;
        }
        // Start tags parse alike either way (the saver leaves out empty values); contents are compared.
        const inner = candidate.innerHTML;
        const written = savedContent(candidate, serializeNode);
        if (written === inner)
            continue;
        if (!escapedBySaver(candidate) || !escapedTextParsesAlike(candidate) || written !== escapeLikeSaver(inner))
            return null;
        escapeText = true;
    }
    if (hasUnwritable(doc))
        return null;
    const content = nativeMarkup(doc);
    if (wideTagName.test(content) || caseVariant.test(content))
        return null;
    return { content, escapeText, leadingBreaks: leadingBreaks(doc) };
}

// Makes the copy parsed from liveMarkup's content (`live`, what liveMarkup returned) what the saver's text
// would have given: the line breaks the parser dropped are back (the copy has the live page's elements),
// and, where `live.escapeText`, the text escaped. Parsing without scripts reads a noscript's text as
// markup: style sheets found there were never escaped.
export function escapeTextLikeSaver(doc, live) {
    if (live.leadingBreaks.length) {
        const elements = doc.querySelectorAll(leadingBreakTags);
        for (const index of live.leadingBreaks) {
            const element = elements[index];
            const text = element && element.firstChild;
            if (text && text.nodeType === 3)
                text.data = '\n' + text.data;
            else if (element)
                element.insertBefore(doc.createTextNode('\n'), text);
        }
    }
    if (!live.escapeText)
        return;
    for (const candidate of doc.querySelectorAll('style,script')) {
        const text = candidate.firstChild;
        if (escapedBySaver(candidate) && text && text.nodeType === 3 && /<\/|\/>/.test(text.data) &&
            !candidate.closest('noscript'))
            text.data = escapeLikeSaver(text.data);
    }
}

// The browser's markup of a shadow root, a frame's document or a template's content loses those line
// breaks too, and the saver has no text of its own for them. Each such element is marked while the markup
// is written, with the length of its text, and gets its line break back in the copy parsed from it where
// the text there is one shorter. A frame of another origin is marked by the saver's script in that frame.
const breakMark = 'data-quillet-leading-break';

// Through the prototypes: the saver reads the live page while its forms and pictures hold its names.
const call = (proto, name) => Function.prototype.call.bind(proto[name]);
const getter = (proto, name) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
const queryAll = {
    [Node.DOCUMENT_NODE]: call(Document.prototype, 'querySelectorAll'),
    [Node.DOCUMENT_FRAGMENT_NODE]: call(DocumentFragment.prototype, 'querySelectorAll'),
    [Node.ELEMENT_NODE]: call(Element.prototype, 'querySelectorAll'),
};
const nodeType = getter(Node.prototype, 'nodeType');
const firstChild = getter(Node.prototype, 'firstChild');
const namespaceOf = getter(Element.prototype, 'namespaceURI');
const localNameOf = getter(Element.prototype, 'localName');
const getAttribute = call(Element.prototype, 'getAttribute');
const setAttribute = call(Element.prototype, 'setAttribute');
const removeAttribute = call(Element.prototype, 'removeAttribute');
const insertBefore = call(Node.prototype, 'insertBefore');
const ownerDocument = getter(Node.prototype, 'ownerDocument');
const createTextNode = call(Document.prototype, 'createTextNode');
const templateContent = getter(HTMLTemplateElement.prototype, 'content');
const textData = Object.getOwnPropertyDescriptor(CharacterData.prototype, 'data');

// The elements of `root` (a document, a shadow root, a template's content or an element) and, where
// `tree` is false, only those inside its templates' contents, with `visit` called for each of `selector`.
function eachInRoot(root, selector, tree, visit) {
    for (const element of queryAll[nodeType(root)](root, `${selector},template`)) {
        if (localNameOf(element) === 'template' && namespaceOf(element) === xhtml) {
            const content = templateContent(element);
            if (content)
                eachInRoot(content, selector, true, visit);
        } else if (tree) {
            visit(element);
        }
    }
}

// `write()` (which writes `root`'s markup with the browser's serialiser) with the elements whose line break
// it would lose marked; with `tree` false, only those inside templates, where the page's own markup has
// other means.
export function markupKeepingBreaks(root, write, tree = true) {
    const marked = [];
    eachInRoot(root, leadingBreakTags, tree, element => {
        const text = firstChild(element);
        const data = namespaceOf(element) === xhtml && text && nodeType(text) === 3 ? textData.get.call(text) : '';
        if (data.startsWith('\n')) {
            setAttribute(element, breakMark, String(data.length));
            marked.push(element);
        }
    });
    try {
        return write();
    } finally {
        marked.forEach(element => removeAttribute(element, breakMark));
    }
}

// Gives the marked elements of the copy `root` (also in its templates' contents) their line break back.
export function restoreLeadingBreaks(root) {
    eachInRoot(root, `[${breakMark}]`, true, element => {
        const length = Number(getAttribute(element, breakMark));
        removeAttribute(element, breakMark);
        const text = firstChild(element);
        const isText = Boolean(text) && nodeType(text) === 3;
        if ((isText ? textData.get.call(text).length : 0) !== length - 1)
            return;
        if (isText)
            textData.set.call(text, '\n' + textData.get.call(text));
        else
            insertBefore(element, createTextNode(ownerDocument(element), '\n'), text);
    });
}
