// The lab in headful Firefox ESR under Xvfb, with real X keys (xdotool): a link opens its step, and Enter on
// Next step and Shift+Tab then Enter on Previous step move through the steps, each drawn by the program.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {headfulBrowserForTestFile} from './real_input.mjs';
import {waitForStep} from './lab_page.mjs';

const browser = headfulBrowserForTestFile('firefox');

test('Firefox, real keys: ?step=5 opens step 5; Enter on Next step, then Shift+Tab and Enter, move on and back',
     async () => {
    const page = await browser.openPage({hash: '?step=5'});
    await page.waitUntilRunning();
    await page.releaseLock();
    const linked = await waitForStep(page, 5);
    assert.ok(linked.labShown, 'the Lab tab is shown');
    await page.page.focus('#lab-next');
    await page.send('keys', 2, 'key', 'Return');
    assert.equal((await waitForStep(page, 6)).step, '6');
    await page.send('keys', 4, 'key', 'shift+Tab');
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'lab-previous');
    await page.send('keys', 2, 'key', 'Return');
    assert.equal((await waitForStep(page, 5)).step, '5');
    assert.deepEqual(page.errors, []);
    await page.close();
});
