// Key and pointer adaptation between the page and the program: keys reach the program only while the
// canvas has the focus, Tab always moves the focus, the browser's own uses of the program's keys and wheel
// are off over the canvas, and the mouse is captured only by a click on the picture.
'use strict';

const canvas = document.getElementById('canvas');

// The program draws 800 x 600 however large the page shows the picture. Newer emscripten (3.1.69, Debian 13's)
// sizes the canvas's buffer to its size on the page when the window opens and when the display's pixel ratio
// changes; the buffer is put back to the program's own size, which the frames are drawn at.
const programBufferSize = [canvas.width, canvas.height];
new MutationObserver(() => {
    if (canvas.width !== programBufferSize[0] || canvas.height !== programBufferSize[1]) {
        [canvas.width, canvas.height] = programBufferSize;
    }
}).observe(canvas, {attributes: true, attributeFilter: ['width', 'height']});

// The program hears the keys typed into the picture and nothing else: keys in the page's controls, its
// editor, or the page itself (after a missed click) are the learner's. Tab never reaches it (its library
// would keep Tab from moving the focus). The program's keyboard listeners (emscripten's GLFW listens on
// the window) are registered through this wrapper.
function keysReachProgram(event) {
    return event.target === canvas && event.key !== 'Tab';
}
const keyEventTypes = new Set(['keydown', 'keypress', 'keyup']);
const keyListeners = new Map();
// The key codes the program holds as pressed: released for it when the canvas loses the focus, since their
// release then goes elsewhere.
const keysHeldByProgram = new Set();
const addWindowListener = window.addEventListener.bind(window);
const removeWindowListener = window.removeEventListener.bind(window);
window.addEventListener = (type, listener, options) => {
    if (keyEventTypes.has(type) && typeof listener === 'function') {
        if (!keyListeners.has(listener)) {
            keyListeners.set(listener, {type, wrapped: (event) => {
                if (keysReachProgram(event)) {
                    listener(event);
                }
            }});
        }
        return addWindowListener(type, keyListeners.get(listener).wrapped, options);
    }
    return addWindowListener(type, listener, options);
};
window.removeEventListener = (type, listener, options) =>
    removeWindowListener(type, keyListeners.get(listener)?.wrapped ?? listener, options);

addWindowListener('keydown', (event) => {
    if (keysReachProgram(event)) {
        keysHeldByProgram.add(event.keyCode);
    }
}, true);
addWindowListener('keyup', (event) => keysHeldByProgram.delete(event.keyCode), true);
canvas.addEventListener('blur', () => {
    for (const keyCode of keysHeldByProgram) {
        for (const [listener, {type}] of keyListeners) {
            if (type === 'keyup') {
                listener({type: 'keyup', keyCode, target: canvas, preventDefault() {}});
            }
        }
    }
    keysHeldByProgram.clear();
});

// Over the canvas the program's keys and wheel are its own: no Ctrl+wheel zoom, Shift+wheel sideways scroll,
// Alt menu or arrow-key scrolling. The wheel listener runs before the program's, so that the program sees the
// deltas and units of the event it handles.
// A wheel over the picture while the focus is elsewhere (after a click on a panel button) moves the focus
// into the picture and hands the program the modifiers held, which its keys could not tell it.
canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    Module.wheelDeltaX = event.deltaX;
    Module.wheelDeltaY = event.deltaY;
    Module.wheelDeltaMode = event.deltaMode;
    if (document.activeElement !== canvas && Module.framesDrawn > 0 && !Module.programEnded) {
        canvas.focus({preventScroll: true});
        Module._pageWheelModifiers(Number(event.shiftKey), Number(event.altKey), Number(event.ctrlKey));
    }
}, {passive: false, capture: true});
// The motion of the mouse event the program is handling: a locked event without motion (Chromium sends one
// as the lock is taken) is no motion to take as the look's reference.
canvas.addEventListener('mousemove', (event) => {
    // The pointer may move before the page's module record is made.
    if (typeof Module === 'object' && Module !== null) {
        Module.mouseMovementX = event.movementX;
        Module.mouseMovementY = event.movementY;
    }
}, true);
const browserKeys = new Set(['Alt', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);
for (const type of ['keydown', 'keyup']) {
    canvas.addEventListener(type, (event) => {
        if (browserKeys.has(event.key)) {
            event.preventDefault();
        }
    });
}
canvas.addEventListener('contextmenu', (event) => event.preventDefault());
canvas.addEventListener('mousedown', () => canvas.focus());

// The mouse is captured by a click on the picture only: the program's start-up request (at the first start,
// and at "Run again", whose click would otherwise grant it) is refused, and once the program has ended or
// failed a click captures nothing.
let canvasClickUnderway = false;
canvas.addEventListener('click', () => {
    canvasClickUnderway = true;
    setTimeout(() => {
        canvasClickUnderway = false;
    }, 0);
}, true);
const requestPointerLock = canvas.requestPointerLock.bind(canvas);
canvas.requestPointerLock = function () {
    if (!canvasClickUnderway || pageSettled()) {
        return undefined;
    }
    const request = requestPointerLock();
    if (request && request.catch) {
        request.catch(() => {});
    }
    return request;
};
