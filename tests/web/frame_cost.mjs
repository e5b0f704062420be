// The browser build's frame cost: frames per second of the page in headless Chromium (WebGL 2 on
// SwiftShader) with the frame rate uncapped, for a few rendering types on squares and cubes at the gallery's
// frozen moment. A benchmark, not a test: node tests/web/frame_cost.mjs [SECONDS_PER_CASE]
import {launchBrowser, ProgramPage, serveRunDirectory, testPageDir} from './harness.mjs';

const seconds = Number(process.argv[2] ?? 3);
const {server, url} = await serveRunDirectory(testPageDir);
const browser = await launchBrowser(['--disable-gpu-vsync', '--disable-frame-rate-limit']);
const page = await ProgramPage.open(browser, url, {clock: 0.6});
await page.waitUntilRunning();
// Keys reach the program only while the picture has the focus.
await page.page.focus('#canvas');
let type = 1;
console.log('scene    type  frames/s  ms/frame');
for (const scene of ['squares', 'cubes']) {
    if (scene === 'cubes') {
        await page.page.keyboard.press('KeyS');
    }
    for (const target of [1, 6, 11]) {
        while (type !== target) {
            await page.page.keyboard.press('KeyR');
            type = (type % 11) + 1;
        }
        await page.waitForFrames(5);
        const rate = await page.page.evaluate((span) => new Promise((resolve) => {
            const first = Module.framesDrawn;
            const start = performance.now();
            setTimeout(() => resolve((Module.framesDrawn - first) / ((performance.now() - start) / 1000)),
                       span * 1000);
        }), seconds);
        console.log(`${scene.padEnd(8)} ${String(type).padStart(4)}  ${rate.toFixed(1).padStart(8)}  ` +
                    `${(1000 / rate).toFixed(2).padStart(8)}`);
    }
}
await browser.close();
server.close();
