// The player's document and window, read through their prototypes. The captured pages go into the
// player's own document, and a page's img, form, embed, object or iframe named after a member of the
// document takes that member's place there (an img named createElement is document.createElement), as
// any element's id takes the place of the window's event methods; a form answers to its fields' names
// before its own members.
const call = Function.prototype.call;
const method = (type, name) => call.bind(type.prototype[name]);
const getter = (type, name) => call.bind(Object.getOwnPropertyDescriptor(type.prototype, name).get);

const documentReads = {
    createElement: method(Document, 'createElement'),
    createElementNS: method(Document, 'createElementNS'),
    createDocumentFragment: method(Document, 'createDocumentFragment'),
    getElementById: method(Document, 'getElementById'),
    querySelector: method(Document, 'querySelector'),
    documentElement: getter(Document, 'documentElement'),
    body: getter(Document, 'body'),
    head: getter(Document, 'head'),
    readyState: getter(Document, 'readyState'),
    styleSheets: getter(Document, 'styleSheets'),
    defaultView: getter(Document, 'defaultView'),
    scrollingElement: getter(Document, 'scrollingElement'),
    setTitle: call.bind(Object.getOwnPropertyDescriptor(Document.prototype, 'title').set),
};
const listen = method(EventTarget, 'addEventListener');
const unlisten = method(EventTarget, 'removeEventListener');

export const createElement = tag => documentReads.createElement(document, tag);
export const createElementNS = (namespace, tag) => documentReads.createElementNS(document, namespace, tag);
export const createDocumentFragment = () => documentReads.createDocumentFragment(document);
export const getElementById = id => documentReads.getElementById(document, id);
export const querySelector = selector => documentReads.querySelector(document, selector);
export const rootElement = () => documentReads.documentElement(document);
export const bodyElement = () => documentReads.body(document);
export const headElement = () => documentReads.head(document);
export const readyState = () => documentReads.readyState(document);
export const styleSheets = () => documentReads.styleSheets(document);
export const setTitle = text => documentReads.setTitle(document, text);

// Another document's window (a frame's), root, body and scrolling element, through the prototype as well.
export const windowOf = doc => documentReads.defaultView(doc);
export const documentRoot = doc => documentReads.documentElement(doc);
export const documentBody = doc => documentReads.body(doc);
export const scrollingElementOf = doc => documentReads.scrollingElement(doc);

// Listeners of the window or the document.
export const addListener = (target, type, listener, options) => listen(target, type, listener, options);
export const removeListener = (target, type, listener, options) => unlisten(target, type, listener, options);

// Members of the page's elements: any of them may be a form.
export const element = {
    closest: method(Element, 'closest'),
    getAttribute: method(Element, 'getAttribute'),
    hasAttribute: method(Element, 'hasAttribute'),
    removeAttribute: method(Element, 'removeAttribute'),
    appendChild: method(Node, 'appendChild'),
    remove: method(Element, 'remove'),
    attachShadow: method(Element, 'attachShadow'),
    shadowRoot: getter(Element, 'shadowRoot'),
    getBoundingClientRect: method(Element, 'getBoundingClientRect'),
    tagName: getter(Element, 'tagName'),
    localName: getter(Element, 'localName'),
    parentElement: getter(Node, 'parentElement'),
    parentNode: getter(Node, 'parentNode'),
    nodeType: getter(Node, 'nodeType'),
    ownerDocument: getter(Node, 'ownerDocument'),
    clientTop: getter(Element, 'clientTop'),
    clientLeft: getter(Element, 'clientLeft'),
    clientHeight: getter(Element, 'clientHeight'),
    clientWidth: getter(Element, 'clientWidth'),
    scrollHeight: getter(Element, 'scrollHeight'),
    scrollWidth: getter(Element, 'scrollWidth'),
    scrollLeft: getter(Element, 'scrollLeft'),
    scrollTop: getter(Element, 'scrollTop'),
    scrollBy: method(Element, 'scrollBy'),
    assignedSlot: getter(Element, 'assignedSlot'),
    host: getter(ShadowRoot, 'host'),
    setScrollLeft: call.bind(Object.getOwnPropertyDescriptor(Element.prototype, 'scrollLeft').set),
    setScrollTop: call.bind(Object.getOwnPropertyDescriptor(Element.prototype, 'scrollTop').set),
};
export const documentQuery = (doc, selector) => documentReads.querySelector(doc, selector);

const queryAllOf = {
    document: method(Document, 'querySelectorAll'),
    fragment: method(DocumentFragment, 'querySelectorAll'),
    element: method(Element, 'querySelectorAll'),
};

// The elements below a document, a shadow root or an element that a selector finds; the root may come
// from a frame, whose prototypes are not these.
export function queryAll(root, selector) {
    const type = element.nodeType(root);
    if (type === Node.DOCUMENT_NODE)
        return queryAllOf.document(root, selector);
    return type === Node.DOCUMENT_FRAGMENT_NODE ? queryAllOf.fragment(root, selector)
        : queryAllOf.element(root, selector);
}
