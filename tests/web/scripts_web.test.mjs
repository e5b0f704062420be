// scripts/web as the README offers it: "--port N" serves the page on port N (0: any free one) in place of
// BRIGHTVALE_WEB_PORT's, beside "--host" in either order; what is not a port is refused with the usage line
// before anything is installed or built. The script runs in a process group of its own, ended by the test.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {get} from 'node:http';
import {join} from 'node:path';
import {runDir, sourceDir} from '../../tools/classroom_server.mjs';

const script = join(sourceDir, 'scripts', 'web');
// A port the server must not take: as root it could listen there, as anyone else it could not.
const environmentPort = '1';

// The longest the script may take to build and start serving (a build from scratch included).
const startLimitMs = 300000;

// Starts scripts/web; `printed` resolves with its output once `until` matches it, the script has ended
// (`code`), or the start limit has passed (`code` 'still starting').
function startScript(args, until) {
    const child = spawn('bash', [script, ...args], {
        detached: true,
        stdio: ['ignore', 'pipe', 'pipe'],
        env: {...process.env, BRIGHTVALE_WEB_PORT: environmentPort},
    });
    let out = '';
    let err = '';
    const ended = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    const printed = new Promise((resolve) => {
        child.stdout.on('data', (chunk) => {
            out += chunk;
            if (until.test(out)) {
                resolve({out, err});
            }
        });
        child.stderr.on('data', (chunk) => {
            err += chunk;
        });
        ended.then((code) => resolve({out, err, code}));
        setTimeout(() => resolve({out, err, code: 'still starting'}), startLimitMs).unref();
    });
    const stop = async () => {
        try {
            process.kill(-child.pid, 'SIGTERM');
        } catch {
            // Already gone.
        }
        await ended;
    };
    return {printed, ended, stop};
}

function fetchText(url) {
    return new Promise((resolve, reject) => {
        get(url, (response) => {
            let body = '';
            response.setEncoding('utf8');
            response.on('data', (chunk) => {
                body += chunk;
            });
            response.on('end', () => resolve({status: response.statusCode, body}));
        }).on('error', reject);
    });
}

for (const args of [['--port', '0'], ['--port', '0', '--host', '127.0.0.1'], ['--host', '127.0.0.1', '--port', '0']]) {
    test(`scripts/web ${args.join(' ')} serves the page on the port it was given`, async () => {
        const run = startScript(args, /Open http:\/\/127\.0\.0\.1:(\d+)\/ /);
        try {
            const {out, err, code} = await run.printed;
            assert.equal(code, undefined, `scripts/web ended (${code}):\n${out}\n${err}`);
            const port = /Open http:\/\/127\.0\.0\.1:(\d+)\/ /.exec(out)[1];
            assert.notEqual(port, environmentPort, 'the environment\'s port, not the option\'s');
            const page = await fetchText(`http://127.0.0.1:${port}/`);
            assert.equal(page.status, 200);
            assert.equal(page.body, readFileSync(join(runDir, 'index.html'), 'utf8'));
        } finally {
            await run.stop();
        }
    });
}

test('scripts/web refuses what is not a port, before it builds anything', async () => {
    const refused = [['--port'], ['--port', 'eighty'], ['--port', '65536'], ['--port', '-1'], ['--port', '1e3'],
                     ['--check', '--port', '8000'], ['--port', '8000', '--check']];
    for (const args of refused) {
        const run = startScript(args, /$^/);
        const {out, err} = await run.printed;
        assert.equal(await run.ended, 2, args.join(' '));
        assert.equal(out, '', args.join(' '));
        assert.match(err, /^usage: scripts\/web \[--check \| \[--host ADDRESS\] \[--port N\]\]\n$/, args.join(' '));
    }
});
