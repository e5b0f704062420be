// The page in headful Firefox ESR under Xvfb: real X wheel clicks give one step per notch (Firefox reports a
// notch as 3 or 6 lines, as the system says), the desktop's scroll cases byte for byte as in Chromium, and the
// main flows of a lesson: the type list, Pause, Apply and a shared link.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {bombLink} from './hostile_links.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';
import {desktopCases, echo, endAndReadLines, runSteps} from './wheel_cases.mjs';

const browser = headfulBrowserForTestFile('firefox');

test('Firefox: one notch is one step', async (t) => {
    const page = await runSteps(browser, ['down shift', 'down ctrl', 'wheel 4', 'lines 2', 'up ctrl', 'up shift']);
    const wheels = await page.page.evaluate(() => window.realInput.wheels);
    t.diagnostic(`Firefox's notch: ${JSON.stringify(wheels)}`);
    assert.equal(wheels.length, 1);
    assert.deepEqual(await endAndReadLines(page, t), [echo.exponent(6, 64), echo.specular('0.6')]);
    await page.close();
});

for (const [name, steps, expected] of desktopCases()) {
    test(`Firefox, real wheel: ${name}`, async (t) => {
        const page = await runSteps(browser, steps);
        assert.deepEqual(await endAndReadLines(page, t), expected);
        await page.close();
    });
}

async function runningPage() {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releaseLock();
    await page.page.waitForFunction(() => document.querySelectorAll('#types button').length > 0, {timeout: 60000});
    return page;
}

const currentType = (page) => page.page.$eval('#types button[aria-current="true"]', (button) => button.textContent);

test('Firefox: the type list and Pause', async () => {
    const page = await runningPage();
    await page.page.click('#types li:nth-child(7) button');
    await page.page.waitForFunction(() => document.querySelector('#types button[aria-current="true"]')
                                              ?.textContent.startsWith('7 '), {timeout: 60000});
    await page.page.click('#pause');
    await page.page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'true',
                                    {timeout: 60000});
    const time = await page.page.$eval('#time', (output) => output.textContent);
    await page.waitForFrames(5);
    assert.equal(await page.page.$eval('#time', (output) => output.textContent), time);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('Firefox: Apply marks an error at its line and keeps drawing; a shared link restores type and edit',
     async () => {
    const page = await runningPage();
    const broken = await page.page.evaluate(() => {
        const lines = shippedShaders.fragment.split('\n');
        const at = lines.findIndex((line) => line.startsWith('void main'));
        lines.splice(at + 2, 0, '    undeclaredName = 1.0;');
        shaderViews.fragment.setText(lines.join('\n'));
        return at + 3;
    });
    await page.page.click('#apply');
    await page.page.waitForFunction(() => document.getElementById('shader-status').classList.contains('failure'),
                                    {timeout: 60000});
    assert.match(await page.page.$eval('#shader-status', (status) => status.textContent),
                 new RegExp(`line ${broken} of the fragment shader`));
    const frames = await page.framesDrawn();
    await page.waitForFrames(3);
    assert.ok((await page.framesDrawn()) > frames);
    await page.page.click('#types li:nth-child(5) button');
    await page.page.waitForFunction(() => document.querySelector('#types button[aria-current="true"]')
                                              ?.textContent.startsWith('5 '), {timeout: 60000});
    await page.page.click('#share');
    // The link is made once its texts are compressed, which the page does without blocking.
    await page.page.waitForFunction(() => location.hash.length > 1, {timeout: 60000});
    const hash = await page.page.evaluate(() => location.hash);
    await page.close();
    const shared = await browser.openPage({clock: 0.6, hash});
    await shared.waitUntilRunning();
    await shared.page.waitForFunction(() => document.querySelector('#types button[aria-current="true"]')
                                                ?.textContent.startsWith('5 '), {timeout: 60000});
    assert.ok(await shared.page.evaluate(() => shaderViews.fragment.text().includes('undeclaredName = 1.0;')));
    await shared.close();
});

test('Firefox: a link that inflates to 100 MiB is refused, and the editor keeps the shipped shaders', async () => {
    const page = await browser.openPage({clock: 0.6, hash: await bombLink(100 << 20)});
    await page.waitUntilRunning();
    await page.page.waitForFunction(() => /longer than/.test(document.getElementById('shader-status').textContent),
                                    {timeout: 60000});
    assert.ok(await page.page.evaluate(() => shaderViews.fragment.text() === shippedShaders.fragment));
    await page.close();
});
