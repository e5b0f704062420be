// What the page around the canvas costs: frames per second with the panel and the shader editor shown,
// against the bare canvas (panel and editor taken out, the program's state reports unanswered), measured in
// alternating spans of one page in headless Chromium at its normal 60 Hz pacing (uncapped, the rate swung
// too far between spans to judge anything), on cubes of type 11, whose frames the pacing does not cap on a
// machine without a GPU. A benchmark, not a test:
//   node tests/web/page_cost.mjs [SECONDS_PER_SPAN] [ROUNDS]
import {launchBrowser, ProgramPage, serveRunDirectory, testPageDir} from './harness.mjs';

const seconds = Number(process.argv[2] ?? 3);
const rounds = Number(process.argv[3] ?? 5);
const {server, url} = await serveRunDirectory(testPageDir);
const browser = await launchBrowser();
const page = await ProgramPage.open(browser, url, {clock: 0.6});
await page.page.setViewport({width: 1400, height: 1400});
await page.waitUntilRunning();
// Keys reach the program only while the picture has the focus.
await page.page.focus('#canvas');

async function framesPerSecond() {
    await page.waitForFrames(5);
    return page.page.evaluate((span) => new Promise((resolve) => {
        const first = Module.framesDrawn;
        const start = performance.now();
        setTimeout(() => resolve((Module.framesDrawn - first) / ((performance.now() - start) / 1000)),
                   span * 1000);
    }), seconds);
}

function setBare(bare) {
    return page.page.evaluate((takeOut) => {
        window.keptStateReport ??= Module.onProgramState;
        Module.onProgramState = takeOut ? undefined : window.keptStateReport;
        for (const id of ['side', 'shaders']) {
            document.getElementById(id).style.display = takeOut ? 'none' : '';
        }
    }, bare);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log('scene    type  page frames/s  bare frames/s  page / bare');
for (const [scene, type, keys] of [['cubes', 11, ['KeyS', ...Array(10).fill('KeyR')]]]) {
    for (const key of keys) {
        await page.page.keyboard.press(key);
    }
    const shown = [];
    const bare = [];
    // The order flips every round, so that a drift of the machine's load falls on both alike.
    for (let round = 0; round < rounds; ++round) {
        for (const takeOut of round % 2 === 0 ? [false, true] : [true, false]) {
            await setBare(takeOut);
            (takeOut ? bare : shown).push(await framesPerSecond());
        }
    }
    console.log(`  spans: page ${shown.map((rate) => rate.toFixed(0)).join(' ')}; bare ` +
                `${bare.map((rate) => rate.toFixed(0)).join(' ')}`);
    await setBare(false);
    const ratio = median(shown) / median(bare);
    console.log(`${scene.padEnd(8)} ${String(type).padStart(4)}  ${median(shown).toFixed(1).padStart(13)}  ` +
                `${median(bare).toFixed(1).padStart(13)}  ${ratio.toFixed(3).padStart(11)}`);
}
await browser.close();
server.close();
