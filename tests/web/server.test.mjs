// The classroom server under a client that pipelines thousands of requests and never reads an answer: its
// memory stays bounded, another client is served meanwhile, and the memory is given back once the client
// has gone; a well-behaved client still gets every pipelined answer in order; the address it prints is one
// that others can open. Loopback clients only, each load bounded in count and time.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readdirSync, readFileSync, readlinkSync} from 'node:fs';
import {mkdtemp, rm, truncate, writeFile} from 'node:fs/promises';
import {request} from 'node:http';
import {connect} from 'node:net';
import {once} from 'node:events';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {runDir, sourceDir} from './harness.mjs';

const serverScript = join(sourceDir, 'tools', 'classroom_server.mjs');

// The server in a process of its own, as scripts/web runs it; resolves once it has printed its address.
function startServer(args = ['--port', '0'], env = {}) {
    const child = spawn(process.execPath, [serverScript, ...args],
                        {stdio: ['ignore', 'pipe', 'inherit'], env: {...process.env, ...env}});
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

// A directory of its own (its name with a space, as a newcomer's may have) holding a sparse 64 MiB file,
// more than the sockets' buffers hold, and a small one.
async function largeFileDirectory() {
    const directory = await mkdtemp(join(tmpdir(), 'classroom server '));
    await writeFile(join(directory, 'large.data'), '');
    await truncate(join(directory, 'large.data'), 64 << 20);
    await writeFile(join(directory, 'small.txt'), 'small\n');
    return directory;
}

// The server's open descriptors of files under the directory.
function filesOpenIn(pid, directory) {
    return readdirSync(`/proc/${pid}/fd`).filter((fd) => {
        try {
            return readlinkSync(`/proc/${pid}/fd/${fd}`).startsWith(directory);
        } catch {
            return false;
        }
    }).length;
}

async function until(condition, what, seconds = 30) {
    const deadline = Date.now() + seconds * 1000;
    while (!condition()) {
        assert.ok(Date.now() < deadline, `timed out waiting for ${what}`);
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
}

test('a file that shrinks while it is sent closes its connection, and nothing more is answered on it', async () => {
    const directory = await largeFileDirectory();
    const {child, url} = await startServer(['--port', '0'], {BRIGHTVALE_WEB_RUN_DIR: directory});
    try {
        const {hostname, port} = new URL(url);
        const socket = connect({host: hostname, port: Number(port)});
        // The next request waits behind the file on the same connection.
        socket.write('GET /large.data HTTP/1.1\r\nHost: x\r\n\r\nGET /small.txt HTTP/1.1\r\nHost: x\r\n\r\n');
        const chunks = [];
        let received = 0;
        const closed = once(socket, 'close');
        await new Promise((resolve) => socket.on('data', function first(chunk) {
            chunks.push(chunk);
            received += chunk.length;
            if (received > 256 << 10) {
                socket.pause();
                socket.off('data', first);
                resolve();
            }
        }));
        await truncate(join(directory, 'large.data'), 1 << 20);
        socket.on('data', (chunk) => chunks.push(chunk));
        socket.resume();
        await closed;
        const answer = Buffer.concat(chunks);
        const bodyStart = answer.indexOf('\r\n\r\n') + 4;
        assert.match(answer.subarray(0, bodyStart).toString(), /Content-Length: 67108864/i);
        assert.ok(answer.length - bodyStart < 64 << 20, 'the file was cut short');
        assert.equal(answer.indexOf('HTTP/1.1', bodyStart), -1, 'no answer after the short one');
        await until(() => filesOpenIn(child.pid, directory) === 0, 'the file to be closed');
    } finally {
        child.kill();
        await rm(directory, {recursive: true, force: true});
    }
});

test('clients that leave in the middle of a file leave no file open in the server', async () => {
    const directory = await largeFileDirectory();
    const {child, url} = await startServer(['--port', '0'], {BRIGHTVALE_WEB_RUN_DIR: directory});
    try {
        const {hostname, port} = new URL(url);
        const clients = 40;
        await Promise.all(Array.from({length: clients}, () => new Promise((resolve) => {
            const socket = connect({host: hostname, port: Number(port)});
            socket.on('error', () => {});
            socket.write('GET /large.data HTTP/1.1\r\nHost: x\r\n\r\n');
            socket.once('data', () => {
                socket.destroy();
                resolve();
            });
        })));
        await until(() => filesOpenIn(child.pid, directory) === 0, `the files of ${clients} clients to be closed`);
        assert.equal((await get(url, '/small.txt')).status, 200);
    } finally {
        child.kill();
        await rm(directory, {recursive: true, force: true});
    }
});

// Runs the server to its end; resolves to its status and what it printed on each stream.
function runServer(args, env = {}) {
    const child = spawn(process.execPath, [serverScript, ...args], {env: {...process.env, ...env}});
    let out = '';
    let err = '';
    child.stdout.on('data', (chunk) => {
        out += chunk;
    });
    child.stderr.on('data', (chunk) => {
        err += chunk;
    });
    return new Promise((resolve) => child.once('close', (code) => resolve({code, out, err})));
}

test('a port the server cannot take ends it with one line and no stack trace', async () => {
    const {child, url} = await startServer();
    const taken = new URL(url).port;
    try {
        const cases = [
            [['--port', 'abc'], {}, /the port must be a number from 0 to 65535.*"abc"/],
            [[], {BRIGHTVALE_WEB_PORT: 'abc'}, /the port must be a number from 0 to 65535.*"abc"/],
            [['--port', '65536'], {}, /"65536"/],
            [['--port', '-1'], {}, /"-1"/],
            [['--port', '80.5'], {}, /"80.5"/],
            [['--port', taken], {}, new RegExp(`port ${taken} on 127.0.0.1 is in use`)],
        ];
        for (const [args, env, expected] of cases) {
            const {code, out, err} = await runServer(args, env);
            const what = `${args.join(' ')} ${JSON.stringify(env)}`;
            assert.notEqual(code, 0, what);
            assert.equal(out, '', what);
            assert.equal(err.split('\n').filter((line) => line !== '').length, 1, `${what}: ${err}`);
            assert.match(err, /^classroom_server: /, what);
            assert.match(err, expected, what);
        }
    } finally {
        child.kill();
    }
});
