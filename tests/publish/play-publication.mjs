// Plays a publication as a visitor's browser would, from a loopback server over the folder that holds
// it, up to the first step and the fonts it shows. Prints one line of JSON: every path the server was
// asked for, whatever was asked of another host, and the font faces the page loaded.
//
// Media files of the publication named after the folder are each shown in the player's page, as the player
// shows them (pictures as images, videos as videos), under its content policy: "media" tells for each
// whether the browser showed it; "firstMedia" whether the player's own element of the first step did
// ("none" when the step shows no media frame).
//
// With --faces=A,B the font faces named ("Lora 700 normal") are awaited: they load only once the text
// that shows them is laid out.
//
// node play-publication.mjs [--faces=face,...] <publication folder> [media file relative to it ...]
import path from 'node:path';
import { launchBrowser, openPage } from '../player/support/browser.mjs';
import { waitStep } from '../player/support/player.mjs';
import { startServer } from '../player/support/server.mjs';

const args = process.argv.slice(2);
const facesArg = args[0]?.startsWith('--faces=') ? args.shift() : '';
const awaitedFaces = facesArg ? facesArg.slice('--faces='.length).split(',') : [];
const folder = path.resolve(args[0]);
const mediaFiles = args.slice(1);

// In the page: whether the element shows its picture, once it has loaded or failed.
async function shown(files) {
    const settle = node => new Promise(resolve => {
        const video = node.tagName === 'VIDEO';
        const result = () => (video ? node.videoWidth : node.naturalWidth) > 0 ? 'shown' : 'empty';
        if (video ? node.readyState >= 2 : node.complete && node.naturalWidth > 0)
            return resolve(result());
        setTimeout(() => resolve('timeout'), 10000);
        node.addEventListener(video ? 'loadeddata' : 'load', () => resolve(result()));
        node.addEventListener('error', () => resolve(`error ${node.error ? node.error.code : ''}`.trim()), true);
    });
    const first = quilUi().querySelector('.quil-box .quil-media');
    const results = { first: first ? await settle(first) : 'none', files: {} };
    for (const file of files) {
        const video = /\.(mp4|m4v|webm|ogg)$/i.test(file);
        const node = document.createElement(video ? 'video' : 'img');
        if (video)
            node.muted = true;
        node.src = './' + file.split('/').map(encodeURIComponent).join('/');
        document.body.append(node);
        results.files[file] = await settle(node);
        node.remove();
    }
    return results;
}
const seen = {};
const server = await startServer(path.dirname(folder));
const browser = await launchBrowser();
try {
    const { page, outside } = await openPage(browser.browser, server.origin);
    await page.goto(`${server.origin}/${encodeURIComponent(path.basename(folder))}/index.html`);
    await waitStep(page, 1, 20000);
    // A loaded machine may lay the step's text out after the fonts' first ready: wait frame by frame until
    // the awaited faces have loaded, or 10 s passed.
    seen.fonts = await page.evaluate(async shows => {
        const loaded = () => Array.from(document.fonts).filter(face => face.status === 'loaded')
            .map(face => `${face.family.replace(/"/g, '')} ${face.weight} ${face.style}`);
        const end = performance.now() + 10000;
        for (;;) {
            await document.fonts.ready;
            const faces = loaded();
            if (shows.every(face => faces.includes(face)) || performance.now() > end)
                return faces;
            await new Promise(resolve => requestAnimationFrame(() => resolve()));
        }
    }, awaitedFaces);
    const media = await page.evaluate(shown, mediaFiles);
    seen.firstMedia = media.first;
    seen.media = media.files;
    seen.requests = server.requests;
    seen.outside = outside;
    seen.errors = page.errors || [];
} catch (error) {
    seen.failure = String(error);
} finally {
    await browser.close();
    await server.close();
}
console.log(JSON.stringify(seen));
