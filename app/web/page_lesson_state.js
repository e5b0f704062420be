// The lesson's state (type, scene, presets, moment, pause, split, tuning, camera) read and set as one record,
// and kept across "Run again" with the shader the editor last built.
'use strict';

// The split's per-half exponents where the page has them (page_lobe.js: the left half's is the tuned
// exponent, the right half's its own number, or null while it follows the left's); otherwise both halves use
// the tuned exponent and setting the right half's does nothing.
function splitExponentsNow(exponent) {
    const halves = typeof splitExponents === 'function' ? splitExponents() : null;
    // A right half that follows the left is null, so that a restored lesson follows it too.
    return [halves?.left ?? exponent, halves?.own ? halves.right : null];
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
        const log = typeof value === 'number' ? Math.log2(value) : Number.NaN;
        const [least, most] = facts.sliders.exponent;
        return Number.isInteger(log) && log >= least && log <= most ? log : null;
    };
    const isIntensity = (name) => (value) => {
        const [least, most] = facts.sliders[name];
        const tenths = Math.round(value * 10);
        return Number.isFinite(value) && Math.abs(value * 10 - tenths) < 1e-6 && tenths >= least && tenths <= most;
    };
    const toggle = (key, field) => (value, state) => {
        if (value !== (state[field] !== 0)) {
            pressKey(key);
        }
    };
    const isRightExponent = (value) => value === null || (typeof value === 'number' && value > 0 &&
                                                           Number.isFinite(value));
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
                               (value) => Module._pageSetTuning(0, exponentLog(value))],
        'split.rightExponent': [isRightExponent, 'a positive number, or null to follow the left half',
                                (value, state, record, pending) => {
                                    if (typeof setSplitExponents === 'function') {
                                        pending.push(setSplitExponents(undefined, value));
                                    }
                                }],
        'tuning.exponent': [(value) => exponentLog(value) !== null, 'a power of two in the slider\'s range',
                            (value) => Module._pageSetTuning(0, exponentLog(value))],
        // An intensity as given (the program's own single-precision value, when restored).
        ...Object.fromEntries(['ambient', 'diffuse', 'specular'].map((name, index) => [
            'tuning.' + name, [isIntensity(name), 'tenths in the slider\'s range',
                               (value) => Module._pageSetTuning(index + 1, value)]])),
        ...Object.fromEntries(['x', 'y', 'z', 'yaw', 'pitch', 'zoom'].map((name) => [
            'camera.' + name, [isCameraValue, 'a finite number', () => {}]])),
    };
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
    // What other parts of the page set and draw on their own (the split's right exponent).
    const pending = [];
    // The pause before the moment: a moment set while the clock runs and then paused would move on by the
    // time between the two.
    const order = (path) => (path === 'paused' ? 0 : path === 'moment' ? 1 : 2);
    for (const [path, value] of given.sort((a, b) => order(a[0]) - order(b[0]))) {
        fields[path][2](value, state, record, pending);
    }
    return Promise.all([nextProgramState(), ...pending]).then(lessonState);
}

// ---- "Run again" with the lesson kept --------------------------------------------------------------------

// The shader pair a run starts with (the bundle's), read at the first frame, before any Apply.
let startTexts = null;
// The texts of the last build that succeeded, where the editor tells them; otherwise the last applied.
let builtTexts = null;
if (typeof shaderAppliedListeners !== 'undefined') {
    shaderAppliedListeners.push((texts) => (builtTexts = {vertex: texts.vertex, fragment: texts.fragment}));
}
nextProgramState().then(() => {
    startTexts = Object.fromEntries(Object.entries(facts.shaderFiles).map(
        ([stage, file]) => [stage, Module.FS.readFile('/' + file, {encoding: 'utf8'})]));
});

// What the run had at its end: its lesson state and the shader it drew with.
let keptLesson = null;
{
    const showEnd = Module.onProgramEnded;
    Module.onProgramEnded = () => {
        const state = lessonState();
        // The intensities exactly as the program held them, not as the record rounds them.
        for (const name of state ? ['ambient', 'diffuse', 'specular'] : []) {
            state.tuning[name] = latestState[name];
        }
        keptLesson = {state, texts: {...(builtTexts ?? appliedTexts)}};
        showEnd();
    };
}

function writeShaderFiles(texts) {
    for (const [stage, file] of Object.entries(facts.shaderFiles)) {
        Module.FS.writeFile('/' + file, texts[stage]);
    }
}

// Before the run starts again: it starts from the bundle's pair, which always builds.
function beforeRunAgain() {
    if (startTexts) {
        writeShaderFiles(startTexts);
    }
}

// Once the new run draws: the kept shader rebuilt through the program's own rebuild (a shader that does not
// build again leaves the bundle's), then the kept state. lessonRestored resolves with the state restored.
let lessonRestored = Promise.resolve(null);
function afterRunAgain() {
    const kept = keptLesson;
    keptLesson = null;
    if (!kept || !kept.state) {
        return;
    }
    lessonRestored = nextProgramState().then(() => {
        if (startTexts && Object.keys(startTexts).some((stage) => kept.texts[stage] !== startTexts[stage])) {
            writeShaderFiles(kept.texts);
            Module.loopLimits = [];
            if (Module._pageRebuildShaders() !== 1) {
                console.error('Run again: the shaders applied before the end did not build again; the ' +
                              'picture shows the shipped ones.');
            }
        }
        return setLessonState(kept.state);
    });
}
