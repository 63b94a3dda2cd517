// Rewrites the html and body type selectors of a captured page's style sheet for the copy that the
// player shows. There the body's content sits in a div with the id "quillet_tag" that carries the body's
// attributes, inside the player's own document, whose root takes the page's root attributes. The
// selectors are parsed, so class and id names, attribute values, strings and addresses that merely
// contain "body" stay as they are.
import parse from 'postcss/lib/parse';
import selectorParser from 'postcss-selector-parser';

export const wrapperId = 'quillet_tag';

function isType(node, name) {
    return node.type === 'tag' && node.value.toLowerCase() === name && (!node.namespace || node.namespace === '*');
}

// A selector's compounds: the nodes between combinators, each with the combinator that follows it.
function compounds(selector) {
    const parts = [{ nodes: [], combinator: null }];
    for (const node of selector.nodes) {
        if (node.type === 'combinator') {
            parts[parts.length - 1].combinator = node;
            parts.push({ nodes: [], combinator: null });
        } else if (node.type !== 'comment') {
            parts[parts.length - 1].nodes.push(node);
        }
    }
    return parts;
}

// Puts the wrapper's id selector in the place of a type selector.
function replaceWithWrapper(part, tag) {
    const id = selectorParser.id({ value: wrapperId, spaces: { before: tag.spaces.before, after: tag.spaces.after } });
    tag.replaceWith(id);
    part.nodes[part.nodes.indexOf(tag)] = id;
}

function rewriteSelector(selector) {
    const parts = compounds(selector);
    for (let i = 0; i < parts.length; ++i) {
        const part = parts[i];
        const body = part.nodes.find(node => isType(node, 'body'));
        if (body) {
            replaceWithWrapper(part, body);
            continue;
        }
        const root = part.nodes.some(node => isType(node, 'html') ||
            (node.type === 'pseudo' && node.value.toLowerCase() === ':root'));
        if (!root)
            continue;
        // html (or :root) stays the player's root, which takes the page's root attributes and keeps the
        // root font size and the canvas colour; the page's body is a descendant of it there, no longer
        // a child.
        const next = parts[i + 1];
        const nextBody = next && next.nodes.find(node => isType(node, 'body'));
        if (nextBody && part.combinator && part.combinator.value.trim() === '>') {
            part.combinator.value = ' ';
            part.combinator.spaces.before = part.combinator.spaces.after = '';
        }
    }
}

const processor = selectorParser(root => {
    const selectors = [];
    root.walk(node => {
        if (node.type === 'selector')
            selectors.push(node);
    });
    // Nested selectors (in :not(), :is() and the like) first, so their parents see them done.
    for (const selector of selectors.reverse())
        rewriteSelector(selector);
});

function inKeyframes(rule) {
    for (let node = rule.parent; node; node = node.parent) {
        if (node.type === 'atrule' && /keyframes$/i.test(node.name))
            return true;
    }
    return false;
}

// The style sheet text with its html and body type selectors rewritten; any other text is kept as it was.
// A sheet that cannot be parsed is returned unchanged, and so is a selector that cannot.
export function renameRootSelectors(cssText) {
    if (!/body|html/i.test(cssText))
        return cssText;
    let root;
    try {
        root = parse(cssText);
    } catch (error) {
        console.warn('A style sheet could not be parsed; its selectors stay as they are: ' + error);
        return cssText;
    }
    let changed = false;
    root.walkRules(rule => {
        if (!/body|html/i.test(rule.selector) || inKeyframes(rule))
            return;
        try {
            const rewritten = processor.processSync(rule.selector, { lossless: true });
            if (rewritten !== rule.selector) {
                rule.selector = rewritten;
                changed = true;
            }
        } catch (error) {
            console.warn('A selector could not be parsed and stays as it is: ' + error);
        }
    });
    return changed ? root.toString() : cssText;
}
