// Real X wheel clicks (xdotool click 4/5, modifiers held with xdotool keydown) into a headful Chromium: the
// desktop's own cases, read from its end-to-end test, give the desktop's echo lines byte for byte, one step
// per notch, and a fast spin gives one step per notch too.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {headfulBrowserForTestFile} from './real_input.mjs';
import {desktopCases, echo, endAndReadLines, runSteps} from './wheel_cases.mjs';

const browser = headfulBrowserForTestFile();
const cases = desktopCases();

test('the desktop cases were read', () => {
    assert.ok(cases.length > 0, 'no ScrollCase in tests/e2e/scroll_tuning_e2e_test.cpp');
    for (const [name, steps] of cases) {
        assert.ok(steps.length > 0, `${name} has no steps`);
    }
});

for (const [name, steps, expected] of cases) {
    test(`real wheel: ${name}`, async (t) => {
        const page = await runSteps(browser, steps);
        assert.deepEqual(await endAndReadLines(page, t), expected);
        await page.close();
    });
}

// A spin's clicks may reach the page merged into fewer events; each notch is still one step. Once the
// lines of all the notches are there, Escape ends the run, and no more may have come.
const spins = [
    ['ShiftSpinUp', ['down shift', 'spin 4 6', 'lines 6', 'up shift'],
     ['0.2', '0.3', '0.4', '0.5', '0.6', '0.7'].map(echo.ambient)],
    ['ShiftCtrlSpinDown', ['down shift', 'down ctrl', 'spin 5 3', 'lines 6', 'up ctrl', 'up shift'],
     [echo.exponent(4, 16), echo.specular('0.4'), echo.exponent(3, 8), echo.specular('0.3'), echo.exponent(2, 4),
      echo.specular('0.2')]],
];

for (const [name, steps, expected] of spins) {
    test(`real wheel, fast spin: ${name}`, async (t) => {
        const page = await runSteps(browser, steps);
        assert.deepEqual(await endAndReadLines(page, t), expected);
        await page.close();
    });
}

// The focus on a panel button (the teacher just pressed Pause): the modifiers held while the wheel turns over
// the picture still choose what it tunes, and the picture then has the focus.
test('real wheel after a click on a panel button: Shift+Ctrl+wheel still tunes the exponent', async (t) => {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    await page.releaseLock();
    await page.page.focus('#pause');
    await page.moveTo(...(await page.canvasCentreOnScreen()));
    await page.keyDown('shift');
    await page.keyDown('ctrl');
    await page.wheelClick(4);
    await page.waitFor(() => page.lines.length > 2, 'two echo lines');
    await page.keyUp('ctrl');
    await page.keyUp('shift');
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'canvas');
    assert.deepEqual(await endAndReadLines(page, t), [echo.exponent(6, 64), echo.specular('0.6')]);
    await page.close();
});
