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

// Where the page's GLSL ES 3.00 refuses what desktop GLSL 3.30 accepts, a short hint after the driver's words.
const glslEsHints = [
    [/int|wrong operand types|cannot convert/i, /\bint\b/,
     'Hint: GLSL ES turns no int into a float by itself (desktop GLSL does): write 2.0, not 2. '],
];
function glslEsHint(message) {
    return glslEsHints.find(([first, second]) => first.test(message) && second.test(message))?.[2] ?? '';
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
    Module.loopLimits = []; // the program's loopLimits hook: loops this build's rewrite will cut
    const built = Module._pageRebuildShaders() === 1;
    for (const stage of Object.keys(shaderFiles)) {
        appliedTexts[stage] = shaderViews[stage].text();
    }
    const errors = Module.buildErrors ?? [];
    for (const [stage, word] of Object.entries(stageWords)) {
        shaderViews[stage].markErrors(errors.filter((error) => error.stage === word));
    }
    const firstAtLine = errors.find((error) => error.line > 0 && stageNames[error.stage]);
    const hint = errors.map((error) => glslEsHint(error.message)).find((found) => found) ?? '';
    if (built) {
        const cut = Module.loopLimits[0];
        sayShaderStatus('Applied: the picture shows the edited shaders.' +
                            (cut ? ` The loop "${cut.loop}" at line ${cut.line} can run more than ${cut.limit} ` +
                                       `passes: in the browser each loop stops after ${cut.limit}.` : ''), false);
    } else if (firstAtLine) {
        sayShaderStatus(`The edited shaders did not build: line ${firstAtLine.line} of the ` +
                            `${stageNames[firstAtLine.stage]}: ${firstAtLine.message} ${hint}The picture still ` +
                            'shows the last shaders that did.', true);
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

// ---- Shared links: the edits against the shipped texts, compressed, and the settings ---------------------

// The edits that turn `shipped` into `edited`, line by line: [[line, removed, ...inserted lines], ...], each
// at its line of the shipped text (0-based), found through the longest common subsequence of the lines
// between the common start and end.
function lineEdits(shipped, edited) {
    const a = shipped.split('\n');
    const b = edited.split('\n');
    let start = 0;
    while (start < a.length && start < b.length && a[start] === b[start]) {
        ++start;
    }
    let endA = a.length;
    let endB = b.length;
    while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
        --endA;
        --endB;
    }
    const n = endA - start;
    const m = endB - start;
    if (n * m > 4e6) {
        return [[start, n, ...b.slice(start, endB)]];
    }
    // common[i][j]: the longest common subsequence of a[start + i..endA) and b[start + j..endB).
    const common = Array.from({length: n + 1}, () => new Uint32Array(m + 1));
    for (let i = n - 1; i >= 0; --i) {
        for (let j = m - 1; j >= 0; --j) {
            common[i][j] = a[start + i] === b[start + j] ? common[i + 1][j + 1] + 1
                                                         : Math.max(common[i + 1][j], common[i][j + 1]);
        }
    }
    const edits = [];
    let open = null;
    let i = 0;
    let j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[start + i] === b[start + j]) {
            open = null;
            ++i;
            ++j;
            continue;
        }
        if (!open) {
            open = [start + i, 0];
            edits.push(open);
        }
        if (j < m && (i === n || common[i][j + 1] >= common[i + 1][j])) {
            open.push(b[start + j]);
            ++j;
        } else {
            ++open[1];
            ++i;
        }
    }
    return edits;
}

function withEdits(shipped, edits) {
    const lines = shipped.split('\n');
    // From the last to the first, so that each edit's line is still where it was.
    for (const [line, removed, ...inserted] of [...edits].reverse()) {
        lines.splice(line, removed, ...inserted);
    }
    return lines.join('\n');
}

async function transformed(bytes, stream) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}
async function packed(value) {
    const bytes = await transformed(new TextEncoder().encode(JSON.stringify(value)),
                                    new CompressionStream('deflate-raw'));
    let binary = '';
    for (let at = 0; at < bytes.length; at += 8192) {
        binary += String.fromCharCode(...bytes.subarray(at, at + 8192));
    }
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}
async function unpacked(text) {
    const bytes = Uint8Array.from(atob(text.replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0));
    return JSON.parse(new TextDecoder().decode(await transformed(bytes, new DecompressionStream('deflate-raw'))));
}

// What browsers open as an address, about 2 MB; a link beyond that is refused.
const longestLink = 2_000_000;

// The link carries the edits (e: compressed edits of each changed text against the shipped one, with the
// shipped texts' lengths, n, to tell a link made from other shipped shaders) and what the panel shows: type,
// cubes, presets, the paused moment, the exponent and intensities in the sliders' steps, and the camera.
async function shareLink() {
    const fields = new URLSearchParams();
    const edits = {};
    for (const stage of ['vertex', 'fragment']) {
        const text = shaderViews[stage].text();
        if (text !== shippedShaders[stage]) {
            edits[stage[0]] = lineEdits(shippedShaders[stage], text);
        }
    }
    if (Object.keys(edits).length > 0) {
        edits.n = [shippedShaders.vertex.length, shippedShaders.fragment.length];
        fields.set('e', await packed(edits));
    }
    if (latestState) {
        fields.set('type', String(latestState.renderingType));
        fields.set('S', String(latestState.toggleS));
        fields.set('M', String(latestState.toggleM));
        if (latestState.paused) {
            fields.set('t', latestState.seconds.toFixed(4));
        }
        fields.set('x', String(latestState.shinyLog));
        fields.set('i', ['ambient', 'diffuse', 'specular'].map((name) => Math.round(latestState[name] * 10)).join(','));
        Module._pageAskCamera();
        const c = Module.camera;
        fields.set('c', [c.x, c.y, c.z, c.yaw, c.pitch, c.zoom].join(','));
    }
    const address = location.href.split('#')[0] + '#' + fields.toString();
    if (address.length > longestLink) {
        sayShaderStatus(`This link would be ${address.length.toLocaleString('en')} characters long, more than ` +
                            'browsers open: download the shader instead.', true);
        return;
    }
    history.replaceState(null, '', address);
    document.getElementById('link-text').value = address;
    document.getElementById('link-box').hidden = false;
    sayShaderStatus(`The address now carries these shaders and the settings (${address.length} characters): ` +
                        'press Copy, or copy it from the address bar.', false);
}

// Copies the link from the field beside it: the clipboard API where the page is a secure one, the field's own
// copy command otherwise (a page served over plain http from a classroom address).
async function copyLink() {
    const field = document.getElementById('link-text');
    field.focus();
    field.select();
    let copied = false;
    try {
        await navigator.clipboard.writeText(field.value);
        copied = true;
    } catch {
        copied = document.execCommand('copy');
    }
    sayShaderStatus(copied ? 'The link is copied: paste it where the class can open it.'
                           : 'Press Ctrl+C now to copy the selected link.', false);
}

// What a shared link asks for, read once; the shader texts wait in the editor for Apply.
const linked = new URLSearchParams(location.hash.slice(1));

async function linkedTexts() {
    const texts = {};
    if (linked.has('e')) {
        try {
            const edits = await unpacked(linked.get('e'));
            const lengths = edits.n ?? [];
            for (const [stage, index] of [['vertex', 0], ['fragment', 1]]) {
                if (Array.isArray(edits[stage[0]])) {
                    texts[stage] = withEdits(shippedShaders[stage], edits[stage[0]]);
                    if (lengths[index] !== shippedShaders[stage].length) {
                        texts.otherShipped = true;
                    }
                }
            }
        } catch {
            texts.unreadable = true;
        }
    }
    // Links of the earlier page carry whole texts.
    for (const [stage, short] of [['vertex', 'vs'], ['fragment', 'fs']]) {
        if (linked.has(short)) {
            texts[stage] = linked.get(short);
        }
    }
    return texts;
}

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
        shaderViews[stage] = window.BrightvaleEditor.createShaderView(root, shippedShaders[stage], applyShaders,
                                                                      keepEdits);
        document.getElementById('show-' + stage).addEventListener('click', () => selectShader(stage));
    }
    selectShader('fragment');
    appliedTexts = {...shippedShaders};
    linkedTexts().then((texts) => {
        for (const stage of ['vertex', 'fragment']) {
            if (typeof texts[stage] === 'string') {
                shaderViews[stage].setText(texts[stage]);
            }
        }
        if (texts.unreadable) {
            sayShaderStatus('This link\'s edits could not be read (cut short?): the editor shows the shipped shaders.',
                            true);
        } else if (texts.vertex === undefined && texts.fragment === undefined) {
            offerKeptEdits();
        } else {
            sayShaderStatus('This link carries edited shaders: read them below, then press Apply to run them.' +
                                (texts.otherShipped ? ' It was made from other shipped shaders: check the edits.' : ''),
                            false);
        }
    });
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
    // The exponent and the intensities by the sliders' steps, through the program's own tuning.
    const exponent = Number(linked.get('x'));
    if (linked.has('x') && Number.isInteger(exponent)) {
        Module._pageTune(0, exponent - Module._pageTune(0, 0));
    }
    (linked.get('i') ?? '').split(',').slice(0, 3).forEach((tenths, index) => {
        if (/^\d+$/.test(tenths)) {
            Module._pageTune(index + 1, Number(tenths) - Module._pageTune(index + 1, 0));
        }
    });
    const camera = (linked.get('c') ?? '').split(',').map(Number);
    if (camera.length === 6 && camera.every(Number.isFinite)) {
        Module._pageSetCamera(...camera);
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

// ---- Edits kept in the browser, and a warning before leaving them unapplied ------------------------------

const keptEditsKey = 'brightvale-shader-edits';
let appliedTexts = {};
let keepTimer = null;

// After an edit (a second after the last): the texts that differ from the shipped ones, in this browser's
// storage; nothing kept once they are the shipped ones again.
function keepEdits() {
    clearTimeout(keepTimer);
    keepTimer = setTimeout(() => {
        const texts = {vertex: shaderViews.vertex.text(), fragment: shaderViews.fragment.text()};
        try {
            if (texts.vertex === shippedShaders.vertex && texts.fragment === shippedShaders.fragment) {
                localStorage.removeItem(keptEditsKey);
            } else {
                localStorage.setItem(keptEditsKey, JSON.stringify({...texts, saved: Date.now()}));
            }
        } catch {
            // Storage off or full: the edits stay in the editor only.
        }
    }, 1000);
}

function offerKeptEdits() {
    let kept = null;
    try {
        kept = JSON.parse(localStorage.getItem(keptEditsKey) ?? 'null');
    } catch {
        kept = null;
    }
    if (!kept || typeof kept.vertex !== 'string' || typeof kept.fragment !== 'string') {
        return;
    }
    const box = document.getElementById('kept-box');
    document.getElementById('kept-when').textContent = new Date(kept.saved).toLocaleString();
    box.hidden = false;
    document.getElementById('restore-kept').onclick = () => {
        shaderViews.vertex.setText(kept.vertex);
        shaderViews.fragment.setText(kept.fragment);
        box.hidden = true;
        sayShaderStatus('Your kept edits are back in the editor: press Apply to run them.', false);
    };
    document.getElementById('discard-kept').onclick = () => {
        localStorage.removeItem(keptEditsKey);
        box.hidden = true;
    };
}

// Leaving the page with edits that were never applied asks first.
window.addEventListener('beforeunload', (event) => {
    const unapplied = Object.keys(shaderViews).some((stage) => shaderViews[stage].text() !== appliedTexts[stage]);
    if (unapplied) {
        event.preventDefault();
        event.returnValue = '';
    }
});

document.getElementById('apply').addEventListener('click', applyShaders);
document.getElementById('reset').addEventListener('click', resetShaders);
document.getElementById('download').addEventListener('click', downloadShader);
document.getElementById('share').addEventListener('click', () => shareLink());
document.getElementById('copy-link').addEventListener('click', () => copyLink());
