// The player: loads the menu file and a project, shows its pages one after the other with the steps
// placed on them, and answers the steps' buttons.
import { el, px } from './dom.js';
import { cleanPage } from './clean.js';
import { buildBox, followableUrl } from './box.js';
import { createAnalytics } from './analytics.js';
import { createMenu, ctaPosition } from './menu.js';
import { createNotice } from './notice.js';
import { createStore } from './storage.js';
import { isSaverScript, rerunText } from './pagescripts.js';
import { arrowPlacement, arrowShape, placeAnchoredBox, pulsePosition, pulseSize } from './placement.js';
import { formBody, isFollowableAddress, publicationPath, rewritePageAddresses } from './addresses.js';
import {
    buildStepList, firstStepIndex, isAnchored, isLastStep, needsPageChange, nextStepIndex, previousStepIndex,
    stepIndexByOrder,
} from './steps.js';

export const productSite = 'https://quillet.app';
const icons = './assets/icons/';
const textInputTypes = new Set(['', 'text', 'email', 'search', 'tel', 'url', 'number']);

function get(object, key, fallback) {
    return object && Object.prototype.hasOwnProperty.call(object, key) && object[key] !== null ? object[key] : fallback;
}

async function fetchJson(address) {
    const reply = await fetch(address, { cache: 'no-cache' });
    if (!reply.ok)
        throw new Error(`${address}: ${reply.status}`);
    return reply.json();
}

async function fetchText(address) {
    const reply = await fetch(address, { cache: 'no-cache' });
    if (!reply.ok)
        throw new Error(`${address}: ${reply.status}`);
    return reply.text();
}

// Finds the first element with a class in the document or in its same-origin frames.
function findByClass(root, className) {
    if (!className)
        return null;
    const selector = '.' + CSS.escape(className);
    const found = root.querySelector(selector);
    if (found)
        return found;
    for (const frame of root.querySelectorAll('iframe, frame')) {
        try {
            const inner = frame.contentDocument && frame.contentDocument.querySelector(selector);
            if (inner)
                return inner;
        } catch {
            // A frame of another origin cannot be searched.
        }
    }
    return null;
}

// The element's rectangle in the top window's viewport, frames included.
function viewportRect(element) {
    const rect = element.getBoundingClientRect();
    let x = rect.left;
    let y = rect.top;
    let view = element.ownerDocument.defaultView;
    while (view && view !== window && view.frameElement) {
        const frameRect = view.frameElement.getBoundingClientRect();
        x += frameRect.left + view.frameElement.clientLeft;
        y += frameRect.top + view.frameElement.clientTop;
        view = view.parent;
    }
    return { x, y, w: rect.width, h: rect.height };
}

function inFixedPart(element) {
    for (let node = element; node && node.nodeType === 1; node = node.parentElement) {
        const position = getComputedStyle(node).position;
        if (position === 'fixed' || position === 'sticky')
            return true;
    }
    return false;
}

function scrollableAncestor(element) {
    for (let node = element.parentElement; node && node !== document.body && node !== document.documentElement;
        node = node.parentElement) {
        const style = getComputedStyle(node);
        if (/(auto|scroll)/.test(style.overflowY) && node.scrollHeight > node.clientHeight)
            return node;
    }
    return null;
}

function isTextInput(element) {
    if (!element)
        return false;
    const tag = element.tagName;
    if (tag === 'TEXTAREA')
        return true;
    return tag === 'INPUT' && textInputTypes.has(String(element.getAttribute('type') || '').toLowerCase());
}

// The start page's style sheet, copied into the shadow tree; a link to it where its rules cannot be read.
function shadowStyles() {
    const reset = el('style', { text: ':host { all: initial; }' });
    const rules = [];
    for (const sheet of Array.from(document.styleSheets)) {
        if (!sheet.href || !/\/styles\.css(?:[?#]|$)/.test(sheet.href))
            continue;
        try {
            for (const rule of Array.from(sheet.cssRules))
                rules.push(rule.cssText);
        } catch {
            rules.length = 0;
        }
    }
    if (rules.length)
        return [reset, el('style', { text: rules.join('\n') })];
    return [reset, el('link', { rel: 'stylesheet', href: './styles.css' })];
}

export class Player {
    constructor(root) {
        this.root = root;
        this.steps = [];
        this.index = -1;
        this.projectIndex = 0;
        this.projectName = '';
        this.projectUrl = '';
        this.projects = [];
        this.completed = [];
        this.inputValues = {};
        this.pageCache = new Map();
        this.shownOrder = null;
        this.shownFolder = null;
        this.changingPage = false;
        this.token = 0;
        this.lastRect = null;
        this.closeSent = false;
        this.view = null;
    }

    async start() {
        if (window.performance && performance.mark)
            performance.mark('quillet-start');
        this.buildFrame();
        document.addEventListener('keydown', (event) => {
            if (event.key === 'Enter')
                event.preventDefault();
        }, true);
        let menuFile;
        try {
            menuFile = await fetchJson('./assets/menu.json');
        } catch (error) {
            console.error('The demo could not be loaded:', error);
            return;
        }
        this.menuFile = menuFile && typeof menuFile === 'object' ? menuFile : {};
        const settings = get(this.menuFile, 'settings', {});
        this.siteAddress = String(get(settings, 'document.publish.url', '') || '') ||
            location.origin + location.pathname.replace(/[^/]*$/, '');
        this.store = createStore(this.siteAddress);
        this.analytics = createAnalytics(get(settings, 'document.analytics.id', ''), () => this.projectUrl);
        this.analytics.send('Open App', String(get(settings, 'document.title', '') || ''));

        const position = ctaPosition(get(this.menuFile, 'cta', {}));
        this.logo.style[position === 'BottomRight' ? 'left' : 'right'] = '30px';

        this.projects = Array.isArray(this.menuFile.projects)
            ? this.menuFile.projects.filter(entry => entry && typeof entry === 'object') : [];
        if (this.projects.length >= 2) {
            const stored = this.store.get('completed');
            this.completed = this.projects.map(entry => Array.isArray(stored) && stored.includes(String(entry.name)));
            this.menu = createMenu({ ...this.menuFile, projects: this.projects }, {
                open: () => this.openMenu(),
                close: () => this.closeMenu(),
                choose: (index) => {
                    this.closeMenu();
                    this.loadProject(index);
                },
                closeAndRestart: () => {
                    this.closeMenu();
                    this.loadProject(this.projectIndex);
                },
                site: () => this.openProductSite(),
            });
            this.menu.setCompleted(this.completed);
            this.shadow.append(this.menu.button, this.menu.layer);
        }
        if (this.projects.length)
            await this.loadProject(0);
    }

    buildFrame() {
        this.holder = el('div', { id: 'quilPageHolder' });
        this.prefetch = el('div', { className: 'quil-prefetch', 'aria-hidden': 'true' });
        this.rootStyle = el('style', { id: 'quilRootStyle' });
        document.head.append(this.rootStyle);
        this.layers = el('div', { className: 'quil-layers' });
        this.highlight = el('div', { className: 'quil-highlight', hidden: true, onclick: () => this.onElementClick() });
        this.pulse = el('div', { className: 'quil-pulse', onclick: () => this.act({ 'action.click': 'next' }) });
        this.boxLayer = el('div', { className: 'quil-box-layer' });
        this.logo = el('img', {
            className: 'quil-logo', src: icons + 'logo.png', alt: 'Quillet', onclick: () => this.openProductSite(),
        });
        this.preloader = el('img', {
            className: 'quil-preloader', src: icons + 'preloader.png', alt: 'Loading',
            onclick: () => this.openProductSite(),
        });
        // The player's own elements live in a shadow tree, so the captured page's style sheets cannot
        // change how a box looks, and the player's cannot change the page.
        this.ui = el('div', { className: 'quil-ui' });
        this.shadow = this.ui.attachShadow({ mode: 'open' });
        this.shadow.append(...shadowStyles(), this.layers, this.highlight, this.pulse, this.boxLayer, this.logo,
            this.preloader, createNotice(icons + 'phone.png'));
        this.root.append(this.holder, this.prefetch, this.ui);
        this.holder.addEventListener('click', (event) => {
            const link = event.target.closest && event.target.closest('a');
            if (link && this.holder.contains(link))
                event.preventDefault();
        }, true);
        this.holder.addEventListener('submit', (event) => event.preventDefault(), true);
        const follow = () => this.follow();
        window.addEventListener('scroll', follow, { capture: true, passive: true });
        window.addEventListener('resize', follow);
        setInterval(follow, 50);
        new MutationObserver(() => {
            clearTimeout(this.mutationTimer);
            this.mutationTimer = setTimeout(() => {
                const step = this.steps[this.index];
                // While the step's own page is on its way, the page on screen is the previous one.
                if (step && this.shownOrder !== step.order && !this.changingPage)
                    this.displayStep();
            }, 300);
        }).observe(this.holder, { childList: true, subtree: true });
    }

    openProductSite() {
        window.open(productSite, '_blank', 'noopener');
    }

    async loadProject(projectIndex) {
        const entry = this.projects[projectIndex];
        if (!entry)
            return;
        const token = ++this.token;
        this.changingPage = false;
        this.projectIndex = projectIndex;
        this.projectName = String(get(entry, 'name', 'project'));
        if (this.menu)
            this.menu.setCurrent(projectIndex);
        this.analytics.send('Open Project', String(get(entry, 'title', '')));
        this.pageCache.clear();
        this.preparedPage = null;
        // The menu names the first step's screen, so it loads and is cleaned while the project file loads.
        const firstScreen = String(get(entry, 'screen', '') || '');
        if (/^[\w-]+$/.test(firstScreen)) {
            const prepared = this.pageText(firstScreen).then(html => this.preparePage(html, firstScreen));
            prepared.catch(() => {});
            this.preparedPage = { folder: firstScreen, prepared };
        }
        let project;
        try {
            project = await fetchJson(publicationPath('assets', this.projectName, 'project.json'));
        } catch (error) {
            console.error('The project could not be loaded:', error);
            return;
        }
        if (token !== this.token)
            return;
        const settings = get(project, 'settings', {});
        this.projectUrl = String(get(settings, 'document.publish.url', '') || '');
        if (get(settings, 'document.name', ''))
            document.title = String(settings['document.name']);
        this.steps = buildStepList(project);
        this.index = -1;
        this.shownOrder = null;
        this.shownFolder = null;
        const first = firstStepIndex(this.steps);
        if (first >= 0)
            await this.goTo(first, true);
    }

    // Moves to a step, showing its page when it differs from the one on screen.
    async goTo(index, forcePage = false) {
        const step = this.steps[index];
        if (!step)
            return;
        this.rememberInput();
        const previous = this.steps[this.index];
        this.index = index;
        this.clearStep();
        if (forcePage || needsPageChange(previous, step) || this.shownFolder !== step.folder) {
            const token = ++this.token;
            this.changingPage = true;
            try {
                await this.showPage(step, token);
            } finally {
                if (token === this.token)
                    this.changingPage = false;
            }
            if (token !== this.token)
                return;
        }
        await this.displayStep();
    }

    async showPage(step, token) {
        window.scrollTo(0, 0);
        this.rootStyle.textContent = step.rootStyle ? `html { ${step.rootStyle.replace(/[<{}]/g, '')} }` : '';
        if (step.useImage) {
            const image = get(step.action.settings, 'step.image.file', '');
            const picture = el('img', {
                className: 'quil-step-image',
                alt: '',
                src: publicationPath('assets', this.projectName, step.folder, String(image)),
            });
            this.holder.replaceChildren(el('div', { className: 'quil-image-page' }, picture));
            this.shownFolder = null;
            await new Promise(resolve => {
                if (picture.complete)
                    resolve();
                picture.addEventListener('load', resolve, { once: true });
                picture.addEventListener('error', resolve, { once: true });
            });
            return;
        }
        let page;
        try {
            page = await this.takePreparedPage(step.folder);
        } catch (error) {
            console.error('The page could not be loaded:', error);
            return;
        }
        if (token !== this.token)
            return;
        const { fragment, scripts } = page;
        this.holder.replaceChildren(fragment);
        this.shownFolder = step.folder;
        this.disableLinks();
        setTimeout(() => this.restoreInputs(), 10);
        setTimeout(() => {
            for (const text of scripts) {
                const script = document.createElement('script');
                script.textContent = text;
                document.body.append(script);
                script.remove();
            }
            this.prefetchNext();
        }, 100);
    }

    // A page's fragment is inserted once, so one prepared ahead is handed out only once.
    async takePreparedPage(folder) {
        const ahead = this.preparedPage;
        this.preparedPage = null;
        if (ahead && ahead.folder === folder)
            return ahead.prepared;
        return this.preparePage(await this.pageText(folder), folder);
    }

    pageText(folder) {
        if (!this.pageCache.has(folder)) {
            const text = fetchText(publicationPath('assets', this.projectName, folder, 'index.html'));
            this.pageCache.set(folder, text);
            text.catch(() => this.pageCache.delete(folder));
        }
        return this.pageCache.get(folder);
    }

    // Parses a saved page inertly, keeps only the page saver's scripts (returned to run later) and
    // removes anything else that could run code in the publisher's site.
    preparePage(html, folder) {
        const template = document.createElement('template');
        template.innerHTML = rewritePageAddresses(html, publicationPath('assets', this.projectName, folder));
        const scripts = [];
        template.content.querySelectorAll('script').forEach(script => {
            if (isSaverScript(script.textContent, script.getAttribute('type') || '', script.hasAttribute('src')))
                scripts.push(rerunText(script.textContent));
            script.remove();
        });
        cleanPage(template);
        // Style sheets and metadata of the page would act on the player's own document.
        template.content.querySelectorAll('link, meta').forEach(node => node.remove());
        template.content.querySelectorAll('iframe, frame').forEach(frame => frame.setAttribute('sandbox', 'allow-same-origin'));
        return { fragment: template.content, scripts };
    }

    prefetchNext() {
        const next = this.steps[nextStepIndex(this.steps, this.index)];
        if (!next || next.useImage || next.folder === this.shownFolder)
            return;
        const folder = next.folder;
        this.pageText(folder).then(html => {
            if (this.prefetch.dataset.folder === folder)
                return;
            const { fragment } = this.preparePage(html, folder);
            // Kept out of sight so its pictures are in the cache when the page is shown; its style
            // sheets would restyle the page on screen.
            fragment.querySelectorAll('style, link').forEach(node => node.remove());
            fragment.querySelectorAll('[class]').forEach(node => node.removeAttribute('class'));
            this.prefetch.replaceChildren(fragment);
            this.prefetch.dataset.folder = folder;
        }).catch(() => {});
    }

    disableLinks() {
        this.holder.querySelectorAll('a.quillet-disable-link').forEach(link => {
            link.setAttribute('href', 'javascript:void(0)');
        });
    }

    restoreInputs() {
        for (const [className, value] of Object.entries(this.inputValues)) {
            const element = findByClass(this.holder, className);
            if (isTextInput(element))
                element.value = value;
        }
    }

    rememberInput() {
        const step = this.steps[this.index];
        if (!step || !step.className)
            return;
        const element = findByClass(this.holder, step.className);
        if (isTextInput(element))
            this.inputValues[step.className] = element.value;
    }

    clearStep() {
        this.shownOrder = null;
        this.view = null;
        this.boxLayer.replaceChildren();
        this.layers.replaceChildren();
        this.highlight.hidden = true;
        this.holder.querySelectorAll('.quil-hotspot').forEach(node => node.remove());
    }

    // Shows the current step's box on the page that is on screen.
    async displayStep() {
        const step = this.steps[this.index];
        if (!step || this.shownOrder === step.order)
            return;
        this.clearStep();
        this.shownOrder = step.order;
        this.analytics.send('Open Widget', step.widget, 'Step ' + step.order);
        const { frame, metrics } = buildBox(step, {
            projectName: this.projectName,
            onAction: (button) => this.act(button),
            formValues: null,
        });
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
                wrap.append(this.arrowElement(metrics, placement));
            wrap.classList.add('quil-anchored-wrap');
            this.boxLayer.append(wrap);
            this.view = { step, element, wrap, frame, metrics, placement, pulseShown: false };
            if (!element && !this.lastRect)
                wrap.hidden = true;
            this.follow();
            this.hidePreloader();
            requestAnimationFrame(() => wrap.classList.remove('quil-entering'));
            this.scrollIntoView();
        } else {
            const layer = el('div', { className: 'quil-floating-layer' });
            const background = get(step.action, 'background', {});
            if (get(background, 'background', false) === true)
                this.addBackdrop(layer, step);
            layer.append(wrap);
            this.boxLayer.append(layer);
            this.view = { step, element: null, wrap, frame, metrics, placement: null };
            this.movePulse(null, metrics);
            this.hidePreloader();
            requestAnimationFrame(() => wrap.classList.remove('quil-entering'));
        }
        this.markCompletion();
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

    arrowElement(metrics, placement) {
        const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
        svg.setAttribute('class', 'quil-arrow');
        svg.setAttribute('aria-hidden', 'true');
        return svg;
    }

    drawArrow(view, width, height) {
        const svg = view.wrap.querySelector('.quil-arrow');
        if (!svg)
            return;
        const { metrics, placement } = view;
        const shape = arrowShape(placement.position, placement.alignment, width, height, metrics.border);
        const key = [width, height].join('x');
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
        const polygon = (points, color) => {
            const node = document.createElementNS('http://www.w3.org/2000/svg', 'polygon');
            node.setAttribute('points', points.map(p => p.join(',')).join(' '));
            node.setAttribute('fill', color);
            return node;
        };
        svg.replaceChildren(...[shape.outer ? polygon(shape.outer, metrics.stroke) : null,
            polygon(shape.inner, metrics.fill)].filter(Boolean));
        if (shape.sharpCorner) {
            const corner = shape.sharpCorner.replace(/-(\w)/, (_, c) => c.toUpperCase());
            view.frame.style['border' + corner[0].toUpperCase() + corner.slice(1) + 'Radius'] = '0';
        }
    }

    // Keeps the anchored box, the backdrop, the highlight and the pulse on the element.
    follow() {
        const view = this.view;
        if (!view || !view.placement)
            return;
        let rect = null;
        // The element may come into the page after the box (content that loads late).
        if ((!view.element || !view.element.isConnected) && !view.step.useImage)
            view.element = findByClass(this.holder, view.step.className);
        if (view.element && view.element.isConnected) {
            const r = viewportRect(view.element);
            if (r.w || r.h)
                rect = r;
        }
        rect = rect || this.lastRect;
        if (!rect)
            return;
        this.lastRect = rect;
        view.wrap.hidden = false;
        const { metrics } = view;
        const width = view.frame.offsetWidth;
        const height = view.frame.offsetHeight;
        const place = placeAnchoredBox(rect, {
            width, height: height - 2 * metrics.border, border: metrics.border, arrow: metrics.arrow,
            position: metrics.position, alignment: metrics.alignment, pulse: metrics.pulse,
        });
        view.wrap.style.left = px(place.left);
        view.wrap.style.top = px(place.top);
        view.boxTop = place.top;
        view.boxHeight = height;
        this.drawArrow(view, width, height);
        this.placeBackdrop(view.step, rect);
        this.placeHighlight(view.step, rect);
        this.movePulse(rect, metrics);
    }

    addBackdrop(layer, step) {
        const background = get(step.action, 'background', {});
        layer.style.background = this.backdropColor(background);
        const blur = Number(get(background, 'background.blur', 0)) || 0;
        if (blur > 0)
            layer.style.backdropFilter = layer.style.webkitBackdropFilter = `blur(${blur}px)`;
    }

    backdropColor(background) {
        const color = String(get(background, 'background.color', 'rgba(0,0,0,0.20)'));
        if (color.endsWith(',1.0)') || color.endsWith(',1.00)')) {
            const alpha = (Number(get(background, 'background.opacity', 20)) || 0) / 100;
            return color.slice(0, color.lastIndexOf(',')) + ',' + alpha + ')';
        }
        return color;
    }

    placeBackdrop(step, rect) {
        const background = get(step.action, 'background', {});
        if (get(background, 'background', false) !== true) {
            this.layers.replaceChildren();
            return;
        }
        if (this.layers.children.length !== 4) {
            const blur = Number(get(background, 'background.blur', 0)) || 0;
            const color = this.backdropColor(background);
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
            this.pulse.classList.remove('quil-pulse-on', 'quil-pulse-moving');
            this.pulse.style.left = '-100px';
            this.pulse.style.top = '-100px';
            return;
        }
        const place = pulsePosition(rect, metrics);
        const order = this.steps[this.index] ? this.steps[this.index].order : null;
        if (this.pulseOrder !== order) {
            // Glides over from the previous step's pulse; while following the element it jumps.
            const wasOn = this.pulse.classList.contains('quil-pulse-on');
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

    scrollIntoView() {
        const view = this.view;
        if (!view || !view.element || view.boxTop === undefined)
            return;
        const top = view.boxTop;
        const height = view.boxHeight;
        if (top >= 0 && top + height <= window.innerHeight)
            return;
        if (inFixedPart(view.element))
            return;
        const part = scrollableAncestor(view.element);
        if (part) {
            const partTop = part.getBoundingClientRect().top;
            part.scrollBy({ top: top - partTop - 100, behavior: 'smooth' });
        } else {
            window.scrollBy({ top: top + height / 2 - window.innerHeight / 2, behavior: 'smooth' });
        }
    }

    hidePreloader() {
        if (!this.preloader.hidden && window.performance && performance.mark)
            performance.mark('quillet-first-step');
        this.preloader.hidden = true;
        document.documentElement.dataset.quilletStep = String(this.steps[this.index] ? this.steps[this.index].order : '');
    }

    onElementClick() {
        const step = this.steps[this.index];
        if (step && step.widget === 'tooltip')
            this.act({ 'action.click': 'next' });
    }

    markCompletion() {
        if (!this.menu || this.menu.isOpen() || this.projects.length < 2 || !isLastStep(this.steps, this.index))
            return;
        this.completed[this.projectIndex] = true;
        this.menu.setCompleted(this.completed);
        this.store.set('completed', this.projects.filter((_, i) => this.completed[i]).map(entry => String(entry.name)));
    }

    openMenu() {
        if (this.menu)
            this.menu.open();
    }

    closeMenu() {
        if (this.menu)
            this.menu.close();
    }

    // Answers a button of the current step (a custom button, a fixed icon, the element or the pulse).
    async act(button) {
        const step = this.steps[this.index];
        if (!step)
            return;
        const action = String(get(button, 'action.click', 'next') || 'next');
        switch (action) {
        case 'previous': {
            const target = previousStepIndex(this.steps, this.index);
            if (target >= 0)
                await this.goTo(target);
            break;
        }
        case 'menu':
            this.rememberInput();
            this.openMenu();
            break;
        case 'url': {
            const address = followableUrl(button);
            if (!address)
                break;
            this.analytics.send('Button Click', 'Open URL', address);
            window.open(address, '_blank', 'noopener');
            break;
        }
        case 'step': {
            const target = stepIndexByOrder(this.steps, get(button, 'action.step', -1));
            if (target < 0)
                break;
            await this.goTo(this.steps[target].widget ? target : nextStepIndex(this.steps, target));
            break;
        }
        case 'complete': {
            if (!this.closeSent) {
                this.closeSent = true;
                this.analytics.send('Button Click', 'Clolse App');
            }
            this.rememberInput();
            const address = String(get(button, 'action.url', '') || '').trim();
            if (!address)
                window.location.assign(productSite);
            else if (isFollowableAddress(address))
                window.location.assign(address);
            break;
        }
        case 'submit':
            await this.submitLead(step, button);
            break;
        default: {
            const target = nextStepIndex(this.steps, this.index);
            if (target >= 0)
                await this.goTo(target);
        }
        }
    }

    async submitLead(step, button) {
        const submit = (Array.isArray(step.action['custom.buttons']) ? step.action['custom.buttons'] : [])
            .find(b => b && b['action.click'] === 'submit') || button;
        const address = String(get(submit, 'action.url', '') || '').trim();
        const form = this.boxLayer.querySelector('.quil-form');
        const fields = form ? Array.from(form.querySelectorAll('input.quil-field')).map(i => [i.name, i.value]) : [];
        let sent = false;
        if (/^https?:/i.test(address) && isFollowableAddress(address)) {
            try {
                const reply = await fetch(address, {
                    method: 'POST',
                    headers: { 'Content-Type': 'application/x-www-form-urlencoded;charset=UTF-8' },
                    body: formBody(fields),
                });
                JSON.parse(await reply.text());
                sent = reply.ok;
            } catch {
                sent = false;
            }
        }
        window.alert(sent ? 'Details Sent Successfully' : 'Error in Sending Details');
        this.analytics.send('Submit', address, 'Step ' + step.order);
    }
}
