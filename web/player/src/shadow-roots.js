// Shadow roots that a saved page declares in templates. Neither a parser of a text (DOMParser) nor an
// engine that knows only the older attribute (the editor's) attaches them, so they are attached once the
// page is in its document: the player's page holder, the editor's screen and its frames. A root declared
// closed is attached open: the page's own scripts never run there, and the player's link guard and the
// editor's finders must see into every root, which they cannot do through a closed one.
import { element as read, queryAll } from './own-document.js';

const templateContent = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(HTMLTemplateElement.prototype, 'content').get);
const appendToRoot = Function.prototype.call.bind(DocumentFragment.prototype.append);

function declaredMode(template) {
    const mode = read.getAttribute(template, 'shadowrootmode') || read.getAttribute(template, 'shadowroot');
    return mode === 'open' || mode === 'closed' ? mode : null;
}

// Attaches the root each declared template below `root` stands for, with the template's content, and
// the roots declared inside those in turn. A template whose element cannot take a root stays inert.
export function attachDeclaredRoots(root) {
    for (const template of queryAll(root, 'template[shadowrootmode], template[shadowroot]')) {
        const host = read.parentNode(template);
        const content = templateContent(template);
        if (!content || !declaredMode(template) || !host || read.nodeType(host) !== Node.ELEMENT_NODE)
            continue;
        let shadow;
        try {
            shadow = read.attachShadow(host, {
                mode: 'open', delegatesFocus: read.hasAttribute(template, 'shadowrootdelegatesfocus'),
            });
        } catch {
            // Already a host, or an element that cannot be one: as a browser leaves such a template.
            continue;
        }
        appendToRoot(shadow, content);
        read.remove(template);
        attachDeclaredRoots(shadow);
    }
}
