// The guided lab: its steps, each setting the picture's state and asking a question.
'use strict';

// The steps of lab_steps.json and the types of rendering_types.json, once both have arrived; the step shown,
// counted from 0, which the address's query names from 1 (?step=N) so that a link opens it.
let labSteps = [];
let labTypes = [];
let labShown = 0;
// Each move to a step counts here; a step's pixel is inspected only if no later move came meanwhile.
let labMoves = 0;
// The program's own state at its first frame, before a link or the page changed anything: the camera and the
// tuning every step starts from, since its pixel and its text assume them.
let labStartState = null;

const labPrevious = document.getElementById('lab-previous');
const labNext = document.getElementById('lab-next');

function sayLab(text) {
    document.getElementById('lab-status').textContent = text;
}

// The type's number, name and equation, as rendering_types.json gives them.
function labTypeLine(type, side) {
    const description = labTypes.find((entry) => entry.type === type);
    const line = document.createElement('p');
    fillWithCode(line, `${side}type ${type}, ${description?.name ?? ''}: ${description?.equation ?? ''}`);
    return line;
}

function showLabStep(index) {
    labShown = index;
    const step = labSteps[index];
    const {state} = step;
    document.getElementById('lab-progress').textContent = `step ${index + 1} of ${labSteps.length}`;
    document.getElementById('lab-title').textContent = step.title;
    document.getElementById('lab-type').replaceChildren(
        labTypeLine(state.type, state.split.on ? 'Left half: ' : 'Rendering '),
        ...(state.split.on ? [labTypeLine(state.split.rightType, 'Right half: ')] : []));
    fillWithCode(document.getElementById('lab-text'), step.text);
    fillWithCode(document.getElementById('lab-question'), step.question);
    document.getElementById('lab-pixel').textContent = step.pixel
        ? `Inspected: the pixel at x ${step.pixel.x}, y ${step.pixel.y} of the picture (the Inspector tab shows ` +
              'its terms).'
        : '';
    // A button that loses its use keeps the focus on the lab: the other button takes it.
    const focused = document.activeElement;
    labPrevious.disabled = index === 0;
    labNext.disabled = index === labSteps.length - 1;
    if (focused?.disabled) {
        (focused === labPrevious ? labNext : labPrevious).focus();
    }
}

// The state of a step as the lesson's state record takes it: the step's own fields over the program's start
// camera and tuning; the split's exponents stay as they are.
function labStateOf(step) {
    const {type, cubes, presets, moment, paused, split} = step.state;
    return {
        ...(labStartState ? {camera: labStartState.camera, tuning: labStartState.tuning} : {}),
        type, cubes, presets, moment, paused, wireframe: false,
        split: split.on ? {on: true, rightType: split.rightType} : {on: false},
    };
}

// One step's state at a time, each set from what the one before drew; a step passed over while another was
// being set is never set.
let labSetting = Promise.resolve();
function applyLabStep(index) {
    const step = labSteps[index];
    const move = ++labMoves;
    labSetting = labSetting.then(() => {
        if (move !== labMoves) {
            return null;
        }
        return setLessonState(labStateOf(step)).then(() => {
            if (move !== labMoves) {
                return;
            }
            if (step.pixel) {
                window.inspectPixel?.(step.pixel.x, step.pixel.y);
            } else {
                window.clearInspection?.();
            }
        });
    }).catch((error) => sayLab(`Step ${index + 1} could not be set: ${error.message}`));
}

function moveLab(by) {
    const index = labShown + by;
    if (index < 0 || index >= labSteps.length) {
        return;
    }
    showLabStep(index);
    sayLab('');
    const address = new URL(location.href);
    address.searchParams.set('step', String(index + 1));
    // The query only: the hash is a shared link's.
    history.replaceState(history.state, '', address);
    if (Module.framesDrawn > 0 && !Module.programEnded) {
        applyLabStep(index);
    }
}
labPrevious.addEventListener('click', () => moveLab(-1));
labNext.addEventListener('click', () => moveLab(1));

// A step's state must name every field it sets; a step that does not is left out, and said.
function labStepIsWhole(step, typeCount) {
    const state = step?.state;
    const isType = (type) => Number.isInteger(type) && type >= 1 && type <= typeCount;
    return typeof step?.text === 'string' && typeof step.question === 'string' && typeof step.title === 'string' &&
           state !== null && typeof state === 'object' && isType(state.type) && typeof state.cubes === 'boolean' &&
           typeof state.presets === 'boolean' && typeof state.paused === 'boolean' &&
           Number.isFinite(state.moment) && state.moment >= 0 && typeof state.split?.on === 'boolean' &&
           (!state.split.on || isType(state.split.rightType)) &&
           (step.pixel === undefined || (Number.isInteger(step.pixel.x) && Number.isInteger(step.pixel.y) &&
                                         step.pixel.x >= 0 && step.pixel.x < 800 && step.pixel.y >= 0 &&
                                         step.pixel.y < 600));
}

function readJson(file) {
    return fetch(file).then((response) => {
        if (!response.ok) {
            throw new Error(`${file}: ${response.status} ${response.statusText}`);
        }
        return response.json();
    });
}

const labReady = Promise.all([readJson('lab_steps.json'), readJson('rendering_types.json')]).then(([data, types]) => {
    labTypes = Array.isArray(types) ? types : [];
    const steps = Array.isArray(data?.steps) ? data.steps : [];
    labSteps = steps.filter((step) => labStepIsWhole(step, labTypes.length));
    if (labSteps.length === 0) {
        throw new Error('lab_steps.json holds no step');
    }
    if (labSteps.length < steps.length) {
        sayLab(`${steps.length - labSteps.length} of the lab's steps are incomplete and left out.`);
    }
    const asked = new URLSearchParams(location.search).get('step');
    const number = /^\d+$/.test(asked ?? '') ? Number(asked) : 0;
    if (asked !== null && (number < 1 || number > labSteps.length)) {
        sayLab(`The link asks for step ${asked.slice(0, 20)}: the lab has steps 1 to ${labSteps.length}.`);
    }
    const linked = number >= 1 && number <= labSteps.length;
    showLabStep(linked ? number - 1 : 0);
    if (linked && typeof showSideTab === 'function') {
        showSideTab(document.getElementById('tab-lab'));
    }
    return linked;
}).catch((error) => {
    labPrevious.disabled = true;
    labNext.disabled = true;
    sayLab(`The lab's steps could not be read (${error.message}).`);
    return false;
});

// At the first frame: the start state taken before any other action of that frame (a shared link's), then the
// step shown set once the steps have arrived, if a link named it or the learner moved on before the program
// drew.
panelStarted.unshift(() => {
    labStartState = lessonState();
    labReady.then((linked) => {
        if (linked || labShown > 0) {
            applyLabStep(labShown);
        }
    });
});
