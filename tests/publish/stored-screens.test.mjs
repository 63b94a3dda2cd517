// What a publication sends for a screen folder is what the cleaner wrote, and nothing else. Each row is a
// demo of stored screens that no capture wrote (older, copied in or made by hand), published by the
// program's publication build with its cleaner (capture_publish --stored), then opened in Chromium: each
// published screen by itself, from file:// and from a loopback server that names no character set, and
// the player. A row fails when anything of a page runs, anything is asked of another loopback host, a
// page navigates, or a file other than the cleaner's output is sent.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { startServer } from '../player/support/server.mjs';
import { launchBrowser } from '../player/support/browser.mjs';
import { waitStep } from '../player/support/player.mjs';

const program = process.env.QUILLET_CAPTURE_PUBLISH;
const otherHost = '127.0.0.2';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quillet-stored-'));
const cacheFolder = path.join(os.homedir(), '.cache', 'quillet', 'screen-checks');
// A PNG and a JPEG as the program writes them, by their first bytes.
const png = Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex');
const jpeg = Buffer.from('ffd8ffe000104a464946', 'hex');
const marker = "console.log('FIRED')";

let browser;
let server;
let other;
let otherOrigin;
let harness;

// The other loopback host: it counts every connection, a preconnect's too.
function startOtherHost() {
    let connections = 0;
    const host = http.createServer((request, response) => response.end('other host'));
    host.on('connection', () => { connections += 1; });
    return new Promise(resolve => host.listen(0, otherHost, () => resolve({
        origin: `http://${otherHost}:${host.address().port}`,
        connections: () => connections,
        close: () => new Promise(done => { host.closeAllConnections(); host.close(done); }),
    })));
}

// The publication build as a child answering one line per command.
function startHarness() {
    const env = { ...process.env, QT_QPA_PLATFORM: 'offscreen' };
    delete env.XDG_CACHE_HOME;
    const child = spawn(program, ['--stored'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
    let log = '';
    child.stderr.on('data', chunk => { log = (log + chunk).slice(-4000); });
    const waiting = [];
    readline.createInterface({ input: child.stdout }).on('line', line => waiting.shift()?.(line));
    return {
        ask(fields, timeout = 150000) {
            return new Promise((resolve, reject) => {
                const timer = setTimeout(() => {
                    waiting.splice(waiting.indexOf(answer), 1);
                    reject(new Error(`no answer to ${fields[0]} in ${timeout} ms; ${log.slice(-600)}`));
                }, timeout);
                const answer = line => {
                    clearTimeout(timer);
                    resolve(line.split('\t'));
                };
                waiting.push(answer);
                child.stdin.write(`${fields.join('\t')}\n`);
            });
        },
        kill() {
            child.kill('SIGKILL');
        },
    };
}

const page = (head, body) => '<!DOCTYPE html><html><head><title>Stored screen</title>' +
    `<style>h1 { color: rgb(1, 2, 3); }</style>${head}</head><body><h1>Kept text</h1>${body}</body></html>`;
const cleanPage = () => page('', '<p>A clean page.</p>');
const hostilePage = () => page(`<meta http-equiv="refresh" content="0;url=${otherOrigin}/navigated">` +
    `<link rel="preconnect" href="${otherOrigin}">`, '<p>A hostile page.</p>');
// Two texts of one size, of `least` bytes or more, padded with text the cleaning keeps.
function sameSize(a, b, least = 0) {
    const length = Math.max(a.length, b.length, least);
    const pad = text => text.replace('</body>', `<p hidden>${'.'.repeat(length - text.length)}</p></body>`);
    return [pad(a), pad(b)];
}

function write(file, bytes) {
    fs.mkdirSync(path.dirname(file), { recursive: true });
    fs.writeFileSync(file, bytes);
}

// Two files of one size with one modification time, written within one tick of the change time.
function writeTwins(first, second, [a, b]) {
    for (let attempt = 0; attempt < 50; ++attempt) {
        write(first, a);
        write(second, b);
        const time = new Date(Math.floor(Date.now() / 1000) * 1000);
        fs.utimesSync(first, time, time);
        fs.utimesSync(second, time, time);
        const ms = file => fs.statSync(file, { bigint: true }).ctimeNs / 1000000n;
        if (ms(first) === ms(second))
            return;
    }
    throw new Error('no two writes within one millisecond');
}

function clearCache() {
    fs.rmSync(path.dirname(cacheFolder), { recursive: true, force: true });
}

// Each row: `screens(dir)` lays out the demo's folder; `between(demo, publish)` runs between a first
// publication and the one that is checked; `left` is what must stay at home; `sent` what a screen folder
// sends besides its page; `fails` the error a publication must end with.
const rows = {
    'clean control': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, '<html><body>editor</body></html>');
            write(`${dir}/Screen001/index_to_upload.html`, cleanPage());
            write(`${dir}/Screen001/thumbnail.png`, png);
            write(`${dir}/Screen001/20260101_120000_000.jpg`, jpeg);
            write(`${dir}/Screen001/assets/clip.png`, png);
            write(`${dir}/Screen001/assets/clip.mp4_screenshot.png`, png);
        },
        sent: ['20260101_120000_000.jpg', 'assets/clip.mp4_screenshot.png', 'assets/clip.png', 'thumbnail.png'],
    },
    'refresh and preconnect inside a select': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, page('', '<select>' +
                `<meta http-equiv="refresh" content="0;url=${otherOrigin}/navigated">` +
                `<link rel="preconnect" href="${otherOrigin}"><option>o</option></select>`));
        },
    },
    'a stateful character set hides an onerror': {
        screens(dir) {
            // Read as ISO-2022-JP, "ESC $ B" turns what follows into two-byte characters up to "ESC ( B":
            // the policy the build puts after the doctype, and the start of the text area that holds the
            // picture as text for a reader of UTF-8.
            write(`${dir}/Screen001/index.html`, Buffer.from('<!DOCTYPE html \x1b$B>\x1b(B' +
                '<meta charset="ISO-2022-JP"><title>Stored screen</title><h1>Kept text</h1>' +
                `<p>\x1b$B<textarea>\x1b(B<img src="missing.png" onerror="${marker}"></textarea></p>`, 'latin1'));
        },
    },
    'the upload page is a link': {
        screens(dir) {
            write(`${work}/elsewhere.html`, cleanPage());
            write(`${dir}/Screen001/index.html`, hostilePage());
            fs.symlinkSync(`${work}/elsewhere.html`, `${dir}/Screen001/index_to_upload.html`);
        },
        left: ['Screen001/index_to_upload.html'],
    },
    'the upload page is a folder': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, hostilePage());
            fs.mkdirSync(`${dir}/Screen001/index_to_upload.html`);
        },
        left: ['Screen001/index_to_upload.html'],
    },
    'files beside the page': {
        screens(dir) {
            write(`${dir}/Screen001/index_to_upload.html`, cleanPage());
            write(`${dir}/Screen001/index.html`, '<html><body>editor</body></html>');
            write(`${dir}/Screen001/other.htm`, `<script>${marker}</script>`);
            write(`${dir}/Screen001/picture.svg`,
                `<svg xmlns="http://www.w3.org/2000/svg"><script>${marker}</script></svg>`);
            write(`${dir}/Screen001/index.html.unreadable-20260101-120000`, hostilePage());
            write(`${dir}/Screen001/assets/more.svg`, `<svg xmlns="http://www.w3.org/2000/svg"></svg>`);
            write(`${dir}/Screen001/assets/deeper/clip.png`, png);
            write(`${dir}/Screen001/pages/index.html`, hostilePage());
            fs.symlinkSync(`${dir}/Screen001/thumbnail.png`, `${dir}/Screen001/linked.png`);
            write(`${dir}/Screen001/thumbnail.png`, png);
        },
        sent: ['thumbnail.png'],
        left: ['Screen001/assets/deeper', 'Screen001/assets/more.svg',
            'Screen001/index.html.unreadable-20260101-120000', 'Screen001/linked.png', 'Screen001/other.htm',
            'Screen001/pages', 'Screen001/picture.svg'],
    },
    'a page written between its read and the record': {
        screens(dir) {
            // Large enough that the writer is done before the reader looks at the file again.
            const [clean, hostile] = sameSize(cleanPage(), hostilePage(), 8 << 20);
            write(`${dir}/Screen001/index.html`, clean);
            write(`${work}/written-later.html`, hostile);
        },
        async first(demo) {
            const answer = await harness.ask(['rewrite-on-read', `${demo}/Screen001/index.html`,
                `${work}/written-later.html`]);
            assert.equal(answer[0], 'ok', answer.join(' '));
        },
        between: () => {},
    },
    'a screen folder moved down': {
        screens(dir) {
            writeTwins(`${dir}/Screen001/index.html`, `${dir}/Screen002/index.html`,
                sameSize(cleanPage(), hostilePage()));
        },
        between(demo) {
            // As deleting the first screen does.
            fs.rmSync(`${demo}/Screen001`, { recursive: true });
            fs.renameSync(`${demo}/Screen002`, `${demo}/Screen001`);
            const project = JSON.parse(fs.readFileSync(`${demo}/project.json`, 'utf8'));
            project.pages = project.pages.slice(0, 1);
            fs.writeFileSync(`${demo}/project.json`, JSON.stringify(project));
        },
    },
    'two screen folders swapped': {
        screens(dir) {
            writeTwins(`${dir}/Screen001/index.html`, `${dir}/Screen002/index.html`,
                sameSize(cleanPage(), hostilePage()));
        },
        between(demo) {
            fs.renameSync(`${demo}/Screen001`, `${demo}/swap`);
            fs.renameSync(`${demo}/Screen002`, `${demo}/Screen001`);
            fs.renameSync(`${demo}/swap`, `${demo}/Screen002`);
        },
    },
    'the record is a FIFO': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, hostilePage());
            fs.mkdirSync(cacheFolder, { recursive: true });
            execFileSync('mkfifo', [`${cacheFolder}/record.json`]);
        },
    },
    'the record is a link to an endless device': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, hostilePage());
            fs.mkdirSync(cacheFolder, { recursive: true });
            // /dev/zero's own kind, made here: what writes through the link replaces this one only.
            fs.rmSync(`${work}/zero`, { force: true });
            execFileSync('mknod', [`${work}/zero`, 'c', '1', '5']);
            fs.symlinkSync(`${work}/zero`, `${cacheFolder}/record.json`);
        },
        after() {
            assert.ok(fs.statSync(`${work}/zero`).isCharacterDevice(), 'the record was written through its link');
        },
    },
    'the record is another user\'s, in a folder open to all': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, hostilePage());
        },
        async first(demo) {
            const answer = await harness.ask(['forge', `${demo}/Screen001/index.html`, cacheFolder]);
            assert.equal(answer[0], 'ok', answer.join(' '));
            fs.chmodSync(cacheFolder, 0o777);
            fs.chownSync(`${cacheFolder}/record.json`, 65534, 65534);
        },
    },
    'the cache folder is a link': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, hostilePage());
            write(`${work}/linked-cache/keep.html`, 'not ours to delete');
            fs.chmodSync(`${work}/linked-cache`, 0o755);
            fs.mkdirSync(path.dirname(cacheFolder), { recursive: true });
            fs.symlinkSync(`${work}/linked-cache`, cacheFolder);
        },
        async first(demo) {
            const answer = await harness.ask(['forge', `${demo}/Screen001/index.html`, `${work}/linked-cache`]);
            assert.equal(answer[0], 'ok', answer.join(' '));
        },
        after() {
            assert.ok(fs.existsSync(`${work}/linked-cache/keep.html`), 'a file where the link points was deleted');
            assert.equal(fs.statSync(`${work}/linked-cache`).mode & 0o777, 0o755,
                'the mode of the folder the link points at changed');
        },
    },
    'a screen page is missing': {
        screens(dir) {
            write(`${dir}/Screen001/index.html`, cleanPage());
            write(`${dir}/Screen002/thumbnail.png`, png);
        },
        fails: /The screen page of .*Screen002 is missing/,
    },
};

// What a page does when it is opened: runs, asks another host, navigates.
async function visit(url, { player = false } = {}) {
    const page = await browser.browser.newPage();
    const seen = { fired: [], navigated: [], asked: [] };
    const connections = other.connections();
    // The player's elements sit in a shadow tree, which waitStep reaches through this.
    await page.evaluateOnNewDocument(() => {
        window.quilUi = () => document.querySelector('.quil-ui').shadowRoot;
    });
    page.on('console', message => {
        if (message.text().includes('FIRED'))
            seen.fired.push(message.text());
    });
    page.on('request', request => {
        if (request.url().startsWith(otherOrigin))
            seen.asked.push(request.url());
    });
    // The player may change the address's hash; a page of its own is another place.
    const place = address => new URL(address).href.replace(/#.*$/, '');
    page.on('framenavigated', frame => {
        if (frame === page.mainFrame() && place(frame.url()) !== place(url))
            seen.navigated.push(frame.url());
    });
    try {
        await page.goto(url, { waitUntil: 'load' });
        if (player)
            await waitStep(page, 1, 20000);
        // A refresh of no delay leaves at once: a moment more shows it, there is nothing to wait for.
        await new Promise(resolve => setTimeout(resolve, 300));
    } finally {
        await page.close();
    }
    if (other.connections() > connections)
        seen.asked.push(`${other.connections() - connections} connection(s)`);
    return seen;
}

function filesBelow(folder, prefix = '') {
    return fs.readdirSync(folder, { withFileTypes: true }).flatMap(entry => entry.isDirectory()
        ? filesBelow(path.join(folder, entry.name), `${prefix}${entry.name}/`) : [`${prefix}${entry.name}`]).sort();
}

before(async () => {
    assert.ok(program, 'QUILLET_CAPTURE_PUBLISH names the publishing program');
    other = await startOtherHost();
    otherOrigin = other.origin;
    server = await startServer(work, { htmlType: 'text/html' });
    browser = await launchBrowser({ loopbackHosts: [otherHost] });
    harness = startHarness();
});

after(async () => {
    harness?.kill();
    await browser?.close();
    await server?.close();
    await other?.close();
    fs.rmSync(work, { recursive: true, force: true });
});

for (const [name, row] of Object.entries(rows)) {
    test(name, async () => {
        clearCache();
        const source = fs.mkdtempSync(path.join(work, 'row-'));
        row.screens(source);
        const demoName = `Row ${path.basename(source).slice(4)}`;
        try {
            let answer = await harness.ask(['demo', demoName, source]);
            assert.equal(answer[0], 'ok', answer.join(' '));
            const demo = answer[1];
            await row.first?.(demo);
            if (row.between) {
                answer = await harness.ask(['publish', demoName]);
                assert.equal(answer[0], 'ok', answer.join(' '));
                await row.between(demo);
            }
            answer = await harness.ask(['publish', demoName]);
            if (row.fails) {
                assert.equal(answer[0], 'fail', 'the publication went on without its screen page');
                assert.match(answer[1], row.fails);
                return;
            }
            assert.equal(answer[0], 'ok', answer.join(' '));
            const publication = answer[1];
            // Every way the row fails, so that one does not hide another.
            const problems = [];
            // Each line names the demo and the screen as the user knows them, the file, and why it stays.
            const left = answer[2] ? answer[2].split('|').map(line => {
                const [, screen, file, why] = /^"[^"]*", screen (\d+): (.*) \((.+)\)$/.exec(line) || [];
                return screen && why ? `Screen${screen.padStart(3, '0')}/${file}` : `unparsed: ${line}`;
            }) : [];
            if (JSON.stringify(left.sort()) !== JSON.stringify(row.left || []))
                problems.push(`left at home: ${left.join(', ') || 'nothing'}`);
            try {
                row.after?.();
            } catch (error) {
                problems.push(error.message);
            }

            server.setRoot(path.dirname(publication));
            const served = file => `${server.origin}/${path.relative(path.dirname(publication), file)
                .split(path.sep).map(encodeURIComponent).join('/')}`;
            const screens = path.join(publication, 'assets', 'project');
            const folders = fs.readdirSync(screens).filter(entry => entry.startsWith('Screen'));
            assert.ok(folders.length > 0);
            const noted = (what, seen) => Object.entries(seen).filter(([, list]) => list.length)
                .forEach(([kind, list]) => problems.push(`${what} ${kind}: ${list.join(', ')}`));
            for (const folder of folders) {
                const sent = filesBelow(path.join(screens, folder));
                if (JSON.stringify(sent) !== JSON.stringify(['index.html', ...(row.sent || [])].sort()))
                    problems.push(`${folder} sent ${sent.join(', ')}`);
                // The cleaner's own serialisation: a byte order mark, then its doctype, declared UTF-8.
                const file = path.join(screens, folder, 'index.html');
                const text = fs.readFileSync(file, 'utf8');
                if (!/^\ufeff(?:<!DOCTYPE[^>]*>)?<html[^>]*><head><meta charset="utf-8">/.test(text))
                    problems.push(`${folder}/index.html is not the cleaner's output`);
                if (!text.includes('Kept text'))
                    problems.push(`${folder}/index.html lost its text`);
                noted(`${folder} by file:`, await visit(`file://${file}`));
                noted(`${folder} by http:`, await visit(served(file)));
            }
            noted('player', await visit(served(path.join(publication, 'index.html')), { player: true }));
            assert.deepEqual(problems, []);
        } catch (error) {
            // A publication that hangs keeps the program busy: the next row gets a new one.
            if (/no answer/.test(String(error))) {
                harness.kill();
                harness = startHarness();
            }
            throw error;
        } finally {
            clearCache();
        }
    });
}

// Stored pages in the character sets pages come in, one demo of one screen each, published together: each
// published page says what the stored one said when Chromium opened it, and opens with the UTF-8 byte
// order mark, however it was stored or recorded.
const utf16be = text => {
    const bytes = Buffer.from(text, 'utf16le');
    for (let i = 0; i + 1 < bytes.length; i += 2)
        [bytes[i], bytes[i + 1]] = [bytes[i + 1], bytes[i]];
    return bytes;
};
const storedPage = (head, body) => `<!DOCTYPE html><html><head>${head}<title>Stored screen</title></head>` +
    `<body><h1>Kept text</h1><p id="said">${body}</p></body></html>`;
// Bytes of other character sets, of the text in each row's comment.
const charsetRows = {
    // "Café Müller – 10 €", and a BOM that no declaration outranks.
    'UTF-8 with a byte order mark': () => Buffer.concat([Buffer.from('efbbbf', 'hex'),
        Buffer.from(storedPage('<meta charset="windows-1252">', 'Café Müller – 10 €'))]),
    'UTF-8 declared, without a byte order mark': () =>
        Buffer.from(storedPage('<meta charset="utf-8">', 'Café Müller – 10 €')),
    'UTF-16LE': () => Buffer.concat([Buffer.from('fffe', 'hex'),
        Buffer.from(storedPage('', 'Café Müller – Ελληνικά – 日本語'), 'utf16le')]),
    'UTF-16BE': () => Buffer.concat([Buffer.from('feff', 'hex'),
        utf16be(storedPage('', 'Café Müller – Ελληνικά – 日本語'))]),
    // "Café Müller “offen” – 5 €": browsers read ISO-8859-1 as windows-1252, quotes and euro included.
    'ISO-8859-1': () => Buffer.concat([Buffer.from(storedPage('<meta charset="ISO-8859-1">', '').split('</p>')[0]),
        Buffer.from('436166e9204dfc6c6c657220936f6666656e94209620352080', 'hex'),
        Buffer.from('</p></body></html>')]),
    'windows-1252 in an http-equiv': () => Buffer.concat([
        Buffer.from(storedPage('<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">', '')
            .split('</p>')[0]),
        Buffer.from('436166e9204dfc6c6c657220936f6666656e94209620352080', 'hex'),
        Buffer.from('</p></body></html>')]),
    // UTF-8 bytes declared Latin-1 past the first 1024 bytes: the declaration still counts in the head,
    // and no longer in the body.
    'declared past the first 1024 bytes, in the head': () =>
        Buffer.from(storedPage(`<style>/*${'x'.repeat(1100)}*/</style><meta charset="ISO-8859-1">`,
            'Café Müller – 10 €')),
    'declared past the first 1024 bytes, in the body': () =>
        Buffer.from(storedPage(`<style>/*${'x'.repeat(1100)}*/</style>`, 'Café Müller – 10 €')
            .replace('</body>', '<meta charset="ISO-8859-1"></body>')),
    // "カフェ・ミュラー：日本語の文章"
    'Shift_JIS': () => Buffer.concat([Buffer.from(storedPage('<meta charset="Shift_JIS">', '').split('</p>')[0]),
        Buffer.from('834a837483468145837e83858389815b814693fa967b8cea82cc95b68fcd', 'hex'),
        Buffer.from('</p></body></html>')]),
    'ISO-2022-JP': () => Buffer.concat([
        Buffer.from(storedPage('<meta charset="ISO-2022-JP">', '').split('</p>')[0]),
        Buffer.from('1b2442252b255525272126255f25652569213c2127467c4b5c386c244e4a383e4f1b2842', 'hex'),
        Buffer.from('</p></body></html>')]),
    // The record says the capture cleaned it: it is sent as stored, with no cleaning in between.
    'UTF-8 recorded clean by its capture': () =>
        Buffer.from(storedPage('<meta charset="utf-8">', 'Café Müller – 10 €')),
};

// What Chromium shows of a page opened from its file.
async function shownText(file) {
    const page = await browser.browser.newPage();
    try {
        await page.goto(`file://${file}`, { waitUntil: 'load' });
        return await page.evaluate(() => `${document.title}|${document.body.innerText}`);
    } finally {
        await page.close();
    }
}

test('stored pages in other character sets say what they said', async () => {
    clearCache();
    const stored = fs.mkdtempSync(path.join(work, 'charsets-'));
    const demos = [];
    try {
        for (const [name, bytes] of Object.entries(charsetRows)) {
            const source = fs.mkdtempSync(path.join(work, 'charset-'));
            write(`${source}/Screen001/index.html`, bytes());
            // The same bytes kept aside, as Chromium is to read them.
            const copy = path.join(stored, `${demos.length}.html`);
            write(copy, bytes());
            const demoName = `Charset ${demos.length}`;
            const answer = await harness.ask(['demo', demoName, source]);
            assert.equal(answer[0], 'ok', answer.join(' '));
            demos.push({ name, demoName, copy, page: `${answer[1]}/Screen001/index.html` });
        }
        const problems = [];
        for (const { name, demoName, copy, page } of demos) {
            // Just before its publication: each one keeps only what files it saw still name.
            if (name.includes('recorded clean')) {
                const forged = await harness.ask(['forge', page, cacheFolder]);
                assert.equal(forged[0], 'ok', forged.join(' '));
            }
            const answer = await harness.ask(['publish', demoName]);
            assert.equal(answer[0], 'ok', `${name}: ${answer.join(' ')}`);
            const published = path.join(answer[1], 'assets', 'project', 'Screen001', 'index.html');
            const bytes = fs.readFileSync(published);
            if (!bytes.subarray(0, 3).equals(Buffer.from('efbbbf', 'hex')))
                problems.push(`${name}: the published page starts with ${bytes.subarray(0, 12).toString('hex')}`);
            if (!bytes.includes('<meta charset="utf-8">'))
                problems.push(`${name}: the published page does not declare UTF-8`);
            const said = await shownText(copy);
            const shown = await shownText(published);
            if (shown !== said)
                problems.push(`${name}: published "${shown}", stored "${said}"`);
        }
        assert.deepEqual(problems, []);
    } finally {
        clearCache();
    }
});
