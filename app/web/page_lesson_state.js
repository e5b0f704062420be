// The lesson's state (type, scene, presets, moment, pause, split, tuning, camera) read and set as one record,
// and kept across "Run again" with the shader the editor last built.
'use strict';

// The split's per-half exponents where the page has them (page_lobe.js); otherwise both halves use the
// tuned exponent and setting them does nothing.
function splitExponentsNow(exponent) {
    const halves = typeof splitExponents === 'function' ? splitExponents() : null;
    return Array.isArray(halves) ? halves : halves ? [halves.left, halves.right] : [exponent, exponent];
}

// An intensity as the program holds it in single precision, in the six digits its echo prints.
function asTuned(value) {
    return Number(value.toPrecision(6));
}

function lessonState() {
    const state = latestState;
    if (!state) {
        return null;
    }
    Module._pageAskCamera();
    const {x, y, z, yaw, pitch, zoom} = Module.camera;
    const [leftExponent, rightExponent] = splitExponentsNow(state.shininess);
    return {
        type: state.renderingType,
        cubes: state.toggleS !== 0,
        presets: state.toggleM !== 0,
        wireframe: state.wireframe,
        moment: state.seconds,
        paused: state.paused,
        split: {on: state.split, rightType: state.splitType, leftExponent, rightExponent},
        tuning: {exponent: state.shininess, ambient: asTuned(state.ambient), diffuse: asTuned(state.diffuse),
                 specular: asTuned(state.specular)},
        camera: {x, y, z, yaw, pitch, zoom},
    };
}

// Each field's check (a reason when the value is not one the page's controls reach) and its setting, which
// acts only where the value differs from the state now (so that a field set as it is prints nothing).
const latestLessonMoment = 1e6;
function lessonFields() {
    const isBoolean = (value) => typeof value === 'boolean';
    const isType = (value) => Number.isInteger(value) && value >= 1 && value <= facts.typeCount;
    // The exponent is a power of two, its log within the slider's range; the intensities by the sliders'
    // tenths, within their range.
    const exponentLog = (value) => {
        const log = Math.log2(value);
        const [least, most] = facts.sliders.exponent;
        return Number.isInteger(log) && log >= least && log <= most ? log : null;
    };
    const intensityTenths = (name) => (value) => {
        const [least, most] = facts.sliders[name];
        const tenths = Math.round(value * 10);
        return Number.isFinite(value) && tenths >= least && tenths <= most ? tenths : null;
    };
    const tune = (index, steps) => Module._pageTune(index, steps - Module._pageTune(index, 0));
    const toggle = (key, field) => (value, state) => {
        if (value !== (state[field] !== 0)) {
            pressKey(key);
        }
    };
    const isCameraValue = (value) => typeof value === 'number' && Number.isFinite(value);
    return {
        type: [isType, 'a type from 1 to the type count', (value) => Module._pageSelectRenderingType(value)],
        cubes: [isBoolean, 'true or false', toggle('S', 'toggleS')],
        presets: [isBoolean, 'true or false', toggle('M', 'toggleM')],
        wireframe: [isBoolean, 'true or false', (value, state) => {
            if (value !== state.wireframe) {
                Module._pagePressKey(facts.keyCodes.P, value ? 1 : 0);
            }
        }],
        paused: [isBoolean, 'true or false', (value) => Module._pagePauseClock(value ? 1 : 0)],
        moment: [(value) => typeof value === 'number' && value >= 0 && value <= latestLessonMoment,
                 `a moment from 0 to ${latestLessonMoment} s`, (value) => Module._pageSetClock(value)],
        'split.on': [isBoolean, 'true or false', (value) => Module._pageSplitView(value ? 1 : 0, 0)],
        'split.rightType': [isType, 'a type from 1 to the type count', (value, state, record) =>
            Module._pageSplitView((record.split.on ?? state.split) ? 1 : 0, value)],
        'split.leftExponent': [(value) => exponentLog(value) !== null, 'a power of two in the slider\'s range',
                               (value, state, record) => setHalves(value, record.split.rightExponent)],
        'split.rightExponent': [(value) => exponentLog(value) !== null, 'a power of two in the slider\'s range',
                                (value, state, record) => setHalves(record.split.leftExponent, value)],
        'tuning.exponent': [(value) => exponentLog(value) !== null, 'a power of two in the slider\'s range',
                            (value) => tune(0, exponentLog(value))],
        ...Object.fromEntries(['ambient', 'diffuse', 'specular'].map((name, index) => [
            'tuning.' + name, [(value) => intensityTenths(name)(value) !== null, 'an intensity in the slider\'s range',
                               (value) => tune(index + 1, intensityTenths(name)(value))]])),
        ...Object.fromEntries(['x', 'y', 'z', 'yaw', 'pitch', 'zoom'].map((name) => [
            'camera.' + name, [isCameraValue, 'a finite number', () => {}]])),
    };
}

// Both halves' exponents, each given or kept (the last one given wins when both are).
function setHalves(left, right) {
    if (typeof setSplitExponents === 'function') {
        const [leftNow, rightNow] = splitExponentsNow(latestState.shininess);
        setSplitExponents(left ?? leftNow, right ?? rightNow);
    }
}

// The fields of a partial record as [path, value], one level into split, tuning and camera.
function givenFields(partial) {
    const fields = [];
    for (const [key, value] of Object.entries(partial ?? {})) {
        if (['split', 'tuning', 'camera'].includes(key) && value !== null && typeof value === 'object') {
            fields.push(...Object.entries(value).map(([inner, innerValue]) => [`${key}.${inner}`, innerValue]));
        } else {
            fields.push([key, value]);
        }
    }
    return fields;
}

// Waiting for the next state the program reports: the frame that drew what was set before it.
const nextStateWaiters = [];
{
    const showState = Module.onProgramState;
    Module.onProgramState = (state) => {
        showState(state);
        for (const waiter of nextStateWaiters.splice(0)) {
            waiter();
        }
    };
}
function nextProgramState() {
    return new Promise((resolve) => nextStateWaiters.push(resolve));
}

// Sets the fields given and leaves the others as they are; resolves with the whole state once the program
// has drawn them. Nothing is set when any field is unknown or out of the controls' reach: the promise is
// rejected with each such field and what it may be.
function setLessonState(partial) {
    if (!(Module.framesDrawn > 0) || Module.programEnded || !latestState) {
        return Promise.reject(new Error('The program is not running: the lesson state cannot be set.'));
    }
    const fields = lessonFields();
    const given = givenFields(partial);
    const refused = given.filter(([path, value]) => !fields[path] || !fields[path][0](value))
        .map(([path, value]) => `${path}=${JSON.stringify(value)} (${fields[path]?.[1] ?? 'no such field'})`);
    if (refused.length > 0) {
        return Promise.reject(new Error(`The lesson state was not set: ${refused.join(', ')}.`));
    }
    // The camera first: the program takes only one its own moves reach, and what it took tells.
    if (partial?.camera) {
        const c = {...lessonState().camera, ...partial.camera};
        Module._pageSetCamera(c.x, c.y, c.z, c.yaw, c.pitch, c.zoom);
        const taken = lessonState().camera;
        if (!Object.keys(c).every((name) => Math.fround(c[name]) === taken[name])) {
            return Promise.reject(new Error(`The lesson state was not set: camera=${JSON.stringify(partial.camera)} ` +
                                            '(a camera the program\'s own moves reach).'));
        }
    }
    const state = latestState;
    const record = {split: {}, ...partial};
    for (const [path, value] of given) {
        fields[path][2](value, state, record);
    }
    return nextProgramState().then(lessonState);
}
