// The step list of a project and moving through it; pure, so it is tested under node.

const anchoredWidgets = new Set(['tooltip', 'walkthrough']);

export function isAnchored(step) {
    return anchoredWidgets.has(step.widget);
}

function setting(object, key, fallback) {
    const settings = object && typeof object.settings === 'object' && object.settings ? object.settings : {};
    return key in settings ? settings[key] : fallback;
}

// Every step of every page, ordered by "step.order" (which counts over the whole document); page order
// and the order in the file break ties, so a damaged file still gives a usable sequence.
export function buildStepList(project) {
    const pages = Array.isArray(project && project.pages) ? project.pages : [];
    const entries = [];
    pages.forEach((page, pageIndex) => {
        const actions = Array.isArray(page && page.actions) ? page.actions : [];
        actions.forEach((action, actionIndex) => {
            if (!action || typeof action !== 'object')
                return;
            const order = Number(setting(action, 'step.order', 0));
            entries.push({
                order: Number.isFinite(order) ? order : 0,
                widget: String(setting(action, 'step.widget', '') || ''),
                useImage: setting(action, 'step.use.image', false) === true,
                className: String(setting(action, 'step.class.name', '') || ''),
                folder: String(setting(page, 'document.page.folder', '') || ''),
                rootStyle: String(setting(page, 'document.page.root.style', '') || ''),
                pageIndex,
                actionIndex,
                action,
            });
        });
    });
    entries.sort((a, b) => a.order - b.order || a.pageIndex - b.pageIndex || a.actionIndex - b.actionIndex);
    return entries;
}

// The index of the next step to show after `index`, passing over steps without a widget; -1 at the end.
export function nextStepIndex(steps, index) {
    for (let i = index + 1; i < steps.length; ++i) {
        if (steps[i].widget)
            return i;
    }
    return -1;
}

export function previousStepIndex(steps, index) {
    for (let i = index - 1; i >= 0; --i) {
        if (steps[i].widget)
            return i;
    }
    return -1;
}

// The first step to show in a project: the first with a widget.
export function firstStepIndex(steps) {
    return nextStepIndex(steps, -1);
}

// What a project without a step to show shows instead: its first page that has a folder, as a step
// without a widget; null when no page has one.
export function firstPageStep(project) {
    const pages = Array.isArray(project && project.pages) ? project.pages : [];
    for (const [pageIndex, page] of pages.entries()) {
        const folder = String(setting(page, 'document.page.folder', '') || '');
        if (folder) {
            return {
                order: 0, widget: '', useImage: false, className: '', folder,
                rootStyle: String(setting(page, 'document.page.root.style', '') || ''),
                pageIndex, actionIndex: -1, action: {},
            };
        }
    }
    return null;
}

// A jump target is a step's "step.order"; -1 when no step has it.
export function stepIndexByOrder(steps, order) {
    const wanted = Number(order);
    return steps.findIndex(step => step.order === wanted);
}

// Whether moving from one step to another needs the page holder to show a different page.
export function needsPageChange(from, to) {
    return !from || from.folder !== to.folder || from.useImage || to.useImage;
}

export function isLastStep(steps, index) {
    return index >= 0 && nextStepIndex(steps, index) < 0;
}
