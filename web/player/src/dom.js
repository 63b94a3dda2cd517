// Small DOM helpers shared by the player's views.
import { cleanRichText } from './clean.js';
import { createElement } from './own-document.js';

export function el(tag, props = {}, children = []) {
    const element = createElement(tag);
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

// The rich text of a step (written by the program's editor) as a fragment that cannot run code.
export function richText(html) {
    return cleanRichText(html);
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
