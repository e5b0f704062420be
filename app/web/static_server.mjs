// A static file server for build-web/run/ on 127.0.0.1: the page must come over http, since browsers refuse
// to fetch the .wasm from file:// pages.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {dirname, extname, join, normalize, sep} from 'node:path';
import {fileURLToPath} from 'node:url';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const runDir = process.env.BRIGHTVALE_WEB_RUN_DIR ?? join(sourceDir, 'build-web', 'run');
// The same program with the hooks the harness drives (tests/web/page_hooks.cpp), built beside it.
export const testPageDir = process.env.BRIGHTVALE_WEB_TEST_PAGE_DIR ?? join(sourceDir, 'build-web', 'test-page');
export const pagePath = '/Brightvale_Lighting_Maps.html';

const contentTypes = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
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

// Serves the directory on the port (0: any free one) at the address (127.0.0.1: this machine only);
// resolves to the server and its base URL.
export async function serveRunDirectory(directory = runDir, port = 0, host = '127.0.0.1') {
    const server = createServer(async (request, response) => {
        const file = requestedFile(directory, request.url);
        if (file === null) {
            response.writeHead(400);
            response.end();
            return;
        }
        try {
            const body = await readFile(file);
            response.writeHead(200, {'Content-Type': contentTypes[extname(file)] ?? 'application/octet-stream'});
            response.end(body);
        } catch {
            response.writeHead(404);
            response.end();
        }
    });
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, resolve);
    });
    const shown = host.includes(':') ? `[${host}]` : host;
    return {server, url: `http://${shown}:${server.address().port}`};
}

// Run directly: serve until interrupted and print the page's address. "--host ADDRESS" listens there
// instead of 127.0.0.1, e.g. 0.0.0.0 for every address of the machine, so that others on the network can
// open the page.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const hostAt = process.argv.indexOf('--host');
    const host = hostAt > 0 ? process.argv[hostAt + 1] : '127.0.0.1';
    const {url} = await serveRunDirectory(runDir, Number(process.env.BRIGHTVALE_WEB_PORT ?? 8000), host);
    console.log(`Serving ${runDir}`);
    if (host === '0.0.0.0' || host === '::') {
        console.log(`Open http://THIS-MACHINE:${new URL(url).port}${pagePath} from any machine that reaches ` +
                    'this one (Ctrl+C stops the server)');
    } else {
        console.log(`Open ${url}${pagePath} (Ctrl+C stops the server)`);
    }
}
