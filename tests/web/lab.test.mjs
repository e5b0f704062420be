// The Lab tab: a link opens its step, Next and Previous from the keyboard walk every step and each sets its
// state in the program, and a steps file that is missing or broken is said while the program runs on.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';
import {plain, shown, steps, waitForStep} from './lab_page.mjs';

const browser = browserForTestFile();
const focusedId = (page) => page.page.evaluate(() => document.activeElement?.id);

// A test page whose program draws, the mouse free for the rest of the page.
async function runningPage(options = {}) {
    const page = await browser.openPage(options);
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

test('a link with ?step=N opens the Lab tab at step N, and the program draws that step\'s state', async () => {
    for (const number of [7, steps.length]) {
        // Beside a shared link's settings, which stay in the address as the steps move.
        const page = await runningPage({hash: `?step=${number}#x=7`});
        const seen = await waitForStep(page, number);
        assert.ok(seen.labShown, 'the Lab tab is shown');
        assert.equal(seen.step, String(number));
        await page.page.click('#lab-previous');
        await waitForStep(page, number - 1);
        assert.deepEqual(await page.page.evaluate(() => [location.search, location.hash]),
                         [`?step=${number - 1}`, '#x=7']);
        assert.deepEqual(page.errors, []);
        await page.close();
    }
});

// Run in the page: each pixel the lab has the inspector inspect, and each clearing (null), recorded on the way.
function recordInspections() {
    window.labInspections = [];
    const inspect = window.inspectPixel;
    const clear = window.clearInspection;
    window.inspectPixel = (x, y) => {
        window.labInspections.push([x, y]);
        return inspect?.(x, y);
    };
    window.clearInspection = () => {
        window.labInspections.push(null);
        return clear?.();
    };
}

async function lastInspection(page, count) {
    await page.page.waitForFunction((n) => window.labInspections.length >= n, {}, count);
    return page.page.evaluate(() => window.labInspections.at(-1));
}

test('Next from the keyboard walks every step, each setting its state; Previous comes back to the start state',
     async () => {
    const page = await runningPage();
    await page.page.evaluate(recordInspections);
    // Into the Lab tab as any tab list: the arrow keys, then Tab into the pane, where Previous is off.
    await page.page.focus('#tab-shaders');
    await page.page.keyboard.press('ArrowRight');
    await page.page.keyboard.press('ArrowRight');
    assert.equal(await focusedId(page), 'tab-lab');
    await page.page.keyboard.press('Tab');
    assert.equal(await focusedId(page), 'lab-next');
    const first = await shown(page);
    assert.equal(first.progress, `step 1 of ${steps.length}`);
    assert.equal(first.text, plain(steps[0].text));
    for (let number = 2; number <= steps.length; ++number) {
        await page.page.keyboard.press('Enter');
        const seen = await waitForStep(page, number);
        assert.equal(seen.step, String(number), 'the address names the step');
        const pixel = steps[number - 1].pixel;
        assert.deepEqual(await lastInspection(page, number - 1), pixel ? [pixel.x, pixel.y] : null,
                         `step ${number}'s pixel`);
    }
    // At the last step Next is off and Previous has the focus; the handout's link is next in the order.
    assert.equal(await focusedId(page), 'lab-previous');
    assert.equal(await page.page.$eval('#lab-next', (button) => button.disabled), true);
    for (let number = steps.length - 1; number >= 1; --number) {
        await page.page.keyboard.press('Enter');
        await page.page.waitForFunction(
            (n) => document.getElementById('lab-progress').textContent.startsWith(`step ${n} `),
                                        {}, number);
    }
    await waitForStep(page, 1);
    // Steps passed over on the way back may never have been set; step 1, the last, clears the inspection.
    await page.page.waitForFunction(() => window.labInspections.at(-1) === null);
    assert.equal(await focusedId(page), 'lab-next');
    // Step 1 is the program's start: its clock runs from 0 again, its camera and tuning are the start's.
    const start = await page.page.evaluate(() => lessonState());
    assert.ok(start.moment < 5 && !start.paused, `the clock at ${start.moment} s`);
    assert.equal(start.tuning.exponent, 32);
    await page.page.keyboard.press('Tab');
    assert.equal(await focusedId(page), 'lab-handout');
    assert.match(await page.page.$eval('#lab-handout', (link) => link.href), /\/handout\.html$/);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('a step puts the camera and the tuning a learner changed back where the run started them',
     async () => {
    const page = await runningPage();
    const before = await page.page.evaluate(() => lessonState());
    // The learner flies off and sharpens the highlight; the next step puts both back where the run started.
    await page.page.evaluate(() => {
        Module._pageSetCamera(1, 2, 6, -80, 10, 30);
        Module._pageTune(0, 2);
    });
    await page.page.click('#tab-lab');
    await page.page.click('#lab-next');
    await waitForStep(page, 2);
    const after = await page.page.evaluate(() => lessonState());
    assert.deepEqual(after.camera, before.camera);
    assert.deepEqual(after.tuning, before.tuning);
    await page.close();
});

// Each case: what the page receives for lab_steps.json, or the step the address asks for, and what it says.
const badCases = [
    {name: 'a step the lab has not', hash: '?step=13', says: /asks for step 13: the lab has steps 1 to 12/},
    {name: 'step 0', hash: '?step=0', says: /asks for step 0: the lab has steps 1 to 12/},
    {name: 'a step that is no number', hash: '?step=%3Cb%3Eone', says: /asks for step <b>one: the lab has/},
    {name: 'a missing steps file', file: {status: 404, body: ''}, says: /could not be read \(lab_steps\.json: 404/},
    {name: 'an empty steps file', file: {status: 200, body: ''}, says: /could not be read/},
    {name: 'a corrupt steps file', file: {status: 200, body: '{"steps": [{"title"'}, says: /could not be read/},
    {name: 'a file of no steps', file: {status: 200, body: '{"steps": 7}'}, says: /holds no step/},
    {name: 'an incomplete step among whole ones',
     file: {status: 200, body: JSON.stringify({steps: [steps[0], {...steps[1], state: {type: 99}}, steps[2]]})},
     says: /1 of the lab's steps are incomplete and left out/, count: 2},
];

// Run in the page before its scripts: the steps file as the case gives it, every other file as served.
function replaceStepsFile(file) {
    const served = window.fetch;
    window.fetch = (resource, ...rest) => (String(resource).endsWith('lab_steps.json')
        ? Promise.resolve(new Response(file.body, {status: file.status}))
        : served(resource, ...rest));
}

test('a bad step in the address or a missing, empty or corrupt steps file is said, and the program runs on',
     async () => {
    for (const bad of badCases) {
        const beforeScripts = bad.file ? [`(${replaceStepsFile})(${JSON.stringify(bad.file)})`] : [];
        const page = await runningPage({hash: bad.hash ?? '', beforeScripts});
        await page.page.waitForFunction(() => document.getElementById('lab-status').textContent !== '',
                                        {timeout: 30000});
        const status = await page.page.$eval('#lab-status', (element) => element.textContent);
        assert.match(status, bad.says, bad.name);
        if (bad.count) {
            assert.equal(await page.page.$eval('#lab-progress', (element) => element.textContent),
                         `step 1 of ${bad.count}`);
        }
        await page.waitForFrames(2);
        const seen = await shown(page);
        assert.equal(seen.type, 1, `${bad.name}: the program stays at its start`);
        assert.deepEqual(page.errors.filter((error) => !/Failed to load resource/.test(error)), [], bad.name);
        await page.close();
    }
});
