// The shown step: its box, and for a step anchored to an element the arrow, backdrop, highlight and
// pulse kept on that element as the page scrolls, resizes or changes.
import { el, px } from './dom.js';
import { get } from './values.js';
import { buildBox } from './box.js';
import { findByClass, inFixedPart, scrollingParts, viewportRect, windowRoom } from './find.js';
import {
    arrowOffset, arrowPlacement, arrowShape, arrowTrack, fitAnchoredBox, pulsePosition, pulseSize, scrollToShow,
    windowScroll,
} from './placement.js';
import { isAnchored } from './steps.js';
import { createElementNS, element as read, windowOf } from './own-document.js';

// How far the page can still scroll each way to bring a box into view; an element in a fixed part of the
// page does not move with it.
function scrollRoom(fixed) {
    if (fixed)
        return { roomAbove: 0, roomBelow: 0, roomLeft: 0, roomRight: 0 };
    const room = windowRoom();
    return { roomAbove: room.above, roomBelow: room.below, roomLeft: room.left, roomRight: room.right };
}

const svgNamespace = 'http://www.w3.org/2000/svg';
const dialogOpen = Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(HTMLDialogElement.prototype, 'open').get);
const hostOf = Function.prototype.call.bind(Object.getOwnPropertyDescriptor(ShadowRoot.prototype, 'host').get);

// The page's dialogs that hold the element, across shadow roots and frames, the outermost first.
function dialogsHolding(element) {
    const found = [];
    for (let node = read.parentNode(element); node;) {
        const type = read.nodeType(node);
        if (type === Node.ELEMENT_NODE && read.localName(node) === 'dialog')
            found.unshift(node);
        if (type === Node.DOCUMENT_FRAGMENT_NODE)
            node = hostOf(node);
        else if (type === Node.DOCUMENT_NODE)
            node = windowOf(node) === window ? null : windowOf(node).frameElement;
        else
            node = read.parentNode(node);
    }
    return found;
}

const dialogShown = dialog => dialog.isConnected && dialogOpen(dialog);

export class StepView {
    // `holder` holds the page the steps point into; `onAction` answers a button of the box or the pulse,
    // `onElementClick` a click on the highlighted element.
    // `reopenDialog` opens a dialog of the page again, false when it cannot.
    constructor(holder, { onAction, onElementClick, reopenDialog = () => false }) {
        this.holder = holder;
        this.onAction = onAction;
        this.reopenDialog = reopenDialog;
        this.layers = el('div', { className: 'quil-layers' });
        this.highlight = el('div', { className: 'quil-highlight', hidden: true, onclick: onElementClick });
        this.pulse = el('div', { className: 'quil-pulse', onclick: () => onAction({ 'action.click': 'next' }) });
        this.boxLayer = el('div', { className: 'quil-box-layer' });
        this.shownOrder = null;
        this.view = null;
        this.lastRect = null;
        this.pulseOrder = null;
        this.pulseWasOn = false;
        this.pulseTimer = 0;
    }

    get elements() {
        return [this.layers, this.highlight, this.pulse, this.boxLayer];
    }

    // Whether the shown box points into the page's `dialog`.
    holdsElement(dialog) {
        const view = this.view;
        return !!(view && view.placement && view.dialogs && view.dialogs.includes(dialog));
    }

    // Whether a box is shown that follows an element.
    isAnchored() {
        return !!(this.view && this.view.placement);
    }

    clear() {
        this.shownOrder = null;
        this.view = null;
        this.boxLayer.replaceChildren();
        this.layers.replaceChildren();
        this.highlight.hidden = true;
        this.holder.querySelectorAll('.quil-hotspot').forEach(node => node.remove());
        // The pulse goes with its step; the next step's pulse still glides over from where it was.
        this.pulseWasOn = this.pulseWasOn || this.pulse.classList.contains('quil-pulse-on');
        this.pulse.classList.remove('quil-pulse-on', 'quil-pulse-moving');
    }

    // Shows the step's box on the page that is on screen.
    show(step, projectName) {
        this.clear();
        this.shownOrder = step.order;
        const { frame, metrics } = buildBox(step, { projectName, onAction: this.onAction, formValues: null });
        const wrap = el('div', { className: 'quil-box-wrap quil-entering' }, frame);
        if (metrics.shadow) {
            const { x, y, blur, color } = metrics.shadow;
            wrap.style.filter = `drop-shadow(${x}px ${y}px ${blur}px ${color})`;
        }
        if (isAnchored(step)) {
            // Measuring the element lays the page out now; waiting for frames would only delay the box.
            const element = this.anchorElement(step);
            const placement = arrowPlacement(metrics);
            if (placement.arrow)
                wrap.append(this.arrowElement());
            wrap.classList.add('quil-anchored-wrap');
            this.boxLayer.append(wrap);
            this.view = { step, element, wrap, frame, metrics, placement, pulseShown: false };
            if (!element && !this.lastRect)
                wrap.hidden = true;
            this.refresh();
            requestAnimationFrame(() => wrap.classList.remove('quil-entering'));
            this.scrollIntoView();
        } else {
            const layer = el('div', { className: 'quil-floating-layer' });
            const background = get(step.action, 'background', {});
            // Without a backdrop the page stays the visitor's to scroll, wherever it scrolls itself.
            if (get(background, 'background', false) === true)
                this.addBackdrop(layer, step);
            else
                layer.classList.add('quil-see-through');
            layer.append(wrap);
            this.boxLayer.append(layer);
            this.view = { step, element: null, wrap, frame, metrics, placement: null };
            this.movePulse(null, metrics);
            requestAnimationFrame(() => wrap.classList.remove('quil-entering'));
        }
    }

    anchorElement(step) {
        if (step.useImage) {
            const picture = this.holder.querySelector('.quil-step-image');
            if (!picture)
                return null;
            const settings = step.action.settings || {};
            const hotspot = el('div', { className: 'quil-hotspot' });
            const place = (key) => (Number(settings[key]) || 0) * 100 + '%';
            Object.assign(hotspot.style, {
                left: place('step.hotspot.x'), top: place('step.hotspot.y'),
                width: place('step.hotspot.width'), height: place('step.hotspot.height'),
            });
            picture.parentElement.append(hotspot);
            return hotspot;
        }
        return findByClass(this.holder, step.className);
    }

    arrowElement() {
        const svg = createElementNS(svgNamespace, 'svg');
        svg.setAttribute('class', 'quil-arrow');
        svg.setAttribute('aria-hidden', 'true');
        return svg;
    }

    // Draws the arrow on the side `fit` chose, kept on the element when the box moved along its side.
    drawArrow(view, width, height, fit) {
        const svg = view.wrap.querySelector('.quil-arrow');
        if (!svg)
            return;
        const { metrics } = view;
        const shape = arrowShape(fit.position, fit.alignment, width, height, metrics.border);
        const key = [width, height, fit.position, fit.alignment, Math.round(fit.shift.x), Math.round(fit.shift.y)]
            .join('x');
        if (svg.dataset.size === key)
            return;
        svg.dataset.size = key;
        const all = [...(shape.outer || []), ...shape.inner];
        const minX = Math.min(0, ...all.map(p => p[0]));
        const minY = Math.min(0, ...all.map(p => p[1]));
        const maxX = Math.max(width, ...all.map(p => p[0]));
        const maxY = Math.max(height, ...all.map(p => p[1]));
        svg.setAttribute('width', String(maxX - minX));
        svg.setAttribute('height', String(maxY - minY));
        svg.style.left = px(minX);
        svg.style.top = px(minY);
        svg.setAttribute('viewBox', `${minX} ${minY} ${maxX - minX} ${maxY - minY}`);
        // Along its side, as far as the box moved, without leaving the side.
        const across = fit.position === 'top' || fit.position === 'bottom' ? 0 : 1;
        const offset = arrowOffset(fit.position, arrowTrack(fit.position, fit.alignment, width, height, metrics.border),
            fit.shift);
        svg.style.transform = offset ? `translate${across ? 'Y' : 'X'}(${px(offset)})` : '';
        const polygon = (points, color) => {
            const node = createElementNS(svgNamespace, 'polygon');
            node.setAttribute('points', points.map(p => p.join(',')).join(' '));
            node.setAttribute('fill', color);
            return node;
        };
        svg.replaceChildren(...[shape.outer ? polygon(shape.outer, metrics.stroke) : null,
            polygon(shape.inner, metrics.fill)].filter(Boolean));
        view.frame.style.borderRadius = px(metrics.radius);
        if (shape.sharpCorner && !offset) {
            const corner = shape.sharpCorner.replace(/-(\w)/, (_, c) => c.toUpperCase());
            view.frame.style['border' + corner[0].toUpperCase() + corner.slice(1) + 'Radius'] = '0';
        }
    }

    // Keeps the anchored box, the backdrop, the highlight and the pulse on the element.
    refresh() {
        const view = this.view;
        if (!view || !view.placement)
            return;
        let rect = null;
        // The element may come into the page after the box (content that loads late).
        if ((!view.element || !view.element.isConnected) && !view.step.useImage)
            view.element = findByClass(this.holder, view.step.className);
        if (view.element && view.element.isConnected) {
            view.dialogs = view.dialogs || dialogsHolding(view.element);
            // A dialog of the page that holds the element stays while the step points into it: one the
            // visitor closed on an earlier step opens again.
            const closed = view.dialogs.filter(dialog => !dialogShown(dialog));
            if (closed.length && closed.every(dialog => this.reopenDialog(dialog)))
                closed.length = 0;
            const r = closed.length ? { w: 0, h: 0 } : viewportRect(view.element);
            if (r.w || r.h)
                rect = r;
        }
        // The dialog that held the element cannot come back (the page took it away): nothing is left
        // to point at.
        if (!rect && view.dialogs && view.dialogs.some(dialog => !dialogShown(dialog))) {
            this.standAlone(view);
            return;
        }
        rect = rect || this.lastRect;
        if (!rect)
            return;
        this.lastRect = rect;
        view.wrap.hidden = false;
        view.alone = false;
        const { metrics } = view;
        const width = view.frame.offsetWidth;
        const height = view.frame.offsetHeight;
        if (view.fixedFor !== view.element) {
            view.fixedFor = view.element;
            view.fixed = !!view.element && inFixedPart(view.element);
        }
        const place = fitAnchoredBox(rect, {
            width, height: height - 2 * metrics.border, border: metrics.border, arrow: metrics.arrow,
            position: metrics.position, alignment: metrics.alignment, pulse: metrics.pulse,
        }, { width: window.innerWidth, height: window.innerHeight, ...scrollRoom(view.fixed) });
        view.wrap.style.left = px(place.left);
        view.wrap.style.top = px(place.top);
        view.boxLeft = place.left;
        view.boxTop = place.top;
        view.boxWidth = width;
        view.boxHeight = height;
        this.drawArrow(view, width, height, place);
        this.placeBackdrop(view.step, rect);
        this.placeHighlight(view.step, rect);
        this.movePulse(rect, { ...metrics, position: place.position, alignment: place.alignment });
    }

    // The box without its element: centred in the window without arrow, highlight or pulse, over the
    // step's backdrop, if it has one, across the whole window; it points at the element again if it shows.
    standAlone(view) {
        view.wrap.hidden = false;
        view.boxTop = undefined;
        const width = view.frame.offsetWidth;
        const height = view.frame.offsetHeight;
        view.wrap.style.left = px(Math.max(0, (window.innerWidth - width) / 2));
        view.wrap.style.top = px(Math.max(0, (window.innerHeight - height) / 2));
        if (!view.alone) {
            view.alone = true;
            const svg = view.wrap.querySelector('.quil-arrow');
            if (svg) {
                svg.replaceChildren();
                delete svg.dataset.size;
            }
            view.frame.style.borderRadius = px(view.metrics.radius);
        }
        this.placeBackdrop(view.step, { x: 0, y: 0, w: 0, h: 0 });
        this.highlight.hidden = true;
        this.movePulse(null, view.metrics);
    }

    addBackdrop(layer, step) {
        const background = get(step.action, 'background', {});
        layer.style.background = backdropColor(background);
        const blur = Number(get(background, 'background.blur', 0)) || 0;
        if (blur > 0)
            layer.style.backdropFilter = layer.style.webkitBackdropFilter = `blur(${blur}px)`;
    }

    placeBackdrop(step, rect) {
        const background = get(step.action, 'background', {});
        if (get(background, 'background', false) !== true) {
            this.layers.replaceChildren();
            return;
        }
        if (this.layers.children.length !== 4) {
            const blur = Number(get(background, 'background.blur', 0)) || 0;
            const color = backdropColor(background);
            this.layers.replaceChildren(...[0, 1, 2, 3].map(() => {
                const shade = el('div', { className: 'quil-shade', style: { background: color } });
                if (blur > 0)
                    shade.style.backdropFilter = shade.style.webkitBackdropFilter = `blur(${blur}px)`;
                return shade;
            }));
        }
        const [left, right, above, below] = this.layers.children;
        const { x, y, w, h } = rect;
        Object.assign(left.style, { left: '0', top: '0', width: px(Math.max(0, x)), height: '100%' });
        Object.assign(right.style, { left: px(x + w), top: '0', right: '0', height: '100%' });
        Object.assign(above.style, { left: px(Math.max(0, x)), top: '0', width: px(w), height: px(Math.max(0, y)) });
        Object.assign(below.style, { left: px(Math.max(0, x)), top: px(y + h), width: px(w), bottom: '0' });
    }

    placeHighlight(step, rect) {
        const background = get(step.action, 'background', {});
        const on = get(background, 'highlight', false) === true;
        const size = Number(get(background, 'highlight.stroke.size', 3)) || 0;
        Object.assign(this.highlight.style, {
            left: px(rect.x), top: px(rect.y), width: px(rect.w), height: px(rect.h),
            background: on ? String(get(background, 'highlight.fill.color', 'rgba(255,255,255,0.50)')) : 'transparent',
            outline: on && size ? `${size}px solid ${get(background, 'highlight.stroke.color', '#594f99')}` : 'none',
            cursor: step.widget === 'tooltip' ? 'pointer' : 'default',
        });
        this.highlight.hidden = false;
    }

    movePulse(rect, metrics) {
        if (!rect || !metrics.pulse) {
            this.pulseOrder = null;
            this.pulseWasOn = false;
            this.pulse.classList.remove('quil-pulse-on', 'quil-pulse-moving');
            this.pulse.style.left = '-100px';
            this.pulse.style.top = '-100px';
            return;
        }
        const place = pulsePosition(rect, metrics);
        const order = this.view ? this.view.step.order : null;
        if (this.pulseOrder !== order) {
            // Glides over from the previous step's pulse; while following the element it jumps.
            const wasOn = this.pulse.classList.contains('quil-pulse-on') || this.pulseWasOn;
            this.pulseWasOn = false;
            this.pulseOrder = order;
            this.pulse.classList.toggle('quil-pulse-moving', wasOn);
            clearTimeout(this.pulseTimer);
            this.pulseTimer = setTimeout(() => this.pulse.classList.remove('quil-pulse-moving'), 1000);
        }
        this.pulse.classList.add('quil-pulse-on');
        this.pulse.style.setProperty('--quil-pulse-color', metrics.pulseColor);
        this.pulse.style.left = px(place.left);
        this.pulse.style.top = px(place.top);
        this.pulse.style.width = this.pulse.style.height = px(pulseSize);
    }

    // Brings the element into view, scrolling each part of the page that holds it from the innermost out,
    // then the window (smoothly) so that the box beside it shows too where it can.
    scrollIntoView() {
        const view = this.view;
        if (!view || !view.element || !view.element.isConnected)
            return;
        let moved = false;
        for (const part of scrollingParts(view.element)) {
            const element = viewportRect(view.element);
            const inside = part.rect();
            const room = part.room();
            const left = scrollToShow(element.x, element.x + element.w, inside.x, inside.x + inside.w, room.left,
                room.right);
            const top = scrollToShow(element.y, element.y + element.h, inside.y, inside.y + inside.h, room.above,
                room.below);
            if (left || top) {
                part.scrollBy(left, top);
                moved = true;
            }
        }
        if (moved)
            this.refresh();
        if (view !== this.view || view.fixed || view.boxTop === undefined || !this.lastRect)
            return;
        const { x, y, w, h } = this.lastRect;
        const room = windowRoom();
        const left = windowScroll([x, x + w], [Math.min(x, view.boxLeft), Math.max(x + w, view.boxLeft + view.boxWidth)],
            window.innerWidth, room.left, room.right);
        const top = windowScroll([y, y + h], [Math.min(y, view.boxTop), Math.max(y + h, view.boxTop + view.boxHeight)],
            window.innerHeight, room.above, room.below);
        if (left || top)
            window.scrollBy({ left, top, behavior: 'smooth' });
    }

    destroy() {
        clearTimeout(this.pulseTimer);
        this.clear();
    }
}

function backdropColor(background) {
    const color = String(get(background, 'background.color', 'rgba(0,0,0,0.20)'));
    if (color.endsWith(',1.0)') || color.endsWith(',1.00)')) {
        const alpha = (Number(get(background, 'background.opacity', 20)) || 0) / 100;
        return color.slice(0, color.lastIndexOf(',')) + ',' + alpha + ')';
    }
    return color;
}
