// The page loads and runs the program: its first line, a clean error console, a missing file, and Escape.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();

test('the first console line is the WebGL version string, and nothing goes to the error console', async () => {
    const page = await browser.openLearnersPage();
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    await page.waitForFrames(10);
    const [first] = await page.waitForLines(1);
    assert.match(first, /^OpenGL ES 3\.0 \(WebGL 2\.0\b.*\)$/);
    assert.deepEqual(page.lines, [first]);
    assert.deepEqual(page.errors, []);
    // The same line is in the page's console panel.
    assert.equal(await page.page.$eval('#console', (panel) => panel.textContent), first + '\n');
    await page.close();
});

// The hooks the tests drive are the test page's alone: the page learners receive reads no address parameters
// and offers neither the clock nor the file system, which the test page does.
test('the learners\' page carries no test hooks', async () => {
    const learners = await browser.openLearnersPage();
    await learners.waitUntilRunning();
    // Both pages have the program's file system: the page's shader viewer reads the shader pair from it.
    const hooks = () => ({clock: typeof Module._freezePageClockAt, files: typeof Module.FS,
                          query: document.documentElement.outerHTML.includes('location.search')});
    assert.deepEqual(await learners.page.evaluate(hooks), {clock: 'undefined', files: 'object', query: false});
    await learners.close();
    const tested = await browser.openPage();
    await tested.waitUntilRunning();
    assert.deepEqual(await tested.page.evaluate(hooks), {clock: 'function', files: 'object', query: false});
    await tested.close();
});

test('a file missing from the bundle prints the desktop message, and the program goes on', async () => {
    const page = await browser.openPage({missing: 'resources/image_icon1_specular.png'});
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    await page.waitForFrames(10);
    assert.deepEqual(await page.waitForLines(2), [page.lines[0],
                                                  'Texture failed to load at path: resources/image_icon1_specular.png']);
    assert.equal(page.lines.length, 2);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('Escape ends the run: the frames stop and the page says so', async () => {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    await page.page.keyboard.press('Escape');
    await page.waitUntilEnded();
    const framesAtEnd = await page.framesDrawn();
    // Several more of the browser's animation frames pass without a frame of the program.
    await page.page.evaluate(() => new Promise((resolve) => {
        let left = 10;
        const tick = () => (--left === 0 ? resolve() : requestAnimationFrame(tick));
        requestAnimationFrame(tick);
    }));
    assert.equal(await page.framesDrawn(), framesAtEnd);
    assert.match(await page.page.$eval('#status', (line) => line.textContent), /The program has ended/);
    assert.deepEqual(page.errors, []);
    await page.close();
});
