// Shadow roots that a saved page declares in templates. Neither a parser of a text (DOMParser) nor an
// engine that knows only the older attribute (the editor's) attaches them, so they are attached once the
// page is in its document: the player's page holder, the editor's screen and its frames.
import { queryAll } from './own-document.js';

function declaredMode(template) {
    const mode = template.getAttribute('shadowrootmode') || template.getAttribute('shadowroot');
    return mode === 'open' || mode === 'closed' ? mode : null;
}

// Attaches the root each declared template below `root` stands for, with the template's content, and
// the roots declared inside those in turn. A template whose element cannot take a root stays inert.
export function attachDeclaredRoots(root) {
    for (const template of queryAll(root, 'template[shadowrootmode], template[shadowroot]')) {
        const host = template.parentNode;
        const mode = declaredMode(template);
        if (!template.content || !mode || !host || host.nodeType !== Node.ELEMENT_NODE)
            continue;
        let shadow;
        try {
            shadow = host.attachShadow({ mode, delegatesFocus: template.hasAttribute('shadowrootdelegatesfocus') });
        } catch {
            // Already a host, or an element that cannot be one: as a browser leaves such a template.
            continue;
        }
        shadow.append(template.content);
        template.remove();
        attachDeclaredRoots(shadow);
    }
}
