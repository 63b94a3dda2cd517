// A form shows its fields as properties by their names and ids, before its own: a field named
// "getAttribute" or "nodeName" hides the form's method and name from every script that walks the page,
// the page saver's and ours alike. A document does the same with the names of its forms, pictures,
// embeds, objects and frames ("body", "querySelectorAll"). While a page is saved, such fields are
// taken out of their form (a form attribute naming no form) and such names are kept aside in an
// attribute of our own; the live page gets them back afterwards, and so does the saved copy.
// Everything here calls the DOM through the prototypes, since any object it meets may be hidden so.

const asideForm = "data-quillet-aside-form";
const asideName = "data-quillet-aside-name";
const asideId = "data-quillet-aside-id";
const nowhere = "quillet-no-form";

const call = (proto, name) => Function.prototype.call.bind(proto[name]);
const getter = (proto, name) =>
    Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);

const getAttribute = call(Element.prototype, "getAttribute");
const setAttribute = call(Element.prototype, "setAttribute");
const removeAttribute = call(Element.prototype, "removeAttribute");
const hasAttribute = call(Element.prototype, "hasAttribute");
const elementQueryAll = call(Element.prototype, "querySelectorAll");
const documentQueryAll = call(Document.prototype, "querySelectorAll");
const fragmentQueryAll = call(DocumentFragment.prototype, "querySelectorAll");
const formElements = getter(HTMLFormElement.prototype, "elements");

function namesOf(proto) {
    const names = new Set();
    for (let at = proto; at; at = Object.getPrototypeOf(at))
        Object.getOwnPropertyNames(at).forEach(name => names.add(name));
    return names;
}

let formNames = null;
let documentNames = null;

function hides(element, names) {
    const name = getAttribute(element, "name");
    const id = getAttribute(element, "id");
    return (name !== null && names.has(name)) || (id !== null && names.has(id));
}

function keepAside(element, attribute, aside, names) {
    const value = getAttribute(element, attribute);
    if (value === null || !names.has(value))
        return false;
    setAttribute(element, aside, value);
    removeAttribute(element, attribute);
    return true;
}

// Sets the hiding names of `doc` (a document, or a shadow root's fragment) aside; returns a function that
// gives the live page its names back.
export function setAsideNames(doc) {
    if (!formNames) {
        formNames = namesOf(HTMLFormElement.prototype);
        documentNames = namesOf(Document.prototype);
        namesOf(HTMLDocument.prototype).forEach(name => documentNames.add(name));
    }
    const queryAll = doc.nodeType === Node.DOCUMENT_NODE ? documentQueryAll : fragmentQueryAll;
    const changed = [];
    queryAll(doc, "form").forEach(form => {
        Array.from(formElements(form)).forEach(field => {
            if (!hides(field, formNames))
                return;
            const own = getAttribute(field, "form");
            // As JSON, so that a field without a form attribute of its own is told from one with "".
            setAttribute(field, asideForm, JSON.stringify(own));
            setAttribute(field, "form", nowhere);
            changed.push(field);
        });
        elementQueryAll(form, "img").forEach(image => {
            const name = keepAside(image, "name", asideName, formNames);
            const id = keepAside(image, "id", asideId, formNames);
            if (name || id)
                changed.push(image);
        });
    });
    if (doc.nodeType === Node.DOCUMENT_NODE) {
        queryAll(doc, "form, img, embed, object, iframe").forEach(element => {
            if (!hides(element, documentNames))
                return;
            keepAside(element, "name", asideName, documentNames);
            keepAside(element, "id", asideId, documentNames);
            changed.push(element);
        });
    }
    return () => changed.forEach(restoreElement);
}

function restoreElement(element) {
    if (hasAttribute(element, asideForm)) {
        let own = null;
        try {
            own = JSON.parse(getAttribute(element, asideForm));
        } catch (error) {
            own = null;
        }
        removeAttribute(element, asideForm);
        if (typeof own !== "string")
            removeAttribute(element, "form");
        else
            setAttribute(element, "form", own);
    }
    for (const [attribute, aside] of [["name", asideName], ["id", asideId]]) {
        if (hasAttribute(element, aside)) {
            setAttribute(element, attribute, getAttribute(element, aside));
            removeAttribute(element, aside);
        }
    }
}

// Gives a saved copy the names set aside in the live page, in `root` (a document or an element) and in
// the template contents and frame texts below it; `frameText` rewrites a frame's text with a function
// applied to its parsed document. Last: the copy's forms hide their methods again.
export function restoreSavedNames(root, frameText) {
    const selector = `[${asideForm}], [${asideName}], [${asideId}]`;
    const queryAll = root.nodeType === Node.DOCUMENT_NODE ? documentQueryAll :
        (root.nodeType === Node.DOCUMENT_FRAGMENT_NODE ? fragmentQueryAll : elementQueryAll);
    queryAll(root, selector).forEach(restoreElement);
    queryAll(root, "template").forEach(template => {
        if (template.content)
            restoreSavedNames(template.content, frameText);
    });
    if (!frameText)
        return;
    queryAll(root, "iframe[srcdoc], frame[srcdoc]").forEach(frame => {
        const text = getAttribute(frame, "srcdoc");
        if (text.includes("data-quillet-aside-"))
            setAttribute(frame, "srcdoc", frameText(text, doc => restoreSavedNames(doc, frameText)));
    });
}
