// The page's side of the program: its output panel, the status line, the browser's own uses of the program's
// keys and wheel switched off over the canvas, and the states a teacher has to act on (no WebGL 2, opened from
// a folder, a start-up error, the program ended), each said once and never overwritten.
'use strict';

const canvas = document.getElementById('canvas');
const statusLine = document.getElementById('status');
const hint = document.getElementById('hint');
const panel = document.getElementById('console');

// Keys typed in the page's controls and its shader view are the learner's, not the program's: the program
// hears keys only while the canvas or nothing in particular has the focus. Its keyboard listeners
// (emscripten's GLFW listens on the window) are registered through this and skip the other events.
function keysReachProgram(target) {
    return target === canvas || target === document.body || target === document.documentElement ||
           target === window || target === document;
}
const keyEventTypes = new Set(['keydown', 'keypress', 'keyup']);
const keyListeners = new Map();
const addWindowListener = window.addEventListener.bind(window);
const removeWindowListener = window.removeEventListener.bind(window);
window.addEventListener = (type, listener, options) => {
    if (keyEventTypes.has(type) && typeof listener === 'function') {
        if (!keyListeners.has(listener)) {
            keyListeners.set(listener, (event) => {
                if (keysReachProgram(event.target)) {
                    listener(event);
                }
            });
        }
        return addWindowListener(type, keyListeners.get(listener), options);
    }
    return addWindowListener(type, listener, options);
};
window.removeEventListener = (type, listener, options) =>
    removeWindowListener(type, keyListeners.get(listener) ?? listener, options);

const runningStatus = 'Running. Escape ends the program.';
const lockHint = 'Click the picture to capture the mouse and look around.';

// Set once a final state is shown; the status line and the hint then stay as they are.
let settled = false;

function settle(status, hintText, failure) {
    if (settled) {
        return;
    }
    settled = true;
    statusLine.textContent = status;
    statusLine.classList.toggle('failure', failure);
    hint.textContent = hintText;
    if (document.pointerLockElement) {
        document.exitPointerLock();
    }
}

// Program output arrives as text and stays text.
function show(text) {
    panel.textContent += text + '\n';
    panel.scrollTop = panel.scrollHeight;
}

// The browser's own uses of the program's keys and wheel do not fire over the canvas: Ctrl+wheel zoom,
// Shift+wheel sideways scrolling, the Alt menu, and the arrow keys scrolling the page. (This listener, too,
// is registered through the wrapper above: keys in the page's controls keep their own uses.) The wheel listener is
// registered before the program's own, so that the program sees the deltas and units of the event it handles.
canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    Module.wheelDeltaX = event.deltaX;
    Module.wheelDeltaY = event.deltaY;
    Module.wheelDeltaMode = event.deltaMode;
}, {passive: false, capture: true});
const browserKeys = new Set(['Alt', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
for (const type of ['keydown', 'keyup']) {
    window.addEventListener(type, (event) => {
        if (browserKeys.has(event.key)) {
            event.preventDefault();
        }
    });
}
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
canvas.addEventListener('mousedown', () => canvas.focus());

// The program asks for the pointer lock at start-up, before any click; that refusal is expected. Once the
// program has ended, or failed, a click no longer captures the mouse.
const requestPointerLock = canvas.requestPointerLock.bind(canvas);
canvas.requestPointerLock = function () {
    if (settled) {
        return undefined;
    }
    const request = requestPointerLock();
    if (request && request.catch) {
        request.catch(() => {});
    }
    return request;
};
document.addEventListener('pointerlockchange', () => {
    if (settled) {
        return;
    }
    hint.textContent = document.pointerLockElement === canvas
        ? 'The mouse is captured. The browser keeps the first Escape to release it; press Escape again to end ' +
              'the program.'
        : lockHint;
});

// Everything the program printed, in order: the page reads the build reports of an Apply from it.
const printedLines = [];

function failureMessage(error) {
    const text = error instanceof Error ? error.message : String(error);
    if (Module.framesDrawn > 0) {
        return ['The program stopped with an error: ' + text, 'Reload the page to run it again.'];
    }
    return ['The program could not start: ' + text,
            'Check that the page\'s folder holds Brightvale_Lighting_Maps.js, .wasm and .data beside the page, ' +
                'then reload it.'];
}

var Module = {
    canvas: canvas,
    framesDrawn: 0,
    wheelDeltaX: 0,
    wheelDeltaY: 0,
    wheelDeltaMode: 0,
    programEnded: false,
    print: (text) => {
        console.log(text);
        printedLines.push(text);
        show(text);
    },
    printErr: (text) => {
        console.error(text);
        show(text);
    },
    setStatus: (text) => {
        if (settled) {
            return;
        }
        const progress = /\((\d+)\/(\d+)\)/.exec(text || '');
        const bar = document.getElementById('loading');
        bar.hidden = !text;
        if (progress) {
            bar.max = Number(progress[2]);
            bar.value = Number(progress[1]);
        }
        statusLine.textContent = text || runningStatus;
        if (!text) {
            hint.textContent = lockHint;
        }
    },
    onRuntimeInitialized: () => showShaders(),
    onAbort: (what) => {
        const [status, hintText] = failureMessage(what);
        settle(status, hintText, true);
    },
    onProgramEnded: () => {
        settle('The program has ended. Press "Run again" to start it afresh.', '', false);
        document.getElementById('restart').hidden = false;
    },
};

window.addEventListener('error', (event) => {
    const [status, hintText] = failureMessage(event.error ?? event.message);
    settle(status, hintText, true);
});

// emscripten 3.1.69 fetches the data package and only logs a failed response (3.1.6 threw, which the listener
// above shows); the page says it as the same failure.
const pageFetch = window.fetch.bind(window);
window.fetch = (...request) => pageFetch(...request).then((response) => {
    if (!response.ok && new URL(response.url).pathname.endsWith('.data')) {
        const [status, hintText] = failureMessage(new Error(`${response.status}: ${response.url}`));
        settle(status, hintText, true);
    }
    return response;
});

// States in which the program cannot run at all: said before its script loads, which then starts nothing.
function unableToRun() {
    if (location.protocol === 'file:') {
        return ['This page must come from a web server: browsers do not load its program from a folder.',
                'Run scripts/web, or copy this folder to any static web server (for instance run ' +
                    '"python3 -m http.server" in it) and open the page\'s http:// address.'];
    }
    if (!document.createElement('canvas').getContext('webgl2')) {
        return ['This browser cannot show the program: WebGL 2 is not available.',
                'Switch on WebGL or hardware acceleration in the browser\'s settings, or open the page in a ' +
                    'current Chrome, Edge, Firefox or Safari.'];
    }
    return null;
}

const obstacle = unableToRun();
if (obstacle) {
    settle(obstacle[0], obstacle[1], true);
    // Never hands the program its WebAssembly, so that it does not start.
    Module.instantiateWasm = () => ({});
}

// ---- The shaders: read from the page's bundle, edited, applied, reset, downloaded and shared -------------

// The shader pair as the program reads it from the page's bundle, each in its own view; the tabs choose one.
const shaderFiles = {
    vertex: 'Brightvale_Lighting_Maps_shader.vs',
    fragment: 'Brightvale_Lighting_Maps_shader.fs',
};
const stageWords = {vertex: 'VERTEX', fragment: 'FRAGMENT'};
const shaderViews = {};
const shippedShaders = {};
let shownStage = 'fragment';
const shaderStatus = document.getElementById('shader-status');

function shaderText(file) {
    try {
        return Module.FS.readFile('/' + file, {encoding: 'utf8'});
    } catch {
        return '';
    }
}

function selectShader(stage) {
    shownStage = stage;
    for (const [name, view] of Object.entries(shaderViews)) {
        // The editor's own style sets its display as important, which the hidden attribute alone would not
        // override.
        view.view.dom.hidden = name !== stage;
        if (name === stage) {
            view.view.dom.style.removeProperty('display');
        } else {
            view.view.dom.style.setProperty('display', 'none', 'important');
        }
        document.getElementById('show-' + name).setAttribute('aria-selected', String(name === stage));
    }
}

// The errors of one stage's block in the build reports, with the lines they name: WebGL's compilers write
// "ERROR: 0:LINE: ...", Mesa's "0:LINE(COLUMN): error: ...".
function errorsOfStage(reportLines, word) {
    const errors = [];
    let inBlock = false;
    for (const line of reportLines) {
        if (line.startsWith('ERROR::SHADER_COMPILATION_ERROR of type: ')) {
            inBlock = line.endsWith(word);
            continue;
        }
        if (line.startsWith(' -- ')) {
            inBlock = false;
            continue;
        }
        const found = inBlock && (/ERROR: \d+:(\d+): (.*)/.exec(line) || /^\d+:(\d+)\(\d+\): error: (.*)/.exec(line));
        if (found) {
            errors.push({line: Number(found[1]), message: found[2]});
        }
    }
    return errors;
}

// Writes the views' texts at the program's paths and has the program build them, through the same code and
// with the same reports as at start-up; marks each error at its line.
function applyShaders() {
    if (!(Module.framesDrawn > 0) || Module.programEnded) {
        return;
    }
    for (const [stage, file] of Object.entries(shaderFiles)) {
        Module.FS.writeFile('/' + file, shaderViews[stage].text());
    }
    const reportStart = printedLines.length;
    const built = Module._pageRebuildShaders() === 1;
    const report = printedLines.slice(reportStart);
    let firstError = null;
    for (const [stage, word] of Object.entries(stageWords)) {
        const errors = errorsOfStage(report, word);
        shaderViews[stage].markErrors(errors);
        if (!firstError && errors.length > 0) {
            firstError = {stage, line: errors[0].line};
        }
    }
    if (built) {
        shaderStatus.textContent = 'Applied: the picture shows the edited shaders.';
        shaderStatus.classList.remove('failure');
    } else {
        shaderStatus.textContent = 'The edited shaders did not build (see the output): the picture still ' +
                                   'shows the last shaders that did.';
        shaderStatus.classList.add('failure');
    }
    if (firstError) {
        selectShader(firstError.stage);
        shaderViews[firstError.stage].showLine(firstError.line);
    }
}

function resetShaders() {
    for (const stage of Object.keys(shaderFiles)) {
        shaderViews[stage].setText(shippedShaders[stage]);
    }
    applyShaders();
}

function downloadShader() {
    const file = shaderFiles[shownStage];
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([shaderViews[shownStage].text()], {type: 'text/plain'}));
    link.download = file;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 0);
}

// The link carries the edited texts (those that differ from the shipped ones) and what the panel shows.
function shareLink() {
    const fields = new URLSearchParams();
    for (const [stage, short] of [['vertex', 'vs'], ['fragment', 'fs']]) {
        const text = shaderViews[stage].text();
        if (text !== shippedShaders[stage]) {
            fields.set(short, text);
        }
    }
    if (latestState) {
        fields.set('type', String(latestState.renderingType));
        fields.set('S', String(latestState.toggleS));
        fields.set('M', String(latestState.toggleM));
        if (latestState.paused) {
            fields.set('t', latestState.seconds.toFixed(4));
        }
    }
    history.replaceState(null, '', '#' + fields.toString());
    shaderStatus.textContent = 'The address now carries these shaders and the settings: copy it from the ' +
                               'address bar.';
    shaderStatus.classList.remove('failure');
}

// What a shared link asks for, read once; the shader texts wait in the editor for Apply.
const linked = new URLSearchParams(location.hash.slice(1));

function showShaders() {
    if (!window.BrightvaleEditor) {
        return;
    }
    const root = document.getElementById('shader-view').attachShadow({mode: 'open'});
    for (const [stage, file] of Object.entries(shaderFiles)) {
        shippedShaders[stage] = shaderText(file);
        shaderViews[stage] = window.BrightvaleEditor.createShaderView(root, shippedShaders[stage], applyShaders);
        document.getElementById('show-' + stage).addEventListener('click', () => selectShader(stage));
    }
    selectShader('fragment');
    let fromLink = false;
    for (const [stage, short] of [['vertex', 'vs'], ['fragment', 'fs']]) {
        if (linked.has(short)) {
            shaderViews[stage].setText(linked.get(short));
            fromLink = true;
        }
    }
    if (fromLink) {
        shaderStatus.textContent = 'This link carries edited shaders: read them below, then press Apply to ' +
                                   'run them.';
    }
}

// The settings of a shared link, taken once the program draws.
function applyLinkedSettings() {
    const type = Number(linked.get('type'));
    if (Number.isInteger(type) && type >= 1 && type <= 11) {
        Module._pageSelectRenderingType(type);
    }
    for (const key of ['S', 'M']) {
        if (latestState && linked.get(key) === '1' && latestState['toggle' + key] === 0) {
            Module._pagePressKey(keyCodes[key], 1);
            Module._pagePressKey(keyCodes[key], 0);
        }
    }
    const moment = Number(linked.get('t'));
    if (linked.has('t') && Number.isFinite(moment)) {
        Module._pagePauseClock(1);
        Module._pageSetClock(moment);
    }
}

document.getElementById('apply').addEventListener('click', applyShaders);
document.getElementById('reset').addEventListener('click', resetShaders);
document.getElementById('download').addEventListener('click', downloadShader);
document.getElementById('share').addEventListener('click', shareLink);

// ---- The panel: what the picture shows, kept in step with the program whatever changed it ----------------

const typeCount = 11;
const keyCodes = {R: 82, S: 83, M: 77, P: 80};
const orbit = 2 * Math.PI;
const stepSeconds = 1 / 60;

// Numbered at once, named once the types' description has arrived.
const typeButtons = Array.from({length: typeCount}, (unused, index) => {
    const item = document.createElement('li');
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = String(index + 1);
    button.addEventListener('click', () => Module._pageSelectRenderingType(index + 1));
    item.append(button);
    document.getElementById('types').append(item);
    return button;
});

// What the panel shows now; a field is written to the page only when its value differs.
const shown = {};
function showValue(key, value, write) {
    if (shown[key] !== value) {
        shown[key] = value;
        write(value);
    }
}

function pressed(id) {
    return (value) => document.getElementById(id).setAttribute('aria-pressed', String(value));
}
function text(id) {
    return (value) => {
        document.getElementById(id).textContent = value;
    };
}

// The intensities print as the console echo does (%g: six significant digits, no trailing zeros).
function asEchoed(value) {
    return String(Number(value.toPrecision(6)));
}

let latestState = null;
let linkedSettingsTaken = false;
const stateFields = ['renderingType', 'toggleS', 'toggleM', 'wireframe', 'ambient', 'diffuse', 'specular',
                     'shinyLog', 'shininess', 'seconds', 'paused'];
Module.onProgramState = (state) => {
    // Most frames change nothing the panel shows: then it only counts the frame.
    const unchanged = latestState !== null && stateFields.every((field) => state[field] === latestState[field]);
    latestState = state;
    if (unchanged) {
        countFrame();
        return;
    }
    if (!linkedSettingsTaken) {
        linkedSettingsTaken = true;
        applyLinkedSettings();
    }
    showValue('type', state.renderingType, (type) => {
        bringTypeIntoView(type);
        describeType(type);
        typeButtons.forEach((button, index) => {
            if (index + 1 === type) {
                button.setAttribute('aria-current', 'true');
            } else {
                button.removeAttribute('aria-current');
            }
        });
    });
    showValue('S', state.toggleS !== 0, pressed('toggle-S'));
    showValue('picture', `rendering type ${state.renderingType}, ${typeName(state.renderingType)}, ` +
                             `${state.toggleS !== 0 ? 'cubes' : 'squares'}`, (picture) => {
        canvas.setAttribute('aria-label', `The program's picture: ten lit objects, ${picture}, under a ` +
                                              'circling point light');
    });
    showValue('M', state.toggleM !== 0, pressed('toggle-M'));
    showValue('P', state.wireframe, pressed('toggle-P'));
    showValue('paused', state.paused, (paused) => {
        pressed('pause')(paused);
        document.getElementById('pause').textContent = paused ? 'Resume' : 'Pause';
    });
    showValue('time', state.seconds.toFixed(2), (seconds) => {
        document.getElementById('time').textContent = `${seconds} s`;
    });
    showValue('moment', (state.seconds % orbit).toFixed(2), (moment) => {
        document.getElementById('moment').value = moment;
    });
    showValue('ambient', asEchoed(state.ambient), text('ambient'));
    showValue('diffuse', asEchoed(state.diffuse), text('diffuse'));
    showValue('specular', asEchoed(state.specular), text('specular'));
    showValue('shininess', `${state.shininess} (2^${state.shinyLog})`, text('shininess'));
    countFrame();
};

// What the picture shows, from docs/rendering_types.json, the description the README's table is made from.
// Backquoted names become code; everything enters as text.
let typeDescriptions = null;
fetch('rendering_types.json').then((response) => (response.ok ? response.json() : null)).then((types) => {
    typeDescriptions = types;
    typeButtons.forEach((button, index) => {
        button.textContent = `${index + 1} ${typeName(index + 1)}`;
    });
    if (latestState) {
        // Shown again in full, now with the names.
        delete shown.type;
        delete shown.picture;
        const state = latestState;
        latestState = null;
        Module.onProgramState(state);
    }
}).catch(() => {});

function typeName(type) {
    return typeDescriptions?.find((entry) => entry.type === type)?.name ?? '';
}

function fillWithCode(element, text) {
    element.replaceChildren(...text.split('`').map((part, index) => {
        if (index % 2 === 0) {
            return document.createTextNode(part);
        }
        const code = document.createElement('code');
        code.textContent = part;
        return code;
    }));
}

function describeType(type) {
    const description = typeDescriptions?.find((entry) => entry.type === type);
    if (!description) {
        return;
    }
    document.getElementById('about-name').textContent = `${description.type} ${description.name}`;
    fillWithCode(document.getElementById('about-shows'), description.shows);
    fillWithCode(document.getElementById('about-equation'), description.equation);
    fillWithCode(document.getElementById('about-reads'), description.reads);
}

// The fragment shader's function of the type shown, at the top of its view: each type's function follows a
// comment line "// Type N: <name>" (a logic test holds them). Not while the learner is editing there.
function bringTypeIntoView(type) {
    const view = shaderViews.fragment;
    if (!view || document.getElementById('shader-view').contains(document.activeElement)) {
        return;
    }
    const lines = view.text().split('\n');
    const at = lines.findIndex((line) => line.startsWith(`// Type ${type}: `));
    if (at >= 0) {
        view.showLine(at + 1);
    }
}

// Frames per second over the last whole second.
let frameWindowStart = performance.now();
let framesInWindow = 0;
function countFrame() {
    ++framesInWindow;
    const now = performance.now();
    if (now - frameWindowStart >= 1000) {
        showValue('fps', String(Math.round((framesInWindow * 1000) / (now - frameWindowStart))), text('fps'));
        frameWindowStart = now;
        framesInWindow = 0;
    }
}

function onRunning(action) {
    return () => {
        if (Module.framesDrawn > 0 && !Module.programEnded) {
            action();
        }
    };
}

function stepType(by) {
    const current = latestState ? latestState.renderingType : 1;
    Module._pageSelectRenderingType(((current - 1 + by + typeCount) % typeCount) + 1);
}
document.getElementById('previous-type').addEventListener('click', onRunning(() => stepType(-1)));
document.getElementById('next-type').addEventListener('click', onRunning(() => {
    Module._pagePressKey(keyCodes.R, 1);
    Module._pagePressKey(keyCodes.R, 0);
}));
for (const key of ['S', 'M']) {
    document.getElementById('toggle-' + key).addEventListener('click', onRunning(() => {
        Module._pagePressKey(keyCodes[key], 1);
        Module._pagePressKey(keyCodes[key], 0);
    }));
}
// Wireframe stays on while the button is pressed in, as while P is held.
document.getElementById('toggle-P').addEventListener('click', onRunning(() => {
    Module._pagePressKey(keyCodes.P, latestState && latestState.wireframe ? 0 : 1);
}));
document.getElementById('pause').addEventListener('click', onRunning(() => {
    Module._pagePauseClock(latestState && latestState.paused ? 0 : 1);
}));
document.getElementById('step').addEventListener('click', onRunning(() => {
    Module._pagePauseClock(1);
    Module._pageSetClock((latestState ? latestState.seconds : 0) + stepSeconds);
}));
// Moving the slider stops the clock at the chosen moment of the orbit.
document.getElementById('moment').addEventListener('input', onRunning(() => {
    Module._pagePauseClock(1);
    Module._pageSetClock(Number(document.getElementById('moment').value));
}));

document.getElementById('fullscreen').addEventListener('click', () => {
    canvas.requestFullscreen?.().catch(() => {});
    canvas.focus();
});

// After Escape: the program from its start again, in this page.
document.getElementById('restart').addEventListener('click', () => {
    if (!Module.programEnded) {
        return;
    }
    Module.programEnded = false;
    settled = false;
    document.getElementById('restart').hidden = true;
    statusLine.classList.remove('failure');
    statusLine.textContent = runningStatus;
    hint.textContent = lockHint;
    try {
        Module._pageRestart();
    } catch (thrown) {
        // Handing the page its frames again unwinds the program's stack, as at the first start.
        if (thrown !== 'unwind') {
            throw thrown;
        }
    }
    canvas.focus();
});
