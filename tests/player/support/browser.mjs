// Debian's Chromium driven headless; every request to another host than the loopback server is
// answered here (a stub analytics script that records its calls, an empty page for video players) or
// refused, so nothing leaves the machine.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export const chromiumPath = process.env.QUILLET_CHROMIUM || '/usr/bin/chromium';

const analyticsStub = `
window.__analyticsCalls = [];
(function () {
    var layer = window.dataLayer = window.dataLayer || [];
    function record(entry) { window.__analyticsCalls.push(Array.prototype.slice.call(entry)); }
    layer.forEach(record);
    var push = layer.push.bind(layer);
    layer.push = function (entry) { record(entry); return push(entry); };
})();`;

// `loopbackHosts` are further loopback addresses (127.0.0.2, ...) the browser may reach, so that a test can
// see what a page asks of them.
export async function launchBrowser({ loopbackHosts = [] } = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-chromium-'));
    const excluded = ['127.0.0.1', ...loopbackHosts].map(host => `EXCLUDE ${host}`).join(', ');
    const browser = await puppeteer.launch({
        executablePath: chromiumPath,
        headless: true,
        userDataDir: profile,
        args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
            '--disable-component-update', '--no-first-run', '--disable-dev-shm-usage',
            // Nothing but loopback resolves, whatever a page or a new window asks for.
            `--host-resolver-rules=MAP * ~NOTFOUND, ${excluded}`],
    });
    return {
        browser,
        async close() {
            await browser.close();
            fs.rmSync(profile, { recursive: true, force: true });
        },
    };
}

// A new page whose requests stay on the loopback origin. `outside` lists what was asked elsewhere.
// `origins` are further loopback origins the page may reach (a frame of another origin).
// `intercept: false` leaves every request to the browser (no round trip to node per request, as in a
// visitor's browser): the host resolver rules still keep it on loopback, and an outside request
// fails; `outside` then lists those failures.
export async function openPage(browser, origin, { width = 1280, height = 800, origins = [], intercept = true } = {}) {
    const page = await browser.newPage();
    await page.setViewport({ width, height });
    const outside = [];
    const dialogs = [];
    // The player's elements sit in a shadow tree; page functions of the tests reach it through this. While
    // a page's modal dialog in a shadow root holds them, they are in that root.
    await page.evaluateOnNewDocument(() => {
        const find = root => root.querySelector('.quil-ui') || Array.from(root.querySelectorAll('*'))
            .map(node => node.shadowRoot && find(node.shadowRoot)).find(Boolean) || null;
        window.quilUi = () => find(document).shadowRoot;
    });
    if (intercept) {
        await interceptOutside(page, origin, origins, outside);
    } else {
        page.on('requestfailed', request => {
            const url = request.url();
            if (!url.startsWith(origin + '/') && !origins.some(other => url.startsWith(other + '/')))
                outside.push(url);
        });
    }
    page.on('dialog', async dialog => {
        dialogs.push(dialog.message());
        await dialog.accept();
    });
    page.on('pageerror', error => {
        page.errors = page.errors || [];
        page.errors.push(String(error));
    });
    return { page, outside, dialogs };
}

async function interceptOutside(page, origin, origins, outside) {
    await page.setRequestInterception(true);
    page.on('request', request => {
        const url = request.url();
        if (url.startsWith(origin + '/') || origins.some(other => url.startsWith(other + '/')) || url.startsWith('data:') || url.startsWith('blob:') || url === 'about:blank' ||
            url.startsWith('about:srcdoc')) {
            request.continue();
            return;
        }
        outside.push(url);
        const host = (() => {
            try {
                return new URL(url).hostname;
            } catch {
                return '';
            }
        })();
        if (host === 'www.googletagmanager.com')
            request.respond({ status: 200, contentType: 'text/javascript', body: analyticsStub });
        else if (host === 'www.youtube.com' || host === 'player.vimeo.com')
            request.respond({ status: 200, contentType: 'text/html', body: '<!doctype html><title>video</title>' });
        else
            request.abort('blockedbyclient');
    });
}
