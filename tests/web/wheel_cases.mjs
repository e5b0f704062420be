// The desktop's scroll-tuning cases for real X wheel clicks into a headful browser (Chromium or Firefox): the
// cases read from the desktop's end-to-end test, the steps that play them, and the lines the run printed.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {sourceDir} from './harness.mjs';

export const echo = {
    ambient: (value) => `Shift held, ambientIntensity ${value}`,
    diffuse: (value) => `Alt held, diffuseIntensity ${value}`,
    specular: (value) => `Ctrl held, specularIntensity ${value}`,
    exponent: (log, shininess) => `Shift and Ctrl held, specularShiny_log ${log}, specularShinyness ${shininess}`,
};

// The cases of tests/e2e/scroll_tuning_e2e_test.cpp: ScrollCase{"Name", {steps}, {expected lines}}, the steps
// in xdotool's key names, the lines through its ambient(), diffuse(), specular() and exponent().
export function desktopCases() {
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

// One page per case, so that each starts from the initial values as the desktop's do; Escape after the
// last step ends the run, and then everything has been printed.
export async function runSteps(browser, steps) {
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

export async function endAndReadLines(page, t) {
    await page.endRun();
    const wheels = await page.page.evaluate(() => window.realInput.wheels);
    t.diagnostic(`wheel events: ${JSON.stringify(wheels)}`);
    assert.deepEqual(page.errors, []);
    return page.lines.slice(1);
}
