// Real X input into a headful Chromium: a private Xvfb for a test file, the browser on it, and xdotool's key,
// wheel and pointer events, which reach the page as a user's would. Every step waits until the page has
// seen the event it sent (its DOM listener recorded it), never for a fixed time.
import {after, before} from 'node:test';
import {execFile, spawn} from 'node:child_process';
import {promisify} from 'node:util';
import puppeteer from 'puppeteer-core';
import {chromiumPath, hooksFrom, installHooks, pagePath, ProgramPage, serveRunDirectory, testPageDir} from './harness.mjs';

const run = promisify(execFile);

// Starts Xvfb on a free display; resolves once the server has said which (it writes the number when ready).
// -noreset: a server resets when its last client leaves, and refuses whoever connects meanwhile.
function startXvfb() {
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                         {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
    let stderr = '';
    server.stderr.on('data', (chunk) => (stderr += chunk));
    return new Promise((resolve, reject) => {
        let text = '';
        server.stdio[3].on('data', (chunk) => {
            text += chunk;
            if (text.includes('\n')) {
                resolve({server, display: `:${text.trim()}`});
            }
        });
        server.once('error', reject);
        server.once('exit', (code) => reject(new Error(`Xvfb ended (${code}) before it was ready: ${stderr}`)));
    });
}

// What the page has seen of the input, recorded by listeners that run before the program's own.
function recordInput() {
    window.realInput = {keys: [], wheels: [], moves: [], locks: 0, lockErrors: 0};
    const input = window.realInput;
    for (const type of ['keydown', 'keyup']) {
        window.addEventListener(type, (event) => input.keys.push(`${type} ${event.code}`), true);
    }
    // deltaMode read first: Firefox reports pixels to a page that reads a delta before the units.
    window.addEventListener('wheel', (event) => input.wheels.push(
        {deltaMode: event.deltaMode, deltaX: event.deltaX, deltaY: event.deltaY}), true);
    // Only motions: Chromium also sends a mousemove of no movement to a pointer that stands still while the
    // page changes under it, which would count as the motion a step waits for.
    window.addEventListener('mousemove', (event) => {
        if (event.movementX !== 0 || event.movementY !== 0) {
            input.moves.push({clientX: event.clientX, clientY: event.clientY, movementX: event.movementX,
                              movementY: event.movementY, locked: document.pointerLockElement !== null});
        }
    }, true);
    document.addEventListener('pointerlockchange', () => ++input.locks);
    document.addEventListener('pointerlockerror', () => ++input.lockErrors);
}

// xdotool's key names, as the desktop's tests use them, and the page's codes for them.
const domCodes = {
    shift: 'ShiftLeft', Shift_L: 'ShiftLeft', Shift_R: 'ShiftRight', ctrl: 'ControlLeft', Control_L: 'ControlLeft',
    Control_R: 'ControlRight', alt: 'AltLeft', Alt_L: 'AltLeft', Alt_R: 'AltRight', Escape: 'Escape',
};

export class RealInputPage extends ProgramPage {
    constructor(page, display) {
        super(page);
        this.display = display;
    }

    xdotool(...args) {
        return run('xdotool', args, {env: {...process.env, DISPLAY: this.display}});
    }

    seen(what) {
        return this.page.evaluate((name) => window.realInput[name].length, what);
    }

    async waitForSeen(what, count) {
        await this.page.waitForFunction((name, target) => window.realInput[name].length >= target,
                                        {polling: 'raf', timeout: 60000}, what, count);
    }

    // xdotool ARGS, then a wait until the page has recorded `count` more events of the kind.
    async send(what, count, ...args) {
        const before = await this.seen(what);
        await this.xdotool(...args);
        try {
            await this.waitForSeen(what, before + count);
        } catch (error) {
            const seen = await this.page.evaluate((name) => JSON.stringify(window.realInput[name]), what);
            throw new Error(`the page saw no ${what} event after xdotool ${args.join(' ')}; it saw ${seen}`,
                            {cause: error});
        }
    }

    // A key step, done once the page holds the key as pressed or released. Chromium keeps the two keys of
    // a modifier pair in step (releasing one releases both in the page), so a step may bring no event of
    // its own, or two.
    async keyStep(verb, key) {
        const code = domCodes[key] ?? key;
        const pressed = verb === 'keydown';
        await this.xdotool(verb, key);
        try {
            await this.page.waitForFunction((wanted, down) => {
                let held = false;
                for (const entry of window.realInput.keys) {
                    if (entry.endsWith(` ${wanted}`)) {
                        held = entry.startsWith('keydown');
                    }
                }
                return held === down;
            }, {polling: 'raf', timeout: 60000}, code, pressed);
        } catch (error) {
            const seen = await this.page.evaluate(() => JSON.stringify(window.realInput.keys));
            throw new Error(`the page did not see xdotool ${verb} ${key}; it saw ${seen}`, {cause: error});
        }
    }

    keyDown(key) {
        return this.keyStep('keydown', key);
    }

    keyUp(key) {
        return this.keyStep('keyup', key);
    }

    // One click of wheel button 4 (up) or 5 (down): one wheel event.
    wheelClick(button) {
        return this.send('wheels', 1, 'click', String(button));
    }

    // The pointer to the screen point; resolves once the page has seen it move there.
    // A move to where the pointer already is brings no event: then there is nothing to wait for.
    async moveTo(x, y) {
        const {stdout} = await this.xdotool('getmouselocation', '--shell');
        const at = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
        if (Number(at.X) === x && Number(at.Y) === y) {
            return;
        }
        await this.send('moves', 1, 'mousemove', String(x), String(y));
    }

    // The canvas centre on the screen, found by moving the pointer into the page and reading where the page
    // saw it.
    async canvasCentreOnScreen() {
        // Firefox says where its viewport is on the screen (and sends no event for the pointer's first move
        // into its window).
        const inner = await this.page.evaluate(() => ('mozInnerScreenX' in window
            ? [window.mozInnerScreenX, window.mozInnerScreenY] : null));
        if (inner) {
            const box = await (await this.page.$('#canvas')).boundingBox();
            return [Math.round(inner[0] + box.x + box.width / 2), Math.round(inner[1] + box.y + box.height / 2)];
        }
        const probe = [400, 400];
        await this.moveTo(...probe);
        const last = await this.page.evaluate(() => window.realInput.moves.at(-1));
        const box = await (await this.page.$('#canvas')).boundingBox();
        return [Math.round(probe[0] - last.clientX + box.x + box.width / 2),
                Math.round(probe[1] - last.clientY + box.y + box.height / 2)];
    }

    // Escape as a user presses it: while the pointer is locked the browser keeps the first one to release
    // the lock.
    async releaseLock() {
        if (await this.pointerLocked()) {
            await this.xdotool('key', 'Escape');
            await this.waitForLock(false);
        }
    }

    async endRun() {
        await this.releaseLock();
        await this.xdotool('key', 'Escape');
        await this.waitUntilEnded();
    }

    // Clicks the canvas at the screen point until the page holds the pointer lock. Chromium refuses a new
    // lock for a moment after Escape released one, and says so with a pointerlockerror: then it clicks again.
    async lockByClick(x, y) {
        await this.moveTo(x, y);
        for (let attempt = 1;; ++attempt) {
            const errors = await this.page.evaluate(() => window.realInput.lockErrors);
            await this.xdotool('click', '1');
            await this.page.waitForFunction(
                (before) => document.pointerLockElement === document.getElementById('canvas') ||
                            window.realInput.lockErrors > before,
                {polling: 'raf', timeout: 60000}, errors);
            if (await this.pointerLocked()) {
                return;
            }
            if (attempt === 100) {
                throw new Error('the page refused the pointer lock 100 times');
            }
        }
    }

    pointerLocked() {
        return this.page.evaluate(() => document.pointerLockElement === document.getElementById('canvas'));
    }

    async waitForLock(locked) {
        await this.page.waitForFunction(
            (wanted) => (document.pointerLockElement === document.getElementById('canvas')) === wanted,
            {polling: 'raf', timeout: 60000}, locked);
    }
}

export const firefoxPath = process.env.BRIGHTVALE_FIREFOX ?? '/usr/bin/firefox-esr';

// The browser on the display: headful Chromium, or Firefox ESR (driven over WebDriver BiDi; headless it gets
// no WebGL 2 without a GPU, headful on Xvfb it does).
function launchHeadful(kind, display) {
    const env = {...process.env, DISPLAY: display};
    if (kind === 'firefox') {
        return puppeteer.launch({browser: 'firefox', executablePath: firefoxPath, headless: false, defaultViewport: null,
                                 env, args: ['--width=1200', '--height=1000']});
    }
    return puppeteer.launch({
        executablePath: chromiumPath,
        headless: false,
        defaultViewport: null,
        env,
        args: ['--no-sandbox', '--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--ignore-gpu-blocklist',
               '--force-color-profile=srgb', '--disable-background-timer-throttling',
               '--disable-renderer-backgrounding', '--window-position=0,0', '--window-size=1200,1000',
               '--no-first-run', '--no-default-browser-check'],
    });
}

// One Xvfb, server and headful browser ('chromium' or 'firefox') for a test file; openPage(query) opens a
// fresh page of the program with the input recorder in place.
export function headfulBrowserForTestFile(kind = 'chromium') {
    let xvfb;
    let served;
    let browser;
    before(async () => {
        xvfb = await startXvfb();
        served = await serveRunDirectory(testPageDir);
        browser = await launchHeadful(kind, xvfb.display);
        // Firefox sends no event for the pointer's first move into its window: that move is made here, before
        // any page waits for one.
        await run('xdotool', ['mousemove', '600', '500'], {env: {...process.env, DISPLAY: xvfb.display}});
    });
    after(async () => {
        await browser?.close();
        served?.server.close();
        xvfb?.server.kill();
    });
    return {
        display: () => xvfb.display,
        // options: the test page's hooks and the link's hash, as for ProgramPage.open.
        openPage: async (options = {}) => {
            const page = await browser.newPage();
            await page.evaluateOnNewDocument(recordInput);
            await page.evaluateOnNewDocument(installHooks, hooksFrom(options));
            const realPage = new RealInputPage(page, xvfb.display);
            // options.hash: the address's fragment, as a shared link carries it.
            await page.goto(`${served.url}${pagePath}${options.hash ?? ''}`);
            await page.bringToFront();
            if (kind === 'firefox') {
                // Firefox takes the pointer's first moves over a new page as its entry, with no mousemove:
                // small moves to and fro, each waited on for its event or five of the program's frames, until
                // the page has seen one.
                const {stdout} = await realPage.xdotool('getmouselocation', '--shell');
                const at = Object.fromEntries(stdout.trim().split('\n').map((line) => line.split('=')));
                await realPage.waitUntilRunning();
                for (let attempt = 0; (await realPage.seen('moves')) === 0; ++attempt) {
                    if (attempt === 50) {
                        throw new Error('Firefox saw none of 50 pointer moves');
                    }
                    const frames = await realPage.framesDrawn();
                    const offset = attempt % 2 === 0 ? 7 : 0;
                    await realPage.xdotool('mousemove', String(Number(at.X) + offset), String(Number(at.Y) + offset));
                    await page.waitForFunction((drawn) => window.realInput.moves.length > 0 ||
                                                   Module.framesDrawn >= drawn + 5,
                                               {polling: 'raf', timeout: 60000}, frames);
                }
            }
            return realPage;
        },
    };
}
