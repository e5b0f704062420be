// The highlight's lobe: Phong's and Blinn-Phong's specular factor against the angle, at the exponent in use;
// and the split view's halves: their labels and divider over the picture, and the right half's exponent.
'use strict';

// Every half degree from 0 to 90: narrow enough for the narrowest lobe the right half takes.
const lobePoints = 181;
const degreesPerRadian = 180 / Math.PI;
const splitExponentRange = [1, 8192];

// The halves as the program last told them: {split, leftType, rightType, leftExponent, rightExponent,
// ownExponent}. The left half's exponent is the program's own, the one the Tuning slider and the wheel move.
let splitHalves = null;
// The inspector's record of the picked pixel, or null.
let lobeInspected = null;

function exponentText(exponent) {
    return String(Number(exponent.toFixed(1)));
}

// With the split off both curves are at the program's exponent; with it on, Phong's at the left half's and
// Blinn-Phong's at the right half's, the two that the match button compares.
function curveExponents(halves) {
    return {phong: halves.leftExponent, blinnPhong: halves.split ? halves.rightExponent : halves.leftExponent};
}

// From the plot's own units (degrees across, the factor up) to the SVG's, by the data group's transform.
function plotPoint(degrees, factor) {
    const group = document.getElementById('lobe-data');
    const matrix = [...group.transform.baseVal].reduce((product, item) => product.multiply(item.matrix),
                                                       new DOMMatrix());
    return new DOMPoint(degrees, factor).matrixTransform(matrix);
}

// Where a curve's points first fall below half the peak, between the two points around it.
function halfWidthDegrees(curves, column) {
    const below = curves.findIndex((point) => point[column] < 0.5);
    if (below <= 0) {
        return null;
    }
    const [a, b] = [curves[below - 1], curves[below]];
    return (a[0] + ((a[column] - 0.5) / (a[column] - b[column])) * (b[0] - a[0])) * degreesPerRadian;
}

function drawLobes(halves) {
    const exponents = curveExponents(halves);
    Module._pageLobeCurves(exponents.phong, exponents.blinnPhong, lobePoints);
    const curves = Module.lobeCurves;
    const points = (column) => curves.map((point) => `${(point[0] * degreesPerRadian).toFixed(4)},` +
                                                     point[column].toFixed(6)).join(' ');
    document.getElementById('lobe-phong').setAttribute('points', points(1));
    document.getElementById('lobe-blinn-phong').setAttribute('points', points(2));
    const half = (side) => (halves.split ? ` (${side} half)` : '');
    document.getElementById('lobe-phong-label').textContent =
        `Phong, cos^s of the angle, s = ${exponentText(exponents.phong)}${half('left')}`;
    document.getElementById('lobe-blinn-phong-label').textContent =
        `Blinn-Phong, cos^s of half the angle, s = ${exponentText(exponents.blinnPhong)}${half('right')}`;
    const width = (column) => {
        const degrees = halfWidthDegrees(curves, column);
        return degrees === null ? 'beyond the plot' : `${degrees.toFixed(1)}° from R`;
    };
    document.getElementById('lobe-summary').textContent =
        `Both curves are 1 at R. Phong's falls to half its peak ${width(1)}, Blinn-Phong's ${width(2)}.`;
}

function showMark(id, degrees, factor) {
    const mark = document.getElementById(id);
    if (factor < 0 || degrees > 90) {
        mark.setAttribute('display', 'none');
        return;
    }
    const at = plotPoint(degrees, factor);
    mark.setAttribute('cx', at.x.toFixed(2));
    mark.setAttribute('cy', at.y.toFixed(2));
    mark.removeAttribute('display');
}

// The picked pixel's angles on the curves: R·V's on Phong's, and N·H's on Blinn-Phong's at twice it, the
// angle between R and V that gives that N·H in the plane of incidence.
function markInspectedPixel() {
    const text = document.getElementById('lobe-pixel');
    const angles = lobeInspected?.angles;
    if (!splitHalves || !angles || angles.RV === null || angles.NH === null ||
        !Number.isFinite(angles.RV) || !Number.isFinite(angles.NH)) {
        showMark('lobe-mark-phong', 0, -1);
        showMark('lobe-mark-blinn-phong', 0, -1);
        text.textContent = lobeInspected
            ? 'The inspected pixel shows no lit surface: it has no angles to mark.'
            : 'No pixel inspected: pick one in the picture to mark its angles on the curves.';
        return;
    }
    const exponents = curveExponents(splitHalves);
    const phong = Module._pageLobeFactor(0, angles.RV / degreesPerRadian, exponents.phong);
    const blinnPhong = Module._pageLobeFactor(1, (2 * angles.NH) / degreesPerRadian, exponents.blinnPhong);
    showMark('lobe-mark-phong', angles.RV, phong);
    showMark('lobe-mark-blinn-phong', 2 * angles.NH, blinnPhong);
    const own = Number.isFinite(lobeInspected.exponent) &&
                        lobeInspected.exponent !== exponents.phong && lobeInspected.exponent !== exponents.blinnPhong
        ? ` The pixel's own material uses s = ${exponentText(lobeInspected.exponent)}.`
        : '';
    const beyond = (degrees) => (degrees > 90 ? ', beyond the plot' : '');
    text.textContent = `The inspected pixel: R·V angle ${angles.RV.toFixed(1)}°, Phong's factor ` +
                       `${Math.max(phong, 0).toFixed(3)}${beyond(angles.RV)}; N·H angle ` +
                       `${angles.NH.toFixed(1)}°, Blinn-Phong's factor ${Math.max(blinnPhong, 0).toFixed(3)}, ` +
                       `marked at twice the angle, ${(2 * angles.NH).toFixed(1)}°${beyond(2 * angles.NH)}.${own}`;
}

// The split's halves over the picture: each one's type and exponent, and the line between them, sized to the
// canvas as the layout scales it.
const splitOverlay = document.createElement('div');
splitOverlay.id = 'split-overlay';
splitOverlay.hidden = true;
const splitLabels = ['left', 'right'].map((side) => {
    const label = document.createElement('span');
    label.id = `split-label-${side}`;
    label.className = 'split-label';
    return label;
});
const splitDivider = Object.assign(document.createElement('span'), {id: 'split-divider'});
splitOverlay.append(splitLabels[0], splitDivider, splitLabels[1]);
document.getElementById('picture').append(splitOverlay);
new ResizeObserver(() => {
    const [picture, shown] = [splitOverlay.parentElement.getBoundingClientRect(), canvas.getBoundingClientRect()];
    Object.assign(splitOverlay.style, {left: `${shown.left - picture.left}px`, top: `${shown.top - picture.top}px`,
                                       width: `${shown.width}px`, height: `${shown.height}px`});
}).observe(canvas);

function labelHalves() {
    const halves = splitHalves;
    splitOverlay.hidden = !halves.split;
    const named = (type) => `${type} ${typeName(type)}`.trim();
    const label = (type, exponent) => `${named(type)}, s = ${exponentText(exponent)}`;
    splitLabels[0].textContent = label(halves.leftType, halves.leftExponent);
    splitLabels[1].textContent = label(halves.rightType, halves.rightExponent);
}
// The types' names arrive with their description, when the panel names its type buttons.
new MutationObserver(() => splitHalves && labelHalves()).observe(document.getElementById('types'),
                                                                 {subtree: true, childList: true, characterData: true});

// The right half's exponent: a number of its own, or empty to follow the left half's.
const splitExponentInput = document.getElementById('split-exponent');
const splitExponentMessage = document.getElementById('split-exponent-message');
function showSplitExponent() {
    splitExponentInput.value = splitHalves.ownExponent ? exponentText(splitHalves.rightExponent) : '';
    splitExponentInput.placeholder = `${exponentText(splitHalves.leftExponent)}, as left`;
}
splitExponentInput.addEventListener('change', onRunning(() => {
    const [least, most] = splitExponentRange;
    const value = splitExponentInput.valueAsNumber;
    if (splitExponentInput.value.trim() === '' && !splitExponentInput.validity.badInput) {
        splitExponentMessage.textContent = '';
        Module._pageSplitExponent(0);
    } else if (value >= least && value <= most) {
        splitExponentMessage.textContent = '';
        Module._pageSplitExponent(value);
    } else {
        splitExponentMessage.textContent = `The right half's exponent is a number from ${least} to ${most}; ` +
                                           'it stays as it was.';
        showSplitExponent();
    }
}));
document.getElementById('split-same-exponent').addEventListener('click', onRunning(() => {
    splitExponentMessage.textContent = '';
    Module._pageSplitExponent(0);
}));

// The right half at the Blinn-Phong exponent whose lobe differs least from Phong's at the left half's; with
// the split off, on first as Phong on the left and Blinn-Phong on the right.
const phongType = 6;
const blinnPhongType = 7;
document.getElementById('lobe-match').addEventListener('click', onRunning(() => {
    const left = splitHalves.leftExponent;
    const match = Module._pageMatchingExponent(left);
    let turnedOn = '';
    if (!splitHalves.split) {
        Module._pageSelectRenderingType(phongType);
        Module._pageSplitView(1, blinnPhongType);
        turnedOn = `The split view was off: it is on now with ${phongType} ${typeName(phongType)} on the left and ` +
                   `${blinnPhongType} ${typeName(blinnPhongType)} on the right. `;
    }
    Module._pageSplitExponent(match);
    document.getElementById('lobe-match-note').textContent =
        `${turnedOn}The right half's exponent is ${exponentText(match)}, ${(match / left).toFixed(2)} times the ` +
        `left half's ${exponentText(left)}: there Blinn-Phong's lobe differs least from Phong's. It stays when ` +
        'the slider moves; press again to match the new exponent.';
}));

// For the lesson's state: the halves' exponents, and a Promise of both drawn. The left one is the program's
// exponent, at the slider's nearest step; the right one a number of its own, or null to follow the left.
const splitExponentWaiters = [];
function splitExponents() {
    return splitHalves ? {left: splitHalves.leftExponent, right: splitHalves.rightExponent,
                          own: splitHalves.ownExponent}
                       : {left: null, right: null, own: false};
}
function setSplitExponents(left, right) {
    return new Promise((resolve, reject) => {
        if (!splitHalves || Module.programEnded) {
            reject(new Error('The split view\'s exponents are set while the program runs.'));
            return;
        }
        const [least, most] = splitExponentRange;
        if ((left !== undefined && left !== null && !(left > 0 && Number.isFinite(left))) ||
            (right !== undefined && right !== null && !(right >= least && right <= most))) {
            reject(new Error(`An exponent of the split view is a number from ${least} to ${most}.`));
            return;
        }
        let wantedLeft = splitHalves.leftExponent;
        if (left !== undefined && left !== null) {
            const [leastLog, mostLog] = facts.sliders.exponent;
            const log = Math.min(mostLog, Math.max(leastLog, Math.round(Math.log2(left))));
            Module._pageTune(0, log - Module._pageTune(0, 0));
            wantedLeft = 2 ** log;
        }
        let wantedRight = splitHalves.ownExponent ? splitHalves.rightExponent : wantedLeft;
        if (right === null) {
            Module._pageSplitExponent(0);
            wantedRight = wantedLeft;
        } else if (right !== undefined) {
            Module._pageSplitExponent(right);
            wantedRight = Math.fround(right);
        }
        // Only what was given is waited for: a half left out may change meanwhile (the tuned exponent set
        // beside this call, say), and a wait on its old value would never end.
        const drawn = (halves) => (left === undefined || left === null || halves.leftExponent === wantedLeft) &&
                                  (right === undefined ? true
                                   : right === null ? !halves.ownExponent
                                                    : halves.ownExponent && halves.rightExponent === wantedRight);
        if (drawn(splitHalves)) {
            resolve(splitExponents());
        } else {
            splitExponentWaiters.push({drawn, resolve});
        }
    });
}

// After each frame that changed a half (its type, its exponent, the split itself).
Module.onSplitHalves = (halves) => {
    splitHalves = halves;
    drawLobes(halves);
    markInspectedPixel();
    labelHalves();
    showSplitExponent();
    for (const waiter of splitExponentWaiters.splice(0)) {
        if (waiter.drawn(halves)) {
            waiter.resolve(splitExponents());
        } else {
            splitExponentWaiters.push(waiter);
        }
    }
};

// The inspector's picked pixel, each time it is made or remade (null when cleared).
function markLobePixel(record) {
    lobeInspected = record;
    markInspectedPixel();
}
if (typeof inspectionListeners !== 'undefined') {
    inspectionListeners.push(markLobePixel);
}
