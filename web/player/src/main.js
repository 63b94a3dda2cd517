// The web player's entry point: starts the player in the start page's root element.
import { Player } from './player.js';
import { addListener, bodyElement, querySelector, readyState } from './own-document.js';

function start() {
    const root = querySelector('app-root') || bodyElement();
    window.quilletPlayer = new Player(root);
    window.quilletPlayer.start();
}

if (readyState() === 'loading')
    addListener(document, 'DOMContentLoaded', start, { once: true });
else
    start();
