// What the web tests of the lab read: its steps (docs/lab_steps.json), what the page shows of a step and of
// the program's state, and a wait until the program draws a step.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {sourceDir} from './harness.mjs';

export const steps = JSON.parse(readFileSync(join(sourceDir, 'docs', 'lab_steps.json'), 'utf8')).steps;
export const plain = (text) => text.replaceAll('`', '');
const types = JSON.parse(readFileSync(join(sourceDir, 'docs', 'rendering_types.json'), 'utf8'));

// What the page shows of the program's state and of the lab.
export function shown(page) {
    return page.page.evaluate(() => ({
        type: Number(document.querySelector('#types button[aria-current="true"]')?.textContent.split(' ')[0]),
        cubes: document.getElementById('toggle-S').getAttribute('aria-pressed') === 'true',
        presets: document.getElementById('toggle-M').getAttribute('aria-pressed') === 'true',
        paused: document.getElementById('pause').getAttribute('aria-pressed') === 'true',
        split: document.getElementById('split').getAttribute('aria-pressed') === 'true',
        rightType: Number(document.getElementById('split-type').value),
        about: document.getElementById('about-name').textContent,
        labType: document.getElementById('lab-type').textContent,
        progress: document.getElementById('lab-progress').textContent,
        text: document.getElementById('lab-text').textContent,
        question: document.getElementById('lab-question').textContent,
        step: new URLSearchParams(location.search).get('step'),
        labShown: !document.getElementById('lab-pane').hidden,
    }));
}

// Waits until the page shows step `number` (from 1) and the program draws its state.
export async function waitForStep(page, number) {
    const {state} = steps[number - 1];
    await page.page.waitForFunction((wanted, count, n) => {
        const type = Number(document.querySelector('#types button[aria-current="true"]')?.textContent.split(' ')[0]);
        return document.getElementById('lab-progress').textContent === `step ${n} of ${count}` &&
               type === wanted.type && latestState.toggleS === (wanted.cubes ? 1 : 0) &&
               latestState.toggleM === (wanted.presets ? 1 : 0) && latestState.paused === wanted.paused &&
               latestState.split === wanted.split.on;
    }, {polling: 'raf', timeout: 30000}, state, steps.length, number);
    await page.waitForFrames(1);
    const seen = await shown(page);
    assert.equal(seen.text, plain(steps[number - 1].text), `step ${number}'s text`);
    assert.equal(seen.question, plain(steps[number - 1].question), `step ${number}'s question`);
    assert.deepEqual([seen.type, seen.cubes, seen.presets, seen.paused, seen.split],
                     [state.type, state.cubes, state.presets, state.paused, state.split.on], `step ${number}'s state`);
    // The panel describes the type, and the lab names it with its equation, both from rendering_types.json.
    const {name, equation} = types.find((entry) => entry.type === state.type);
    assert.equal(seen.about, `${state.type} ${name}`, `step ${number}: the panel`);
    assert.ok(seen.labType.includes(`type ${state.type}, ${name}: ${plain(equation)}`),
              `step ${number}: ${seen.labType}`);
    if (state.split.on) {
        assert.equal(seen.rightType, state.split.rightType);
    }
    if (state.paused) {
        const seconds = await page.page.evaluate(() => latestState.seconds);
        assert.ok(Math.abs(seconds - state.moment) < 1e-3, `step ${number} stopped at ${seconds} s`);
    }
    return seen;
}
