// Builds the box of a step: frame, progress, top bar, texts, media, lead form and custom buttons.
import { el, richText, sizeValue, px } from './dom.js';
import { progressTexts } from './placement.js';
import { fieldNames, isFollowableAddress, publicationPath, videoEmbedAddress, videoType } from './addresses.js';
import { createElementNS } from './own-document.js';

const svgNamespace = 'http://www.w3.org/2000/svg';

function svgIcon(paths, color) {
    const svg = createElementNS(svgNamespace, 'svg');
    svg.setAttribute('viewBox', '0 0 16 16');
    svg.setAttribute('width', '16');
    svg.setAttribute('height', '16');
    svg.setAttribute('aria-hidden', 'true');
    const path = createElementNS(svgNamespace, 'path');
    path.setAttribute('d', paths);
    path.setAttribute('fill', 'none');
    path.setAttribute('stroke', color);
    path.setAttribute('stroke-width', '2');
    path.setAttribute('stroke-linecap', 'round');
    path.setAttribute('stroke-linejoin', 'round');
    svg.append(path);
    return svg;
}

const backPath = 'M10.5 2.5 5 8l5.5 5.5';
const closePath = 'M3.5 3.5l9 9M12.5 3.5l-9 9';

function get(object, key, fallback) {
    return object && Object.prototype.hasOwnProperty.call(object, key) ? object[key] : fallback;
}

function byOrder(key) {
    return (a, b) => (Number(get(a, key, 0)) || 0) - (Number(get(b, key, 0)) || 0);
}

function objects(list) {
    return Array.isArray(list) ? list.filter(item => item && typeof item === 'object') : [];
}

// The box's look and sizes from the step's "box" object.
export function boxMetrics(step) {
    const box = get(step.action, 'box', {}) || {};
    const widget = step.widget;
    let width = sizeValue(get(box, 'box.width', '180 px'));
    if (!(width > 0))
        width = 300;
    const form = widget === 'lead';
    const media = widget === 'image' || widget === 'video';
    const height = media ? NaN : sizeValue(get(box, 'box.height', 'auto'));
    return {
        width: form ? width - 20 : width,
        declaredWidth: width,
        height: height > 0 ? height : NaN,
        border: Math.max(0, Number(get(box, 'box.style.stroke.size', 0)) || 0),
        radius: Math.max(0, Number(get(box, 'box.corner.radius', 10)) || 0),
        fill: String(get(box, 'box.style.fill.color', 'rgba(255,255,255,1.00)')),
        stroke: String(get(box, 'box.style.stroke.color', 'rgba(255,255,255,1.00)')),
        arrow: get(box, 'box.arrow', false) === true,
        position: String(get(box, 'box.arrow.position', 'top')),
        alignment: String(get(box, 'box.arrow.alignment', 'center')),
        pulse: get(box, 'box.pulse', false) === true,
        pulseColor: String(get(box, 'box.pulse.color', 'rgba(96,137,247,1.00)')),
        shadow: get(box, 'box.drop.shadow', false) === true ? {
            x: Number(get(box, 'box.drop.shadow.x', 0)) || 0,
            y: Number(get(box, 'box.drop.shadow.y', 0)) || 0,
            blur: Number(get(box, 'box.drop.shadow.blur', 6)) || 0,
            color: String(get(box, 'box.drop.shadow.color', 'rgba(0,0,0,0.30)')),
        } : null,
        box,
    };
}

function progressBar(box, innerWidth) {
    const type = String(get(box, 'box.progressbar.type', 'bar'));
    const steps = Math.max(1, Math.floor(Number(get(box, 'box.progressbar.steps', 1)) || 1));
    const current = Math.floor(Number(get(box, 'box.progressbar.current.step', 1)) || 1);
    const complete = String(get(box, 'box.progressbar.color.complete', 'rgba(96,254,83,1.00)'));
    const incomplete = String(get(box, 'box.progressbar.color.incomplete', 'rgba(190,182,182,1.00)'));
    const alignment = String(get(box, 'box.progressbar.alignment', 'right'));
    if (type === 'bar') {
        const segments = [];
        for (let i = 1; i <= steps; ++i) {
            segments.push(el('span', {
                className: 'quil-progress-segment',
                style: { background: i === current ? complete : incomplete, width: px(innerWidth / steps) },
            }));
        }
        return el('div', { className: 'quil-progress quil-progress-bar' }, segments);
    }
    const [currentText, stepsText] = progressTexts(type, current, steps);
    const justify = { left: 'flex-start', center: 'center', right: 'flex-end' }[alignment] || 'flex-end';
    return el('div', { className: 'quil-progress quil-progress-text', style: { justifyContent: justify } }, [
        el('span', { className: 'quil-progress-current', text: currentText, style: { color: complete } }),
        stepsText ? el('span', { className: 'quil-progress-steps', text: stepsText, style: { color: incomplete } })
            : null,
    ]);
}

function fixedButton(kind, button, onAction) {
    const color = String(get(button, 'color', 'rgba(0,0,0,1.00)'));
    return el('button', {
        type: 'button',
        className: 'quil-icon-button quil-' + kind,
        'aria-label': kind === 'back' ? 'Back' : 'Close',
        style: { background: String(get(button, 'background.color', 'transparent')) },
        onclick: (event) => {
            event.stopPropagation();
            onAction(button);
        },
    }, svgIcon(kind === 'back' ? backPath : closePath, color));
}

function textItem(item) {
    const block = el('div', { className: 'quil-text' });
    block.append(richText(get(item, 'text.item.text', get(item, 'text.item.text.internal', ''))));
    const color = String(get(item, 'text.item.font.color', 'rgba(0,0,0,1.00)'));
    const family = String(get(item, 'text.item.font', 'Montserrat'));
    const size = Number(get(item, 'text.item.font.size', 12)) || 12;
    applyFont(block, family, size, color);
    // The editor writes its own colour and font into the spans: the item's settings win.
    block.querySelectorAll('[style]').forEach(node => applyFont(node, family, size, color));
    return block;
}

function applyFont(node, family, size, color) {
    node.style.color = color;
    node.style.fontFamily = `'${family.replace(/'/g, '')}', Montserrat, sans-serif`;
    node.style.fontSize = size + 'pt';
    node.style.lineHeight = '1.5';
}

function media(step, context, metrics) {
    const box = metrics.box;
    const strokeSize = Math.max(0, Number(get(box, 'box.media.stroke.size', 3)) || 0);
    const frame = {
        border: strokeSize ? `${strokeSize}px solid ${get(box, 'box.media.stroke.color', '#fff')}` : 'none',
        borderRadius: px(Math.max(0, Number(get(box, 'box.media.corner.radius', 4)) || 0)),
    };
    // Uploaded media sit in the screen's own assets folder, inside the publication's assets.
    const folder = ['assets', context.projectName, step.folder];
    const file = String(get(box, 'box.media.file', ''));
    const byAddress = step.widget === 'video' && get(box, 'box.media.type', 'file') === 'url';
    // A step whose file was never chosen, or was refused, shows no frame: its address would be the folder.
    if (!byAddress && publicationPath(file) === './')
        return null;
    if (step.widget === 'image') {
        const mediaWidth = sizeValue(get(box, 'box.media.width', '180 px'), metrics.declaredWidth);
        const width = Math.min(metrics.declaredWidth, mediaWidth) - 2 * strokeSize;
        return el('img', {
            className: 'quil-media quil-image',
            alt: '',
            src: publicationPath(...folder, 'assets', file),
            style: { ...frame, width: px(Math.max(0, width)) },
        });
    }
    const width = Math.max(0, metrics.declaredWidth - 2 * strokeSize);
    const autoplay = get(box, 'box.media.autoplay', false) === true;
    const loop = get(box, 'box.media.loop', false) === true;
    if (byAddress) {
        const address = videoEmbedAddress(String(get(box, 'box.media.url', '')), autoplay, loop);
        if (!address)
            return null;
        return el('iframe', {
            className: 'quil-media quil-video',
            src: address,
            width: String(Math.round(width)),
            height: String(Math.round(width * 9 / 16)),
            allow: 'autoplay; fullscreen; picture-in-picture; encrypted-media',
            allowfullscreen: true,
            referrerpolicy: 'strict-origin-when-cross-origin',
            style: { ...frame, width: px(width), height: px(width * 9 / 16) },
        });
    }
    const video = el('video', {
        className: 'quil-media quil-video',
        playsinline: true,
        controls: true,
        autoplay,
        loop,
        style: { ...frame, width: px(width) },
    }, el('source', { src: publicationPath(...folder, 'assets', file), type: videoType(file) }));
    video.muted = true;
    return video;
}

function leadForm(step, metrics, remembered) {
    const settings = get(step.action, 'input.field.settings', {}) || {};
    const fill = String(get(settings, 'fill.color', 'rgba(230,238,242,1.00)'));
    const stroke = String(get(settings, 'stroke.color', 'rgba(255,255,255,1.00)'));
    const inside = String(get(settings, 'inside.color', 'rgba(17,17,17,1.00)'));
    const inputWidth = metrics.width - 20 - 2 * metrics.border;
    const rows = objects(get(step.action, 'input.field.items', [])).sort(byOrder('text.item.order'));
    const form = el('form', {
        className: 'quil-form',
        novalidate: true,
        onsubmit: (event) => event.preventDefault(),
    });
    form.style.setProperty('--quil-placeholder', inside);
    const names = fieldNames(rows.map(item => get(item, 'text.item.label', 'Field')));
    rows.forEach((item, index) => {
        const name = names[index];
        const id = 'quil-field-' + index;
        const label = el('label', { className: 'quil-field-label', for: id });
        label.append(textItem(item));
        const input = el('input', {
            className: 'quil-field',
            type: 'text',
            id,
            name,
            placeholder: 'Type here...',
            draggable: 'false',
            style: {
                width: px(Math.max(40, inputWidth)), border: `1px solid ${stroke}`, background: fill, color: inside,
            },
        });
        if (remembered && typeof remembered[name] === 'string')
            input.value = remembered[name];
        form.append(label, input);
    });
    return form;
}

function customButtons(step, onAction) {
    const buttons = objects(get(step.action, 'custom.buttons', [])).sort(byOrder('order'));
    if (!buttons.length)
        return null;
    const alignment = String(get(buttons[0], 'alignment', 'center'));
    const justify = alignment === 'left' ? 'flex-start' : alignment === 'right' ? 'flex-end' : 'center';
    return el('div', { className: 'quil-buttons', style: { justifyContent: justify } }, buttons.map(button => {
        const content = richText(get(button, 'text', get(button, 'text.internal', '')));
        const firstSpan = content.querySelector('span');
        const bold = !!firstSpan && /font-weight:\s*(?:bold|[6-9]00)/.test(firstSpan.getAttribute('style') || '');
        const color = String(get(button, 'font.color', 'rgba(255,255,255,1.00)'));
        const family = String(get(button, 'font', 'Montserrat'));
        const size = Number(get(button, 'font.size', 12)) || 12;
        const node = el('button', {
            type: 'button',
            className: 'quil-button',
            style: {
                background: String(get(button, 'fill.color', 'rgba(254,99,69,1.00)')),
                border: `1px solid ${get(button, 'stroke.color', 'rgba(255,255,255,1.00)')}`,
                fontWeight: bold ? '700' : '400',
            },
            onclick: (event) => {
                event.stopPropagation();
                onAction(button);
            },
        }, content);
        applyFont(node, family, size, color);
        node.style.lineHeight = '1.3';
        node.querySelectorAll('[style]').forEach(child => {
            child.style.color = color;
            child.style.fontFamily = node.style.fontFamily;
            child.style.fontSize = size + 'pt';
        });
        return node;
    }));
}

// The box element for a step. `context` carries the project name, the action handler and the
// remembered lead-form values.
export function buildBox(step, context) {
    const metrics = boxMetrics(step);
    const box = metrics.box;
    const anchored = step.widget === 'tooltip' || step.widget === 'walkthrough';
    const floating = !anchored;
    const padding = floating ? 10 : 0;
    const innerWidth = metrics.width - 2 * metrics.border - (floating ? 2 * padding : 20);
    const frame = el('div', {
        className: 'quil-box' + (anchored ? ' quil-anchored' : ' quil-floating') +
            (step.widget === 'lead' ? ' quil-lead' : ''),
        'data-widget': step.widget,
        'data-order': String(step.order),
        draggable: 'true',
        style: {
            width: px(metrics.width),
            minHeight: Number.isNaN(metrics.height) ? '' : px(metrics.height + 2 * metrics.border),
            height: Number.isNaN(metrics.height) ? '' : px(metrics.height + 2 * metrics.border),
            background: metrics.fill,
            border: metrics.border ? `${metrics.border}px solid ${metrics.stroke}` : 'none',
            borderRadius: px(metrics.radius),
            padding: floating ? px(padding) : '14px 10px',
        },
    });
    const showProgress = get(box, 'box.progressbar', false) === true;
    const progressAtTop = String(get(box, 'box.progressbar.position', 'bottom')) === 'top';
    if (showProgress && progressAtTop)
        frame.append(progressBar(box, innerWidth));

    const back = get(step.action, 'icon.back', {}) || {};
    const close = get(step.action, 'icon.close', {}) || {};
    const backActive = get(back, 'active', false) === true;
    const closeActive = get(close, 'active', false) === true;
    if (backActive || closeActive) {
        frame.append(el('div', { className: 'quil-topbar' }, [
            backActive ? fixedButton('back', { ...back, 'action.click': 'previous' }, context.onAction) : el('span'),
            closeActive ? fixedButton('close', { ...close, 'action.click': 'complete' }, context.onAction) : null,
        ]));
    }

    const texts = objects(get(step.action, 'text.items', [])).sort(byOrder('text.item.order'));
    if (texts.length)
        frame.append(el('div', { className: 'quil-texts' }, texts.map(textItem)));
    if (step.widget === 'image' || step.widget === 'video') {
        const node = media(step, context, metrics);
        if (node)
            frame.append(el('div', { className: 'quil-media-row' }, node));
    }
    if (step.widget === 'lead')
        frame.append(leadForm(step, metrics, context.formValues));
    if (!anchored || step.widget === 'walkthrough') {
        const buttons = customButtons(step, context.onAction);
        if (buttons)
            frame.append(buttons);
    }
    if (showProgress && !progressAtTop)
        frame.append(progressBar(box, innerWidth));

    frame.addEventListener('dragstart', (event) => {
        if (event.target instanceof HTMLInputElement) {
            event.preventDefault();
            return;
        }
        // The browser shows the copy that follows the pointer; the box itself stays.
        if (event.dataTransfer) {
            event.dataTransfer.effectAllowed = 'move';
            event.dataTransfer.setData('text/plain', '');
        }
    });
    return { frame, metrics };
}

// An address a button may open, or "" when it may not be followed.
export function followableUrl(button) {
    const address = String(get(button, 'action.url', '') || '').trim();
    return isFollowableAddress(address) ? address : '';
}
