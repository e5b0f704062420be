// The classroom's web server for build-web/run/ (scripts/web serves it; the web tests use it too): pages must
// come over http, since browsers refuse to fetch the .wasm from file:// pages. One client cannot knock it
// over: files are streamed with the socket's back-pressure, each connection's requests are answered one at a
// time with at most `pipelinedRequestLimit` waiting (a client that sends more is disconnected), and what a
// connection held is let go when it closes, so that memory stays bounded whatever a client does.
import {createReadStream} from 'node:fs';
import {stat} from 'node:fs/promises';
import {createServer} from 'node:http';
import {networkInterfaces} from 'node:os';
import {dirname, extname, join, normalize, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const runDir = process.env.BRIGHTVALE_WEB_RUN_DIR ?? join(sourceDir, 'build-web', 'run');
// The same program with the hooks the web tests drive (tests/web/page_hooks.cpp), built beside it.
export const testPageDir = process.env.BRIGHTVALE_WEB_TEST_PAGE_DIR ?? join(sourceDir, 'build-web', 'test-page');
export const pagePath = '/Brightvale_Lighting_Maps.html';
export const pipelinedRequestLimit = 32;

const contentTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.json': 'application/json; charset=utf-8',
    '.wasm': 'application/wasm',
    '.data': 'application/octet-stream',
};

// The file a request's path names inside the directory, or null for a path that is malformed ("/%") or
// leaves it. "/" is the page.
export function requestedFile(directory, url) {
    let path;
    try {
        path = decodeURIComponent(new URL(url, 'http://localhost').pathname);
    } catch {
        return null;
    }
    if (path === '/') {
        path = pagePath;
    }
    const file = join(directory, normalize(path));
    return file.startsWith(join(directory, sep)) ? file : null;
}

async function answer(directory, request, response) {
    const file = requestedFile(directory, request.url);
    if (file === null) {
        response.writeHead(400, {'Content-Length': 0}).end();
        return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
        response.writeHead(405, {'Allow': 'GET, HEAD', 'Content-Length': 0}).end();
        return;
    }
    let size;
    try {
        const found = await stat(file);
        if (!found.isFile()) {
            throw new Error('not a file');
        }
        size = found.size;
    } catch {
        response.writeHead(404, {'Content-Length': 0}).end();
        return;
    }
    if (response.destroyed) {
        return;
    }
    response.writeHead(200, {'Content-Type': contentTypes[extname(file)] ?? 'application/octet-stream',
                             'Content-Length': size});
    if (request.method === 'HEAD') {
        response.end();
        return;
    }
    if (size === 0) {
        response.end();
        return;
    }
    // No more than the declared length, should the file grow meanwhile.
    const body = createReadStream(file, {end: size - 1});
    let sent = 0;
    body.on('data', (chunk) => {
        sent += chunk.length;
    });
    body.on('error', () => response.destroy());
    // A file that shrank while it was sent ends short of its Content-Length: the client would wait for
    // the rest, so the connection closes at once.
    body.on('end', () => {
        if (sent < size) {
            response.destroy();
        }
    });
    response.on('close', () => body.destroy());
    // pipe() stops reading the file while the socket's buffer is full.
    body.pipe(response);
}

// Each connection's requests in order, one answered at a time.
function queueOnConnection(directory, request, response) {
    const socket = request.socket;
    if (socket.destroyed) {
        response.destroy();
        return;
    }
    if (!socket.brightvaleQueue) {
        socket.brightvaleQueue = [];
        socket.once('close', () => {
            for (const waiting of socket.brightvaleQueue.splice(0)) {
                waiting.response.destroy();
            }
        });
    }
    const queue = socket.brightvaleQueue;
    if (queue.length >= pipelinedRequestLimit) {
        socket.destroy();
        return;
    }
    queue.push({request, response});
    const next = () => {
        queue.shift();
        if (queue.length > 0) {
            start(queue[0]);
        }
    };
    const start = (head) => {
        head.response.once('close', next);
        answer(directory, head.request, head.response).catch(() => head.response.destroy());
    };
    if (queue.length === 1) {
        start(queue[0]);
    }
}

// Serves the directory on the port (0: any free one) at the address (127.0.0.1: this machine only);
// resolves to the server and its base URL.
export async function serveRunDirectory(directory = runDir, port = 0, host = '127.0.0.1') {
    const server = createServer((request, response) => queueOnConnection(directory, request, response));
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, resolve);
    });
    const shown = host.includes(':') ? `[${host}]` : host;
    return {server, url: `http://${shown}:${server.address().port}`};
}

// The addresses other machines reach this one at, for a server on every address.
export function reachableAddresses() {
    return Object.values(networkInterfaces()).flat()
        .filter((entry) => entry && !entry.internal && entry.family === 'IPv4').map((entry) => entry.address);
}

// Run directly: serve until interrupted and print the page's address. "--host ADDRESS" listens there
// instead of 127.0.0.1, e.g. 0.0.0.0 for every address of the machine, so that others on the network can
// open the page; "--port N" (or BRIGHTVALE_WEB_PORT) on port N, 0 for any free one.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const option = (name, fallback) => {
        const at = process.argv.indexOf(name);
        return at > 0 ? process.argv[at + 1] : fallback;
    };
    const host = option('--host', '127.0.0.1');
    const portText = String(option('--port', process.env.BRIGHTVALE_WEB_PORT ?? 8000));
    const port = Number(portText);
    // A port the server cannot take ends it with one line, not a stack trace.
    const stop = (line) => {
        console.error(`classroom_server: ${line}`);
        process.exit(2);
    };
    if (!/^\d{1,5}$/.test(portText) || port > 65535) {
        stop(`the port must be a number from 0 to 65535 (0: any free one), not "${portText}" ` +
             '(--port or BRIGHTVALE_WEB_PORT)');
    }
    let url;
    try {
        ({url} = await serveRunDirectory(runDir, port, host));
    } catch (error) {
        const reasons = {
            EADDRINUSE: `port ${port} on ${host} is in use (another server?): choose another with --port N`,
            EACCES: `port ${port} on ${host} needs privileges: choose one from 1024 with --port N`,
            EADDRNOTAVAIL: `${host} is no address of this machine`,
        };
        stop(reasons[error.code] ?? `cannot listen on ${host}, port ${port}: ${error.message}`);
    }
    console.log(`Serving ${runDir}`);
    const every = host === '0.0.0.0' || host === '::';
    const addresses = every ? reachableAddresses() : [];
    const listenPort = new URL(url).port;
    if (every && addresses.length > 0) {
        console.log(`Open ${addresses.map((address) => `http://${address}:${listenPort}/`).join(' or ')} from ` +
                    'any machine that reaches this one (Ctrl+C stops the server)');
    } else if (every) {
        console.log(`This machine has no network address other than its own: open http://127.0.0.1:${listenPort}/ ` +
                    'here (Ctrl+C stops the server)');
    } else {
        console.log(`Open ${url}/ (Ctrl+C stops the server)`);
    }
}
