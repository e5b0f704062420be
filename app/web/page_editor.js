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

// A parser reports a syntax error at the token it could not take. When that token opens its line (a "}" after
// a line that lacks its ";"), the fault is at the end of the code line before: the error is marked there.
function atFaultyLine(error, views) {
    const view = {VERTEX: views.vertex, FRAGMENT: views.fragment}[error.stage];
    // ANGLE's words ("'}' : syntax error") and Mesa's ("syntax error, unexpected '}'").
    const token = /^\s*'([^']+)'\s*:\s*syntax error/i.exec(error.message)?.[1] ??
                  /syntax error, unexpected '([^']+)'/i.exec(error.message)?.[1];
    if (!view || !token || !(error.line > 1)) {
        return error;
    }
    const lines = view.text().split('\n');
    if (!(lines[error.line - 1] ?? '').trimStart().startsWith(token)) {
        return error;
    }
    const isCode = (line) => line.trim() !== '' && !line.trim().startsWith('//');
    for (let at = error.line - 2; at >= 0; --at) {
        if (isCode(lines[at])) {
            return {...error, line: at + 1,
                    message: `${error.message} (reported at line ${error.line}, where the ${token} stands)`};
        }
    }
    return error;
}

// The lines shown above an error's line when the editor scrolls to it.
const linesAboveError = 3;

// Writes the views' texts at the program's paths and has the program build them, through the same code and
// with the same reports as at start-up; marks each error at its line, from the build's records
// (Module.buildErrors: {stage, line, message}).
function applyShaders(appliedSaying = 'Applied: the picture shows the edited shaders.') {
    if (!(Module.framesDrawn > 0) || Module.programEnded) {
        return false;
    }
    // The program's reader refuses a longer file with a line that names no reason; the page names it.
    for (const [stage, file] of Object.entries(shaderFiles)) {
        const bytes = utf8Length(shaderViews[stage].text());
        if (bytes > shaderFileLimit) {
            sayShaderStatus(`The edited ${file} is ${bytes.toLocaleString('en')} bytes long, more than the ` +
                                `${shaderFileLimit.toLocaleString('en')} bytes (4 MiB) a shader file may hold: ` +
                                'shorten it, then Apply. The picture still shows the last shaders that built.',
                            true);
            return false;
        }
    }
    for (const [stage, file] of Object.entries(shaderFiles)) {
        Module.FS.writeFile('/' + file, shaderViews[stage].text());
    }
    Module.loopLimits = []; // the program's loopLimits hook: loops this build's rewrite will cut
    const built = Module._pageRebuildShaders() === 1;
    for (const stage of Object.keys(shaderFiles)) {
        appliedTexts[stage] = shaderViews[stage].text();
    }
    const errors = (Module.buildErrors ?? []).map((error) => atFaultyLine(error, shaderViews));
    for (const [stage, word] of Object.entries(stageWords)) {
        shaderViews[stage].markErrors(errors.filter((error) => error.stage === word));
    }
    const firstAtLine = errors.find((error) => error.line > 0 && stageNames[error.stage]);
    const hint = errors.map((error) => glslEsHint(error.message)).find((found) => found) ?? '';
    if (built) {
        const cut = Module.loopLimits[0];
        sayShaderStatus(appliedSaying +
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
        shaderViews[stage].showLine(firstAtLine.line, linesAboveError);
    }
    if (built) {
        // Last, so that what a listener says stands after the status above.
        for (const listener of shaderAppliedListeners) {
            listener({vertex: appliedTexts.vertex, fragment: appliedTexts.fragment});
        }
    }
    return built;
}

// Functions called with {vertex, fragment} after each build of the editor's texts that succeeded.
const shaderAppliedListeners = [];

// Puts texts into the views (a stage not given keeps its text), unapplied: Apply runs them.
function setEditorTexts(texts) {
    for (const stage of ['vertex', 'fragment']) {
        if (typeof texts?.[stage] === 'string' && shaderViews[stage]) {
            shaderViews[stage].setText(texts[stage]);
        }
    }
}

function resetShaders() {
    setEditorTexts(shippedShaders);
    return applyShaders();
}

// ---- The lesson edit "Let the sliders drive the light" ----------------------------------------------------

// Each lighting term's function and the intensity of the Tuning pane that the edit multiplies it by: the
// uniforms the program sets in a shader that declares them.
const termIntensities = [['ambientTerm', 'ambientIntensity'], ['diffuseTerm', 'diffuseIntensity'],
                         ['phongTerm', 'specularIntensity'], ['blinnPhongTerm', 'specularIntensity']];

// {text}: the fragment text with the three intensities declared above the first term's function and each
// term's return value (and its equation's comment) multiplied by its intensity; {missing} where the text has
// no such function. A text that has the edit already stays as it is.
function withIntensities(text) {
    const lines = text.split('\n');
    const declaration = (uniform) => new RegExp(`^\\s*uniform\\s+float\\s+${uniform}\\s*;`);
    const declared = (uniform) => lines.some((line) => declaration(uniform).test(line));
    let firstTerm = -1;
    for (const [term, uniform] of termIntensities) {
        const at = lines.findIndex((line) => line.startsWith(`vec3 ${term}(`));
        const returned = lines.findIndex((line, index) => index > at && /^\s*return\b/.test(line));
        const statement = /^(\s*)return\s+(.*);\s*$/.exec(lines[returned] ?? '');
        if (at < 0 || !statement) {
            return {missing: `the fragment shader has no function ${term} that returns its term on one line`};
        }
        firstTerm = firstTerm < 0 ? at : Math.min(firstTerm, at);
        if (statement[2].startsWith(`${uniform} *`)) {
            continue;
        }
        const value = /[-+?]/.test(statement[2]) ? `(${statement[2]})` : statement[2];
        lines[returned] = `${statement[1]}return ${uniform} * ${value};`;
        // The equation in the comment above the function: "// A = light.ambient * Ka".
        for (let above = at - 1; above >= 0 && lines[above].startsWith('//'); --above) {
            lines[above] = lines[above].replace(/^(\/\/ [ADS] = )(?!\w+Intensity)/, `$1${uniform} * `);
        }
    }
    const missing = ['ambientIntensity', 'diffuseIntensity', 'specularIntensity'].filter((name) => !declared(name));
    if (missing.length > 0) {
        let above = firstTerm;
        while (above > 0 && lines[above - 1].startsWith('//')) {
            --above;
        }
        lines.splice(above, 0, '// The Tuning pane\'s intensities: the page sets each uniform a shader declares.',
                     ...missing.map((name) => `uniform float ${name};`), '');
    }
    return {text: lines.join('\n')};
}

function letSlidersDriveLight() {
    const {text: edited, missing} = withIntensities(shaderViews.fragment.text());
    if (missing) {
        showSideTab(document.getElementById('tab-shaders'));
        sayShaderStatus(`The lesson edit needs the shipped lighting terms, but ${missing}: press Reset to shipped, ` +
                            'then try again.', true);
        return;
    }
    setEditorTexts({fragment: edited});
    // The button sits in the Tuning pane: the edit is shown where it is made.
    showSideTab(document.getElementById('tab-shaders'));
    selectShader('fragment');
    const first = editedLineMarks(shippedShaders.fragment, edited)[0];
    if (first) {
        shaderViews.fragment.showLine(first.line, linesAboveError);
    }
    applyShaders('Applied: the sliders now drive the light. The ambient, diffuse and specular terms are ' +
                 'multiplied by the Tuning pane\'s intensities (the edited lines are marked beside the numbers; ' +
                 'Reset to shipped undoes it).');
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

// The lines of `edited` (1-based) that differ from `shipped`, for the editor's gutter: each edited or added
// line, and the line after a place where shipped lines were removed ({line, removedAbove: true}).
function editedLineMarks(shipped, edited) {
    const marks = [];
    let offset = 0;
    for (const [line, removed, ...inserted] of lineEdits(shipped, edited)) {
        const first = line + offset + 1;
        inserted.forEach((unused, index) => marks.push({line: first + index}));
        if (inserted.length === 0) {
            marks.push({line: first, removedAbove: true});
        }
        offset += inserted.length - removed;
    }
    return marks;
}

function markEditedLines(stage) {
    shaderViews[stage].markEdits(editedLineMarks(shippedShaders[stage], shaderViews[stage].text()));
}

// The most a shader file may hold: the program's reader refuses a longer one (maxShaderFileBytes in
// gl/shader_program.hpp; a web test holds the two together).
const shaderFileLimit = 4 * 1024 * 1024;

// The bytes of a text in UTF-8, as it is written into the program's file.
function utf8Length(text) {
    let bytes = text.length;
    for (let i = 0; i < text.length; ++i) {
        const unit = text.charCodeAt(i);
        if (unit >= 0xd800 && unit <= 0xdbff) {
            // A surrogate pair: two units, four bytes.
            bytes += 2;
            ++i;
        } else if (unit >= 0x800) {
            bytes += 2;
        } else if (unit >= 0x80) {
            bytes += 1;
        }
    }
    return bytes;
}

// A link whose texts would be longer than a shader file may hold.
class OversizeLink extends Error {}

// The text the edits make of the shipped one, in one pass over both: each edit at a shipped line at or
// after the end of the one before it, within the shipped text, inserting only lines of text. Throws for
// edits that do not fit the text, and OversizeLink as soon as the text passes shaderFileLimit.
function withEdits(shipped, edits) {
    if (!Array.isArray(edits)) {
        throw new Error('the edits are not a list');
    }
    const lines = shipped.split('\n');
    const result = [];
    // At least one byte per UTF-16 unit and one per line break: past the limit in units is past it in bytes.
    let units = 0;
    const take = (line) => {
        units += line.length + 1;
        if (units > shaderFileLimit + 1) {
            throw new OversizeLink();
        }
        result.push(line);
    };
    let next = 0;
    for (const edit of edits) {
        const [line, removed] = Array.isArray(edit) ? edit : [];
        if (!Number.isInteger(line) || !Number.isInteger(removed) || line < next || removed < 0 ||
            line + removed > lines.length) {
            throw new Error('an edit outside the shipped text');
        }
        for (; next < line; ++next) {
            take(lines[next]);
        }
        for (let i = 2; i < edit.length; ++i) {
            if (typeof edit[i] !== 'string') {
                throw new Error('an edit inserts something other than lines');
            }
            take(edit[i]);
        }
        next += removed;
    }
    for (; next < lines.length; ++next) {
        take(lines[next]);
    }
    const text = result.join('\n');
    if (utf8Length(text) > shaderFileLimit) {
        throw new OversizeLink();
    }
    return text;
}

async function transformed(bytes, stream) {
    return new Uint8Array(await new Response(new Blob([bytes]).stream().pipeThrough(stream)).arrayBuffer());
}

// The most a link's edits inflate to: both texts at the limit, each line's JSON at most three times its
// bytes with the line break (quotes, comma and escapes; GLSL's characters need no longer escapes), and
// room for the edits' own numbers.
const longestInflatedEdits = 2 * 3 * shaderFileLimit + 65536;
// Deflate makes at most about 1,032 bytes of one: fed in pieces of this size, the inflation never holds
// more than about a megabyte beyond what has been counted.
const inflatedPieceBytes = 1024;

// Inflates the bytes piece by piece and stops as soon as the result passes `limit` (OversizeLink), before
// a decompression bomb has filled the memory.
async function inflatedWithin(bytes, limit) {
    let at = 0;
    const pieces = new ReadableStream({
        pull(controller) {
            if (at >= bytes.length) {
                controller.close();
            } else {
                controller.enqueue(bytes.slice(at, at + inflatedPieceBytes));
                at += inflatedPieceBytes;
            }
        },
    }, {highWaterMark: 0});
    const reader = pieces.pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
        const {done, value} = await reader.read();
        if (done) {
            break;
        }
        length += value.length;
        if (length > limit) {
            reader.cancel().catch(() => {});
            throw new OversizeLink();
        }
        chunks.push(value);
    }
    const joined = new Uint8Array(length);
    let offset = 0;
    for (const chunk of chunks) {
        joined.set(chunk, offset);
        offset += chunk.length;
    }
    return joined;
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
    return JSON.parse(new TextDecoder().decode(await inflatedWithin(bytes, longestInflatedEdits)));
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
                if (edits[stage[0]] !== undefined) {
                    texts[stage] = withEdits(shippedShaders[stage], edits[stage[0]]);
                    if (lengths[index] !== shippedShaders[stage].length) {
                        texts.otherShipped = true;
                    }
                }
            }
        } catch (error) {
            return error instanceof OversizeLink ? {oversize: true} : {unreadable: true};
        }
    }
    // Links of the earlier page carry whole texts.
    for (const [stage, short] of [['vertex', 'vs'], ['fragment', 'fs']]) {
        if (linked.has(short)) {
            if (utf8Length(linked.get(short)) > shaderFileLimit) {
                return {oversize: true};
            }
            texts[stage] = linked.get(short);
        }
    }
    return texts;
}

// The first edited line of a link's texts, in sight: in the fragment shader if it was edited, else the vertex.
function showFirstEdit(texts) {
    for (const stage of ['fragment', 'vertex']) {
        const first = typeof texts[stage] === 'string'
            ? editedLineMarks(shippedShaders[stage], texts[stage])[0] : undefined;
        if (first) {
            selectShader(stage);
            shaderViews[stage].showLine(first.line, linesAboveError);
            return;
        }
    }
}

// What the link's texts say (once read), and its settings that lie outside the page's own ranges and were
// left as they were ("t=1e300 (0 to 1,000,000 s)"), in the status together.
let linkTextsStatus = null;
const refusedLinkValues = [];
function sayLinkStatus() {
    const [textsSaid, failure] = linkTextsStatus ?? ['', false];
    const refused = refusedLinkValues.length === 0 ? ''
        : `This link's ${refusedLinkValues.join(', ')} ${refusedLinkValues.length === 1 ? 'lies' : 'lie'} outside ` +
              'what the page shows: left as they were.';
    if (textsSaid || refused) {
        sayShaderStatus([textsSaid, refused].filter((part) => part).join(' '), failure || refused !== '');
    }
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
                                                                      () => editorChanged(stage));
        document.getElementById('show-' + stage).addEventListener('click', () => selectShader(stage));
    }
    selectShader('fragment');
    appliedTexts = {...shippedShaders};
    linkedTexts().then((texts) => {
        setEditorTexts(texts);
        showFirstEdit(texts);
        if (texts.unreadable) {
            linkTextsStatus = ['This link\'s edits could not be read (cut short?): the editor shows the shipped ' +
                                   'shaders.', true];
        } else if (texts.oversize) {
            linkTextsStatus = ['This link\'s edits make a shader longer than the ' +
                                   `${shaderFileLimit.toLocaleString('en')} bytes (4 MiB) a shader file may hold: ` +
                                   'the editor shows the shipped shaders.', true];
        } else if (texts.vertex === undefined && texts.fragment === undefined) {
            offerKeptEdits();
        } else {
            linkTextsStatus = ['This link carries edited shaders: read them below, then press Apply to run them.' +
                                   (texts.otherShipped ? ' It was made from other shipped shaders: check the edits.'
                                                       : ''), false];
        }
        sayLinkStatus();
    });
}

// The settings of a shared link, taken once the program draws; a value outside the page's own controls'
// ranges is left as it was, and said.
const latestLinkedMoment = 1e6;
panelStarted.push((state) => {
    const refuse = (key, range) => refusedLinkValues.push(`${key}=${linked.get(key).slice(0, 40)} (${range})`);
    if (linked.has('type')) {
        const type = Number(linked.get('type'));
        if (Number.isInteger(type) && type >= 1 && type <= facts.typeCount) {
            Module._pageSelectRenderingType(type);
            if (linkHoldsView !== null) {
                linkHoldsView = type;
            }
        } else {
            refuse('type', `a type from 1 to ${facts.typeCount}`);
        }
    }
    for (const key of ['S', 'M']) {
        if (linked.get(key) === '1' && state['toggle' + key] === 0) {
            pressKey(key);
        } else if (linked.has(key) && !['0', '1'].includes(linked.get(key))) {
            refuse(key, '0 or 1');
        }
    }
    if (linked.has('t')) {
        // The page's clock counts the seconds it has run: any moment up to days of running.
        const moment = Number(linked.get('t'));
        if (linked.get('t') !== '' && Number.isFinite(moment) && moment >= 0 && moment <= latestLinkedMoment) {
            Module._pagePauseClock(1);
            Module._pageSetClock(moment);
        } else {
            refuse('t', `a moment from 0 to ${latestLinkedMoment.toLocaleString('en')} s`);
        }
    }
    // The exponent and the intensities by the sliders' steps, through the program's own tuning, within the
    // ranges the program's facts give the sliders.
    const sliderRange = (name) => facts.sliders[name].slice(0, 2);
    if (linked.has('x')) {
        const exponent = Number(linked.get('x'));
        const [low, high] = sliderRange('exponent');
        if (/^\d+$/.test(linked.get('x')) && exponent >= low && exponent <= high) {
            Module._pageTune(0, exponent - Module._pageTune(0, 0));
        } else {
            refuse('x', `an exponent from ${low} to ${high}`);
        }
    }
    if (linked.has('i')) {
        const [low, high] = sliderRange('ambient');
        const tenths = linked.get('i').split(',');
        if (tenths.length === 3 && tenths.every((value) => /^\d+$/.test(value) && value >= low && value <= high)) {
            tenths.forEach((value, index) => {
                Module._pageTune(index + 1, Number(value) - Module._pageTune(index + 1, 0));
            });
        } else {
            refuse('i', `three intensities from ${low} to ${high} tenths`);
        }
    }
    if (linked.has('c')) {
        // The program takes only a camera its own moves reach; what it took tells.
        const camera = linked.get('c').split(',').map((value) => (value.trim() === '' ? NaN : Number(value)));
        if (camera.length === 6 && camera.every(Number.isFinite)) {
            Module._pageSetCamera(...camera);
        }
        Module._pageAskCamera();
        const c = Module.camera;
        const taken = [c.x, c.y, c.z, c.yaw, c.pitch, c.zoom];
        if (camera.length !== 6 || !camera.every((value, index) => Math.fround(value) === taken[index])) {
            refuse('c', 'a camera the program\'s own moves reach');
        }
    }
    sayLinkStatus();
});

// The line that introduces a type's function in the fragment shader: "// Type 5: diffuse", or in the
// earlier text "// 5 diffuse: ...".
function typeMarkerLine(lines, type) {
    const marked = lines.findIndex((line) => line.startsWith(`// Type ${type}: `));
    return marked >= 0 ? marked : lines.findIndex((line) => line.startsWith(`// ${type} `));
}

// A link's edits keep their first line in sight until the type the link shows (1 without one) has come:
// the type that is being held off, or null.
let linkHoldsView = linked.has('e') || linked.has('vs') || linked.has('fs') ? 1 : null;

// The fragment shader's function of the type shown, at the top of its view. Not while the learner is
// editing there, nor over a link's first edit.
function bringTypeIntoView(type) {
    if (linkHoldsView !== null) {
        if (type === linkHoldsView) {
            linkHoldsView = null;
        }
        return;
    }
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

// Each file's edits apart, {text, saved}; the earlier page kept both files in one record under the first key.
const keptEditsKey = 'brightvale-shader-edits';
const keptFileKey = (stage) => `${keptEditsKey}.${stage}`;
let appliedTexts = {};
const keepTimers = {vertex: null, fragment: null};
// The kept copies offered after a reload, by stage, until the learner restores or discards them: meanwhile
// they are never overwritten, and newer edits of those files are not kept.
let offeredKept = {};

function editorChanged(stage) {
    markEditedLines(stage);
    keepEdits(stage);
}

// After an edit of a file (a second after the last, or at once when the page is left): its text, if it
// differs from the shipped one, in this browser's storage; nothing kept once it is the shipped one again.
// Storage that refuses it (full, or switched off) is said, and keeps no older copy either: what it offers
// after a reload is always the latest edits.
let keepRefused = false;
function keepNow(stage) {
    clearTimeout(keepTimers[stage]);
    keepTimers[stage] = null;
    if (offeredKept[stage]) {
        return;
    }
    const text = shaderViews[stage].text();
    try {
        if (text === shippedShaders[stage]) {
            localStorage.removeItem(keptFileKey(stage));
        } else {
            localStorage.setItem(keptFileKey(stage), JSON.stringify({text, saved: Date.now()}));
        }
    } catch (error) {
        try {
            localStorage.removeItem(keptFileKey(stage));
        } catch {
            // Storage switched off altogether: it holds nothing to offer.
        }
        if (!keepRefused) {
            keepRefused = true;
            const why = error?.name === 'QuotaExceededError' ? 'its storage for this page is full'
                                                              : 'its storage is switched off';
            sayShaderStatus(`This browser did not keep your edits (${why}): they are lost when the page closes. ` +
                                'Share or Download them to keep them.', true);
        }
        return;
    }
    if (keepRefused) {
        keepRefused = false;
        sayShaderStatus('This browser keeps your edits again.', false);
    }
}

function keepEdits(stage) {
    clearTimeout(keepTimers[stage]);
    keepTimers[stage] = setTimeout(() => keepNow(stage), 1000);
}

window.addEventListener('pagehide', () => {
    for (const stage of Object.keys(keepTimers)) {
        if (keepTimers[stage] !== null) {
            keepNow(stage);
        }
    }
});

// The kept copy of each file: its own record, or the earlier page's record of both where it differs from
// the shipped text.
function keptCopies() {
    const read = (key) => {
        try {
            return JSON.parse(localStorage.getItem(key) ?? 'null');
        } catch {
            return null;
        }
    };
    const earlier = read(keptEditsKey);
    const copies = {};
    for (const stage of ['fragment', 'vertex']) {
        const own = read(keptFileKey(stage));
        if (typeof own?.text === 'string') {
            copies[stage] = {text: own.text, saved: own.saved};
        } else if (typeof earlier?.[stage] === 'string' && earlier[stage] !== shippedShaders[stage]) {
            copies[stage] = {text: earlier[stage], saved: earlier.saved};
        }
    }
    return copies;
}

// The offer sits at the top of the editor and is brought into sight; until the learner chooses, the copies
// stay as they are.
function offerKeptEdits() {
    let copies = {};
    try {
        copies = keptCopies();
    } catch {
        // Storage switched off altogether: nothing to offer.
    }
    if (Object.keys(copies).length === 0) {
        return;
    }
    offeredKept = copies;
    const box = document.getElementById('kept-box');
    document.getElementById('kept-when').textContent = Object.entries(copies).map(([stage, copy]) =>
        `${shaderFiles[stage]} (${new Date(copy.saved).toLocaleString()})`).join(' and ');
    box.hidden = false;
    // In sight, also while the page is still laid out around it (the panel's texts arrive later), until the
    // learner chooses or moves the page.
    const keepInSight = new ResizeObserver(() => box.scrollIntoView({block: 'nearest'}));
    keepInSight.observe(document.body);
    const learnerMoves = ['pointerdown', 'wheel', 'keydown'];
    const stopKeeping = () => {
        keepInSight.disconnect();
        for (const type of learnerMoves) {
            window.removeEventListener(type, stopKeeping, true);
        }
    };
    for (const type of learnerMoves) {
        window.addEventListener(type, stopKeeping, true);
    }
    box.scrollIntoView({block: 'nearest'});
    const chosen = () => {
        stopKeeping();
        box.hidden = true;
        offeredKept = {};
        try {
            localStorage.removeItem(keptEditsKey);
        } catch {
            // Storage switched off since: nothing to remove.
        }
    };
    document.getElementById('restore-kept').onclick = () => {
        setEditorTexts(Object.fromEntries(Object.entries(copies).map(([stage, copy]) => [stage, copy.text])));
        chosen();
        for (const stage of Object.keys(copies)) {
            keepNow(stage);
        }
        sayShaderStatus('Your kept edits are back in the editor: press Apply to run them.', false);
    };
    document.getElementById('discard-kept').onclick = () => {
        chosen();
        // The copies go; what the editor holds now is kept from here on.
        for (const stage of Object.keys(copies)) {
            try {
                localStorage.removeItem(keptFileKey(stage));
            } catch {
                // Storage switched off since: nothing to remove.
            }
            if (shaderViews[stage].text() !== shippedShaders[stage]) {
                keepNow(stage);
            }
        }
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

document.getElementById('apply').addEventListener('click', () => applyShaders());
document.getElementById('reset').addEventListener('click', () => resetShaders());
document.getElementById('lesson-intensities').addEventListener('click', letSlidersDriveLight);
document.getElementById('download').addEventListener('click', downloadShader);
document.getElementById('share').addEventListener('click', () => shareLink());
document.getElementById('copy-link').addEventListener('click', () => copyLink());
