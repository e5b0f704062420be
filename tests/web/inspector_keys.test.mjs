// The pixel inspector from the keyboard alone, with real X keys (xdotool) into a headful Chromium: the tab,
// the Inspect button, the cross moved by the arrow keys and Enter picking under it, none of those keys
// reaching the program in the mode, and Escape leaving the mode, after which the arrows move the camera again.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {headfulBrowserForTestFile} from './real_input.mjs';

const browser = headfulBrowserForTestFile();

// One key combination through X, done once the page has seen its `events` key events.
const key = (page, combination, events = 2) => page.send('keys', events, 'key', combination);

function camera(page) {
    return page.page.evaluate(() => {
        Module._pageAskCamera();
        return Module.camera;
    });
}

test('keyboard only: Inspect, the cross moved with the arrow keys, Enter picks; Escape leaves the mode', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releaseLock();
    await page.page.waitForFunction(() => document.querySelectorAll('#types button').length > 0, {timeout: 60000});
    // From the selected tab: the arrow key to the Inspector's tab, Tab into its pane, Space on Inspect.
    await page.page.focus('#tab-shaders');
    await key(page, 'Right');
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'tab-inspector');
    await key(page, 'Tab');
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'inspect-mode');
    await key(page, 'space');
    await page.page.waitForFunction(() => document.getElementById('inspect-mode').getAttribute('aria-pressed') === 'true',
                                    {timeout: 60000});
    // The mode hands the picture the focus, where the cross moves.
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'canvas');
    const before = await camera(page);
    for (const combination of ['Right', 'Right', 'Right', 'shift+Down', 'Up']) {
        await key(page, combination, combination.startsWith('shift') ? 4 : 2);
    }
    assert.equal(await page.page.$eval('#inspect-cross-at', (element) => element.textContent),
                 'Cross at pixel (403, 309).');
    await key(page, 'Return');
    await page.page.waitForFunction(() => Module.inspection?.gpu, {timeout: 60000});
    const record = await page.page.evaluate(() => Module.inspection);
    assert.deepEqual([record.x, record.y], [403, 309]);
    assert.match(await page.page.$eval('#inspect-subject', (element) => element.textContent),
                 /^Pixel \(403, 309\), rendering type 1 /);
    await page.waitForFrames(3);
    assert.deepEqual(await camera(page), before, 'the arrow keys moved the cross, not the camera');

    // Escape leaves the mode; the program runs on and the arrow keys are its own again.
    await key(page, 'Escape');
    await page.page.waitForFunction(() => document.getElementById('inspect-mode').getAttribute('aria-pressed') === 'false',
                                    {timeout: 60000});
    await page.waitForFrames(3);
    assert.notEqual(await page.page.evaluate(() => Module.programEnded), true);
    await page.send('keys', 1, 'keydown', 'Right');
    await page.waitForFrames(5);
    await page.send('keys', 1, 'keyup', 'Right');
    assert.notDeepEqual(await camera(page), before, 'outside the mode the arrow keys move the camera');
    assert.deepEqual(page.errors, []);
    await page.close();
});
