// The web player's entry point: starts the player in the start page's root element.
import { Player } from './player.js';

function start() {
    const root = document.querySelector('app-root') || document.body;
    window.quilletPlayer = new Player(root);
    window.quilletPlayer.start();
}

if (document.readyState === 'loading')
    document.addEventListener('DOMContentLoaded', start, { once: true });
else
    start();
