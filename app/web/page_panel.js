// The panel: what the picture shows (the rendering type and its description, the switches, the time, the
// tuned values, the frame rate), kept in step with the program whatever changed it, keys or buttons.
'use strict';

// The program's facts (Module.programFacts), once it has started.
let facts = null;
let typeButtons = [];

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
function textOf(id) {
    return (value) => {
        document.getElementById(id).textContent = value;
    };
}

function sliderAt(id) {
    return (value) => {
        document.getElementById(id).value = value;
    };
}

// What each tuned intensity feeds: the running shader's uniform of its name where it declares one (the page
// sets it), or nothing but the echo (the shipped shader declares none).
Module.onTunedUniforms = (declared) => {
    for (const name of ['ambient', 'diffuse', 'specular']) {
        const uniform = `${name}Intensity`;
        fillWithCode(document.getElementById('feeds-' + name), declared[name]
            ? `sets \`uniform float ${uniform};\` of the running shader`
            : `echoed only: declare \`uniform float ${uniform};\` in the fragment shader and use it, and the page ` +
                  'sets it from this value');
    }
};

// The intensities print as the console echo does (%g: six significant digits, no trailing zeros).
function asEchoed(value) {
    return String(Number(value.toPrecision(6)));
}

// One button per type, numbered at once, named once the types' description has arrived.
function startPanel(programFacts) {
    facts = programFacts;
    typeButtons = Array.from({length: facts.typeCount}, (unused, index) => {
        const item = document.createElement('li');
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = String(index + 1);
        button.addEventListener('click', () => Module._pageSelectRenderingType(index + 1));
        item.append(button);
        document.getElementById('types').append(item);
        return button;
    });
    const splitType = document.getElementById('split-type');
    splitType.replaceChildren(...typeButtons.map((button, index) => new Option(String(index + 1), String(index + 1))));
    nameTypeButtons();
    document.getElementById('moment').max = facts.orbitSeconds.toFixed(2);
}

let latestState = null;
const panelStarted = [];
const stateFields = ['renderingType', 'toggleS', 'toggleM', 'wireframe', 'ambient', 'diffuse', 'specular',
                     'shinyLog', 'shininess', 'seconds', 'paused', 'split', 'splitType'];
Module.onProgramState = (state) => {
    // Most frames change nothing the panel shows: then it only counts the frame.
    const unchanged = latestState !== null && stateFields.every((field) => state[field] === latestState[field]);
    const first = latestState === null;
    latestState = state;
    if (unchanged) {
        countFrame();
        return;
    }
    if (first) {
        for (const action of panelStarted.splice(0)) {
            action(state);
        }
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
    const split = state.split ? `; right half: rendering type ${state.splitType}, ${typeName(state.splitType)}` : '';
    showValue('picture', `rendering type ${state.renderingType}, ${typeName(state.renderingType)}, ` +
                             `${state.toggleS !== 0 ? 'cubes' : 'squares'}${split}`, (picture) => {
        canvas.setAttribute('aria-label', `The program's picture: ten lit objects, ${picture}, under a ` +
                                              'circling point light');
    });
    showValue('split', state.split, pressed('split'));
    showValue('split-type', String(state.splitType), (type) => {
        document.getElementById('split-type').value = type;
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
    showValue('moment', (state.seconds % facts.orbitSeconds).toFixed(2), (moment) => {
        document.getElementById('moment').value = moment;
    });
    showValue('ambient', asEchoed(state.ambient), textOf('ambient'));
    showValue('diffuse', asEchoed(state.diffuse), textOf('diffuse'));
    showValue('specular', asEchoed(state.specular), textOf('specular'));
    showValue('shininess', `${state.shininess} (2^${state.shinyLog})`, textOf('shininess'));
    showValue('tune-exponent', String(state.shinyLog), sliderAt('tune-exponent'));
    for (const name of ['ambient', 'diffuse', 'specular']) {
        showValue('tune-' + name, String(Math.round(state[name] * 10)), sliderAt('tune-' + name));
    }
    countFrame();
};

// What the picture shows, from docs/rendering_types.json, the description that the gallery's table
// (docs/rendering_types.md) is made from.
// Backquoted names become code; everything enters as text.
let typeDescriptions = null;
fetch('rendering_types.json').then((response) => (response.ok ? response.json() : null)).then((types) => {
    typeDescriptions = types;
    nameTypeButtons();
    if (latestState) {
        // Shown again in full, now with the names.
        delete shown.type;
        delete shown.picture;
        const state = latestState;
        latestState = null;
        Module.onProgramState(state);
    }
}).catch(() => {});

function nameTypeButtons() {
    typeButtons.forEach((button, index) => {
        button.textContent = `${index + 1} ${typeName(index + 1)}`.trim();
    });
    [...document.getElementById('split-type').options].forEach((option, index) => {
        option.textContent = `${index + 1} ${typeName(index + 1)}`.trim();
    });
}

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

// Frames per second over the last whole second.
let frameWindowStart = performance.now();
let framesInWindow = 0;
function countFrame() {
    ++framesInWindow;
    const now = performance.now();
    if (now - frameWindowStart >= 1000) {
        showValue('fps', String(Math.round((framesInWindow * 1000) / (now - frameWindowStart))), textOf('fps'));
        frameWindowStart = now;
        framesInWindow = 0;
    }
}
