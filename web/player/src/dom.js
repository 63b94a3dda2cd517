// Small DOM helpers shared by the player's views.

export function el(tag, props = {}, children = []) {
    const element = document.createElement(tag);
    for (const [key, value] of Object.entries(props)) {
        if (value === undefined || value === null || value === false)
            continue;
        if (key === 'style' && typeof value === 'object')
            Object.assign(element.style, value);
        else if (key === 'className')
            element.className = value;
        else if (key === 'text')
            element.textContent = value;
        else if (key.startsWith('on') && typeof value === 'function')
            element.addEventListener(key.slice(2), value);
        else
            element.setAttribute(key, value === true ? '' : String(value));
    }
    for (const child of [].concat(children)) {
        if (child !== null && child !== undefined && child !== false)
            element.append(child);
    }
    return element;
}

// Elements that load or run code wherever they come from.
const codeElements = 'script, object, embed, link, meta, base';
// Rich text needs no frames or forms; a saved page keeps them (its frames are sandboxed by the player,
// its form sending is stopped there).
const richTextOnlyDropped = 'iframe, frame, form';
// The page saver inlines every picture, sound and video as a data address; these load them as media only.
const mediaElements = new Set(['img', 'source', 'video', 'audio', 'input', 'image']);

function isUnsafeAddress(node, value) {
    // Control characters and blanks are ignored by browsers inside a scheme.
    const text = String(value).replace(/[\u0000-\u0020]/g, '');
    if (/^(?:javascript|vbscript):/i.test(text))
        return true;
    return /^data:/i.test(text) && !(mediaElements.has(node.localName) && /^data:(?:image|video|audio)\//i.test(text));
}

// Removes what could run code from markup in a template or fragment: elements that load or run
// code, inline event handlers and script addresses. `page` keeps a saved page's frames and forms.
export function neutralize(root, { page = false } = {}) {
    root.querySelectorAll(page ? codeElements : codeElements + ', ' + richTextOnlyDropped).forEach(node => node.remove());
    root.querySelectorAll('*').forEach(node => {
        for (const attribute of Array.from(node.attributes)) {
            const name = attribute.name.toLowerCase();
            if (name.startsWith('on'))
                node.removeAttribute(attribute.name);
            else if ((name === 'href' || name === 'src' || name === 'xlink:href' || name === 'action' ||
                      name === 'formaction') && isUnsafeAddress(node, attribute.value))
                node.removeAttribute(attribute.name);
        }
    });
    return root;
}

// The rich text of a step (written by the program's editor) as a fragment that cannot run code.
export function richText(html) {
    const template = document.createElement('template');
    template.innerHTML = String(html || '');
    neutralize(template.content);
    template.content.querySelectorAll('style').forEach(node => node.remove());
    return template.content;
}

export function px(value) {
    return Math.round(value * 100) / 100 + 'px';
}

// The number in front of the first blank of a size text ("180 px" gives 180); NaN when there is none.
export function sizeValue(text, fallback = NaN) {
    const head = String(text === undefined || text === null ? '' : text).trim().split(' ')[0];
    const value = /^-?\d+(?:\.\d+)?$/.test(head) ? Number(head) : NaN;
    return Number.isNaN(value) ? fallback : value;
}

export function wait(ms) {
    return new Promise(resolve => setTimeout(resolve, ms));
}
