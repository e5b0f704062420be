// The shader editor: the pair the program reads from the page's bundle, each in its own view, edited,
// applied through the program's own build, reset, downloaded and shared as a link.
'use strict';

const stageWords = {vertex: 'VERTEX', fragment: 'FRAGMENT'};
const stageNames = {VERTEX: 'vertex shader', FRAGMENT: 'fragment shader'};
const shaderViews = {};
const shippedShaders = {};
let shaderFiles = null;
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
        view.setShown(name === stage);
        document.getElementById('show-' + name).setAttribute('aria-selected', String(name === stage));
    }
}

function sayShaderStatus(text, failure) {
    shaderStatus.textContent = text;
    shaderStatus.classList.toggle('failure', failure);
}

// Writes the views' texts at the program's paths and has the program build them, through the same code and
// with the same reports as at start-up; marks each error at its line, from the build's records
// (Module.buildErrors: {stage, line, message}).
function applyShaders() {
    if (!(Module.framesDrawn > 0) || Module.programEnded) {
        return;
    }
    for (const [stage, file] of Object.entries(shaderFiles)) {
        Module.FS.writeFile('/' + file, shaderViews[stage].text());
    }
    const built = Module._pageRebuildShaders() === 1;
    const errors = Module.buildErrors ?? [];
    for (const [stage, word] of Object.entries(stageWords)) {
        shaderViews[stage].markErrors(errors.filter((error) => error.stage === word));
    }
    const firstAtLine = errors.find((error) => error.line > 0 && stageNames[error.stage]);
    if (built) {
        sayShaderStatus('Applied: the picture shows the edited shaders.', false);
    } else if (firstAtLine) {
        sayShaderStatus(`The edited shaders did not build: line ${firstAtLine.line} of the ` +
                            `${stageNames[firstAtLine.stage]}: ${firstAtLine.message} The picture still shows ` +
                            'the last shaders that did.', true);
    } else {
        const linkError = errors.find((error) => error.stage === 'PROGRAM');
        sayShaderStatus('The edited shaders did not build' +
                            (linkError ? ` (the link: ${linkError.message})` : ' (see the output)') +
                            ': the picture still shows the last shaders that did.', true);
    }
    if (firstAtLine) {
        const stage = firstAtLine.stage === 'VERTEX' ? 'vertex' : 'fragment';
        selectShader(stage);
        shaderViews[stage].showLine(firstAtLine.line);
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
    sayShaderStatus('The address now carries these shaders and the settings: copy it from the address bar.',
                    false);
}

// What a shared link asks for, read once; the shader texts wait in the editor for Apply.
const linked = new URLSearchParams(location.hash.slice(1));

function startEditor(programFacts) {
    shaderFiles = programFacts.shaderFiles;
    document.getElementById('show-fragment').textContent = shaderFiles.fragment;
    document.getElementById('show-vertex').textContent = shaderFiles.vertex;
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
        sayShaderStatus('This link carries edited shaders: read them below, then press Apply to run them.', false);
    }
}

// The settings of a shared link, taken once the program draws.
panelStarted.push((state) => {
    const type = Number(linked.get('type'));
    if (Number.isInteger(type) && type >= 1 && type <= facts.typeCount) {
        Module._pageSelectRenderingType(type);
    }
    for (const key of ['S', 'M']) {
        if (linked.get(key) === '1' && state['toggle' + key] === 0) {
            pressKey(key);
        }
    }
    const moment = Number(linked.get('t'));
    if (linked.has('t') && Number.isFinite(moment)) {
        Module._pagePauseClock(1);
        Module._pageSetClock(moment);
    }
});

// The line that introduces a type's function in the fragment shader: "// Type 5: diffuse", or in the
// earlier text "// 5 diffuse: ...".
function typeMarkerLine(lines, type) {
    const marked = lines.findIndex((line) => line.startsWith(`// Type ${type}: `));
    return marked >= 0 ? marked : lines.findIndex((line) => line.startsWith(`// ${type} `));
}

// The fragment shader's function of the type shown, at the top of its view. Not while the learner is
// editing there.
function bringTypeIntoView(type) {
    const view = shaderViews.fragment;
    if (!view || document.getElementById('shader-view').contains(document.activeElement)) {
        return;
    }
    const at = typeMarkerLine(view.text().split('\n'), type);
    if (at >= 0) {
        view.showLine(at + 1);
    }
}

document.getElementById('apply').addEventListener('click', applyShaders);
document.getElementById('reset').addEventListener('click', resetShaders);
document.getElementById('download').addEventListener('click', downloadShader);
document.getElementById('share').addEventListener('click', shareLink);
