// Real X wheel clicks (xdotool click 4/5, modifiers held with xdotool keydown) into a headful Chromium: the
// desktop's own cases, read from its end-to-end test, give the desktop's echo lines byte for byte, one step
// per notch, and a fast spin gives one step per notch too.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {sourceDir} from './harness.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

const browser = headfulBrowserForTestFile();

const echo = {
    ambient: (value) => `Shift held, ambientIntensity ${value}`,
    diffuse: (value) => `Alt held, diffuseIntensity ${value}`,
    specular: (value) => `Ctrl held, specularIntensity ${value}`,
    exponent: (log, shininess) => `Shift and Ctrl held, specularShiny_log ${log}, specularShinyness ${shininess}`,
};

// The cases of tests/e2e/scroll_tuning_e2e_test.cpp: ScrollCase{"Name", {steps}, {expected lines}}, the steps
// in xdotool's key names, the lines through its ambient(), diffuse(), specular() and exponent().
function desktopCases() {
    const source = readFileSync(join(sourceDir, 'tests', 'e2e', 'scroll_tuning_e2e_test.cpp'), 'utf8');
    const cases = [];
    for (const chunk of source.split('ScrollCase{').slice(1)) {
        const [, name, steps, lines] = chunk.match(/^"(\w+)",\s*\{([^}]*)\},\s*\{([^}]*)\}/s);
        cases.push([name, [...steps.matchAll(/"([^"]*)"/g)].map((match) => match[1]),
                    [...lines.matchAll(/(\w+)\(([^)]*)\)/g)].map(([, helper, args]) =>
                        echo[helper](...args.split(',').map((arg) => arg.trim().replace(/^"|"$/g, ''))))]);
    }
    return cases;
}

const cases = desktopCases();

// One page per case, so that each starts from the initial values as the desktop's do; Escape after the
// last step ends the run, and then everything has been printed.
async function runSteps(steps) {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    // The page may have been granted the program's start-up request for the pointer lock; unlocked, the
    // pointer is put over the canvas, where the wheel events go.
    await page.releaseLock();
    // The keys reach the program from the picture, as the desktop's from its focused window.
    await page.page.focus('#canvas');
    await page.moveTo(...(await page.canvasCentreOnScreen()));
    for (const step of steps) {
        const [verb, what, times] = step.split(' ');
        if (verb === 'down') {
            await page.keyDown(what);
        } else if (verb === 'up') {
            await page.keyUp(what);
        } else if (verb === 'lines') {
            // Keys overtake queued wheel events in the browser: the modifiers stay down until the steps show.
            await page.waitFor(() => page.lines.length > Number(what), `${what} echo lines`);
        } else if (verb === 'spin') {
            // A fast spin: the clicks as fast as xdotool sends them, with no wait in between.
            await page.xdotool('click', '--repeat', times, '--delay', '1', what);
        } else {
            for (let i = 0; i < Number(times ?? 1); ++i) {
                await page.wheelClick(what);
            }
        }
    }
    return page;
}

async function endAndReadLines(page, t) {
    await page.endRun();
    const wheels = await page.page.evaluate(() => window.realInput.wheels);
    t.diagnostic(`wheel events: ${JSON.stringify(wheels)}`);
    assert.deepEqual(page.errors, []);
    return page.lines.slice(1);
}

test('the desktop cases were read', () => {
    assert.ok(cases.length > 0, 'no ScrollCase in tests/e2e/scroll_tuning_e2e_test.cpp');
    for (const [name, steps] of cases) {
        assert.ok(steps.length > 0, `${name} has no steps`);
    }
});

for (const [name, steps, expected] of cases) {
    test(`real wheel: ${name}`, async (t) => {
        const page = await runSteps(steps);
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
        const page = await runSteps(steps);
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
