// The menu of a group's projects and the call-to-action button that opens it.
import { el, px } from './dom.js';

function get(object, key, fallback) {
    return object && Object.prototype.hasOwnProperty.call(object, key) && object[key] !== null ? object[key] : fallback;
}

function font(family) {
    return `'${String(family || 'Montserrat').replace(/'/g, '')}', Montserrat, sans-serif`;
}

// Keyed by the names the style editor stores.
const corners = {
    BottomLeft: { bottom: '30px', left: '30px' },
    BottomRight: { bottom: '30px', right: '30px' },
    TopLeft: { top: '30px', left: '30px' },
    TopRight: { top: '30px', right: '30px' },
    BottomCentre: { bottom: '30px', left: '50%', transform: 'translateX(-50%)' },
    TopCentre: { top: '30px', left: '50%', transform: 'translateX(-50%)' },
};

export function ctaPosition(cta) {
    const position = String(get(cta, 'position', 'BottomLeft'));
    // Own keys only: "constructor" is no corner.
    return Object.prototype.hasOwnProperty.call(corners, position) ? position : 'BottomLeft';
}

// The menu button's caption: "document.menu.cta", or "Menu" where the old settings hold "undefined".
export function ctaCaption(settings) {
    const caption = get(settings, 'document.menu.cta', '');
    if (get(settings, 'document.cta', '') === 'undefined' || !String(caption).trim())
        return 'Menu';
    return String(caption);
}

export function createMenu(menuFile, handlers) {
    const settings = get(menuFile, 'settings', {});
    const cta = get(menuFile, 'cta', {});
    const contents = get(menuFile, 'contents', {});
    const overlay = get(menuFile, 'overlay', {});
    const projects = Array.isArray(menuFile.projects) ? menuFile.projects : [];
    const position = ctaPosition(cta);

    const circle = el('span', {
        className: 'quil-cta-circle',
        style: {
            background: String(get(cta, 'circle.background.color', '#ffffff')),
            color: String(get(cta, 'circle.text.color', '#000000')),
            fontFamily: font(get(cta, 'circle.text.font', 'Montserrat')),
        },
    });
    const button = el('button', {
        type: 'button',
        className: 'quil-cta',
        style: {
            ...corners[position],
            background: String(get(cta, 'background.color', '#6089f7')),
            borderRadius: px(Number(get(cta, 'corner.radius', 8)) || 0),
            color: String(get(cta, 'text.color', '#ffffff')),
            fontFamily: font(get(cta, 'text.font', 'Montserrat')),
        },
        onclick: () => handlers.open(),
    }, [circle, el('span', { className: 'quil-cta-text', text: ctaCaption(settings) })]);

    const layer = el('div', {
        className: 'quil-menu-layer',
        style: { background: String(get(overlay, 'background.color', 'rgba(0,0,0,0.5)')) },
        onclick: (event) => {
            if (event.target === layer)
                handlers.close();
        },
    });
    const panelPlace = { ...corners[position] };
    for (const side of ['top', 'bottom', 'left', 'right']) {
        if (panelPlace[side] === '30px')
            panelPlace[side] = '50px';
    }
    const panel = el('div', {
        className: 'quil-menu',
        role: 'dialog',
        'aria-modal': 'true',
        style: { ...panelPlace, background: String(get(contents, 'background.color', '#ffffff')) },
    });
    layer.append(panel);

    let current = 0;
    let completed = projects.map(() => false);

    function render() {
        const done = completed.filter(Boolean).length;
        const percent = projects.length ? Math.round(done * 100 / projects.length) : 0;
        const description = String(get(settings, 'document.description', '') || '');
        panel.replaceChildren(
            el('div', { className: 'quil-menu-head' }, [
                el('div', {
                    className: 'quil-menu-title',
                    text: String(get(settings, 'document.title', '') || ''),
                    style: { color: String(get(contents, 'title.color', '#000')), fontFamily: font(get(contents, 'title.font')) },
                }),
                el('button', {
                    type: 'button', className: 'quil-menu-close', 'aria-label': 'Close',
                    onclick: () => handlers.closeAndRestart(),
                }, '\u00d7'),
            ]),
            description ? el('div', {
                className: 'quil-menu-description',
                text: description,
                style: { color: String(get(contents, 'strapline.color', '#555')), fontFamily: font(get(contents, 'strapline.font')) },
            }) : null,
            el('ol', { className: 'quil-menu-list' }, projects.map((project, index) => {
                const selected = index === current;
                return el('li', {
                    className: 'quil-menu-row' + (selected ? ' quil-selected' : '') + (completed[index] ? ' quil-completed' : ''),
                    style: { background: selected ? String(get(contents, 'selection.background.color', '#eef2fe')) : '' },
                    tabindex: '0',
                    onclick: () => handlers.choose(index),
                    onkeyup: (event) => {
                        if (event.key === ' ')
                            handlers.choose(index);
                    },
                }, [
                    el('span', {
                        className: 'quil-menu-number',
                        text: completed[index] ? '\u2713' : String(index + 1),
                        style: {
                            background: String(get(contents, selected ? 'selection.circle.background.color'
                                : 'unselected.circle.background.color', selected ? '#6089f7' : '#e6e6e6')),
                            color: String(get(contents, selected ? 'selection.circle.text.color'
                                : 'unselected.circle.text.color', selected ? '#fff' : '#333')),
                            fontFamily: font(get(contents, 'circle.font')),
                        },
                    }),
                    el('span', { className: 'quil-menu-entry' }, [
                        el('span', {
                            className: 'quil-menu-entry-title', text: String(get(project, 'title', '')),
                            style: { color: String(get(contents, 'group.title.color', '#000')), fontFamily: font(get(contents, 'group.title.font')) },
                        }),
                        el('span', {
                            className: 'quil-menu-entry-description', text: String(get(project, 'description', '')),
                            style: { color: String(get(contents, 'group.strapline.color', '#666')), fontFamily: font(get(contents, 'group.strapline.font')) },
                        }),
                    ]),
                ]);
            })),
            el('div', { className: 'quil-menu-progress' }, [
                el('span', { className: 'quil-menu-bar' }, el('span', {
                    className: 'quil-menu-bar-fill',
                    style: { width: percent + '%', background: String(get(contents, 'percentage.loader.color', '#60fe53')) },
                })),
                el('span', { className: 'quil-menu-percent', text: percent + '%' }),
            ]),
            el('button', { type: 'button', className: 'quil-powered', text: 'Powered By Quillet', onclick: () => handlers.site() }),
        );
        circle.textContent = String(current + 1);
    }

    render();
    return {
        button,
        layer,
        isOpen: () => layer.classList.contains('quil-open'),
        open() {
            render();
            layer.classList.add('quil-open');
        },
        close() {
            layer.classList.remove('quil-open');
        },
        setCurrent(index) {
            current = index;
            render();
        },
        setCompleted(list) {
            completed = projects.map((_, index) => !!list[index]);
            render();
        },
    };
}
