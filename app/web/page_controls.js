// The page's controls over the program: the type list's neighbours, the switches, the clock, full screen,
// the side's tabs, and "Run again" after Escape. Each works by click and by keyboard (they are buttons).
'use strict';

const stepSeconds = 1 / 60;

function onRunning(action) {
    return () => {
        if (Module.framesDrawn > 0 && !Module.programEnded) {
            action();
        }
    };
}

// A press and a release of a key the panel stands for, through the program's key callback.
function pressKey(key) {
    Module._pagePressKey(facts.keyCodes[key], 1);
    Module._pagePressKey(facts.keyCodes[key], 0);
}

function stepType(by) {
    const current = latestState ? latestState.renderingType : 1;
    Module._pageSelectRenderingType(((current - 1 + by + facts.typeCount) % facts.typeCount) + 1);
}
document.getElementById('previous-type').addEventListener('click', onRunning(() => stepType(-1)));
document.getElementById('next-type').addEventListener('click', onRunning(() => pressKey('R')));
for (const key of ['S', 'M']) {
    document.getElementById('toggle-' + key).addEventListener('click', onRunning(() => pressKey(key)));
}
// Wireframe stays on while the button is pressed in, as while P is held.
document.getElementById('toggle-P').addEventListener('click', onRunning(() => {
    Module._pagePressKey(facts.keyCodes.P, latestState && latestState.wireframe ? 0 : 1);
}));
document.getElementById('pause').addEventListener('click', onRunning(() => {
    Module._pagePauseClock(latestState && latestState.paused ? 0 : 1);
}));
document.getElementById('step').addEventListener('click', onRunning(() => {
    Module._pagePauseClock(1);
    Module._pageSetClock((latestState ? latestState.seconds : 0) + stepSeconds);
}));
// The split view: the left half the type chosen in the list, the right half the one chosen here.
const splitType = document.getElementById('split-type');
document.getElementById('split').addEventListener('click', onRunning(() => {
    Module._pageSplitView(latestState && latestState.split ? 0 : 1, Number(splitType.value));
}));
splitType.addEventListener('change', onRunning(() => {
    Module._pageSplitView(latestState && latestState.split ? 1 : 0, Number(splitType.value));
}));

// The moment a lesson compares the lit types at: cubes (on squares types 5 to 7 look alike), paused at the
// gallery's moment, seen from a step back and to the right, looking a little down: there the light's white
// block stands at the top edge, clear of the highlights, and covers 7 % of the picture (from the start's
// camera, 10 %, over the nearest cube's lit face). The gallery's frames keep the start's camera.
const lessonSeconds = 0.6;
const lessonCamera = {x: 0.5, y: 0.5, z: 6.5, yaw: 4.62, pitch: -0.18, zoom: 45};
document.getElementById('lesson-moment').addEventListener('click', onRunning(() => {
    if (latestState && latestState.toggleS === 0) {
        pressKey('S');
    }
    Module._pagePauseClock(1);
    Module._pageSetClock(lessonSeconds);
    const {x, y, z, yaw, pitch, zoom} = lessonCamera;
    Module._pageSetCamera(x, y, z, yaw, pitch, zoom);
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

// The side's tabs: the editor, the tuning, the output and the keys, one shown at a time; the arrow keys move
// between them as in any tab list.
const sideTabs = [...document.querySelectorAll('#side-tabs [role="tab"]')];
function showSideTab(chosen) {
    for (const tab of sideTabs) {
        const selected = tab === chosen;
        tab.setAttribute('aria-selected', String(selected));
        tab.tabIndex = selected ? 0 : -1;
        document.getElementById(tab.getAttribute('aria-controls')).hidden = !selected;
    }
}
sideTabs.forEach((tab, index) => {
    tab.addEventListener('click', () => showSideTab(tab));
    tab.addEventListener('keydown', (event) => {
        const by = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
        if (by !== 0) {
            const next = sideTabs[(index + by + sideTabs.length) % sideTabs.length];
            showSideTab(next);
            next.focus();
            event.preventDefault();
        }
    });
});

// After Escape: the program from its start again, in this page, with the lesson it had at its end
// (page_lesson_state.js): type, scene, presets, moment, pause, split, tuning, camera and shader. The focus
// stays on the button and the mouse stays free: the learner clicks the picture to capture it.
document.getElementById('restart').addEventListener('click', () => {
    if (!Module.programEnded) {
        return;
    }
    Module.programEnded = false;
    document.getElementById('restart').hidden = true;
    unsettle();
    beforeRunAgain();
    try {
        Module._pageRestart();
    } catch (thrown) {
        // Handing the page its frames again unwinds the program's stack, as at the first start.
        if (thrown !== 'unwind') {
            throw thrown;
        }
    }
    afterRunAgain();
});

// The tuning sliders: each step one notch through the program's own scroll tuning, so that the values and
// the echo lines are the wheel's. The output shows each echo line as the program prints it, with a note
// beside it: which slider moved and where it stands now.
const tunedSliders = ['exponent', 'ambient', 'diffuse', 'specular'];
const sliderNames = {exponent: 'specularShinyness', ambient: 'ambientIntensity', diffuse: 'diffuseIntensity',
                     specular: 'specularIntensity'};
function sliderReading(name, steps) {
    return name === 'exponent' ? `${2 ** steps} (2^${steps})` : String(steps / 10);
}
tunedSliders.forEach((name, index) => {
    const slider = document.getElementById('tune-' + name);
    slider.addEventListener('input', onRunning(() => {
        const target = slider.valueAsNumber;
        let now = Module._pageTune(index, 0);
        while (now !== target) {
            let after = now;
            const lines = linesPrintedBy(() => (after = Module._pageTune(index, Math.sign(target - now))));
            for (const line of lines) {
                noteBeside(line, `\u2190 the ${sliderNames[name]} slider, now ${sliderReading(name, after)}`);
            }
            if (after === now) {
                break;
            }
            now = after;
        }
        slider.value = String(now);
    }));
});

document.getElementById('reset-camera').addEventListener('click', onRunning(() => Module._pageResetCamera()));

// What the program's facts say of its controls, once it draws: the sliders' ranges and start values (in
// their steps) and the Keys pane's rows.
panelStarted.push(() => {
    for (const name of tunedSliders) {
        const [least, most, start] = facts.sliders[name];
        Object.assign(document.getElementById('tune-' + name), {min: String(least), max: String(most),
                                                                 value: String(start)});
    }
    document.querySelector('#keys tbody').replaceChildren(...facts.controls.map((cells) => {
        const row = document.createElement('tr');
        row.append(...cells.map((text) => Object.assign(document.createElement('td'), {textContent: text})));
        return row;
    }));
});
