// The pixel inspector's main flow in headful Firefox ESR under Xvfb: picks on the paused picture of types 6
// and 7 and the background, the record the GPU's pixel, and an applied edit said at the pixel.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {headfulBrowserForTestFile} from './real_input.mjs';
import {mainFlow} from './inspector_flow.mjs';

const browser = headfulBrowserForTestFile('firefox');

test('Firefox: a click picks a pixel, the record is the GPU\'s pixel, an applied edit is said there', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releaseLock();
    await mainFlow(page);
    assert.deepEqual(page.errors, []);
    await page.close();
});
