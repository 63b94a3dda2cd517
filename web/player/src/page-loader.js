// The captured pages of the shown project: each fetched once, parsed inertly and cleaned before the
// player puts it into its document.
import { cleanPageText } from './clean.js';
import { repairNesting } from './nesting.js';
import { publicationPath, rewritePageAddresses } from './addresses.js';
import { createDocumentFragment, createElement, getElementById } from './own-document.js';

// The element that stands for the page's body in the player. Not a div, so that the page's rules for
// divs leave it alone, as they leave the body alone in the page.
export const bodyTag = 'quillet-body';
const wrapperId = 'quillet_tag';
// Attributes of the page's root that the player's root does not take: the style attribute comes with
// the step as the page's root style, the player's own marks stay its own, namespace declarations
// mean nothing in an HTML document, and inert or hidden would take the player's own controls away.
const ownRootAttributes = /^(style|xmlns(:.*)?|data-quillet-.*|inert|hidden)$/i;

// The colour scheme the page's metadata asks for, or '' when it asks for none. Only keywords pass: the
// value goes into a style rule.
function metaColorScheme(root) {
    for (const meta of root.querySelectorAll('meta[name]')) {
        if (meta.getAttribute('name').trim().toLowerCase() !== 'color-scheme')
            continue;
        const value = (meta.getAttribute('content') || '').trim().toLowerCase();
        if (value && /^[a-z]+(\s+[a-z]+)*$/.test(value))
            return value;
    }
    return '';
}

// The upload copy's body wrapper (a div) as the player's body element, with its attributes and content.
function asBodyElement(wrapper) {
    const body = createElement(bodyTag);
    // Copies of the nodes themselves: a name the parser took need not be one setAttribute takes.
    for (const attribute of Array.from(wrapper.attributes))
        body.setAttributeNode(attribute.cloneNode());
    body.append(...wrapper.childNodes);
    return body;
}

export async function fetchJson(address) {
    const reply = await fetch(address, { cache: 'no-cache' });
    if (!reply.ok)
        throw new Error(`${address}: ${reply.status}`);
    return reply.json();
}

// The data block the publication writes into the start page, or null when there is none to read.
export function dataBlock(id) {
    const block = getElementById(id);
    if (!block || block.localName !== 'script' || block.type !== 'application/json')
        return null;
    try {
        const value = JSON.parse(block.textContent);
        return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
    } catch {
        return null;
    }
}

async function fetchText(address) {
    const reply = await fetch(address, { cache: 'no-cache' });
    if (!reply.ok)
        throw new Error(`${address}: ${reply.status}`);
    return reply.text();
}

// The contents of the templates below `root` that declare shadow roots, nested ones too.
function declaredContents(root) {
    const contents = [];
    for (const template of root.querySelectorAll('template[shadowrootmode], template[shadowroot]'))
        contents.push(template.content, ...declaredContents(template.content));
    return contents;
}

export class PageLoader {
    constructor() {
        this.projectName = '';
        this.texts = new Map();
        this.ahead = null;
    }

    // Forgets the previous project's pages. The menu names the first step's screen, so it loads and is
    // cleaned while the project file loads.
    setProject(name, firstScreen) {
        this.projectName = name;
        this.texts.clear();
        this.ahead = null;
        if (/^[\w-]+$/.test(firstScreen)) {
            const prepared = this.text(firstScreen).then(html => this.prepare(html, firstScreen));
            prepared.catch(() => {});
            this.ahead = { folder: firstScreen, prepared };
        }
    }

    text(folder) {
        if (!this.texts.has(folder)) {
            const text = fetchText(publicationPath('assets', this.projectName, folder, 'index.html'));
            this.texts.set(folder, text);
            text.catch(() => this.texts.delete(folder));
        }
        return this.texts.get(folder);
    }

    // A page's fragment is inserted once, so one prepared ahead is handed out only once.
    async take(folder) {
        const ahead = this.ahead;
        this.ahead = null;
        if (ahead && ahead.folder === folder)
            return ahead.prepared;
        return this.prepare(await this.text(folder), folder);
    }

    // Parses a saved page inertly and cleans it: nothing is kept that could run code in the publisher's
    // site, and what the page saver's script would repair is repaired here. Besides the content, it
    // hands back what the page's root carried (its attributes and the colour scheme its metadata asks
    // for), which the page view gives the player's root while the page is shown.
    prepare(html, folder) {
        const root = cleanPageText(rewritePageAddresses(html, publicationPath('assets', this.projectName, folder)));
        repairNesting(root.querySelector('body') || root);
        const colorScheme = metaColorScheme(root);
        // Style sheets and metadata of the page would act on the player's own document. The shadow roots'
        // templates come alive once attached: they keep no link either, and no script (the page saver
        // never writes its own into them).
        for (const part of [root, ...declaredContents(root)]) {
            part.querySelectorAll('link, meta').forEach(node => node.remove());
            if (part !== root)
                part.querySelectorAll('script').forEach(node => node.remove());
            for (const frame of part.querySelectorAll('iframe, frame'))
                frame.setAttribute('sandbox', 'allow-same-origin');
        }
        const rootAttributes = root.getAttributeNames()
            .filter(name => !ownRootAttributes.test(name))
            .map(name => [name, root.getAttribute(name)]);
        // The head's styles come first, as in the page itself.
        const fragment = createDocumentFragment();
        for (const part of Array.from(root.children))
            fragment.append(...part.childNodes);
        const wrapper = Array.from(fragment.children).find(node => node.id === wrapperId);
        if (wrapper)
            wrapper.replaceWith(asBodyElement(wrapper));
        return { fragment, rootAttributes, colorScheme };
    }
}
