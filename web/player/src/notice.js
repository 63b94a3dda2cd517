// The notice that covers windows too narrow for a captured desktop page; `destroy` takes it away
// with its listener.
import { el } from './dom.js';
import { addListener, removeListener } from './own-document.js';

export const narrowWidth = 800;

export function createNotice(phoneIcon) {
    let dismissed = false;
    const notice = el('div', { className: 'quil-notice', role: 'alertdialog', 'aria-modal': 'true' }, [
        el('div', { className: 'quil-notice-card' }, [
            el('img', { className: 'quil-notice-phone', src: phoneIcon, alt: '' }),
            el('p', { className: 'quil-notice-title', text: 'Screen is too small to view this experience.' }),
            el('p', { className: 'quil-notice-text', text: 'Please view on a larger screen' }),
            el('button', {
                type: 'button',
                className: 'quil-notice-button',
                text: 'Got It!',
                onclick: () => {
                    dismissed = true;
                    update();
                },
            }),
        ]),
    ]);
    function update() {
        notice.hidden = dismissed || window.innerWidth >= narrowWidth;
    }
    addListener(window, 'resize', update);
    update();
    return {
        element: notice,
        destroy() {
            removeListener(window, 'resize', update);
            notice.remove();
        },
    };
}
