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

// The program hears the keys typed into the picture and nothing else (the browser's run driver,
// app/run_driver_web.cpp, has its windowing library listen on the picture alone). Tab never reaches it: its
// library would keep Tab from moving the focus. This listener comes before the library's on the canvas.
for (const type of ['keydown', 'keypress', 'keyup']) {
    canvas.addEventListener(type, (event) => {
        if (event.key === 'Tab') {
            event.stopImmediatePropagation();
        }
    }, true);
}

// Escape in full screen only leaves full screen. The browser may keep that Escape to itself, or hand the page
// its keydown before or after it has left: a keydown while in full screen, or one made before full screen
// ended (its time stamp is the key's, not the handling's), never reaches the program.
let fullscreenLeftAt = -Infinity;
document.addEventListener('fullscreenchange', (event) => {
    if (!document.fullscreenElement) {
        fullscreenLeftAt = event.timeStamp;
    }
});
canvas.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && (document.fullscreenElement || event.timeStamp <= fullscreenLeftAt)) {
        event.stopImmediatePropagation();
        event.preventDefault();
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(() => {});
        }
    }
}, true);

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

// The mouse is captured by a click on the picture while the program runs, and only so: the program asks for
// no capture itself, and once it has ended or failed a click captures nothing.
canvas.addEventListener('click', () => {
    const running = Module.framesDrawn > 0 && !Module.programEnded && !pageSettled();
    if (!running || document.pointerLockElement === canvas) {
        return;
    }
    canvas.requestPointerLock()?.catch?.(() => {});
});
