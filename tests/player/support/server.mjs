// A loopback HTTP server for a publication folder that also records the lead form posts.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
    '.json': 'application/json', '.png': 'image/png', '.jpg': 'image/jpeg', '.svg': 'image/svg+xml',
    '.ico': 'image/x-icon', '.mp4': 'video/mp4', '.woff': 'font/woff', '.woff2': 'font/woff2',
};

// `htmlType` is the type pages are sent with (a server that names no character set, say).
export async function startServer(initialRoot, { htmlType = types['.html'] } = {}) {
    let root = initialRoot;
    const posts = [];
    const requests = [];
    // Answers held back, by path, as a slow network would; or until the test releases them.
    const delays = new Map();
    const held = new Map();
    const server = http.createServer((request, response) => {
        const url = new URL(request.url, 'http://127.0.0.1');
        requests.push(url.pathname);
        if (request.method === 'POST') {
            const chunks = [];
            request.on('data', chunk => chunks.push(chunk));
            request.on('end', () => {
                posts.push({
                    path: url.pathname,
                    contentType: request.headers['content-type'],
                    body: Buffer.concat(chunks).toString('utf8'),
                });
                const json = url.pathname === '/lead';
                response.writeHead(200, { 'Content-Type': json ? 'application/json' : 'text/plain' });
                response.end(json ? '{"ok":true}' : 'thanks');
            });
            return;
        }
        let file = path.join(root, decodeURIComponent(url.pathname));
        if (!file.startsWith(root)) {
            response.writeHead(403).end();
            return;
        }
        if (fs.existsSync(file) && fs.statSync(file).isDirectory())
            file = path.join(file, 'index.html');
        const answer = (error, data) => {
            if (error) {
                response.writeHead(404).end();
                return;
            }
            const type = path.extname(file) === '.html' ? htmlType : types[path.extname(file)];
            response.writeHead(200, { 'Content-Type': type || 'application/octet-stream' });
            response.end(data);
        };
        fs.readFile(file, (error, data) => {
            const send = () => setTimeout(() => answer(error, data), delays.get(url.pathname) || 0);
            if (held.has(url.pathname))
                held.get(url.pathname).push(send);
            else
                send();
        });
    });
    await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
    const origin = `http://127.0.0.1:${server.address().port}`;
    return {
        origin,
        posts,
        setRoot(folder) {
            root = folder;
        },
        requests,
        delay(pathname, ms) {
            delays.set(pathname, ms);
        },
        hold(pathname) {
            held.set(pathname, held.get(pathname) || []);
        },
        release(pathname) {
            const waiting = held.get(pathname) || [];
            held.delete(pathname);
            waiting.forEach(send => send());
        },
        // A socket the browser opened ahead of a request it never sent would hold the close for a minute.
        close: () => new Promise(resolve => {
            server.close(resolve);
            server.closeAllConnections();
        }),
    };
}
