// The page holder: shows a step's captured page (or its picture), keeps what the visitor typed across
// pages, and keeps the next page out of sight so that its pictures are cached when it is shown.
import { el } from './dom.js';
import { get } from './values.js';
import { findByClass, isTextInput } from './find.js';
import { publicationPath } from './addresses.js';
import { attachDeclaredRoots } from './shadow-roots.js';
import { restoreScrollPositions } from './scroll-positions.js';
import { showModalDialogs } from './dialogs.js';
import { bodyTag } from './page-loader.js';
import {
    addListener, bodyElement, createElement, element as read, queryAll, removeListener, rootElement,
} from './own-document.js';

// A link of the page, HTML or SVG. The event's path holds the page's forms, so the name is read through
// the prototype.
const isLink = node => node instanceof Element && ['a', 'area'].includes(read.localName(node));

// What a body hands to the viewport: its overflow, and its background's longhands.
const overflows = ['overflow-x', 'overflow-y'];
const backgrounds = ['background-color', 'background-image', 'background-position', 'background-size',
    'background-repeat', 'background-attachment', 'background-origin', 'background-clip'];

// Root attributes the player keeps whatever page it shows: its own style (see propagateBody) and marks.
const playerRootAttribute = /^(style|data-quillet-.*)$/i;

// A text as a CSS string.
function cssString(text) {
    return '"' + String(text).replace(/[\\"\n\r\f]/g, c => '\\' + c.charCodeAt(0).toString(16) + ' ') + '"';
}

// A colour attribute's value as the browser reads it on a body (the legacy rules: "red", "ff0000" and
// "#f00" alike), or '' when it names none.
function legacyColor(value) {
    const probe = el('table', { bgcolor: value, style: { display: 'none' } });
    rootElement().append(probe);
    const color = getComputedStyle(probe).backgroundColor;
    probe.remove();
    return /^rgb\(/.test(color) ? color : '';
}

// What the body's presentational attributes ask for, as style rules that count less than any rule of
// the page, as the attributes do (in a layer the player's style sheet declares before the page's):
// colours of the page, its text and links, a background picture and the old margin attributes.
function bodyHints(body) {
    const rules = [];
    const own = [];
    const colorOf = name => (body.hasAttribute(name) ? legacyColor(body.getAttribute(name)) : '');
    const background = colorOf('bgcolor');
    if (background)
        own.push(`background-color: ${background}`);
    const text = colorOf('text');
    if (text)
        own.push(`color: ${text}`);
    const picture = (body.getAttribute('background') || '').trim();
    if (picture)
        own.push(`background-image: url(${cssString(picture)})`);
    const margins = { marginwidth: ['left', 'right'], marginheight: ['top', 'bottom'], leftmargin: ['left'],
        rightmargin: ['right'], topmargin: ['top'], bottommargin: ['bottom'] };
    for (const [name, sides] of Object.entries(margins)) {
        const value = parseInt(body.getAttribute(name) || '', 10);
        if (value >= 0)
            sides.forEach(side => own.push(`margin-${side}: ${value}px`));
    }
    if (own.length)
        rules.push(`:where(#quillet_tag) { ${own.join('; ')} }`);
    for (const [name, state] of [['link', 'link'], ['vlink', 'visited'], ['alink', 'active']]) {
        const color = colorOf(name);
        if (color)
            rules.push(`:where(#quillet_tag a:${state}) { color: ${color} }`);
    }
    return rules.length ? [`@layer quil-body-attributes {\n${rules.join('\n')}\n}`] : [];
}

// The page root's style attribute as a rule for the player's root that wins over the page's own rules
// for it, as a style attribute does, and loses to their important ones.
function rootStyleRule(text) {
    const probe = createElement('span');
    probe.setAttribute('style', String(text).replace(/[<{}]/g, ''));
    const declarations = Array.from(probe.style).map(name =>
        `${name}: ${probe.style.getPropertyValue(name)} !important`);
    return declarations.length ? `html { ${declarations.join('; ')} }` : '';
}

// While the page shows a modal dialog, everything outside the topmost one is inert, and the browser keeps a
// popover shown after it inert too unless it stands inside that dialog. The player's own elements then go
// into a popover of the player's own, a child of the page's topmost modal dialog shown after it: drawn above
// the dialog, out of its box, and taking clicks, while the page's dialog stays the one that blocks the page
// and acts as on the live page. The player's elements stand in the holder's shadow root, where no rule of
// the page reaches; the holder's own rules there win over every rule of the page, important ones too, and
// hide its backdrop and generated content.
const topLayerStyle = `:host { all: initial !important; display: block !important; position: fixed !important;
    inset: 0 !important; width: auto !important; height: auto !important; max-width: none !important;
    max-height: none !important; margin: 0 !important; padding: 0 !important; border: 0 !important;
    overflow: visible !important; background: transparent !important; pointer-events: none !important;
    visibility: visible !important; opacity: 1 !important; }
:host::backdrop, :host::before, :host::after { display: none !important; content: none !important; }`;
const call = Function.prototype.call;
const showModal = call.bind(HTMLDialogElement.prototype.showModal);
const showDialog = call.bind(HTMLDialogElement.prototype.show);
const showPopover = call.bind(HTMLElement.prototype.showPopover);
const hidePopover = call.bind(HTMLElement.prototype.hidePopover);
const matches = call.bind(Element.prototype.matches);
const isConnected = call.bind(Object.getOwnPropertyDescriptor(Node.prototype, 'isConnected').get);
const dialogOpen = call.bind(Object.getOwnPropertyDescriptor(HTMLDialogElement.prototype, 'open').get);
const isDialog = node => node instanceof Element && read.localName(node) === 'dialog';
// Browsers from before :modal (Chromium 105) and popovers (Chromium 114), the editor's engine among them:
// only the player shows a page's dialog modal there (no page script runs), and its elements stand in the
// holder inside the dialog, drawn with it rather than above it.
const knowsModal = CSS.supports('selector(:modal)');
const knowsPopover =
    CSS.supports('selector(:popover-open)') && typeof HTMLElement.prototype.showPopover === 'function';
const isModal = (dialog, shownModal) => isConnected(dialog) && dialogOpen(dialog) &&
    (knowsModal ? matches(dialog, ':modal') : shownModal.has(dialog));
const popoverShown = element => knowsPopover && matches(element, ':popover-open');

// The open shadow roots below `root`, those inside them too, but not below `skip`.
function shadowRootsBelow(root, skip, found = []) {
    for (const node of queryAll(root, '*')) {
        const shadow = node === skip ? null : read.shadowRoot(node);
        if (shadow) {
            found.push(shadow);
            shadowRootsBelow(shadow, skip, found);
        }
    }
    return found;
}

// Whether a submission sends the form away, which would take the visitor off the player; a form of
// method "dialog" only closes its dialog, as on the live page.
function sendsAway(event) {
    const submitter = event.submitter;
    const method = submitter && read.hasAttribute(submitter, 'formmethod')
        ? read.getAttribute(submitter, 'formmethod') : read.getAttribute(event.target, 'method');
    return String(method || '').trim().toLowerCase() !== 'dialog';
}

function painted(style) {
    const clear = /^transparent$|^rgba\(.*,\s*0\)$/;
    return style.backgroundImage !== 'none' || !clear.test(style.backgroundColor);
}

export class PageView {
    constructor(loader) {
        this.loader = loader;
        // Neither is a div: the page's rules for divs would give them a box of their own.
        this.holder = el('quil-page', { id: 'quilPageHolder' });
        this.prefetch = el('quil-prefetch', { className: 'quil-prefetch', 'aria-hidden': 'true' });
        this.rootStyle = el('style', { id: 'quilRootStyle' });
        // The player's root as the start page wrote it; each page's root adds its own attributes to these.
        const root = rootElement();
        this.ownRoot = root.getAttributeNames().filter(name => !playerRootAttribute.test(name))
            .map(name => [name, root.getAttribute(name)]);
        this.shownFolder = null;
        this.scrollPending = false;
        // The player's own elements (setOwnElements), and where they stand while no page dialog is modal.
        this.ownElements = null;
        this.ownHome = null;
        // The page's modal dialogs in the order they were shown, the topmost last; the page's dialogs shown
        // modal, and open, so far; and whether the shown step needs a dialog to stay (its element is in it).
        this.modalOrder = [];
        this.everModal = new WeakSet();
        this.everOpen = new WeakSet();
        this.keepsOpen = () => false;
        this.topLayer = el('quil-top-layer', { id: 'quilTopLayer', popover: 'manual' });
        this.topShadow = this.topLayer.attachShadow({ mode: 'open' });
        this.topShadow.append(el('style', { text: topLayerStyle }));
        // Dialogs the page opens, closes or takes away, in its shadow roots too (watchRoot), move the
        // player's elements at once: a dialog's close event comes a task later.
        this.dialogWatch = new MutationObserver(records => this.noteDialogs(records));
        this.watchRoot(this.holder);
        this.inputValues = {};
        this.timers = new Set();
        // What the shown page's body gave the viewport: the properties set on the player's root, and the
        // wrapper with its own style attribute from before.
        this.bodyOnRoot = { names: [], wrapper: null, style: null };
        this.onResize = () => this.propagateBody();
        addListener(window, 'resize', this.onResize);
        // Links of the page keep their own addresses, which its rules may select on (a[href^="/"]), and go
        // nowhere: HTML and SVG links, in the page's shadow roots too (whose targets reach the holder as
        // their hosts), and by any button.
        const stayOnPage = (event) => {
            if (event.composedPath().some(node => isLink(node)))
                event.preventDefault();
        };
        this.holder.addEventListener('click', stayOnPage, true);
        this.holder.addEventListener('auxclick', stayOnPage, true);
        this.holder.addEventListener('submit', (event) => {
            if (sendsAway(event))
                event.preventDefault();
        }, true);
    }

    later(callback, ms) {
        const timer = setTimeout(() => {
            this.timers.delete(timer);
            callback();
        }, ms);
        this.timers.add(timer);
    }

    // Shows the step's page; `isCurrent` tells whether the step is still the one to show once the
    // page is there, and `afterShown` runs a moment after it is shown.
    async show(step, isCurrent, afterShown) {
        window.scrollTo(0, 0);
        this.takeOwnElementsBack();
        this.clearBodyOnRoot();
        if (step.useImage) {
            const image = get(step.action.settings, 'step.image.file', '');
            const picture = el('img', {
                className: 'quil-step-image',
                alt: '',
                src: publicationPath('assets', this.loader.projectName, step.folder, String(image)),
            });
            this.holder.replaceChildren(el('div', { className: 'quil-image-page' }, picture));
            this.applyRoot(step, null);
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
            page = await this.loader.take(step.folder);
        } catch (error) {
            console.error('The page could not be loaded:', error);
            return;
        }
        if (!isCurrent())
            return;
        this.holder.replaceChildren(page.fragment);
        this.applyRoot(step, page);
        attachDeclaredRoots(this.holder);
        this.shownFolder = step.folder;
        this.propagateBody();
        this.scrollPending = true;
        this.restoreScroll();
        this.later(() => this.restoreInputs(), 10);
        this.later(afterShown, 100);
    }

    // Scrolls the shown page's inner elements where the capture found them, once the holder is in the
    // page (a hidden element does not scroll); the visitor's own scrolling is left alone after that.
    restoreScroll() {
        if (!this.scrollPending || !this.holder.isConnected)
            return;
        this.scrollPending = false;
        restoreScrollPositions(this.holder);
        this.showModalDialogs();
    }

    setOwnElements(element) {
        this.ownElements = element;
        // Where it stands among the page's elements, their rules must not give it a box of its own.
        element.style.setProperty('display', 'contents', 'important');
    }

    // The page's modal dialogs are modal again once the holder is in the page; the player's own
    // elements then go above them.
    showModalDialogs() {
        const shown = [];
        showModalDialogs(this.holder, shown);
        this.modalOrder = shown;
        shown.forEach(dialog => this.everModal.add(dialog));
        const roots = [this.holder, ...shadowRootsBelow(this.holder, this.topLayer)];
        roots.forEach(root => queryAll(root, 'dialog').forEach(dialog => {
            if (dialogOpen(dialog))
                this.everOpen.add(dialog);
        }));
        roots.slice(1).forEach(root => this.watchRoot(root));
        this.keepOnTop(true);
    }

    watchRoot(root) {
        this.dialogWatch.observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['open'] });
    }

    // A dialog of the page shown modal goes on top of the order; the player's elements follow the topmost.
    // One the visitor closed while the step points into it opens again before it is drawn closed.
    noteDialogs(records) {
        let raise = false;
        for (const { type, target } of records) {
            if (type !== 'attributes' || !isDialog(target))
                continue;
            this.modalOrder = this.modalOrder.filter(dialog => dialog !== target);
            if (isConnected(target) && !dialogOpen(target) && this.keepsOpen(target))
                this.reopenDialog(target);
            if (isConnected(target) && dialogOpen(target))
                this.everOpen.add(target);
            if (isModal(target, this.everModal)) {
                this.modalOrder.push(target);
                this.everModal.add(target);
                raise = true;
            }
        }
        this.keepOnTop(raise);
    }

    // Opens a closed dialog of the page again as it was shown, modal or not; false when it cannot be, or
    // was never open on this page.
    reopenDialog(dialog) {
        if (!this.everOpen.has(dialog))
            return false;
        try {
            if (this.everModal.has(dialog))
                showModal(dialog);
            else
                showDialog(dialog);
            return true;
        } catch {
            return false;
        }
    }

    topModal() {
        this.modalOrder = this.modalOrder.filter(dialog => isModal(dialog, this.everModal));
        return this.modalOrder.length ? this.modalOrder[this.modalOrder.length - 1] : null;
    }

    // Puts the player's own elements into the holder inside the page's topmost modal dialog, shown after
    // it (again when `raise`: a dialog shown since stands above it), and back where they were when no
    // page dialog is modal.
    keepOnTop(raise = false) {
        const own = this.ownElements;
        const top = this.topModal();
        if (!own || !top) {
            this.takeOwnElementsBack();
            return;
        }
        if (read.parentNode(own) !== this.topShadow) {
            // Not on screen yet: it goes there with the frame, and comes here with the next change.
            if (!read.parentNode(own))
                return;
            this.ownHome = read.parentNode(own);
            this.topShadow.append(own);
        }
        // Taken out of the page, the holder is no longer shown.
        if (read.parentNode(this.topLayer) !== top)
            read.appendChild(top, this.topLayer);
        else if (raise && popoverShown(this.topLayer))
            hidePopover(this.topLayer);
        if (knowsPopover && !popoverShown(this.topLayer)) {
            try {
                showPopover(this.topLayer);
            } catch {
                // Not in the document any more: the player is being taken down.
            }
        }
    }

    takeOwnElementsBack() {
        if (this.ownHome && this.ownElements && read.parentNode(this.ownElements) === this.topShadow)
            this.ownHome.append(this.ownElements);
        this.ownHome = null;
        if (popoverShown(this.topLayer))
            hidePopover(this.topLayer);
        if (read.parentNode(this.topLayer))
            read.remove(this.topLayer);
    }

    // Gives the player's root what the shown page's root carried, in place of the previous page's: its
    // attributes (theme, language and direction, classes), the colour scheme its metadata asked for, its
    // style attribute (the step's root style), and the hints of its body's presentational attributes.
    applyRoot(step, page) {
        this.setRootAttributes(page ? page.rootAttributes : []);
        const rules = [];
        if (step.rootStyle)
            rules.push(rootStyleRule(step.rootStyle));
        if (page && page.colorScheme)
            rules.push(`:where(html) { color-scheme: ${page.colorScheme} }`);
        const body = this.holder.querySelector(`:scope > ${bodyTag}`);
        if (body)
            rules.push(...bodyHints(body));
        const text = rules.join('\n');
        if (this.rootStyle.textContent !== text)
            this.rootStyle.textContent = text;
    }

    // The player's own root attributes and the page's (none for the player alone), changing only what
    // differs: every change of the root restyles the whole page.
    setRootAttributes(pageAttributes) {
        const wanted = new Map(this.ownRoot);
        for (const [name, value] of pageAttributes) {
            const key = name.toLowerCase();
            // The player's own classes stay beside the page's.
            wanted.set(key, key === 'class' && wanted.has(key) ? `${wanted.get(key)} ${value}` : value);
        }
        const root = rootElement();
        for (const name of root.getAttributeNames()) {
            if (!playerRootAttribute.test(name) && !wanted.has(name))
                root.removeAttribute(name);
        }
        for (const [name, value] of wanted) {
            try {
                if (root.getAttribute(name) !== value)
                    root.setAttribute(name, value);
            } catch {
                // A name the parser took but an attribute cannot have here.
            }
        }
    }

    restoreRoot() {
        this.setRootAttributes([]);
    }

    // Gives the shown page's body back what propagateBody took from it.
    clearBodyOnRoot() {
        const root = rootElement();
        for (const name of this.bodyOnRoot.names)
            root.style.removeProperty(name);
        const { wrapper, style } = this.bodyOnRoot;
        if (wrapper && style === null)
            wrapper.removeAttribute('style');
        else if (wrapper)
            wrapper.setAttribute('style', style);
        this.bodyOnRoot = { names: [], wrapper: null, style: null };
    }

    // In the page, the browser gave the body's overflow to the viewport and, where the root painted no
    // background, the body's background to the whole canvas. The body is the wrapper div here: what it
    // gave away goes to the player's root, the viewport's, and the wrapper keeps none of it, or it
    // would scroll by itself (taking the page's sticky parts with it) and paint only behind the content.
    propagateBody() {
        this.clearBodyOnRoot();
        // The first page may have come before its holder joined the page: it is laid out here then.
        this.restoreScroll();
        const wrapper = this.holder.querySelector(':scope > #quillet_tag');
        if (!wrapper || !this.holder.isConnected)
            return;
        const root = rootElement();
        const rootStyle = getComputedStyle(root);
        const bodyStyle = getComputedStyle(wrapper);
        const moved = {};
        const keep = {};
        if (overflows.every(name => rootStyle.getPropertyValue(name) === 'visible') &&
            overflows.some(name => bodyStyle.getPropertyValue(name) !== 'visible')) {
            for (const name of overflows)
                moved[name] = bodyStyle.getPropertyValue(name);
            keep.overflow = 'visible';
        }
        if (!painted(rootStyle) && painted(bodyStyle)) {
            for (const name of backgrounds)
                moved[name] = bodyStyle.getPropertyValue(name);
            keep.background = 'none';
        }
        if (Object.keys(keep).length)
            this.bodyOnRoot = { names: [], wrapper, style: wrapper.getAttribute('style') };
        for (const [name, value] of Object.entries(keep))
            wrapper.style.setProperty(name, value, 'important');
        for (const [name, value] of Object.entries(moved)) {
            root.style.setProperty(name, value, 'important');
            this.bodyOnRoot.names.push(name);
        }
    }

    prefetchPage(step) {
        if (!step || step.useImage || step.folder === this.shownFolder)
            return;
        const folder = step.folder;
        this.loader.text(folder).then(html => {
            if (this.prefetch.dataset.folder === folder)
                return;
            const { fragment } = this.loader.prepare(html, folder);
            // Kept out of sight so its pictures are in the cache when the page is shown; its style
            // sheets would restyle the page on screen.
            fragment.querySelectorAll('style, link').forEach(node => node.remove());
            fragment.querySelectorAll('[class]').forEach(node => read.removeAttribute(node, 'class'));
            this.prefetch.replaceChildren(fragment);
            this.prefetch.dataset.folder = folder;
        }).catch(() => {});
    }

    restoreInputs() {
        for (const [className, value] of Object.entries(this.inputValues)) {
            const element = findByClass(this.holder, className);
            if (isTextInput(element))
                element.value = value;
        }
    }

    rememberInput(step) {
        if (!step || !step.className)
            return;
        const element = findByClass(this.holder, step.className);
        if (isTextInput(element))
            this.inputValues[step.className] = element.value;
    }

    destroy() {
        removeListener(window, 'resize', this.onResize);
        this.clearBodyOnRoot();
        this.restoreRoot();
        this.timers.forEach(timer => clearTimeout(timer));
        this.timers.clear();
        this.dialogWatch.disconnect();
        this.takeOwnElementsBack();
        this.holder.remove();
        this.prefetch.remove();
        this.rootStyle.remove();
    }
}
