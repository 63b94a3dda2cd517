// Which elements of a document a style rule gives a ::before, ::after or ::first-letter of their own.
// Fonts are inherited: a pseudo-element no rule targets has its element's font, so the page saver,
// which reads the fonts of all three for every element, learns nothing new from the others. The test
// answers "may be styled" whenever it cannot be sure: a style sheet it cannot read, a selector it
// cannot parse or match.
import selectorParser from 'postcss-selector-parser';

const pseudoElement = /^::?(before|after|first-letter)$/i;
const mentionsPseudoElement = /:(before|after|first-letter)/i;

// The selectors of the elements that own the pseudo-elements of `selectorText`.
function addOwners(selectorText, owners) {
    selectorParser(root => {
        for (const selector of root.nodes) {
            const at = selector.nodes.findIndex(node => node.type === 'pseudo' && pseudoElement.test(node.value));
            if (at < 0)
                continue;
            const kept = selector.nodes.slice(0, at);
            let text = kept.map(String).join('').trim();
            if (!kept.length || kept[kept.length - 1].type === 'combinator')
                text += '*';
            owners.add(text);
        }
    }).processSync(selectorText);
}

function addRules(rules, owners) {
    for (const rule of rules) {
        if (rule.styleSheet)
            addSheet(rule.styleSheet, owners);
        if (typeof rule.selectorText === 'string' && mentionsPseudoElement.test(rule.selectorText))
            addOwners(rule.selectorText, owners);
        if (rule.cssRules)
            addRules(rule.cssRules, owners);
    }
}

// Reading the rules of a sheet from another origin throws: the caller then reads every pseudo-element.
function addSheet(sheet, owners) {
    addRules(sheet.cssRules, owners);
}

// An owner that is one class name: icon sets style a thousand of them, each looked up in a set.
const singleClass = /^\.([A-Za-z_][\w-]*|-[A-Za-z_][\w-]*)$/;

// The elements' members through the prototypes: a form shows its fields by their names, and keeps
// answering with a picture by a name it once had ("getRootNode", "classList").
const call = (proto, name) => Function.prototype.call.bind(proto[name]);
const getter = (proto, name) => Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get);
const ownerDocument = getter(Node.prototype, 'ownerDocument');
const parentElement = getter(Node.prototype, 'parentElement');
const getRootNode = call(Node.prototype, 'getRootNode');
const shadowRoot = getter(Element.prototype, 'shadowRoot');
const localName = getter(Element.prototype, 'localName');
const classList = getter(Element.prototype, 'classList');
const matches = call(Element.prototype, 'matches');

// A function telling whether an element of `doc`'s own tree (not of a shadow tree) may have a
// pseudo-element styled apart from itself.
export function pseudoElementTest(doc) {
    const owners = new Set();
    try {
        for (const sheet of doc.styleSheets)
            addSheet(sheet, owners);
        for (const sheet of doc.adoptedStyleSheets || [])
            addSheet(sheet, owners);
        if (!owners.size)
            return () => false;
        const classes = new Set();
        const others = [];
        for (const owner of owners) {
            // Class names match regardless of case in quirks mode.
            const match = doc.compatMode !== 'BackCompat' && singleClass.exec(owner);
            if (match)
                classes.add(match[1]);
            else
                others.push(owner);
        }
        const list = others.join(',');
        if (list)
            doc.documentElement.matches(list);
        return element => {
            if (classes.size) {
                const names = classList(element);
                for (let i = 0; i < names.length; ++i) {
                    if (classes.has(names[i]))
                        return true;
                }
            }
            try {
                return Boolean(list) && matches(element, list);
            } catch (error) {
                return true;
            }
        };
    } catch (error) {
        return () => true;
    }
}

// Whether the page saver must read the fonts of the element's pseudo-elements. Shadow trees, their
// hosts and the elements they may slot bring style rules of their own: those are always read.
export function pseudoElementsStyled(element, tests) {
    const doc = ownerDocument(element);
    const parent = parentElement(element);
    if (!doc || getRootNode(element) !== doc || shadowRoot(element) || localName(element).includes('-') ||
        (parent && (shadowRoot(parent) || localName(parent).includes('-'))))
        return true;
    let test = tests.get(doc);
    if (!test) {
        test = pseudoElementTest(doc);
        tests.set(doc, test);
    }
    return test(element);
}
