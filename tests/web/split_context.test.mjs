// The split view on cubes, drawn for 30 s on the projector's 1024 x 768: the page keeps its WebGL context
// (a trial there lost it twice, the GPU process gone) and the program draws on throughout.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();

// Before the page's scripts: every context loss and every change of the canvas's buffer size, with the
// frame it came at.
function recordContext() {
    window.contextRecord = {lost: [], resized: []};
    document.addEventListener('webglcontextlost', () => window.contextRecord.lost.push(Module?.framesDrawn), true);
    new MutationObserver((changes) => {
        for (const change of changes) {
            if (change.target.id === 'canvas') {
                window.contextRecord.resized.push(`${change.attributeName} ${change.target[change.attributeName]}`);
            }
        }
    }).observe(document, {subtree: true, attributes: true, attributeFilter: ['width', 'height']});
}

test('split cubes drawn for 30 s at 1024 x 768 keep the WebGL context', async () => {
    const page = await browser.openPage({beforeScripts: [recordContext]});
    await page.page.setViewport({width: 1024, height: 768});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.click('#toggle-S');
    await page.page.waitForFunction(() => latestState.toggleS === 1);
    await page.page.click('#split');
    await page.page.waitForFunction(() => latestState.split === true);
    const start = await page.page.evaluate(() => ({frames: Module.framesDrawn, time: performance.now()}));
    // Checked at every frame the page shows; a loss ends the wait at once, a stuck page at the bound.
    await page.page.waitForFunction((since) => window.contextRecord.lost.length > 0 ||
                                        performance.now() - since >= 30000,
                                    {polling: 'raf', timeout: 120000}, start.time);
    const end = await page.page.evaluate(() => ({frames: Module.framesDrawn, record: window.contextRecord,
                                                 reload: document.getElementById('reload').hidden,
                                                 buffer: [canvas.width, canvas.height]}));
    assert.deepEqual(end.record.lost, [], `the context was lost at frame ${end.record.lost}`);
    assert.equal(end.reload, true, 'the page offers Reload');
    // Drawn throughout: SwiftShader on two loaded cores draws 5 to 16 split frames a second.
    assert.ok(end.frames - start.frames >= 30, `${end.frames - start.frames} frames in 30 s`);
    assert.deepEqual(end.buffer, [800, 600]);
    assert.deepEqual(page.errors, []);
    await page.close();
});
