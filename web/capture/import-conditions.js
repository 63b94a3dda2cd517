// An imported sheet's rules go into the importing sheet in place of its @import: they keep the import's
// cascade layer (named or anonymous) and its supports() condition, which the saver's parser reads as a
// plain function and left out, so that the rules do not override every layered rule or apply where the
// condition is false. The media condition the saver applies itself.

// `text` (the imported sheet, already under its media condition) wrapped in the layer and the supports
// condition of `importRule`, the parsed @import.
export function wrapImported(text, importRule, cssTree) {
    let layer = null;
    let supports = null;
    const prelude = importRule.prelude && importRule.prelude.children;
    if (prelude) {
        prelude.forEach(part => {
            const name = (part.name || '').toLowerCase();
            if (part.type === 'Function' && name === 'layer')
                layer = part.children ? ' ' + cssTree.generate({ type: 'Value', children: part.children }).trim() : '';
            else if (part.type === 'Identifier' && name === 'layer')
                layer = '';
            else if (part.type === 'LayerList')
                layer = ' ' + cssTree.generate(part);
            else if (part.type === 'Function' && name === 'supports')
                supports = cssTree.generate(part).slice('supports'.length);
            else if (part.type === 'Supports')
                supports = cssTree.generate(part);
        });
    }
    if (layer !== null)
        text = `@layer${layer} {\n${text}\n}`;
    if (supports)
        text = `@supports ${supports} {\n${text}\n}`;
    return text;
}
