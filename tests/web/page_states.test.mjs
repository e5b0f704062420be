// The states a teacher has to act on, each said in the page and never overwritten by a later status: no
// WebGL 2, the page opened from a folder, a start-up error, and the program ended. Also the page's
// Content-Security-Policy in a normal run, and the static server's answers to odd requests.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {cp, mkdtemp, rm} from 'node:fs/promises';
import {request} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {pathToFileURL} from 'node:url';
import {launchBrowser, ProgramPage, pagePath, runDir, serveRunDirectory} from './harness.mjs';

async function statusAndHint(page) {
    return page.page.evaluate(() => [document.getElementById('status').textContent,
                                     document.getElementById('hint').textContent]);
}

// Lets the page's pending loads fail or finish: `count` animation frames after the load event.
function settleFrames(page, count = 30) {
    return page.page.evaluate((left) => new Promise((resolve) => {
        const tick = () => (--left <= 0 ? resolve() : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
    }), count);
}

async function withBrowser(extraArgs, body) {
    const browser = await launchBrowser(extraArgs);
    try {
        await body(browser);
    } finally {
        await browser.close();
    }
}

test('without WebGL 2 the page says so and what to do, and the program does not start', async () => {
    const served = await serveRunDirectory();
    await withBrowser(['--disable-webgl2'], async (browser) => {
        const page = await ProgramPage.open(browser, served.url);
        await page.page.waitForFunction(() => document.readyState === 'complete');
        await settleFrames(page);
        const [status, hint] = await statusAndHint(page);
        assert.match(status, /WebGL 2 is not available/);
        assert.match(hint, /Switch on WebGL/);
        assert.equal(await page.framesDrawn(), 0);
        assert.deepEqual(page.lines, []);
    });
    served.server.close();
});

test('opened from a folder the page says it needs a web server, and no later error overwrites that', async () => {
    await withBrowser([], async (browser) => {
        const page = new ProgramPage(await browser.newPage());
        await page.page.goto(pathToFileURL(join(runDir, pagePath.slice(1))).href);
        await page.page.waitForFunction(() => document.readyState === 'complete');
        await settleFrames(page);
        const [status, hint] = await statusAndHint(page);
        assert.match(status, /must come from a web server/);
        assert.match(hint, /static web server/);
    });
});

for (const missing of ['Brightvale_Lighting_Maps.data', 'Brightvale_Lighting_Maps.wasm']) {
    test(`a start-up error (${missing} missing) stays on the page with what to do`, async () => {
        const directory = await mkdtemp(join(tmpdir(), 'brightvale-page-'));
        await cp(runDir, directory, {recursive: true});
        await rm(join(directory, missing));
        const served = await serveRunDirectory(directory);
        await withBrowser([], async (browser) => {
            const page = await ProgramPage.open(browser, served.url);
            // A missing .wasm fails in the program's loader, a missing .data in the page's fetch of it.
            await page.page.waitForFunction(() => document.getElementById('status').className === 'failure',
                                            {timeout: 60000});
            await settleFrames(page);
            // What emscripten's runtime does once main has been entered: the status reset to "running".
            await page.page.evaluate(() => Module.setStatus(''));
            const [status, hint] = await statusAndHint(page);
            assert.match(status, /^The program could not start: /);
            assert.match(hint, /Brightvale_Lighting_Maps\.js, \.wasm and \.data/);
            assert.equal(await page.page.$eval('#status', (line) => line.className), 'failure');
            assert.equal(await page.framesDrawn(), 0);
        });
        served.server.close();
        await rm(directory, {recursive: true, force: true});
    });
}

// The page once its program has ended with Escape.
async function endedPage(browser, url) {
    const page = await ProgramPage.open(browser, url);
    await page.waitUntilRunning();
    await page.page.focus('#canvas');
    await page.page.keyboard.press('Escape');
    await page.waitUntilEnded();
    return page;
}

test('after the program has ended a click captures nothing, and the hint does not contradict the status', async () => {
    const served = await serveRunDirectory();
    await withBrowser([], async (browser) => {
        const page = await endedPage(browser, served.url);
        await page.pointAtCanvas();
        await page.page.mouse.down();
        await page.page.mouse.up();
        await settleFrames(page);
        assert.equal(await page.page.evaluate(() => document.pointerLockElement), null);
        const [status, hint] = await statusAndHint(page);
        assert.match(status, /The program has ended/);
        assert.equal(hint, '');
        // The status says how to start again, with the button beside the picture.
        assert.match(status, /Run again/);
    });
    served.server.close();
});

test('a normal run breaks no rule of the page\'s Content-Security-Policy', async () => {
    const served = await serveRunDirectory();
    await withBrowser([], async (browser) => {
        const tab = await browser.newPage();
        await tab.evaluateOnNewDocument(() => {
            window.policyViolations = [];
            document.addEventListener('securitypolicyviolation',
                                      (event) => window.policyViolations.push(event.violatedDirective));
        });
        const page = new ProgramPage(tab);
        await tab.goto(`${served.url}${pagePath}`);
        await page.waitUntilRunning();
        await page.waitForFrames(5);
        assert.match(await tab.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content),
                     /default-src 'none'; script-src 'self' 'wasm-unsafe-eval'/);
        assert.deepEqual(await tab.evaluate(() => window.policyViolations), []);
        assert.deepEqual(page.errors, []);
        assert.match((await statusAndHint(page))[0], /^Running/);
    });
    served.server.close();
});

// One request to the server, answered with its status code.
function statusOf(url, path) {
    return new Promise((resolve, reject) => {
        const {hostname, port} = new URL(url);
        const sent = request({hostname, port, path, method: 'GET'}, (response) => {
            response.resume();
            resolve(response.statusCode);
        });
        sent.on('error', reject);
        sent.end();
    });
}

test('the server serves the page at /, refuses malformed and escaping paths, and keeps serving', async () => {
    const served = await serveRunDirectory();
    const cases = [
        {path: '/', status: 200},
        {path: pagePath, status: 200},
        {path: '/%', status: 400},
        {path: '/%E0%A4%A', status: 400},
        {path: '/../../etc/passwd', status: 404},
        {path: '/%2e%2e/%2e%2e/etc/passwd', status: 404},
        {path: '/missing.txt', status: 404},
        {path: '/page_input.js', status: 200},
    ];
    for (const {path, status} of cases) {
        assert.equal(await statusOf(served.url, path), status, path);
    }
    served.server.close();
});

test('after Escape, "Run again" starts the program again in the same page, with the lesson it had', async () => {
    const served = await serveRunDirectory();
    await withBrowser([], async (browser) => {
        const page = await ProgramPage.open(browser, served.url);
        await page.page.setViewport({width: 1400, height: 1000});
        await page.waitUntilRunning();
        await page.page.focus('#canvas');
        await page.page.keyboard.press('KeyS');
        await page.page.keyboard.press('Escape');
        await page.waitUntilEnded();
        assert.equal(await page.page.$eval('#restart', (button) => button.hidden), false);
        await page.page.click('#restart');
        await page.page.evaluate(() => lessonRestored);
        // A new run: its version line again, the lesson's cubes kept, and the page says it runs.
        assert.equal(page.lines.length, 2);
        assert.equal(page.lines[1], page.lines[0]);
        assert.equal(await page.page.$eval('#toggle-S', (button) => button.getAttribute('aria-pressed')), 'true');
        assert.match((await statusAndHint(page))[0], /^Running/);
        assert.equal(await page.page.$eval('#restart', (button) => button.hidden), true);
        assert.deepEqual(page.errors, []);
    });
    served.server.close();
});

test('a lost WebGL context is said, never "Running", and Reload starts the program again', async () => {
    const served = await serveRunDirectory();
    await withBrowser([], async (browser) => {
        const page = await ProgramPage.open(browser, served.url);
        await page.waitUntilRunning();
        await page.page.evaluate(() => {
            window.loseContext = document.getElementById('canvas').getContext('webgl2')
                .getExtension('WEBGL_lose_context');
            window.loseContext.loseContext();
        });
        await page.page.waitForFunction(() => /WebGL context away/.test(document.getElementById('status').textContent),
                                        {timeout: 60000});
        assert.equal(await page.page.$eval('#status', (line) => line.className), 'failure');
        assert.equal(await page.page.$eval('#reload', (button) => button.hidden), false);
        // The frames stop; a status from the program's loader no longer overwrites the state.
        const frames = await page.framesDrawn();
        await settleFrames(page, 10);
        assert.equal(await page.framesDrawn(), frames);
        await page.page.evaluate(() => Module.setStatus(''));
        await page.page.evaluate(() => window.loseContext.restoreContext());
        await page.page.waitForFunction(() => /gave the context back/.test(document.getElementById('hint').textContent),
                                        {timeout: 60000});
        const [status] = await statusAndHint(page);
        assert.doesNotMatch(status, /Running/);
        await Promise.all([page.page.waitForNavigation(), page.page.click('#reload')]);
        await page.waitUntilRunning();
        assert.match((await statusAndHint(page))[0], /^Running/);
    });
    served.server.close();
});

// A lost context is the one state that replaces another: after the end, too, the program's picture is gone.
test('a WebGL context lost after the program has ended is said, with Reload', async () => {
    const served = await serveRunDirectory();
    await withBrowser([], async (browser) => {
        const page = await endedPage(browser, served.url);
        assert.match((await statusAndHint(page))[0], /The program has ended/);
        await page.page.evaluate(() => document.getElementById('canvas').getContext('webgl2')
            .getExtension('WEBGL_lose_context').loseContext());
        await page.page.waitForFunction(() => /WebGL context away/.test(document.getElementById('status').textContent),
                                        {timeout: 60000});
        assert.equal(await page.page.$eval('#reload', (button) => button.hidden), false);
        assert.match((await statusAndHint(page))[1], /Reload/);
    });
    served.server.close();
});
