// Fixture publications in the layout the publication build writes: the template files, the menu
// file, and per project its project file and screen folders. Steps carry the keys the program
// writes, with the program's defaults, so a fixture only states what differs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '../../..');
export const templateDir = process.env.QUILLET_PLAYER_TEMPLATE ||
    path.join(sourceDir, 'build/generated-assets/OnlineFiles/Resources/OnlineFiles');

const boxDefaults = {
    'box.width': '180 px', 'box.height': 'auto', 'box.corner.radius': 10, 'box.arrow': true,
    'box.arrow.position': 'top', 'box.arrow.alignment': 'center', 'box.style.fill.color': 'rgba(255,255,255,1.00)',
    'box.style.stroke.color': 'rgba(255,255,255,1.00)', 'box.style.stroke.size': 0, 'box.drop.shadow': true,
    'box.drop.shadow.x': 0, 'box.drop.shadow.y': 0, 'box.drop.shadow.blur': 6,
    'box.drop.shadow.color': 'rgba(0,0,0,0.30)', 'box.progressbar': false, 'box.progressbar.type': 'bar',
    'box.progressbar.steps': 1, 'box.progressbar.current.step': 1, 'box.progressbar.position': 'bottom',
    'box.progressbar.color.complete': 'rgba(96,254,83,1.00)', 'box.progressbar.color.incomplete': 'rgba(190,182,182,1.00)',
    'box.progressbar.alignment': 'right', 'box.media.type': 'file', 'box.media.width': '180 px',
    'box.media.corner.radius': 4, 'box.media.file': '', 'box.media.url': '', 'box.media.stroke.color': 'rgba(255,255,255,1.00)',
    'box.media.stroke.size': 3, 'box.media.autoplay': false, 'box.media.loop': false, 'box.pulse': true,
    'box.pulse.color': 'rgba(96,137,247,1.00)',
};
const backgroundDefaults = {
    background: true, highlight: false, 'background.color': 'rgba(0,0,0,0.20)', 'background.blur': 0,
    'background.opacity': 20, 'highlight.fill.color': 'rgba(255,255,255,0.50)',
    'highlight.stroke.color': 'rgba(89,79,153,1.00)', 'highlight.stroke.size': 3,
};
const fixedButton = (action, active) => ({
    active, 'action.click': action, 'action.url': '', color: 'rgba(0,0,0,1.00)', 'background.color': 'rgba(255,255,255,0.00)',
});

export function richText(text) {
    return `<p align="center" style=" margin-top:0px; margin-bottom:0px;"><span style=" font-weight:700;">${text}</span></p>`;
}

export function button(label, action, extra = {}) {
    return {
        label, 'text.internal': richText(label), text: richText(label), font: 'Montserrat', 'font.size': 12,
        'font.color': 'rgba(255,255,255,1.00)', alignment: 'center', 'fill.color': 'rgba(254,99,69,1.00)',
        'stroke.color': 'rgba(255,255,255,1.00)', 'action.click': action, 'action.url': '', ...extra,
    };
}

export function textItem(text, order = 1, extra = {}) {
    return {
        'text.item.label': 'Text Field', 'text.item.text.internal': text, 'text.item.text': text,
        'text.item.font': 'Montserrat', 'text.item.font.size': 10, 'text.item.font.color': 'rgba(39,39,39,1.00)',
        'text.item.order': order, ...extra,
    };
}

// One step object. `settings`, `box` and `background` are merged over the defaults.
export function step(order, widget, { settings = {}, box = {}, background = {}, texts, buttons = [], back = false,
    close = false, closeUrl = '', fields = [] } = {}) {
    const anchored = widget === 'tooltip' || widget === 'walkthrough';
    return {
        background: { ...backgroundDefaults, ...background },
        box: { ...boxDefaults, ...(anchored ? {} : { 'box.arrow': false, 'box.pulse': false }), ...box },
        'custom.buttons': buttons.map((b, i) => ({ order: i + 1, ...b })),
        'custom.buttons.alignment': 'center',
        'icon.back': fixedButton('previous', back),
        'icon.close': { ...fixedButton('complete', close), 'action.url': closeUrl },
        'input.field.items': fields.map((label, i) => textItem(`<p>${label}</p>`, i + 1, { 'text.item.label': label })),
        'input.field.settings': {
            'fill.color': 'rgba(230,238,242,1.00)', 'stroke.color': 'rgba(255,255,255,1.00)', 'inside.color': 'rgba(17,17,17,1.00)',
        },
        settings: {
            'step.class.id': -1, 'step.class.name': '', 'step.widget': widget, 'step.use.image': false,
            'step.image.file': '', 'step.image.width': 0, 'step.image.height': 0, 'step.hotspot.x': 0,
            'step.hotspot.y': 0, 'step.hotspot.width': 0, 'step.hotspot.height': 0, 'step.theme.id': -1,
            'step.order': order, ...settings,
        },
        'text.items': texts === undefined ? [textItem(richText(`Step ${order}`))] : texts,
    };
}

// A captured page in the form the capture writes for upload: the head, then the body's content
// inside the wrapper div.
export function capturedPage(body, style = '') {
    return `<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><style>#quillet_tag{margin:0;font:16px sans-serif}` +
        `${style}</style></head><div id="quillet_tag" class="">${body}</div></html>`;
}

function copyTree(from, to) {
    fs.mkdirSync(to, { recursive: true });
    for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
        const source = path.join(from, entry.name);
        const target = path.join(to, entry.name);
        if (entry.isDirectory())
            copyTree(source, target);
        else
            fs.copyFileSync(source, target);
    }
}

// The folder of the page whose step the player shows first, as the publication build names it in the menu.
function firstScreen(project) {
    let best = null;
    project.pages.forEach(page => (page.steps || []).forEach(step => {
        const settings = step.settings || {};
        if (settings['step.widget'] && (best === null || settings['step.order'] < best.order))
            best = { order: settings['step.order'], page, image: settings['step.use.image'] === true };
    }));
    return best && !best.image ? best.page.folder : '';
}

// Where the start page holds the menu's data block; the fixture keeps the markers so that tests can
// write the menu again.
const startMark = '<!-- QUILLET_PRELOAD_START -->';
const startEnd = '<!-- QUILLET_PRELOAD_END -->';
const menuBlockPattern = /<script type="application\/json" id="quillet-menu">.*?<\/script>/s;

// Writes the menu file and, as the publication build does, the same menu into the start page's data
// block. `block` is 'menu' for that, 'none' for a start page without one (a publication of an older
// build, whose start page preloads the menu file instead), or the block's text as it stands.
export function writeMenu(root, menu, { block = 'menu' } = {}) {
    fs.mkdirSync(path.join(root, 'assets'), { recursive: true });
    fs.writeFileSync(path.join(root, 'assets/menu.json'), JSON.stringify(menu, null, 4));
    const index = path.join(root, 'index.html');
    const text = block === 'menu' ? JSON.stringify(menu).replaceAll('<', '\\u003c') : block;
    const element = block === 'none'
        ? '<link rel="preload" href="./assets/menu.json" as="fetch" crossorigin="anonymous">'
        : `<script type="application/json" id="quillet-menu">${text}</script>`;
    const page = fs.readFileSync(index, 'utf8').replace(menuBlockPattern, '')
        .replace(/<link rel="preload" href="\.\/assets\/menu\.json"[^>]*>/, '');
    fs.writeFileSync(index, page.replace(startMark, startMark + element));
}

// The start page's content policy as the publication build writes it: the publication's own site and
// data:, plus the analytics service, the video sites of video steps given by address and the addresses
// lead forms submit to.
export function playerPolicy(analyticsId, projects) {
    const scripts = [];
    const images = [];
    const frames = [];
    const requests = [];
    if (/^[A-Za-z0-9-]+$/.test(String(analyticsId || '').trim())) {
        scripts.push('https://*.googletagmanager.com');
        images.push('https://*.google-analytics.com', 'https://*.googletagmanager.com');
        requests.push('https://*.google-analytics.com', 'https://*.analytics.google.com',
            'https://*.googletagmanager.com');
    }
    const origin = text => {
        try {
            const url = new URL(String(text || '').trim());
            return /^https?:$/.test(url.protocol) ? url.origin : '';
        } catch {
            return '';
        }
    };
    for (const project of projects) {
        for (const page of project.pages) {
            for (const step of page.steps || []) {
                const widget = (step.settings || {})['step.widget'];
                const box = step.box || {};
                if (widget === 'video' && box['box.media.type'] === 'url')
                    frames.push(origin(String(box['box.media.url'] || '').replace('//vimeo.com/', '//player.vimeo.com/video/')));
                const submit = (step['custom.buttons'] || []).find(button => button && button['action.click'] === 'submit');
                if (widget === 'lead' && submit)
                    requests.push(origin(submit['action.url']));
            }
        }
    }
    const sources = hosts => [...new Set(hosts.filter(Boolean))].map(host => ' ' + host).join('');
    return `default-src 'none'; script-src 'self'${sources(scripts)}; style-src 'self' 'unsafe-inline' data:; ` +
        `img-src 'self' data:${sources(images)}; font-src 'self' data:; media-src 'self' data:; ` +
        `connect-src 'self'${sources(requests)}; frame-src 'self'${sources(frames)}; manifest-src 'self'; ` +
        "object-src 'none'; base-uri 'self'; form-action 'none'";
}

// The player's own Montserrat as the publication build ships it: the build's WOFF2 file of each subset
// in "assets/fonts", declared in the start page with the subset's characters.
function writePlayerFonts(root, page) {
    const folder = path.join(templateDir, '../../../Fonts/Web');
    const faces = JSON.parse(fs.readFileSync(path.join(folder, 'faces.json'), 'utf8'))
        .filter(face => face.family === 'Montserrat');
    fs.mkdirSync(path.join(root, 'assets/fonts'), { recursive: true });
    let rules = '';
    for (const face of faces) {
        fs.copyFileSync(path.join(folder, face.file), path.join(root, 'assets/fonts', face.file));
        rules += `@font-face { font-family: "${face.family}"; font-style: ${face.style}; font-weight: ${face.weight}; ` +
            `font-display: swap; src: url("./assets/fonts/${face.file}") format("woff2"); ` +
            `unicode-range: ${face.unicodeRange}; }\n`;
    }
    return page.replace(/<!-- QUILLET_GOOGLE_FONTS_START -->.*?<!-- QUILLET_GOOGLE_FONTS_END -->/s,
        `\n<style>\n${rules}</style>\n`);
}

// A publication of one project whose pages ({ html, rootStyle }) each show one text step with a Next
// button, in their order.
export function nextPagesPublication(title, pages) {
    return makePublication({ projects: [{ name: 'project', title, pages: pages.map((page, index) => ({
        ...page, folder: `Screen${String(index + 1).padStart(3, '0')}`,
        steps: [step(index + 1, 'text', { buttons: [button('Next', 'next')] })],
    })) }] });
}

// Writes a publication into a new temporary folder and returns its path. `projects` is a list of
// { name, title, description, documentName, pages: [{ folder, html, files, rootStyle, steps }] }; with
// `fonts`, the player's own fonts ship with it.
export function makePublication({ title = 'Fixture demo', description = '', analyticsId = '', menuCta = 'Menu',
    cta = {}, projects, fonts = false }) {
    if (!fs.existsSync(path.join(templateDir, 'main.js')))
        throw new Error(`no built player template in ${templateDir}: configure the build first`);
    const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-publication-'));
    copyTree(templateDir, root);
    const index = path.join(root, 'index.html');
    // As the publication build does: the first project's file and first screen load with the start page.
    const starts = projects.length ? [`assets/${projects[0].name}/project.json`] : [];
    if (projects.length && firstScreen(projects[0]))
        starts.push(`assets/${projects[0].name}/${firstScreen(projects[0])}/index.html`);
    fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replaceAll('%QUILLET_META_TITLE%', title)
        .replaceAll('%QUILLET_META_DESCRIPTION%', description)
        .replace(/<!-- QUILLET_POLICY_START -->.*<!-- QUILLET_POLICY_END -->/,
            `<meta http-equiv="Content-Security-Policy" content="${playerPolicy(analyticsId, projects)}">`)
        .replace(/<!-- QUILLET_PRELOAD_START -->.*<!-- QUILLET_PRELOAD_END -->/,
            startMark + starts.map(file => `<link rel="preload" href="./${file}" as="fetch" crossorigin="anonymous">`)
                .join('') + startEnd));
    if (fonts)
        fs.writeFileSync(index, writePlayerFonts(root, fs.readFileSync(index, 'utf8')));
    const settings = {
        'document.title': title, 'document.description': description, 'document.menu.cta': menuCta,
        'document.publish.url': 'http://demo.invalid/' + encodeURIComponent(title) + '/',
    };
    if (analyticsId)
        settings['document.analytics.id'] = analyticsId;
    const menu = {
        settings,
        projects: projects.map(p => ({ name: p.name, title: p.title || p.name, description: p.description || '',
            ...(firstScreen(p) ? { screen: firstScreen(p) } : {}) })),
        cta: { position: 'BottomLeft', 'background.color': 'rgba(96,137,247,1.00)', 'corner.radius': 8,
            'text.color': 'rgba(255,255,255,1.00)', 'text.font': 'Montserrat', ...cta },
        contents: { 'background.color': 'rgba(255,255,255,1.00)', 'percentage.loader.color': 'rgba(96,254,83,1.00)' },
        overlay: { 'background.color': 'rgba(0,0,0,0.50)' },
    };
    writeMenu(root, menu);
    for (const project of projects) {
        const folder = path.join(root, 'assets', project.name);
        const pages = project.pages.map(page => {
            const pageFolder = path.join(folder, page.folder);
            fs.mkdirSync(pageFolder, { recursive: true });
            fs.writeFileSync(path.join(pageFolder, 'index.html'), page.html || capturedPage(''));
            for (const [name, data] of Object.entries(page.files || {})) {
                fs.mkdirSync(path.dirname(path.join(pageFolder, name)), { recursive: true });
                fs.writeFileSync(path.join(pageFolder, name), data);
            }
            return {
                settings: { 'document.page.folder': page.folder, 'document.page.root.style': page.rootStyle || '',
                    'document.page.use.image': false },
                actions: page.steps,
            };
        });
        // Without blanks, as the build writes it: the player's first step waits for its parse.
        fs.writeFileSync(path.join(folder, 'project.json'), JSON.stringify({
            settings: { 'document.name': project.documentName || project.title || project.name,
                'document.publish.url': settings['document.publish.url'] },
            pages,
        }));
    }
    return root;
}
