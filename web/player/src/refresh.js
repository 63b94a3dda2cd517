// Asks for the shown step to be placed again whenever the page may have moved under it: scrolling,
// resizing, content added to the page, and a slow poll for elements that move by themselves
// (animations, late pictures). However often it is asked, the refresh runs once per animation frame,
// and only while `isNeeded` says there is something to place: a frame asked for nothing still costs
// the page a rendering pass, which would hold up the first page while it loads.
import { addListener, removeListener } from './own-document.js';

export const pollInterval = 50;

export class Refresher {
    constructor(refresh, isNeeded = () => true) {
        this.refresh = refresh;
        this.isNeeded = isNeeded;
        this.frame = 0;
        this.interval = 0;
        this.observer = null;
        this.requireRefresh = () => {
            if (this.frame || !this.isNeeded())
                return;
            this.frame = requestAnimationFrame(() => {
                this.frame = 0;
                this.refresh();
            });
        };
    }

    // `onPageChange` is told when elements are added to or removed from the page holder.
    listen(holder, onPageChange) {
        addListener(window, 'scroll', this.requireRefresh, { capture: true, passive: true });
        addListener(window, 'resize', this.requireRefresh);
        this.interval = setInterval(this.requireRefresh, pollInterval);
        this.observer = new MutationObserver(onPageChange);
        this.observer.observe(holder, { childList: true, subtree: true });
    }

    destroy() {
        removeListener(window, 'scroll', this.requireRefresh, { capture: true });
        removeListener(window, 'resize', this.requireRefresh);
        clearInterval(this.interval);
        cancelAnimationFrame(this.frame);
        this.frame = 0;
        if (this.observer)
            this.observer.disconnect();
        this.observer = null;
    }
}
