// The capture's engine is older than the visitors' browsers. What it cannot parse it cannot judge, so the
// page saver keeps that as the page wrote it and lets the visitor's browser decide: a selector it cannot
// parse matches nothing here but may match there (":has(+ .subtitle)"), and the minifier's spacing rules
// are made for the at-rules it knows ("@container card (min-width: 10px)" lost its blank and became a
// function call that every browser drops).

// Through the prototypes: the page's elements show on its document by their names.
const createFragment = Function.prototype.call.bind(Document.prototype.createDocumentFragment);
const querySelector = Function.prototype.call.bind(DocumentFragment.prototype.querySelector);

const selectors = new Map();
const atRules = new Map();
let fragment = null;

// Whether the engine parses `text`, a selector or a list of them.
export function engineParsesSelector(text) {
    let parsed = selectors.get(text);
    if (parsed === undefined) {
        fragment = fragment || createFragment(document);
        try {
            querySelector(fragment, text);
            parsed = true;
        } catch {
            parsed = false;
        }
        selectors.set(text, parsed);
    }
    return parsed;
}

// :is() and :where() forgive what they cannot parse and match nothing by it ("a:is(:has(b))" parses in an
// engine without :has()). The arguments of each, split at their top-level commas.
function forgivingArguments(text) {
    const found = [];
    const opener = /:(?:is|where)\(/gi;
    for (let match = opener.exec(text); match; match = opener.exec(text)) {
        let depth = 1;
        let start = opener.lastIndex;
        let i = start;
        for (let quote = ''; i < text.length && depth; ++i) {
            const c = text[i];
            if (c === '\\')
                ++i;
            else if (quote)
                quote = c === quote ? '' : quote;
            else if (c === '"' || c === "'")
                quote = c;
            else if (c === '(')
                ++depth;
            else if (c === ')' && --depth === 0)
                found.push(text.slice(start, i));
            else if (c === ',' && depth === 1) {
                found.push(text.slice(start, i));
                start = i + 1;
            }
        }
    }
    return found.map(argument => argument.trim()).filter(Boolean);
}

// Whether the engine can tell what `text` matches: it parses it, and every argument of a forgiving
// :is() or :where() in it too.
export function engineJudgesSelector(text) {
    return engineParsesSelector(text) && forgivingArguments(text).every(engineParsesSelector);
}

const supports = CSS.supports.bind(CSS);
const declarations = new Map();

// Whether the engine keeps a declaration written as `text` ("color:red"); an old browser hack ("\9",
// "!ie") it rejects, as the visitors' browsers do. What it rejects may still be newer than the engine.
export function engineAcceptsDeclaration(text) {
    let accepted = declarations.get(text);
    if (accepted === undefined) {
        try {
            accepted = supports(text);
        } catch {
            accepted = true;
        }
        declarations.set(text, accepted);
    }
    return accepted;
}

// Whether the engine keeps an at-rule of this name and prelude in its style sheets; one it does not know
// it leaves out.
export function engineKnowsAtRule(name, prelude) {
    const text = `@${name} ${prelude}{}`;
    let known = atRules.get(text);
    if (known === undefined) {
        try {
            const sheet = new CSSStyleSheet();
            sheet.replaceSync(text);
            known = sheet.cssRules.length === 1;
        } catch {
            known = true;
        }
        atRules.set(text, known);
    }
    return known;
}

// `content` (style sheet text as the minifier has it at the time) with the prelude of each at-rule the
// engine does not know handed to `preserve`, which gives the token to stand for it until the end.
export function keepUnknownPreludes(content, preserve) {
    return content.replace(/@([-\w]+)([^{};@]*)(?=\{)/g, (whole, name, prelude) =>
        !prelude.trim() || engineKnowsAtRule(name, prelude) ? whole : `@${name}${preserve(prelude)}`);
}
