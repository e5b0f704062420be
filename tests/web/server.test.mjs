// The classroom server under a client that pipelines thousands of requests and never reads an answer: its
// memory stays bounded, another client is served meanwhile, and the memory is given back once the client
// has gone; a well-behaved client still gets every pipelined answer in order; the address it prints is one
// that others can open. Loopback clients only, each load bounded in count and time.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {request} from 'node:http';
import {connect} from 'node:net';
import {join} from 'node:path';
import {runDir, sourceDir} from './harness.mjs';

const serverScript = join(sourceDir, 'tools', 'classroom_server.mjs');

// The server in a process of its own, as scripts/web runs it; resolves once it has printed its address.
function startServer(args = ['--port', '0']) {
    const child = spawn(process.execPath, [serverScript, ...args], {stdio: ['ignore', 'pipe', 'inherit']});
    let printed = '';
    return new Promise((resolve, reject) => {
        child.stdout.on('data', (chunk) => {
            printed += chunk;
            const open = /Open (http:\/\/\S+?)\/? /.exec(printed);
            if (open) {
                resolve({child, url: open[1], printed});
            }
        });
        child.once('exit', (code) => reject(new Error(`the server ended (${code}): ${printed}`)));
    });
}

// Kilobytes of the process's memory: VmRSS now, VmHWM its peak.
function memoryOf(pid) {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(status)[1]);
    return {rss: field('VmRSS'), peak: field('VmHWM')};
}

function get(url, path) {
    return new Promise((resolve, reject) => {
        const {hostname, port} = new URL(url);
        const sent = request({hostname, port, path, agent: false}, (response) => {
            const chunks = [];
            response.on('data', (chunk) => chunks.push(chunk));
            response.on('end', () => resolve({status: response.statusCode, body: Buffer.concat(chunks)}));
        });
        sent.on('error', reject);
        sent.end();
    });
}

// One write of `count` GETs for the .data on a connection that never reads.
function floodNeverReading(url, count) {
    const {hostname, port} = new URL(url);
    const socket = connect({host: hostname, port: Number(port)});
    socket.pause();
    socket.on('error', () => {});
    const one = `GET /Brightvale_Lighting_Maps.data HTTP/1.1\r\nHost: ${hostname}\r\n\r\n`;
    socket.write(one.repeat(count));
    return socket;
}

for (const count of [300, 20000]) {
    test(`${count} pipelined requests never read: the server stays under 150 MB and serves another client`,
         async (t) => {
        const {child, url} = await startServer();
        try {
            const flood = floodNeverReading(url, count);
            const started = Date.now();
            const other = await get(url, '/page_input.js');
            const waited = Date.now() - started;
            assert.equal(other.status, 200);
            assert.deepEqual(other.body, readFileSync(join(runDir, 'page_input.js')));
            assert.ok(waited < 2000, `the other client waited ${waited} ms`);
            // More work for the server while the flood waits: the .data, whole, twenty times.
            const data = readFileSync(join(runDir, 'Brightvale_Lighting_Maps.data'));
            for (let i = 0; i < 20; ++i) {
                assert.ok((await get(url, '/Brightvale_Lighting_Maps.data')).body.equals(data));
            }
            const during = memoryOf(child.pid);
            const closedByServer = flood.destroyed;
            flood.destroy();
            // After the client has gone: a request that completes shows the server has handled the close.
            assert.equal((await get(url, '/page_input.js')).status, 200);
            const after = memoryOf(child.pid);
            t.diagnostic(`${count} requests: closed by the server ${closedByServer}, peak ${during.peak} kB, ` +
                        `resident ${during.rss} kB during, ${after.rss} kB after`);
            assert.ok(during.peak < 150 * 1024, `peak ${during.peak} kB`);
            assert.ok(after.rss < 150 * 1024, `resident after ${after.rss} kB`);
        } finally {
            child.kill();
        }
    });
}

test('a client that pipelines a few requests and reads gets every answer whole and in order', async () => {
    const {child, url} = await startServer();
    try {
        const {hostname, port} = new URL(url);
        const files = ['page_input.js', 'page.css', 'Brightvale_Lighting_Maps.wasm', 'missing', 'page_states.js'];
        const socket = connect({host: hostname, port: Number(port)});
        socket.write(files.map((file) => `GET /${file} HTTP/1.1\r\nHost: x\r\n\r\n`).join('') +
                     'GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n');
        const chunks = [];
        socket.on('data', (chunk) => chunks.push(chunk));
        await new Promise((resolve) => socket.once('end', resolve));
        let rest = Buffer.concat(chunks);
        const answers = [];
        while (rest.length > 0) {
            const headEnd = rest.indexOf('\r\n\r\n');
            const head = rest.subarray(0, headEnd).toString();
            const length = Number(/content-length: (\d+)/i.exec(head)?.[1] ?? 0);
            answers.push({status: Number(head.split(' ')[1]), body: rest.subarray(headEnd + 4, headEnd + 4 + length)});
            rest = rest.subarray(headEnd + 4 + length);
        }
        assert.deepEqual(answers.map((answer) => answer.status), [200, 200, 200, 404, 200, 200]);
        for (const [index, file] of files.entries()) {
            if (file !== 'missing') {
                assert.ok(answers[index].body.equals(readFileSync(join(runDir, file))), file);
            }
        }
        // "/" is the page.
        assert.ok(answers[5].body.equals(readFileSync(join(runDir, 'Brightvale_Lighting_Maps.html'))));
    } finally {
        child.kill();
    }
});

test('on every address the server prints addresses of this machine, not a placeholder', async () => {
    const {child, printed} = await startServer(['--host', '0.0.0.0', '--port', '0']);
    child.kill();
    assert.doesNotMatch(printed, /THIS-MACHINE/);
    assert.match(printed, /Open http:\/\/\d+\.\d+\.\d+\.\d+:\d+\//);
});

test('the run directory has an index.html, so that any static server\'s "/" opens the page', () => {
    assert.ok(readFileSync(join(runDir, 'index.html')).equals(
        readFileSync(join(runDir, 'Brightvale_Lighting_Maps.html'))));
});
