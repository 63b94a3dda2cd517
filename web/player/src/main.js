// The web player's entry point: starts the player in the start page's root element. The start page
// loads this one module script; what has to run before the player comes first, in the same file,
// since every further script is one more request before the player can start.
import './runtime.js';
import './polyfills.js';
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
