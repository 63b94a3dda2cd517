// The table of hostile pages shared with the program's tests (tests/data/hostile/pages.json), with each
// row's marker code in place: code that posts "fired:<name>" to the top window when it runs. REMOTE is
// the other site's origin: by default a loopback port where nothing answers; REMOTEHOST its host and port.
import fs from 'node:fs';
import path from 'node:path';
import { sourceDir } from './fixture.mjs';

const table = JSON.parse(fs.readFileSync(path.join(sourceDir, 'tests/data/hostile/pages.json'), 'utf8'));

// A row marked storedOnly stands for a hand-made or older screen, never captured. `remoteHost` is what
// stands for REMOTEHOST (the origin's host and port by default).
export function hostileRows(frameAddress = 'frame.html', remoteOrigin = 'http://127.0.0.1:9',
    remoteHost = new URL(remoteOrigin).host) {
    return table.pages.map(row => {
        const mark = table.mark.replaceAll('NAME', row.name);
        return {
            name: row.name,
            click: row.click || '',
            body: row.body.replaceAll('MARK', mark).replaceAll('FRAME', frameAddress)
                .replaceAll('REMOTEHOST', remoteHost).replaceAll('REMOTE', remoteOrigin),
            storedOnly: row.storedOnly === true,
            frame: row.frame ? row.frame.replaceAll('MARK', mark) : '',
        };
    });
}

// Records in the page (and its frames' messages to it) every marker that fires, from the first script on.
export async function recordMarkers(page) {
    await page.evaluateOnNewDocument(() => {
        window.__fired = [];
        window.addEventListener('message', event => {
            if (String(event.data).startsWith('fired:'))
                window.__fired.push(String(event.data));
        });
    });
}
