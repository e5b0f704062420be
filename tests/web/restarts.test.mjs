// "Run again" many times in one page, with real keys and clicks: each run builds its program and textures
// afresh and gives them back at its end, and starts its clocks as the first run did.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile, decodePng} from './harness.mjs';

const browser = browserForTestFile();
// Each run's textures once counted against one budget for the whole page, which ran out after about 95.
const restarts = 200;

async function frameNow(page) {
    // What the panel changed is drawn in the next frame; the one after that is on the screen.
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

async function pausePressed(page) {
    return page.page.$eval('#pause', (button) => button.getAttribute('aria-pressed'));
}

async function endAndRunAgain(page) {
    await page.releasePointer();
    await page.page.focus('#canvas');
    await page.page.keyboard.press('Escape');
    await page.waitUntilEnded();
    const framesAtEnd = await page.framesDrawn();
    await page.page.click('#restart');
    await page.page.waitForFunction((count) => Module.framesDrawn > count, {polling: 'raf', timeout: 60000},
                                    framesAtEnd);
}

test(`after ${restarts} runs again every texture loads, and Pause holds the picture`, async () => {
    const page = await browser.openLearnersPage();
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    const [versionLine] = await page.waitForLines(1);
    // The first run takes the page's clock: paused and resumed.
    await page.releasePointer();
    await page.page.click('#pause');
    await page.page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'true');
    await page.page.click('#pause');
    await page.page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'false');

    for (let run = 0; run < restarts; ++run) {
        await endAndRunAgain(page);
    }
    // Every run printed its version line and nothing else: no image failed to load, no shader to build.
    await page.waitFor(() => page.lines.length >= restarts + 1, 'a version line from every run');
    assert.deepEqual(page.lines.filter((line) => line !== versionLine), []);
    assert.equal(page.lines.length, restarts + 1);

    await page.releasePointer();
    await page.page.click('#pause');
    await page.page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'true');
    const held = await frameNow(page);
    await page.waitForFrames(30);
    assert.deepEqual(await frameNow(page), held, 'the picture stands still while paused');
    assert.equal(await pausePressed(page), 'true');
    assert.deepEqual(page.errors, []);
    await page.close();
});
