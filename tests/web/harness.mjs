// The page of the browser build in the system's headless Chromium: a static server on 127.0.0.1 for
// build-web/run/, one browser per test file, and waits on what the page reports (console lines, frames
// drawn, the end of the run), never on the clock.
import {after, before} from 'node:test';
import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';
import {pagePath, serveRunDirectory, testPageDir} from '../../tools/classroom_server.mjs';

export {pagePath, runDir, serveRunDirectory, sourceDir, testPageDir} from '../../tools/classroom_server.mjs';

export const chromiumPath = process.env.BRIGHTVALE_CHROMIUM ?? '/usr/bin/chromium';

export function launchBrowser(extraArgs = []) {
    return puppeteer.launch({
        executablePath: chromiumPath,
        headless: true,
        // As root Chromium needs --no-sandbox; WebGL 2 without a GPU runs on SwiftShader. The sRGB profile
        // keeps screenshots' bytes what the page drew.
        args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
               '--force-color-profile=srgb', '--disable-background-timer-throttling',
               '--disable-renderer-backgrounding', ...extraArgs],
    });
}

// What the harness sets up in the test page (build-web/test-page/) before the program runs:
//   clock: SECONDS   the scene stands still at that moment from the first frame on
//   files: {PATH: BYTES or null, ...}   files of the bundle replaced (a Uint8Array) or taken out (null)
//   missing: PATH    the same as files: {PATH: null}
// The learners' page (build-web/run/) has none of these hooks.
export function hooksFrom(options) {
    if (typeof options === 'string') {
        const query = new URLSearchParams(options);
        options = {clock: query.has('clock') ? Number(query.get('clock')) : undefined,
                   missing: query.get('missing') ?? undefined};
    }
    const files = Object.fromEntries(Object.entries(options.files ?? {}).map(
        ([path, bytes]) => [path, bytes === null ? null : Array.from(bytes)]));
    if (options.missing) {
        files[options.missing] = null;
    }
    return {clock: options.clock ?? null, files};
}

// Runs in the page before its own scripts: the page's `var Module = {...}` goes through this setter, which
// adds the hooks to it. The files change once the bundle is in place and before main; the clock is frozen
// after main has handed the page its frames and before the first of them.
export function installHooks(hooks) {
    let module;
    Object.defineProperty(window, 'Module', {
        configurable: true,
        get: () => module,
        set: (value) => {
            if (value && !value.brightvaleHooked) {
                value.brightvaleHooked = true;
                const initialized = value.onRuntimeInitialized;
                value.onRuntimeInitialized = () => {
                    for (const [path, bytes] of Object.entries(hooks.files)) {
                        if (bytes === null) {
                            value.FS.unlink(path);
                        } else {
                            value.FS.writeFile(path, new Uint8Array(bytes));
                        }
                    }
                    initialized?.();
                };
                if (hooks.clock !== null) {
                    value.postRun = [...(value.postRun ?? []), () => value._freezePageClockAt(hooks.clock)];
                }
            }
            module = value;
        },
    });
}

// One load of the page: every console message in order, split by kind, and the helpers that wait on it.
export class ProgramPage {
    // options: the hooks above, or (as the tests once wrote them) a query string such as '?clock=0.6' or
    // '?missing=PATH', which is read here and not sent to the page.
    static async open(browser, baseUrl, options = {}) {
        const page = await browser.newPage();
        await page.setViewport({width: 1000, height: 1300});
        const programPage = new ProgramPage(page);
        await page.evaluateOnNewDocument(installHooks, hooksFrom(options));
        // options.beforeScripts: functions run in the page before its own scripts (tests/web/bounds.mjs).
        for (const script of options.beforeScripts ?? []) {
            await page.evaluateOnNewDocument(script);
        }
        // options.hash: the address's fragment, as a shared link carries it.
        await page.goto(`${baseUrl}${pagePath}${options.hash ?? ''}`);
        return programPage;
    }

    // The learners' page as it is served, without hooks.
    static async openPlain(browser, baseUrl, hash = '') {
        const page = await browser.newPage();
        await page.setViewport({width: 1000, height: 1300});
        const programPage = new ProgramPage(page);
        await page.goto(`${baseUrl}${pagePath}${hash}`);
        return programPage;
    }

    constructor(page) {
        this.page = page;
        this.lines = [];  // console.log lines: the program's standard output
        this.errors = []; // console errors and warnings, uncaught exceptions
        this.waiters = [];
        page.on('console', (message) => {
            const type = message.type();
            if (type === 'error' || type === 'warn' || type === 'warning') {
                this.errors.push(`${type}: ${message.text()}`);
            } else {
                this.lines.push(message.text());
            }
            this.wake();
        });
        page.on('pageerror', (error) => {
            this.errors.push(`pageerror: ${error.message}`);
            this.wake();
        });
    }

    wake() {
        for (const waiter of this.waiters.splice(0)) {
            waiter();
        }
    }

    // Resolves once predicate() holds, re-checked after each console message; rejects after `seconds`
    // with `what` (a stuck page, not a timing assumption: the wait ends as soon as the line arrives).
    async waitFor(predicate, what, seconds = 60) {
        const deadline = Date.now() + seconds * 1000;
        while (!predicate()) {
            if (Date.now() > deadline) {
                throw new Error(`timed out waiting for ${what}; lines so far: ${JSON.stringify(this.lines)}` +
                                `; errors: ${JSON.stringify(this.errors)}`);
            }
            await new Promise((resolve) => {
                this.waiters.push(resolve);
                setTimeout(resolve, 250);
            });
        }
    }

    async waitForLines(count) {
        await this.waitFor(() => this.lines.length >= count, `${count} console lines`);
        return this.lines.slice(0, count);
    }

    framesDrawn() {
        return this.page.evaluate(() => Module.framesDrawn);
    }

    // Waits in the page for `count` more frames than have been drawn so far.
    async waitForFrames(count) {
        await this.page.waitForFunction((target) => Module.framesDrawn >= target,
                                        {polling: 'raf', timeout: 60000},
                                        (await this.framesDrawn()) + count);
    }

    // Running: the first frame has been drawn.
    async waitUntilRunning() {
        await this.page.waitForFunction(() => Module.framesDrawn > 0, {polling: 'raf', timeout: 60000});
    }

    async waitUntilEnded() {
        await this.page.waitForFunction(() => Module.programEnded === true, {polling: 'raf', timeout: 60000});
    }

    // The canvas as the page shows it, at the size it draws (800 x 600; the page's layout scales it to the
    // window) and above the boxes beside it, as a PNG.
    async canvasPng() {
        const atDrawnSize = {'width': '800px', 'max-width': 'none', 'position': 'relative', 'z-index': '1000'};
        await this.page.evaluate((style) => new Promise((resolve) => {
            for (const [property, value] of Object.entries(style)) {
                document.getElementById('canvas').style.setProperty(property, value);
            }
            requestAnimationFrame(() => requestAnimationFrame(resolve));
        }), atDrawnSize);
        const png = await (await this.page.$('#canvas')).screenshot({type: 'png'});
        await this.page.evaluate((style) => {
            for (const property of Object.keys(style)) {
                document.getElementById('canvas').style.removeProperty(property);
            }
        }, atDrawnSize);
        return png;
    }

    // Headless Chromium grants the program's start-up request for the pointer lock, and while it holds every
    // click goes to the canvas; the learner releases it with Escape before using the rest of the page.
    async releasePointer() {
        await this.page.evaluate(() => new Promise((resolve) => {
            if (!document.pointerLockElement) {
                resolve();
                return;
            }
            document.addEventListener('pointerlockchange', resolve, {once: true});
            document.exitPointerLock();
        }));
    }

    // Puts the text cursor into the shader view shown, with a click on its visible text (its content element
    // is as tall as the whole text, so its middle may lie outside the view's scrolled box).
    async clickIntoShaderView() {
        await this.page.$eval('#shader-view', (host) => host.scrollIntoView({block: 'center'}));
        const scroller = await this.page.$('#shader-view >>> .cm-editor:not([hidden]) .cm-scroller');
        const box = await scroller.boundingBox();
        await this.page.mouse.click(box.x + 80, box.y + 12);
    }

    async pointAtCanvas() {
        const box = await (await this.page.$('#canvas')).boundingBox();
        await this.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    }

    close() {
        return this.page.close();
    }
}

// Pixels whose largest channel difference exceeds this count as different. SwiftShader and llvmpipe round
// shading and texture filtering differently in the last bits: over the 22 frames of the types, the web
// frame differs from the desktop's by at most 4 in nearly every pixel (the clear colour's 76.5 rounds to 76
// or 77, for one), and by up to about 45 in mipmapped texels.
// The servers and one browser for a test file, started before its first test and closed after its last.
// openPage(options) opens a fresh test page of the program in that browser, with the hooks of
// ProgramPage.open; openLearnersPage() the page learners receive.
export function browserForTestFile() {
    let served;
    let learners;
    let browser;
    before(async () => {
        served = await serveRunDirectory(testPageDir);
        learners = await serveRunDirectory();
        browser = await launchBrowser();
    });
    after(async () => {
        await browser?.close();
        served?.server.close();
        learners?.server.close();
    });
    return {
        browser: () => browser,
        openPage: (options = {}) => ProgramPage.open(browser, served.url, options),
        openLearnersPage: (hash = '') => ProgramPage.openPlain(browser, learners.url, hash),
    };
}

export const channelTolerance = 16;
// How many pixels may differ by more than that: polygon edges fall on different pixels. Measured on
// these frames at most 318 pixels; the two closest distinct desktop frames (squares of types 8 and 9)
// differ in 3126.
export const differingPixelLimit = 1000;

export function decodePng(bytes) {
    return PNG.sync.read(bytes);
}

// The count of pixels of two equal-sized decoded images whose channels differ by more than the tolerance.
export function differingPixels(a, b) {
    if (a.width !== b.width || a.height !== b.height) {
        return a.width * a.height;
    }
    let count = 0;
    for (let i = 0; i < a.width * a.height; ++i) {
        for (let c = 0; c < 3; ++c) {
            if (Math.abs(a.data[4 * i + c] - b.data[4 * i + c]) > channelTolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}
