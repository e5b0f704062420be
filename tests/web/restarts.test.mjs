// "Run again" many times in one page, with real keys and clicks: each run builds its program and textures
// afresh and gives them back at its end, and starts its clocks as the first run did.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile, decodePng} from './harness.mjs';
import {awayFromStart as lesson} from './lesson_records.mjs';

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

async function runningPage() {
    const page = await browser.openPage();
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

async function applyEdit(page, edit) {
    await page.page.evaluate((from, to) => shaderViews.fragment.setText(appliedTexts.fragment.replace(from, to)),
                             ...edit);
    await page.page.click('#apply');
    await page.page.waitForFunction(() => /^Applied/.test(document.getElementById('shader-status').textContent),
                                    {timeout: 60000});
}

test('"Run again" after Escape restores the lesson: every part of its state, the applied shader, the picture',
     async () => {
         const page = await runningPage();
         // The colour's channels swapped: a picture no shipped type draws.
         await applyEdit(page, ['fragColour = vec4(colour, 1.0);', 'fragColour = vec4(colour.bgr, 1.0);']);
         const state = await page.page.evaluate((given) => setLessonState(given), lesson);
         const before = await frameNow(page);
         const linesBefore = page.lines.length;

         await endAndRunAgain(page);
         const restored = await page.page.evaluate(() => lessonRestored);
         assert.deepEqual(restored, state);
         assert.deepEqual(await page.page.evaluate(() => lessonState()), state);
         const after = await frameNow(page);
         assert.ok(before.data.equals(after.data), 'the picture after Run again is the one before the end');
         // The new run printed its version line and nothing more; the editor still holds the applied text.
         assert.deepEqual(page.lines.slice(linesBefore), [page.lines[0]]);
         assert.match(await page.page.evaluate(() => appliedTexts.fragment), /colour\.bgr/);

         assert.deepEqual(page.errors, []);
         await page.close();
     });

test('"Run again" keeps a running clock running on from where it ended, and the shipped shader stays shipped',
     async () => {
         const page = await runningPage();
         await page.page.evaluate(() => setLessonState({type: 4, moment: 50}));
         await endAndRunAgain(page);
         const restored = await page.page.evaluate(() => lessonRestored);
         assert.equal(restored.type, 4);
         assert.equal(restored.paused, false);
         assert.ok(restored.moment >= 50 && restored.moment < 80, `${restored.moment}`);
         assert.deepEqual(page.errors, []);
         await page.close();
     });
