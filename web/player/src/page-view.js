// The page holder: shows a step's captured page (or its picture), keeps what the visitor typed across
// pages, and keeps the next page out of sight so that its pictures are cached when it is shown.
import { el } from './dom.js';
import { get } from './values.js';
import { findByClass, isTextInput } from './find.js';
import { publicationPath } from './addresses.js';
import { attachDeclaredRoots } from './shadow-roots.js';
import { restoreScrollPositions } from './scroll-positions.js';

// What a body hands to the viewport: its overflow, and its background's longhands.
const overflows = ['overflow-x', 'overflow-y'];
const backgrounds = ['background-color', 'background-image', 'background-position', 'background-size',
    'background-repeat', 'background-attachment', 'background-origin', 'background-clip'];

function painted(style) {
    const clear = /^transparent$|^rgba\(.*,\s*0\)$/;
    return style.backgroundImage !== 'none' || !clear.test(style.backgroundColor);
}

export class PageView {
    constructor(loader) {
        this.loader = loader;
        this.holder = el('div', { id: 'quilPageHolder' });
        this.prefetch = el('div', { className: 'quil-prefetch', 'aria-hidden': 'true' });
        this.rootStyle = el('style', { id: 'quilRootStyle' });
        this.shownFolder = null;
        this.scrollPending = false;
        this.inputValues = {};
        this.timers = new Set();
        // What the shown page's body gave the viewport: the properties set on the player's root, and the
        // wrapper with its own style attribute from before.
        this.bodyOnRoot = { names: [], wrapper: null, style: null };
        this.onResize = () => this.propagateBody();
        window.addEventListener('resize', this.onResize);
        this.holder.addEventListener('click', (event) => {
            const link = event.target.closest && event.target.closest('a');
            if (link && this.holder.contains(link))
                event.preventDefault();
        }, true);
        this.holder.addEventListener('submit', (event) => event.preventDefault(), true);
    }

    later(callback, ms) {
        const timer = setTimeout(() => {
            this.timers.delete(timer);
            callback();
        }, ms);
        this.timers.add(timer);
    }

    // Shows the step's page; `isCurrent` tells whether the step is still the one to show once the
    // page is there, and `afterShown` runs once the page's own scripts ran.
    async show(step, isCurrent, afterShown) {
        window.scrollTo(0, 0);
        this.rootStyle.textContent = step.rootStyle ? `html { ${step.rootStyle.replace(/[<{}]/g, '')} }` : '';
        this.clearBodyOnRoot();
        if (step.useImage) {
            const image = get(step.action.settings, 'step.image.file', '');
            const picture = el('img', {
                className: 'quil-step-image',
                alt: '',
                src: publicationPath('assets', this.loader.projectName, step.folder, String(image)),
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
            page = await this.loader.take(step.folder);
        } catch (error) {
            console.error('The page could not be loaded:', error);
            return;
        }
        if (!isCurrent())
            return;
        const { fragment, scripts } = page;
        this.holder.replaceChildren(fragment);
        attachDeclaredRoots(this.holder);
        this.shownFolder = step.folder;
        this.propagateBody();
        this.scrollPending = true;
        this.restoreScroll();
        this.disableLinks();
        this.later(() => this.restoreInputs(), 10);
        this.later(() => {
            for (const text of scripts) {
                const script = document.createElement('script');
                script.textContent = text;
                document.body.append(script);
                script.remove();
            }
            afterShown();
        }, 100);
    }

    // Scrolls the shown page's inner elements where the capture found them, once the holder is in the
    // page (a hidden element does not scroll); the visitor's own scrolling is left alone after that.
    restoreScroll() {
        if (!this.scrollPending || !this.holder.isConnected)
            return;
        this.scrollPending = false;
        restoreScrollPositions(this.holder);
    }

    // Gives the shown page's body back what propagateBody took from it.
    clearBodyOnRoot() {
        const root = document.documentElement;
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
        const root = document.documentElement;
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

    rememberInput(step) {
        if (!step || !step.className)
            return;
        const element = findByClass(this.holder, step.className);
        if (isTextInput(element))
            this.inputValues[step.className] = element.value;
    }

    destroy() {
        window.removeEventListener('resize', this.onResize);
        this.clearBodyOnRoot();
        this.timers.forEach(timer => clearTimeout(timer));
        this.timers.clear();
        this.holder.remove();
        this.prefetch.remove();
        this.rootStyle.remove();
    }
}
