// The pixel inspector: every lighting term at a picked pixel, beside the pixel the GPU drew.
// Picks happen in the pane's Inspect mode: there a click on the picture picks the pixel under it instead of
// capturing the mouse, and in the picture the arrow keys move a cross (Shift: ten pixels) and Enter picks
// under it; Escape leaves the mode. Outside the mode the picture's clicks and keys are the program's.
'use strict';

// The program's buffer, in pixels, and the steps by which the equations' colour and the GPU's may differ
// without the picture being another equation: the frames' single precision and the buffer's rounding.
const inspectedBuffer = {width: 800, height: 600};
const equationTolerance = 2;
// While the picture runs, the record is made again at most this often, so that the frame rate holds.
const remakeMilliseconds = 250;

// Functions called with each record of the inspected pixel, or with null once no pixel is inspected.
const inspectionListeners = [];

// The vectors' colours as the program draws them over the picture (app/browser_inspector.cpp).
const vectorLegend = [
    ['N', 'the surface normal (after the map for types 9 and 11)', '#ffe600'],
    ['L', 'to the light', '#ff261a'],
    ['V', 'to the eye: it points at you, so it shows as the square at the point', '#00e6ff'],
    ['R', 'Phong\'s reflection of \u2212L about N', '#ff00ff'],
    ['H', 'Blinn-Phong\'s half vector, normalize(L + V)', '#1aff40'],
];

const inspectedCanvas = document.getElementById('canvas');
const inspectModeButton = document.getElementById('inspect-mode');
const inspectRecord = document.getElementById('inspect-record');
const inspectCross = document.createElement('div');
inspectCross.id = 'inspect-cross';
inspectCross.hidden = true;
inspectCross.setAttribute('aria-hidden', 'true');
const inspectedPicture = document.getElementById('picture');
inspectedPicture.append(inspectCross);

let inspectMode = false;
let crossAt = {x: inspectedBuffer.width / 2, y: inspectedBuffer.height / 2};
let inspectedAt = null;
let remakeTimer = null;

// The type names of docs/rendering_types.json, which the build puts beside the page.
let inspectorTypeNames = {};
fetch('rendering_types.json').then((response) => (response.ok ? response.json() : [])).then((types) => {
    inspectorTypeNames = Object.fromEntries(types.map((entry) => [entry.type, entry.name]));
}).catch(() => {});

function inspectorProgramRunning() {
    return Module.framesDrawn > 0 && !Module.programEnded;
}

function inspectorPicturePaused() {
    if (typeof lessonState === 'function') {
        return lessonState().paused;
    }
    return document.getElementById('pause')?.getAttribute('aria-pressed') === 'true';
}

// Inspects the program's buffer pixel (x from the left, y from the top): the record from the equations at
// once (its gpu null), then again with the GPU's pixel once the next frame is drawn.
function inspectPixel(x, y) {
    if (!inspectorProgramRunning()) {
        return null;
    }
    x = Math.min(Math.max(Math.floor(x), 0), inspectedBuffer.width - 1);
    y = Math.min(Math.max(Math.floor(y), 0), inspectedBuffer.height - 1);
    inspectedAt = {x, y};
    crossAt = {x, y};
    Module._pageInspectPixel(x, y);
    return Module.inspection;
}

function clearInspection() {
    inspectedAt = null;
    clearTimeout(remakeTimer);
    remakeTimer = null;
    if (inspectorProgramRunning()) {
        Module._pageClearInspection();
    } else {
        Module.onInspection(null);
    }
}

Module.onInspection = (record) => {
    if (record?.gpu && !inspectorPicturePaused() && inspectorProgramRunning() && remakeTimer === null) {
        remakeTimer = setTimeout(() => {
            remakeTimer = null;
            if (inspectedAt && inspectorProgramRunning()) {
                Module._pageRemakeInspection();
            }
        }, remakeMilliseconds);
    }
    showRecord(record);
    placeCross(record ?? null);
    for (const listener of inspectionListeners) {
        listener(record);
    }
};

// ---- The mode, the cross and the picks ------------------------------------------------------------------

function setInspectMode(on) {
    inspectMode = on;
    inspectModeButton.setAttribute('aria-pressed', String(on));
    document.getElementById('inspect-help').textContent = on
        ? 'Inspect is on: click the picture to pick a pixel, or in the picture move the cross with the arrow ' +
              'keys (Shift: ten pixels) and press Enter. Escape leaves the mode.'
        : 'Press Inspect, then click the picture (or use the arrow keys and Enter in it) to see every term ' +
              'of the equation at a pixel.';
    if (on && document.pointerLockElement) {
        document.exitPointerLock();
    }
    placeCross(Module.inspection ?? null);
}

// The cross: where the keys move it in the mode, else at the inspected pixel; none without either.
function placeCross(record) {
    const at = inspectMode ? crossAt : record;
    inspectCross.hidden = !at;
    if (!at) {
        return;
    }
    const box = inspectedCanvas.getBoundingClientRect();
    const frame = inspectedPicture.getBoundingClientRect();
    inspectCross.style.left = `${box.left - frame.left + (at.x + 0.5) * box.width / inspectedBuffer.width}px`;
    inspectCross.style.top = `${box.top - frame.top + (at.y + 0.5) * box.height / inspectedBuffer.height}px`;
}

inspectModeButton.addEventListener('click', () => {
    setInspectMode(!inspectMode);
    if (inspectMode) {
        // The cross is moved in the picture.
        inspectedCanvas.focus({preventScroll: true});
    }
});
document.getElementById('inspect-clear').addEventListener('click', () => clearInspection());

// Before the picture's own listeners (the capture of the mouse, the program's keys).
inspectedPicture.addEventListener('click', (event) => {
    if (!inspectMode || event.target !== inspectedCanvas) {
        return;
    }
    event.stopPropagation();
    const box = inspectedCanvas.getBoundingClientRect();
    inspectPixel((event.clientX - box.left) * inspectedBuffer.width / box.width,
                 (event.clientY - box.top) * inspectedBuffer.height / box.height);
}, true);

const crossSteps = {ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1]};
for (const type of ['keydown', 'keypress', 'keyup']) {
    inspectedPicture.addEventListener(type, (event) => {
        if (!inspectMode || event.target !== inspectedCanvas) {
            return;
        }
        const step = crossSteps[event.key];
        if (!step && event.key !== 'Enter' && event.key !== 'Escape') {
            return;
        }
        // The program never hears these keys in the mode: the arrows would move the camera, Escape end it.
        event.stopPropagation();
        event.preventDefault();
        if (type !== 'keydown') {
            return;
        }
        if (step) {
            const by = event.shiftKey ? 10 : 1;
            crossAt = {x: Math.min(Math.max(crossAt.x + step[0] * by, 0), inspectedBuffer.width - 1),
                       y: Math.min(Math.max(crossAt.y + step[1] * by, 0), inspectedBuffer.height - 1)};
            placeCross(Module.inspection ?? null);
            document.getElementById('inspect-cross-at').textContent = `Cross at pixel (${crossAt.x}, ${crossAt.y}).`;
        } else if (event.key === 'Enter') {
            inspectPixel(crossAt.x, crossAt.y);
        } else {
            setInspectMode(false);
        }
    }, true);
}
// The mode is the pane's: with another tab shown, a click on the picture captures the mouse again.
const inspectorPane = document.getElementById('inspector-pane');
new MutationObserver(() => {
    if (inspectorPane.hidden && inspectMode) {
        setInspectMode(false);
    }
}).observe(inspectorPane, {attributes: true, attributeFilter: ['hidden']});
// An applied edit shows at the inspected pixel at once.
if (typeof shaderAppliedListeners === 'object') {
    shaderAppliedListeners.push(() => inspectedAt && inspectorProgramRunning() && Module._pageRemakeInspection());
}
window.addEventListener('resize', () => placeCross(Module.inspection ?? null));

// ---- The panel ------------------------------------------------------------------------------------------

function inspectorNumber(value, digits = 3) {
    return Number(value).toFixed(digits);
}
function inspectorVector(v) {
    return `(${v.map((c) => inspectorNumber(c)).join(', ')})`;
}
function inspectorBytes(c) {
    return `(${c.join(', ')})`;
}
function swatchColour(rgb) {
    const bytes = rgb.map((c) => Math.round(Math.min(Math.max(c, 0), 1) * 255));
    return `rgb(${bytes.join(', ')})`;
}

// One element, with text children and elements.
function inspectorElement(tag, attributes, ...children) {
    const element = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes ?? {})) {
        element.setAttribute(name, value);
    }
    element.append(...children);
    return element;
}
// Set through the element's style, which the page's content security policy allows (a style attribute it
// refuses).
function inspectorSwatch(css, label) {
    const element = inspectorElement('span', {'class': 'inspect-swatch', 'role': 'img', 'aria-label': label});
    element.style.background = css;
    return element;
}
function inspectorRow(...cells) {
    return inspectorElement('tr', {}, ...cells.map((cell, index) => inspectorElement(index === 0 ? 'th' : 'td', {},
                                                                                            cell)));
}
function inspectorTable(caption, rows) {
    return inspectorElement('table', {'class': 'inspect-table'}, inspectorElement('caption', {}, caption), ...rows);
}

function subjectText(record) {
    const type = `rendering type ${record.type}${inspectorTypeNames[record.type] ? ` (${inspectorTypeNames[record.type]})` : ''}`;
    const where = `Pixel (${record.x}, ${record.y}), ${type}`;
    if (record.subject === 'background') {
        return `${where}: the background, the frame's clear colour.`;
    }
    if (record.subject === 'marker') {
        return `${where}: the light's marker, drawn in light.specular.`;
    }
    const material = record.material.kind === 'preset' ? `material preset row ${record.material.row}`
                                                       : 'the fixed material';
    return `${where}: object ${record.object}, a ${record.shape}, ${material}.`;
}

function comparisonText(record) {
    if (!record.gpu) {
        return 'Reading the GPU\'s pixel from the next frame\u2026';
    }
    const equations = inspectorBytes(record.colour);
    const drawn = inspectorBytes(record.gpu);
    if (record.difference <= equationTolerance) {
        return `The GPU drew ${drawn}; the equations give ${equations}: the same within ${equationTolerance} ` +
               `steps (difference ${record.difference}). The picture is the equation.`;
    }
    const edited = typeof shippedShaders === 'object' && typeof appliedTexts === 'object' &&
                   (appliedTexts.fragment !== shippedShaders.fragment || appliedTexts.vertex !== shippedShaders.vertex);
    if (edited) {
        return `Your shader changed this pixel from ${equations} to ${drawn} (difference ${record.difference}).`;
    }
    return `The GPU drew ${drawn}; the equations give ${equations} (difference ${record.difference}): at an ` +
           'edge or in a filtered texture the two can part a little.';
}

function showRecord(record) {
    if (!record) {
        inspectRecord.replaceChildren(inspectorElement('p', {}, 'No pixel inspected.'));
        return;
    }
    const parts = [inspectorElement('p', {'id': 'inspect-subject'}, subjectText(record))];
    const comparison = inspectorElement('p', {'id': 'inspect-comparison'},
                                        inspectorSwatch(`rgb(${record.colour.join(', ')})`, 'the equations\' colour'),
                                        record.gpu ? inspectorSwatch(`rgb(${record.gpu.join(', ')})`, 'the GPU\'s pixel') : '',
                                        ' ', comparisonText(record));
    parts.push(comparison);
    if (record.subject === 'object' && record.type >= 4) {
        const specularName = record.type === 6 ? 'max(R\u00b7V, 0)' : 'max(N\u00b7H, 0)';
        parts.push(inspectorTable('Terms', [
            inspectorRow('ambient = light.ambient \u00d7 Ka', inspectorSwatch(swatchColour(record.terms.ambient), 'ambient'),
                inspectorVector(record.terms.ambient)),
            inspectorRow(`diffuse = light.diffuse \u00d7 Kd \u00d7 max(N\u00b7L, 0) = \u2026 \u00d7 ${inspectorNumber(record.factors.diffuse)}`,
                inspectorSwatch(swatchColour(record.terms.diffuse), 'diffuse'), inspectorVector(record.terms.diffuse)),
            inspectorRow(`specular = light.specular \u00d7 Ks \u00d7 ${specularName}^${inspectorNumber(record.exponent, 1)} = \u2026 \u00d7 ` +
                    inspectorNumber(record.factors.specular, 4),
                inspectorSwatch(swatchColour(record.terms.specular), 'specular'), inspectorVector(record.terms.specular)),
            inspectorRow('sum', inspectorSwatch(swatchColour(record.sum), 'sum'), inspectorVector(record.sum)),
            inspectorRow('final colour (bytes)', inspectorSwatch(`rgb(${record.colour.join(', ')})`, 'final colour'),
                inspectorBytes(record.colour)),
        ]));
    }
    if (record.subject !== 'background') {
        const vectors = [['position', record.position], ['N', record.normal]];
        if (record.mappedNormal) {
            vectors.push(['N (mapped)', record.mappedNormal]);
        }
        vectors.push(['L', record.L], ['V', record.V], ['R', record.R], ['H', record.H]);
        parts.push(inspectorTable('Vectors (world space, unit length)',
                         vectors.map(([name, v]) => inspectorRow(name, inspectorVector(v)))));
        const angles = record.angles;
        if (angles.RV !== null) {
            parts.push(inspectorTable('Angles (degrees)', [
                inspectorRow('N and L', inspectorNumber(angles.NL, 1), `N\u00b7L = ${inspectorNumber(record.dots.NL)}`),
                inspectorRow('R and V (Phong)', inspectorNumber(angles.RV, 1), `R\u00b7V = ${inspectorNumber(record.dots.RV)}`),
                inspectorRow('N and H (Blinn-Phong)', inspectorNumber(angles.NH, 1), `N\u00b7H = ${inspectorNumber(record.dots.NH)}`),
                inspectorRow('N and V', inspectorNumber(angles.NV, 1), ''),
            ]));
        }
    }
    if (record.texels.length > 0) {
        parts.push(inspectorTable('Texels read', record.texels.map((t) => inspectorRow(
            `${t.image} (${t.role})`, inspectorSwatch(swatchColour(t.rgb), t.role), `${inspectorVector(t.rgb)} a ${inspectorNumber(t.alpha)}`))));
    }
    if (record.subject === 'object') {
        const m = record.material;
        parts.push(inspectorTable('Material values', [
            inspectorRow('Ka', inspectorSwatch(swatchColour(record.ka), 'Ka'), inspectorVector(record.ka)),
            inspectorRow('Kd', inspectorSwatch(swatchColour(record.kd), 'Kd'), inspectorVector(record.kd)),
            inspectorRow('Ks', inspectorSwatch(swatchColour(record.ks), 'Ks'), inspectorVector(record.ks)),
            inspectorRow('exponent', '', `${inspectorNumber(record.exponent, 1)} (material shininess ${inspectorNumber(m.shininess, 1)})`),
        ]));
    }
    inspectRecord.replaceChildren(...parts);
}

document.getElementById('inspect-legend').replaceChildren(...vectorLegend.map(([name, what, colour]) =>
    inspectorElement('li', {}, inspectorSwatch(colour, name), ` ${name}: ${what}`)));
setInspectMode(false);
showRecord(null);
