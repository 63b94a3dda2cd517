// A form shows its fields as properties by their names and ids, before its own: a field named
// "getAttribute" or "nodeName" hides the form's method and name from every script that walks the page,
// the page saver's and ours alike. A document does the same with the names of its forms, pictures,
// embeds, objects and frames ("body", "querySelectorAll"). While a page is saved, such names are kept
// aside in attributes of our own, in the page, its open shadow roots and its templates; the live page
// gets them back afterwards, and so does the saved copy. The fields keep their forms: a radio button
// taken out of its form would join the same-named group of another and uncheck its choice. The saver's
// copy, whose state nobody sees, gets the fields' names back for its style rules, with the fields
// taken out of their forms instead (fieldsOutOfForms).
// Everything here calls the DOM through the prototypes, since any object it meets may be hidden so.

const asideForm = "data-quillet-aside-form";
const asideName = "data-quillet-aside-name";
const asideId = "data-quillet-aside-id";
const asideField = "data-quillet-aside-field";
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
const nodeType = getter(Node.prototype, "nodeType");
const shadowRootOf = getter(Element.prototype, "shadowRoot");
const templateContent = getter(HTMLTemplateElement.prototype, "content");
const formElements = getter(HTMLFormElement.prototype, "elements");

function namesOf(proto) {
    const names = new Set();
    for (let at = proto; at; at = Object.getPrototypeOf(at))
        Object.getOwnPropertyNames(at).forEach(name => names.add(name));
    return names;
}

let formNames = null;
let documentNames = null;

function queryAllOf(root) {
    const type = nodeType(root);
    return type === Node.DOCUMENT_NODE ? documentQueryAll :
        (type === Node.DOCUMENT_FRAGMENT_NODE ? fragmentQueryAll : elementQueryAll);
}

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

function keepNamesAside(element, names, changed) {
    const name = keepAside(element, "name", asideName, names);
    const id = keepAside(element, "id", asideId, names);
    if (name || id)
        changed.push(element);
    return name || id;
}

// `root` and the open shadow roots and template contents below it, at any depth.
function rootsBelow(root, roots) {
    roots.push(root);
    const queryAll = queryAllOf(root);
    queryAll(root, "*").forEach(element => {
        const shadow = shadowRootOf(element);
        if (shadow)
            rootsBelow(shadow, roots);
    });
    contentsOfTemplates(root, queryAll).forEach(content => rootsBelow(content, roots));
    return roots;
}

// The contents of the templates in `root` (not below them); a frame's elements belong to another realm,
// so the template is told by its content, not by its class.
function contentsOfTemplates(root, queryAll) {
    const contents = [];
    queryAll(root, "template").forEach(template => {
        try {
            const content = templateContent(template);
            if (content)
                contents.push(content);
        } catch (error) {
            // A template element of another namespace has no content.
        }
    });
    return contents;
}

function knowNames() {
    if (!formNames) {
        formNames = namesOf(HTMLFormElement.prototype);
        documentNames = namesOf(Document.prototype);
        namesOf(HTMLDocument.prototype).forEach(name => documentNames.add(name));
    }
}

// Sets the hiding names of `doc` (a document, or a shadow root's fragment) and of the roots below it
// aside; returns a function that gives the live page its names back.
export function setAsideNames(doc) {
    knowNames();
    const changed = [];
    for (const root of rootsBelow(doc, [])) {
        queryAllOf(root)(root, "form").forEach(form => {
            Array.from(formElements(form)).forEach(field => {
                if (keepNamesAside(field, formNames, changed))
                    setAttribute(field, asideField, "");
            });
            elementQueryAll(form, "img").forEach(image => keepNamesAside(image, formNames, changed));
        });
    }
    if (nodeType(doc) === Node.DOCUMENT_NODE) {
        documentQueryAll(doc, "form, img, embed, object, iframe")
            .forEach(element => keepNamesAside(element, documentNames, changed));
    }
    return () => changed.forEach(restoreElement);
}

function restoreElement(element) {
    removeAttribute(element, asideField);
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

// In the saver's copy of a page (a document, fragment or element), the fields whose names were set
// aside get them back while its style rules are matched, which may select them by name, and leave their
// forms (a form attribute naming no form) so that they hide no form's properties. Not in templates'
// contents, which no rule matches and where a field belongs to the form around it whatever its form
// attribute says.
export function fieldsOutOfForms(root) {
    queryAllOf(root)(root, `[${asideField}]`).forEach(field => {
        removeAttribute(field, asideField);
        // As JSON, so that a field without a form attribute of its own is told from one with "".
        setAttribute(field, asideForm, JSON.stringify(getAttribute(field, "form")));
        setAttribute(field, "form", nowhere);
        for (const [attribute, aside] of [["name", asideName], ["id", asideId]]) {
            if (hasAttribute(field, aside)) {
                setAttribute(field, attribute, getAttribute(field, aside));
                removeAttribute(field, aside);
            }
        }
    });
}

// Undoes fieldsOutOfForms in `root` before the copy is written: the copy's templates get their nodes
// back as content, where the form attribute would no longer keep a field out of its form.
export function fieldsIntoForms(root) {
    knowNames();
    queryAllOf(root)(root, `[${asideForm}]`).forEach(field => {
        let own = null;
        try {
            own = JSON.parse(getAttribute(field, asideForm));
        } catch (error) {
            own = null;
        }
        removeAttribute(field, asideForm);
        if (typeof own !== "string")
            removeAttribute(field, "form");
        else
            setAttribute(field, "form", own);
        if (keepNamesAside(field, formNames, []))
            setAttribute(field, asideField, "");
    });
}

// Gives a saved copy the names set aside in the live page, in `root` (a document or an element) and in
// the template contents and frame texts below it; `frameText` rewrites a frame's text with a function
// applied to its parsed document. Last: the copy's forms hide their methods again.
export function restoreSavedNames(root, frameText) {
    const selector = `[${asideForm}], [${asideName}], [${asideId}], [${asideField}]`;
    const queryAll = queryAllOf(root);
    queryAll(root, selector).forEach(restoreElement);
    contentsOfTemplates(root, queryAll).forEach(content => restoreSavedNames(content, frameText));
    if (!frameText)
        return;
    queryAll(root, "iframe[srcdoc], frame[srcdoc]").forEach(frame => {
        const text = getAttribute(frame, "srcdoc");
        if (text.includes("data-quillet-aside-"))
            setAttribute(frame, "srcdoc", frameText(text, doc => restoreSavedNames(doc, frameText)));
    });
}
