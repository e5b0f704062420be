// The page of the browser build in the system's headless Chromium: a static server on 127.0.0.1 for
// build-web/run/, one browser per test file, and waits on what the page reports (console lines, frames
// drawn, the end of the run), never on the clock.
import {after, before} from 'node:test';
import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';
import {pagePath, serveRunDirectory} from './static_server.mjs';

export {pagePath, runDir, serveRunDirectory, sourceDir} from './static_server.mjs';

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

// One load of the page: every console message in order, split by kind, and the helpers that wait on it.
export class ProgramPage {
    static async open(browser, baseUrl, query = '') {
        const page = await browser.newPage();
        await page.setViewport({width: 1000, height: 1300});
        const programPage = new ProgramPage(page);
        await page.goto(`${baseUrl}${pagePath}${query}`);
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

    // The canvas as the page shows it, as a PNG.
    async canvasPng() {
        const canvas = await this.page.$('#canvas');
        return canvas.screenshot({type: 'png'});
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
// One server and one browser for a test file, started before its first test and closed after its last.
// openPage(query) opens a fresh page of the program in that browser.
export function browserForTestFile() {
    let served;
    let browser;
    before(async () => {
        served = await serveRunDirectory();
        browser = await launchBrowser();
    });
    after(async () => {
        await browser?.close();
        served?.server.close();
    });
    return {openPage: (query = '') => ProgramPage.open(browser, served.url, query)};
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
