// Fallbacks for the few features the player uses that some still-current engines lack.
function replaceChildren(...nodes) {
    while (this.lastChild)
        this.removeChild(this.lastChild);
    this.append(...nodes);
}
for (const type of [Element, DocumentFragment]) {
    if (type && !type.prototype.replaceChildren)
        type.prototype.replaceChildren = replaceChildren;
}

if (!window.CSS || typeof window.CSS.escape !== 'function') {
    window.CSS = window.CSS || {};
    window.CSS.escape = (value) => String(value).replace(/[^a-zA-Z0-9_-]/g, (c) => '\\' + c.codePointAt(0).toString(16) + ' ');
}
