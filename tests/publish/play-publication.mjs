// Plays a publication as a visitor's browser would, from a loopback server over the folder that holds
// it, up to the first step and the fonts it shows. Prints one line of JSON: every path the server was
// asked for, whatever was asked of another host, and the font faces the page loaded.
//
// node play-publication.mjs <publication folder>
import path from 'node:path';
import { launchBrowser, openPage } from '../player/support/browser.mjs';
import { waitStep } from '../player/support/player.mjs';
import { startServer } from '../player/support/server.mjs';

const folder = path.resolve(process.argv[2]);
const seen = {};
const server = await startServer(path.dirname(folder));
const browser = await launchBrowser();
try {
    const { page, outside } = await openPage(browser.browser, server.origin);
    await page.goto(`${server.origin}/${encodeURIComponent(path.basename(folder))}/index.html`);
    await waitStep(page, 1, 20000);
    seen.fonts = await page.evaluate(async () => {
        await document.fonts.ready;
        return Array.from(document.fonts).filter(face => face.status === 'loaded')
            .map(face => `${face.family.replace(/"/g, '')} ${face.weight} ${face.style}`);
    });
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
