// The lab's steps (docs/lab_steps.json) against the types' description (docs/rendering_types.json) and the
// program's pictures: every step names a type that exists, sets a whole state, and inspects a pixel inside
// the picture that shows what its text says.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {decodePng, sourceDir} from './harness.mjs';

const steps = JSON.parse(readFileSync(join(sourceDir, 'docs', 'lab_steps.json'), 'utf8')).steps;
const types = JSON.parse(readFileSync(join(sourceDir, 'docs', 'rendering_types.json'), 'utf8'));
const typeNumbers = types.map((entry) => entry.type);
const clearColour = [51, 76, 76];

test('the steps go from vertex colour to the full model, eight to twelve of them, the first the start state', () => {
    assert.ok(steps.length >= 8 && steps.length <= 12, `${steps.length} steps`);
    assert.equal(steps[0].state.type, 1);
    assert.equal(steps.at(-1).state.type, 11);
    // As the program starts: type 1 on squares, the fixed material, the clock running from 0, one picture.
    assert.deepEqual(steps[0].state, {type: 1, cubes: false, presets: false, moment: 0, paused: false,
                                      split: {on: false}});
    assert.equal(steps[0].pixel, undefined);
    // Every type is asked about, so that the handout has a question for each.
    const asked = new Set(steps.flatMap(
        (step) => [step.state.type, ...(step.state.split.on ? [step.state.split.rightType] : [])]));
    assert.deepEqual([...asked].sort((a, b) => a - b), typeNumbers);
});

test('each step names existing types, sets every field of its state, and leaves the types\' texts to their file',
     () => {
    const names = types.map((entry) => entry.name);
    const equations = types.map((entry) => entry.equation);
    for (const [index, step] of steps.entries()) {
        const label = `step ${index + 1}`;
        const known = ['title', 'state', 'pixel', 'text', 'question'];
        assert.deepEqual(Object.keys(step).filter((key) => !known.includes(key)), [],
                         `${label}: the type's name and equation belong to rendering_types.json`);
        for (const key of ['title', 'text', 'question']) {
            assert.ok(typeof step[key] === 'string' && step[key].trim().length > 0, `${label}: ${key}`);
        }
        const {state} = step;
        assert.ok(typeNumbers.includes(state.type), `${label}: type ${state.type}`);
        for (const key of ['cubes', 'presets', 'paused']) {
            assert.equal(typeof state[key], 'boolean', `${label}: ${key}`);
        }
        assert.ok(Number.isFinite(state.moment) && state.moment >= 0, `${label}: moment`);
        assert.equal(typeof state.split.on, 'boolean', `${label}: split`);
        if (state.split.on) {
            assert.ok(typeNumbers.includes(state.split.rightType) && state.split.rightType !== state.type,
                      `${label}: the right half's type`);
        }
        assert.deepEqual(Object.keys(state).sort(), ['cubes', 'moment', 'paused', 'presets', 'split', 'type'], label);
        if (step.pixel !== undefined) {
            assert.deepEqual(Object.keys(step.pixel).sort(), ['x', 'y'], label);
            assert.ok(Number.isInteger(step.pixel.x) && step.pixel.x >= 0 && step.pixel.x < 800, `${label}: x`);
            assert.ok(Number.isInteger(step.pixel.y) && step.pixel.y >= 0 && step.pixel.y < 600, `${label}: y`);
        }
        // A copy of a type's equation in a step would drift from the one the panel shows.
        for (const equation of equations) {
            assert.ok(!step.text.includes(equation), `${label} copies the equation "${equation}"`);
        }
        assert.ok(!names.includes(step.title), `${label}: its title is the type's name`);
    }
});

// The pictures the desktop program renders at the lesson moment (cubes_type_NN.png, 800 x 600), where the
// web layer has them: a step's pixel is on an object, or on the background where its text says so.
const frames = process.env.BRIGHTVALE_DESKTOP_FRAMES;
test('each inspected pixel of a step at the lesson moment shows what the step\'s text says is there',
     {skip: frames ? false : 'BRIGHTVALE_DESKTOP_FRAMES names no desktop frames'}, () => {
    const atLessonMoment = steps.filter((step) => step.pixel && step.state.cubes && step.state.paused &&
                                                  step.state.moment === 0.6);
    assert.ok(atLessonMoment.length >= 8);
    for (const step of atLessonMoment) {
        const {x, y} = step.pixel;
        const type = step.state.split.on && x >= 400 ? step.state.split.rightType : step.state.type;
        const name = step.state.presets ? `presets_cubes_type_${String(type).padStart(2, '0')}.png`
                                        : `cubes_type_${String(type).padStart(2, '0')}.png`;
        const image = decodePng(readFileSync(join(frames, name)));
        const at = 4 * (y * image.width + x);
        const colour = [...image.data.subarray(at, at + 3)];
        const background = colour.every((value, channel) => Math.abs(value - clearColour[channel]) <= 2);
        assert.equal(background, /the background shows/.test(step.text),
                     `step "${step.title}": the pixel ${x}, ${y} of ${name} is ${colour}`);
    }
});
