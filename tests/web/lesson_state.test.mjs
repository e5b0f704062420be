// The lesson's state as one record: lessonState() reads what the program draws, setLessonState(partial)
// sets the fields given, leaves the others, and refuses (setting nothing) what the controls cannot reach.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';
import {awayFromStart as chosen} from './lesson_records.mjs';

const browser = browserForTestFile();

function lessonState(page) {
    return page.page.evaluate(() => lessonState());
}

function setLessonState(page, partial) {
    return page.page.evaluate((given) => setLessonState(given), partial);
}

// The camera in single precision, as the program keeps it.
function asKept(camera) {
    return Object.fromEntries(Object.entries(camera).map(([name, value]) => [name, Math.fround(value)]));
}

test('setLessonState sets every field, the panel and lessonState() show them, and a partial keeps the rest',
     async () => {
         const page = await browser.openPage();
         await page.waitUntilRunning();
         await page.releasePointer();
         const start = await lessonState(page);
         assert.equal(start.type, 1);
         assert.equal(start.cubes, false);
         assert.equal(start.paused, false);

         const resolved = await setLessonState(page, chosen);
         const state = await lessonState(page);
         assert.deepEqual(resolved, state, 'the promise resolves with the state drawn');
         const {split, camera, ...plain} = chosen;
         for (const [field, value] of Object.entries(plain)) {
             assert.deepEqual(state[field], value, field);
         }
         assert.equal(state.split.on, true);
         assert.equal(state.split.rightType, 4);
         assert.deepEqual(state.camera, asKept(camera));
         // The panel shows what was set: the program drew it.
         const panel = await page.page.evaluate(() => ({
             type: document.querySelector('#types [aria-current="true"]').textContent.trim(),
             pressed: ['toggle-S', 'toggle-M', 'toggle-P', 'pause', 'split'].map(
                 (id) => document.getElementById(id).getAttribute('aria-pressed')),
             time: document.getElementById('time').textContent,
         }));
         assert.match(panel.type, /^9\b/);
         assert.deepEqual(panel.pressed, ['true', 'true', 'true', 'true', 'true']);
         assert.equal(panel.time, '2.25 s');
         // Paused, the moment stands.
         await page.waitForFrames(10);
         assert.equal((await lessonState(page)).moment, 2.25);

         // A partial record changes its fields only; inner records too.
         await setLessonState(page, {type: 3, split: {on: false}, tuning: {ambient: 1}, camera: {zoom: 45}});
         const after = await lessonState(page);
         assert.deepEqual(after, {
             ...state,
             type: 3,
             split: {...state.split, on: false},
             tuning: {...state.tuning, ambient: 1},
             camera: {...state.camera, zoom: 45},
         });
         // Set as they are, the fields change nothing and print nothing.
         const lines = page.lines.length;
         assert.deepEqual(await setLessonState(page, after), after);
         assert.equal(page.lines.length, lines);
         // Off, the clock runs on from the moment given.
         await setLessonState(page, {paused: false, moment: 1});
         await page.waitForFrames(3);
         const running = await lessonState(page);
         assert.equal(running.paused, false);
         assert.ok(running.moment > 1 && running.moment < 30, `${running.moment}`);
         assert.deepEqual(page.errors, []);
         await page.close();
     });

// What the page's controls cannot reach, each refused with its field named, and nothing of the record set.
const refusals = [
    [{type: 0}, /type=0/],
    [{type: 12}, /type=12/],
    [{type: '3'}, /type="3"/],
    [{cubes: 1}, /cubes=1/],
    [{moment: -1}, /moment=-1/],
    [{moment: Number.NaN}, /moment=null/],
    [{split: {rightType: 2.5}}, /split\.rightType=2\.5/],
    [{tuning: {exponent: 48}}, /tuning\.exponent=48/],
    [{tuning: {exponent: 512}}, /tuning\.exponent=512/],
    [{tuning: {exponent: '8'}}, /tuning\.exponent="8"/],
    [{split: {leftExponent: 3}}, /split\.leftExponent=3/],
    [{split: {rightExponent: -1}}, /split\.rightExponent=-1 \(a positive number, or null/],
    [{tuning: {ambient: 1.5}}, /tuning\.ambient=1\.5/],
    [{tuning: {diffuse: 0}}, /tuning\.diffuse=0/],
    [{tuning: {specular: 0.45}}, /tuning\.specular=0\.45 \(tenths/],
    [{camera: {pitch: 2}}, /camera=.*pitch/],
    [{camera: {zoom: 'wide'}}, /camera\.zoom="wide"/],
    [{colour: 'red'}, /colour="red" \(no such field\)/],
];

test('setLessonState refuses what the controls cannot reach, names it, and sets nothing', async () => {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    await page.releasePointer();
    await setLessonState(page, {paused: true, moment: 0.6});
    const before = await lessonState(page);
    for (const [partial, named] of refusals) {
        // With a field that could be set beside it: that one is not set either.
        const message = await page.page.evaluate(
            (given) => setLessonState({type: 5, ...given}).then(() => 'resolved', (error) => error.message),
            partial);
        assert.match(message, named, JSON.stringify(partial));
        assert.deepEqual(await lessonState(page), before, JSON.stringify(partial));
    }
    // Once the program has ended, nothing is set.
    await page.page.focus('#canvas');
    await page.page.keyboard.press('Escape');
    await page.waitUntilEnded();
    const ended = await page.page.evaluate(
        () => setLessonState({type: 2}).then(() => 'resolved', (error) => error.message));
    assert.match(ended, /not running/);
    assert.deepEqual(page.errors, []);
    await page.close();
});
