// The player: loads the menu file and a project, shows its pages one after the other with the steps
// placed on them, and answers the steps' buttons. Fetching and cleaning pages, showing them, showing
// a step's box, recording events and answering buttons each live in their own module; this one
// holds the visit's state and ties them together.
import { el } from './dom.js';
import { get } from './values.js';
import { createMenu, ctaPosition } from './menu.js';
import { createNotice } from './notice.js';
import { PageLoader, dataBlock, fetchJson } from './page-loader.js';
import { PageView } from './page-view.js';
import { StepView } from './step-view.js';
import { Refresher } from './refresh.js';
import { Tracking } from './tracking.js';
import { productSite, runAction } from './actions.js';
import { publicationPath } from './addresses.js';
import { addListener, headElement, removeListener, rootElement, setTitle, styleSheets } from './own-document.js';
import { afterPaint, holdFontFaces } from './font-faces.js';
import {
    buildStepList, firstPageStep, firstStepIndex, isLastStep, needsPageChange, nextStepIndex,
} from './steps.js';

const icons = './assets/icons/';
// A change of the page holder shows the current step again if it is not on screen, once the page settled.
const pageChangeDelay = 300;
// The player's frame (preloader, logo, menu button) and its page holder join the page with the first
// step, or after this long when the first page takes longer: changing the start page earlier puts a
// rendering pass between the first page's fetch and its cleaning, and a preloader shown for less than
// this only flashes.
const frameDelay = 300;

// The start page's style sheet, copied into the shadow tree; a link to it where its rules cannot be read.
function shadowStyles() {
    // A page's root may set the direction, which "all" leaves alone.
    const reset = el('style', { text: ':host { all: initial; direction: ltr; }' });
    const rules = [];
    for (const sheet of Array.from(styleSheets())) {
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

function keepEnterFromPage(event) {
    if (event.key === 'Enter')
        event.preventDefault();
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
        this.token = 0;
        this.changingPage = false;
        this.mutationTimer = 0;
        this.frameTimer = 0;
        this.loader = new PageLoader();
        this.pageView = new PageView(this.loader);
        this.stepView = new StepView(this.pageView.holder, {
            onAction: (button) => this.act(button),
            onElementClick: () => this.onElementClick(),
            reopenDialog: dialog => this.pageView.reopenDialog(dialog),
        });
        this.pageView.keepsOpen = dialog => this.stepView.holdsElement(dialog);
        this.refresher = new Refresher(() => this.stepView.refresh(), () => this.stepView.isAnchored());
        this.tracking = null;
        this.destroyed = false;
    }

    async start() {
        if (window.performance && performance.mark)
            performance.mark('quillet-start');
        this.releaseFontFaces = holdFontFaces();
        this.buildFrame();
        addListener(document, 'keydown', keepEnterFromPage, true);
        // The start page holds the menu file; an older or hand-made one may not.
        let menuFile = dataBlock('quillet-menu');
        if (!menuFile) {
            try {
                menuFile = await fetchJson('./assets/menu.json');
            } catch (error) {
                console.error('The demo could not be loaded:', error);
                return;
            }
        }
        if (this.destroyed)
            return;
        this.menuFile = menuFile && typeof menuFile === 'object' ? menuFile : {};
        const settings = get(this.menuFile, 'settings', {});
        this.siteAddress = String(get(settings, 'document.publish.url', '') || '') ||
            location.origin + location.pathname.replace(/[^/]*$/, '');
        this.tracking = new Tracking({
            analyticsId: get(settings, 'document.analytics.id', ''),
            siteAddress: this.siteAddress,
            currentUrl: () => this.projectUrl,
        });
        this.tracking.send('Open App', String(get(settings, 'document.title', '') || ''));

        const position = ctaPosition(get(this.menuFile, 'cta', {}));
        this.logo.style[position === 'BottomRight' ? 'left' : 'right'] = '30px';

        this.projects = Array.isArray(this.menuFile.projects)
            ? this.menuFile.projects.filter(entry => entry && typeof entry === 'object') : [];
        if (this.projects.length >= 2) {
            this.completed = this.tracking.completedProjects(this.projects);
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
        this.logo = el('img', {
            className: 'quil-logo', src: icons + 'logo.png', alt: 'Quillet', onclick: () => this.openProductSite(),
        });
        this.preloader = el('img', {
            className: 'quil-preloader', src: icons + 'preloader.png', alt: 'Loading',
            onclick: () => this.openProductSite(),
        });
        this.notice = createNotice(icons + 'phone.png');
        // The player's own elements live in a shadow tree, so the captured page's style sheets cannot
        // change how a box looks, and the player's cannot change the page.
        // Not a div, so that the page's rules for divs give it no box.
        this.ui = el('quil-ui', { className: 'quil-ui' });
        this.pageView.setOwnElements(this.ui);
        this.shadow = this.ui.attachShadow({ mode: 'open' });
        this.shadow.append(...shadowStyles(), ...this.stepView.elements, this.logo, this.preloader,
            this.notice.element);
        this.frameTimer = setTimeout(() => this.showFrame(), frameDelay);
        this.refresher.listen(this.pageView.holder, () => {
            clearTimeout(this.mutationTimer);
            this.mutationTimer = setTimeout(() => {
                const step = this.steps[this.index];
                // While the step's own page is on its way, the page on screen is the previous one.
                if (step && this.stepView.shownOrder !== step.order && !this.changingPage)
                    this.displayStep();
            }, pageChangeDelay);
        });
    }

    showFrame() {
        clearTimeout(this.frameTimer);
        if (this.destroyed || this.ui.isConnected)
            return;
        headElement().append(this.pageView.rootStyle);
        this.root.append(this.pageView.holder, this.pageView.prefetch, this.ui);
        // The first page may have come before its holder joined the page, where its styles do not act.
        this.pageView.propagateBody();
    }

    // Takes the player out of the page: its elements, listeners, timers and observer, as if it had
    // never started. Loads still on their way are dropped.
    destroy() {
        if (this.destroyed)
            return;
        this.destroyed = true;
        ++this.token;
        removeListener(document, 'keydown', keepEnterFromPage, true);
        this.refresher.destroy();
        clearTimeout(this.mutationTimer);
        clearTimeout(this.frameTimer);
        this.stepView.destroy();
        this.pageView.destroy();
        if (this.notice)
            this.notice.destroy();
        if (this.ui)
            this.ui.remove();
    }

    openProductSite() {
        window.open(productSite, '_blank', 'noopener');
    }

    async loadProject(projectIndex) {
        const entry = this.projects[projectIndex];
        if (!entry || this.destroyed)
            return;
        const token = ++this.token;
        this.changingPage = false;
        this.projectIndex = projectIndex;
        this.projectName = String(get(entry, 'name', 'project'));
        if (this.menu)
            this.menu.setCurrent(projectIndex);
        this.tracking.send('Open Project', String(get(entry, 'title', '')));
        this.loader.setProject(this.projectName, String(get(entry, 'screen', '') || ''));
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
            setTitle(String(settings['document.name']));
        this.steps = buildStepList(project);
        this.index = -1;
        this.stepView.shownOrder = null;
        this.pageView.shownFolder = null;
        const first = firstStepIndex(this.steps);
        if (first >= 0)
            await this.goTo(first, true);
        else
            await this.showWithoutSteps(firstPageStep(project));
    }

    // A project without a step shows its first screen as it is, instead of the preloader for ever; in a
    // group the menu leads on from there.
    async showWithoutSteps(page) {
        this.stepView.clear();
        if (page) {
            const token = ++this.token;
            this.changingPage = true;
            try {
                await this.pageView.show(page, () => token === this.token, () => {});
            } finally {
                if (token === this.token)
                    this.changingPage = false;
            }
            if (token !== this.token)
                return;
        }
        this.showFrame();
        this.hidePreloader();
    }

    // Moves to a step, showing its page when it differs from the one on screen.
    async goTo(index, forcePage = false) {
        const step = this.steps[index];
        if (!step || this.destroyed)
            return;
        this.rememberInput();
        const previous = this.steps[this.index];
        this.index = index;
        this.stepView.clear();
        if (forcePage || needsPageChange(previous, step) || this.pageView.shownFolder !== step.folder) {
            const token = ++this.token;
            this.changingPage = true;
            try {
                await this.pageView.show(step, () => token === this.token, () => this.prefetchNext());
            } finally {
                if (token === this.token)
                    this.changingPage = false;
            }
            if (token !== this.token)
                return;
        }
        this.displayStep();
    }

    prefetchNext() {
        this.pageView.prefetchPage(this.steps[nextStepIndex(this.steps, this.index)]);
    }

    rememberInput() {
        this.pageView.rememberInput(this.steps[this.index]);
    }

    // Shows the current step's box on the page that is on screen.
    displayStep() {
        const step = this.steps[this.index];
        if (!step || this.stepView.shownOrder === step.order)
            return;
        this.tracking.send('Open Widget', step.widget, 'Step ' + step.order);
        this.showFrame();
        this.stepView.show(step, this.projectName);
        this.hidePreloader();
        this.markCompletion();
    }

    hidePreloader() {
        if (!this.preloader.hidden && window.performance && performance.mark)
            performance.mark('quillet-first-step');
        this.preloader.hidden = true;
        if (this.releaseFontFaces) {
            afterPaint(this.releaseFontFaces);
            this.releaseFontFaces = null;
        }
        rootElement().dataset.quilletStep = String(this.steps[this.index] ? this.steps[this.index].order : '');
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
        this.tracking.saveCompleted(this.projects, this.completed);
    }

    openMenu() {
        if (this.menu)
            this.menu.open();
    }

    closeMenu() {
        if (this.menu)
            this.menu.close();
    }

    act(button) {
        return runAction(this, button);
    }
}
