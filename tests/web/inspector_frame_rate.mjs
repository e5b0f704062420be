// The pixel inspector's cost to the page's frame rate, in headless Chromium (WebGL 2 on SwiftShader): a
// benchmark, not a test.
//   node tests/web/inspector_frame_rate.mjs [--other=DIR] [--types=LIST] [--rounds=N] [--span=SECONDS]
// Closed: this build's page against the page built in DIR (another build-web/test-page, such as the one the
// inspector's parent commit makes), both without an inspection, one page load at a time, alternating A B
// then B A each round. Open: in one load of this build's page, the picture running on cubes with a pixel
// inspected (the record made again as it runs, the vectors drawn each frame) against the same load with the
// inspection cleared, alternating within each round.
import {ProgramPage, launchBrowser, serveRunDirectory, testPageDir} from './harness.mjs';

const options = {other: '', types: '6,7,11', rounds: 4, span: 2};
for (const argument of process.argv.slice(2)) {
    const [, name, value] = /^--(\w+)=(.*)$/.exec(argument) ?? [];
    if (!(name in options)) {
        console.error(`inspector_frame_rate: unknown option ${argument}`);
        process.exit(2);
    }
    options[name] = typeof options[name] === 'number' ? Number(value) : value;
}
const types = options.types.split(',').map(Number);

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

function framesPerSecond(page, seconds) {
    return page.page.evaluate((span) => new Promise((resolve) => {
        requestAnimationFrame((start) => {
            const first = Module.framesDrawn;
            const tick = (now) => {
                if (now - start >= span * 1000) {
                    resolve(((Module.framesDrawn - first) * 1000) / (now - start));
                } else {
                    requestAnimationFrame(tick);
                }
            };
            requestAnimationFrame(tick);
        });
    }), seconds);
}

// A page of the build at url, running on cubes with the type chosen.
async function cubesPage(browser, url, type) {
    const page = await ProgramPage.open(browser, url);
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
            `${options.rounds} rounds of ${options.span} s spans; the picture running, on cubes`);

if (options.other) {
    const other = await serveRunDirectory(options.other);
    console.log(`\nClosed: this page (A) against ${options.other} (B)\n\n| type | A frames/s | spread | B frames/s | ` +
                'spread | A ÷ B |\n|---:|---:|---|---:|---|---:|');
    for (const type of types) {
        const rates = {A: [], B: []};
        for (let round = 0; round < options.rounds; ++round) {
            for (const which of round % 2 === 0 ? ['A', 'B'] : ['B', 'A']) {
                const page = await cubesPage(browser, which === 'A' ? here.url : other.url, type);
                rates[which].push(await framesPerSecond(page, options.span));
                await page.close();
            }
        }
        console.log(`| ${type} | ${median(rates.A).toFixed(1)} | ${spread(rates.A)} | ${median(rates.B).toFixed(1)} | ` +
                    `${spread(rates.B)} | ${(median(rates.A) / median(rates.B)).toFixed(3)} |`);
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
            rates[which].push(await framesPerSecond(page, options.span));
            records += which === 'A' ? (await page.page.evaluate(() => window.recordsMade)) - before : 0;
        }
    }
    console.log(`| ${type} | ${median(rates.A).toFixed(1)} | ${spread(rates.A)} | ${median(rates.B).toFixed(1)} | ` +
                `${spread(rates.B)} | ${(median(rates.A) / median(rates.B)).toFixed(3)} | ${records} |`);
    await page.close();
}
await browser.close();
here.server.close();
