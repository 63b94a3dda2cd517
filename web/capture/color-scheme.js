// Holds a captured page to the colour scheme that was in effect when it was captured. The page's script
// chose its theme for the capturing browser, and may have turned off the other theme's style sheets,
// which the page saver then drops; left as they are, the page's prefers-color-scheme media queries and
// its color-scheme declarations would follow each visitor's setting and show a visitor in dark mode half
// of the dark theme.
import parse from 'postcss/lib/parse';

// Media conditions that hold on every screen and printer, and on none: "grid" is 0 on every bitmap device.
const always = '(grid: 0)';
const never = '(grid: 1)';
const schemeQuery = /\(\s*prefers-color-scheme\s*:\s*(light|dark)\s*\)/gi;

// A media query list with every prefers-color-scheme test answered as the capture answered it.
export function resolveMediaText(text, scheme) {
    return text.replace(schemeQuery, (match, value) => (value.toLowerCase() === scheme ? always : never));
}

// A color-scheme value (a declaration's or the color-scheme meta's) as the capture used it: a page that
// supports both schemes gets the one the capture chose; any other value does not depend on the visitor.
export function resolveSchemeValue(value, scheme) {
    const words = value.trim().toLowerCase().split(/\s+/);
    if (!words.includes('light') || !words.includes('dark'))
        return value;
    // The browser takes the preferred scheme where the page supports it.
    const used = words.includes(scheme) ? scheme : words.find(word => word === 'light' || word === 'dark');
    return words.includes('only') ? `${used} only` : used;
}

// A style sheet, or the declarations of a style attribute, with its colour scheme resolved; any other
// text is kept as it was, and so is a sheet that cannot be parsed.
export function resolveStyleText(cssText, scheme) {
    if (!/color-scheme/i.test(cssText))
        return cssText;
    let root;
    try {
        root = parse(cssText);
    } catch (error) {
        console.warn('A style sheet could not be parsed; its colour scheme stays as it is: ' + error);
        return cssText;
    }
    let changed = false;
    root.walkAtRules(/^(media|import)$/i, rule => {
        const params = resolveMediaText(rule.params, scheme);
        if (params !== rule.params) {
            rule.params = params;
            changed = true;
        }
    });
    root.walkDecls(/^color-scheme$/i, declaration => {
        const value = resolveSchemeValue(declaration.value, scheme);
        if (value !== declaration.value) {
            declaration.value = value;
            changed = true;
        }
    });
    return changed ? root.toString() : cssText;
}

function defaultParse(text) {
    return new DOMParser().parseFromString(text, 'text/html');
}

// A saved frame's document, held as text in its srcdoc, with its colour scheme resolved: the frame was
// shown to the same capturing browser as the page. The text is the cleaner's, which writes the frame's
// doctype first and nothing else outside the html element.
function resolveFrameText(text, scheme, options) {
    if (!/color-scheme/i.test(text))
        return text;
    const doc = options.parse(text);
    if (!doc || !doc.documentElement)
        return text;
    resolveColorScheme(doc, scheme, options);
    keepLeadingBreaks(doc);
    const doctype = /^<!doctype[^>]*>/i.exec(text);
    return (doctype ? doctype[0] : '') + doc.documentElement.outerHTML;
}

// Markup drops a line break right after the start tag of a pre, textarea or listing, and outerHTML writes
// no second one where the text opens with one: such a text in `root` (a document or a template's content,
// and its templates' contents) gets it, for the markup written next.
function keepLeadingBreaks(root) {
    root.querySelectorAll('pre, textarea, listing, template').forEach(element => {
        if (element.namespaceURI !== 'http://www.w3.org/1999/xhtml')
            return;
        if (element.localName === 'template') {
            if (element.content)
                keepLeadingBreaks(element.content);
            return;
        }
        const text = element.firstChild;
        if (text && text.nodeType === Node.TEXT_NODE && text.data.startsWith('\n'))
            text.data = '\n' + text.data;
    });
}

// Resolves the colour scheme of a saved document where it is: its style sheets, media attributes, style
// attributes and color-scheme meta, in the document, in its templates (declarative shadow roots) and in
// its saved frames. `scheme` is "light" or "dark"; `parse` reads a frame's text and `trust` wraps the
// resolved text for the srcdoc attribute (a page under Trusted Types needs its own policy for both).
export function resolveColorScheme(doc, scheme, { parse = defaultParse, trust = text => text } = {}) {
    const roots = [doc];
    for (let i = 0; i < roots.length; ++i) {
        roots[i].querySelectorAll('template').forEach(template => {
            if (template.content)
                roots.push(template.content);
        });
    }
    for (const root of roots) {
        root.querySelectorAll('style').forEach(style => {
            const text = style.textContent;
            const resolved = resolveStyleText(text, scheme);
            if (resolved !== text)
                style.textContent = resolved;
        });
        root.querySelectorAll('[media]').forEach(element => {
            const media = element.getAttribute('media');
            const resolved = resolveMediaText(media, scheme);
            if (resolved !== media)
                element.setAttribute('media', resolved);
        });
        root.querySelectorAll('[style]').forEach(element => {
            const style = element.getAttribute('style');
            const resolved = resolveStyleText(style, scheme);
            if (resolved !== style)
                element.setAttribute('style', resolved);
        });
        root.querySelectorAll('meta[name]').forEach(meta => {
            const name = meta.getAttribute('name').trim().toLowerCase();
            if (name !== 'color-scheme' || !meta.hasAttribute('content'))
                return;
            const content = meta.getAttribute('content');
            const resolved = resolveSchemeValue(content, scheme);
            if (resolved !== content)
                meta.setAttribute('content', resolved);
        });
        root.querySelectorAll('iframe[srcdoc]').forEach(frame => {
            const text = frame.getAttribute('srcdoc');
            const resolved = resolveFrameText(text, scheme, { parse, trust });
            if (resolved !== text)
                frame.setAttribute('srcdoc', trust(resolved));
        });
    }
}
