// The pixel inspector's cost to the page's frame rate, in headless Chromium (WebGL 2 on SwiftShader): a
// benchmark, not a test.
//   node tests/web/inspector_frame_rate.mjs [--other=DIR] [--types=LIST] [--rounds=N] [--frames=N]
// Closed: this build's page against the page built in DIR (another build-web/test-page, such as the one the
// inspector's parent commit makes), both without an inspection and the scene at the gallery's moment (0.6 s),
// one page load at a time, alternating A B then B A each round. Open: in one load of this build's page, the picture running on cubes with a pixel
// inspected (the record made again as it runs, the vectors drawn each frame) against the same load with the
// inspection cleared, alternating within each round.
import {parseArgs} from 'node:util';
import {ProgramPage, launchBrowser, serveRunDirectory, testPageDir} from './harness.mjs';

const {values} = parseArgs({options: {other: {type: 'string', default: ''}, types: {type: 'string', default: '6,7,11'},
                                      rounds: {type: 'string', default: '4'}, frames: {type: 'string', default: '30'}}});
const options = {...values, rounds: Number(values.rounds), frames: Number(values.frames)};
const types = options.types.split(',').map(Number);

// The middle of the values and their least and greatest.
function summary(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const half = sorted.length >> 1;
    const middle = sorted.length % 2 === 1 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
    return {middle, range: `${sorted[0].toFixed(1)}–${sorted.at(-1).toFixed(1)}`};
}

// The program's frames per second over the next `count` frames it draws.
function framesPerSecond(page, count) {
    return page.page.evaluate((frames) => new Promise((resolve) => {
        const first = Module.framesDrawn;
        const start = performance.now();
        const poll = () => {
            if (Module.framesDrawn >= first + frames) {
                resolve(((Module.framesDrawn - first) * 1000) / (performance.now() - start));
            } else {
                requestAnimationFrame(poll);
            }
        };
        requestAnimationFrame(poll);
    }), count);
}

// One row of the table: the two builds' or states' rates and their ratio.
function row(label, a, b, extra = '') {
    const [sa, sb] = [summary(a), summary(b)];
    return `| ${label} | ${sa.middle.toFixed(1)} | ${sa.range} | ${sb.middle.toFixed(1)} | ${sb.range} | ` +
           `${(sa.middle / sb.middle).toFixed(3)} |${extra}`;
}

// A page of the build at url on cubes with the type chosen: its scene at one moment (hooks.clock) or running.
async function cubesPage(browser, url, type, hooks = {}) {
    const page = await ProgramPage.open(browser, url, hooks);
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.focus('#canvas');
    await page.page.keyboard.press('KeyS');
    await page.page.evaluate((t) => Module._pageSelectRenderingType(t), type);
    await page.page.waitForFunction((t) => latestState?.toggleS === 1 && latestState.renderingType === t, {}, type);
    await page.waitForFrames(10);
    return page;
}

const browser = await launchBrowser();
const here = await serveRunDirectory(testPageDir);
console.log(`Inspector frame rate, Chromium ${await browser.version()}, WebGL 2 on SwiftShader, 60 Hz pacing; ` +
            `${options.rounds} rounds of ${options.frames} frames, on cubes`);

if (options.other) {
    const other = await serveRunDirectory(options.other);
    console.log(`\nClosed: this page (A) against ${options.other} (B)\n\n| type | A frames/s | spread | B frames/s | ` +
                'spread | A ÷ B |\n|---:|---:|---|---:|---|---:|');
    for (const type of types) {
        const rates = {A: [], B: []};
        for (let round = 0; round < options.rounds; ++round) {
            for (const which of round % 2 === 0 ? ['A', 'B'] : ['B', 'A']) {
                const page = await cubesPage(browser, which === 'A' ? here.url : other.url, type, {clock: 0.6});
                rates[which].push(await framesPerSecond(page, options.frames));
                await page.close();
            }
        }
        console.log(row(type, rates.A, rates.B));
    }
    other.server.close();
}

console.log('\nOpen: a pixel inspected (A) against none (B), in one page load\n\n| type | A frames/s | spread | ' +
            'B frames/s | spread | A ÷ B | records made |\n|---:|---:|---|---:|---|---:|---:|');
for (const type of types) {
    const page = await cubesPage(browser, here.url, type);
    await page.page.evaluate(() => {
        window.recordsMade = 0;
        inspectionListeners.push((record) => {
            window.recordsMade += record?.gpu ? 1 : 0;
        });
    });
    const rates = {A: [], B: []};
    let records = 0;
    for (let round = 0; round < options.rounds; ++round) {
        for (const which of round % 2 === 0 ? ['A', 'B'] : ['B', 'A']) {
            if (which === 'A') {
                await page.page.evaluate(() => inspectPixel(400, 300));
                await page.page.waitForFunction(() => Module.inspection?.gpu);
            } else {
                await page.page.evaluate(() => clearInspection());
            }
            await page.waitForFrames(5);
            const before = await page.page.evaluate(() => window.recordsMade);
            rates[which].push(await framesPerSecond(page, options.frames));
            records += which === 'A' ? (await page.page.evaluate(() => window.recordsMade)) - before : 0;
        }
    }
    console.log(row(type, rates.A, rates.B, ` ${records} |`));
    await page.close();
}
await browser.close();
here.server.close();
