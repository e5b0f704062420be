// Escape in full screen: the first leaves full screen and nothing more; the program hears only an Escape
// pressed after that, in the picture. As a user presses it (real X keys into headful Chromium and Firefox,
// which keep that Escape to themselves here), and as a browser may hand it to the page (a keydown while in
// full screen, as headless Chromium does).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

const browsers = {chromium: headfulBrowserForTestFile('chromium'), firefox: headfulBrowserForTestFile('firefox')};
const headless = browserForTestFile();

const fullscreen = (page) => page.page.evaluate(() => document.fullscreenElement?.id ?? null);

for (const [name, browser] of Object.entries(browsers)) {
    test(`${name}: Escape in full screen leaves it and the program runs on; the next Escape ends it`, async () => {
        const page = await browser.openPage();
        await page.waitUntilRunning();
        await page.releaseLock();
        // Full screen by a real key on its button (a browser grants it only on the user's input).
        await page.page.focus('#fullscreen');
        await page.xdotool('key', 'Return');
        await page.page.waitForFunction(() => document.fullscreenElement !== null, {polling: 'raf', timeout: 60000});
        assert.equal(await fullscreen(page), 'canvas');
        assert.equal(await page.page.evaluate(() => document.activeElement.id), 'canvas');

        // The browser may keep the Escape that leaves full screen, or hand the page its keydown or keyup:
        // a Shift after it, in the same order of X events, tells when all of them have arrived.
        const escape = async () => {
            const before = await page.page.evaluate(() => window.realInput.keys.length);
            await page.xdotool('key', 'Escape');
            await page.xdotool('key', 'shift');
            await page.page.waitForFunction(
                (from) => window.realInput.keys.slice(from).includes('keyup ShiftLeft'),
                {polling: 'raf', timeout: 60000}, before);
        };
        await escape();
        await page.page.waitForFunction(() => document.fullscreenElement === null, {polling: 'raf', timeout: 60000});
        await page.waitForFrames(5);
        assert.equal(await page.page.evaluate(() => Module.programEnded), false, 'the first Escape ended the run');
        assert.equal(await page.page.evaluate(() => document.activeElement.id), 'canvas');

        await escape();
        await page.waitUntilEnded();
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

test('an Escape keydown the page receives in full screen leaves it and never reaches the program', async () => {
    const page = await headless.openPage();
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.click('#fullscreen');
    await page.page.waitForFunction(() => document.fullscreenElement !== null, {polling: 'raf', timeout: 60000});
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'canvas');
    await page.page.keyboard.press('Escape');
    await page.page.waitForFunction(() => document.fullscreenElement === null, {polling: 'raf', timeout: 60000});
    await page.waitForFrames(5);
    assert.equal(await page.page.evaluate(() => Module.programEnded), false, 'the Escape reached the program');
    await page.page.keyboard.press('Escape');
    await page.waitUntilEnded();
    assert.deepEqual(page.errors, []);
    await page.close();
});
