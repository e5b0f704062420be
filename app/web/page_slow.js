// A shader whose frames are slow, said after Apply, with the way back to the last fast one.
'use strict';

// Frames that take longer than this on average (fewer than 5 a second) are slow: said once the last
// slowFramesAveraged frames took that long (one late frame is not enough), and a shader is the last fast one
// once fastFramesAveraged frames were fast on average and it was never said slow (a slow shader's first
// frames are quick while the browser's queue of frames fills).
const slowFrameMs = 200;
const slowFramesAveraged = 3;
const fastFramesAveraged = 8;
const stalledFrameMs = 500;
let stalledFrame = 0;

const slowNotice = Object.assign(document.createElement('div'), {id: 'slow-shader', className: 'row', hidden: true});
slowNotice.setAttribute('role', 'status');
const slowText = document.createElement('span');
const backToFast = Object.assign(document.createElement('button'),
                                 {type: 'button', id: 'back-to-fast', textContent: 'Go back to the last fast shader'});
slowNotice.append(slowText, backToFast);
document.getElementById('shader-status').after(slowNotice);

// The shader pair being measured (the texts of the last build that succeeded, or the run's own) and the
// times of the frames drawn with it; the last pair whose frames were fast.
let measuredShader = null;
let lastFastShader = null;

function measureShader(texts) {
    measuredShader = {texts: {vertex: texts.vertex, fragment: texts.fragment}, times: [], saidSlow: false};
}
if (typeof shaderAppliedListeners !== 'undefined') {
    shaderAppliedListeners.push(measureShader);
}
// A page out of sight draws no frames: the time it was hidden is no frame's.
document.addEventListener('visibilitychange', () => measuredShader && (measuredShader.times = []));

// Rounded down, so that a slow shader never reads as 5 or more.
function framesPerSecondText(meanMs) {
    const rate = 1000 / meanMs;
    return rate >= 10 ? String(Math.floor(rate)) : (Math.floor(rate * 10) / 10).toFixed(1);
}

function sameShader(a, b) {
    return a !== null && b !== null && a.vertex === b.vertex && a.fragment === b.fragment;
}

// After each frame drawn since a build: the mean of the last frames' times decides. The first frame after a
// build is not counted (it carries the build); the times run from the frame after it.
function judgeFrame(now) {
    if (measuredShader === null) {
        // Before any build: the run's own pair, the last fast one until a build says otherwise.
        lastFastShader ??= {vertex: appliedTexts.vertex, fragment: appliedTexts.fragment};
        return;
    }
    const times = measuredShader.times;
    times.push(now);
    if (times.length > fastFramesAveraged + 1) {
        times.shift();
    }
    const meanOfLast = (count) => (times.at(-1) - times.at(-1 - count)) / count;
    const intervals = times.length - 1;
    if (intervals >= slowFramesAveraged && meanOfLast(slowFramesAveraged) > slowFrameMs) {
        measuredShader.saidSlow = true;
        saySlow(meanOfLast(slowFramesAveraged));
    } else if (intervals >= fastFramesAveraged && meanOfLast(fastFramesAveraged) <= slowFrameMs) {
        if (!measuredShader.saidSlow) {
            lastFastShader = measuredShader.texts;
        }
        slowNotice.hidden = true;
    }
    // A frame that has not come within half a second (over twice the limit) is slow already: said while it
    // is awaited, and again each half second, from the time since the last frame.
    clearTimeout(stalledFrame);
    const awaitFrom = now;
    const sayStalled = () => {
        if (Module.programEnded || pageSettled()) {
            return;
        }
        // Said, but not counted against the shader: the page itself may have held the frame back.
        if (!document.hidden) {
            saySlow(performance.now() - awaitFrom);
        }
        stalledFrame = setTimeout(sayStalled, stalledFrameMs);
    };
    stalledFrame = setTimeout(sayStalled, stalledFrameMs);
}

function saySlow(frameMs) {
    slowText.textContent = `The applied shaders are slow: this shader draws at ${framesPerSecondText(frameMs)} ` +
                           'frames per second (each frame over 200 ms), and the picture answers late.';
    backToFast.hidden = typeof setEditorTexts !== 'function' || lastFastShader === null ||
                        sameShader(lastFastShader, measuredShader.texts);
    slowNotice.hidden = false;
}
{
    const showState = Module.onProgramState;
    Module.onProgramState = (state) => {
        showState(state);
        judgeFrame(performance.now());
    };
}

// The last fast pair into the editor, and applied.
backToFast.addEventListener('click', () => {
    if (lastFastShader !== null && typeof setEditorTexts === 'function') {
        setEditorTexts(lastFastShader);
        applyShaders();
    }
});
