// The program's states as the status line says them: loading, running, and those a teacher has to act on
// (no WebGL 2, opened from a folder, a start-up error, the program ended, the picture's context lost), each
// said once and never overwritten. Also the program's output panel, and the Module record the program reads.
'use strict';

const statusLine = document.getElementById('status');
const hint = document.getElementById('hint');
const outputPanel = document.getElementById('console');

const runningStatus = 'Running: choose a rendering type in the list, or click the picture to look around.';
const lockHint = 'Click the picture to capture the mouse and look around; keys typed into the picture drive ' +
                 'the program, Tab leaves it.';

// Set once a final state is shown; the status line and the hint then stay as they are.
let settled = false;
function pageSettled() {
    return settled;
}

function settle(status, hintText, failure) {
    if (settled) {
        return;
    }
    settled = true;
    statusLine.textContent = status;
    statusLine.classList.toggle('failure', failure);
    hint.textContent = hintText;
    if (document.pointerLockElement) {
        document.exitPointerLock();
    }
}

// After "Run again": running once more.
function unsettle() {
    settled = false;
    statusLine.classList.remove('failure');
    statusLine.textContent = runningStatus;
    hint.textContent = lockHint;
}

// Program output arrives as text and stays text. The panel keeps the last outputLineLimit lines, so that a
// line costs the same however much the program has printed; its first line counts the earlier ones.
const outputLineLimit = 2000;
const earlierLines = document.createTextNode('');
let linesShown = 0;
let linesHidden = 0;
let scrollPending = false;
// The lines printed while linesPrintedBy(action) runs, collected for a note beside them.
let printedLines = null;
function linesPrintedBy(action) {
    const lines = [];
    printedLines = lines;
    try {
        action();
    } finally {
        printedLines = null;
    }
    return lines;
}
// A note shown beside a line of the panel, not part of its text (the program's lines stay as printed).
function noteBeside(line, note) {
    line.querySelector('.output-note').dataset.note = note;
}

function show(text) {
    if (printedLines) {
        // One element per line, as a text node is: the line, an empty element the note is drawn after.
        const line = document.createElement('span');
        line.append(text, Object.assign(document.createElement('span'), {className: 'output-note'}), '\n');
        printedLines.push(line);
        outputPanel.append(line);
    } else {
        outputPanel.append(text + '\n');
    }
    if (++linesShown > outputLineLimit) {
        if (linesHidden === 0) {
            outputPanel.prepend(earlierLines);
        }
        earlierLines.nextSibling.remove();
        --linesShown;
        ++linesHidden;
        earlierLines.data = `(${linesHidden.toLocaleString('en')} earlier lines not shown)\n`;
    }
    // Once a frame: reading the panel's height lays it out.
    if (!scrollPending) {
        scrollPending = true;
        requestAnimationFrame(() => {
            scrollPending = false;
            outputPanel.scrollTop = outputPanel.scrollHeight;
        });
    }
}

document.addEventListener('pointerlockchange', () => {
    if (settled) {
        return;
    }
    hint.textContent = document.pointerLockElement === canvas
        ? 'The mouse is captured. The browser keeps the first Escape to release it; press Escape again to end ' +
              'the program.'
        : lockHint;
});

function failureMessage(error) {
    const text = error instanceof Error ? error.message : String(error);
    if (Module.framesDrawn > 0) {
        return ['The program stopped with an error: ' + text, 'Reload the page to run it again.'];
    }
    return ['The program could not start: ' + text,
            'Check that the page\'s folder holds Brightvale_Lighting_Maps.js, .wasm and .data beside the page, ' +
                'then reload it.'];
}

var Module = {
    canvas: canvas,
    framesDrawn: 0,
    wheelDeltaX: 0,
    wheelDeltaY: 0,
    wheelDeltaMode: 0,
    programEnded: false,
    print: (text) => {
        console.log(text);
        show(text);
    },
    printErr: (text) => {
        console.error(text);
        show(text);
    },
    setStatus: (text) => {
        if (settled) {
            return;
        }
        const progress = /\((\d+)\/(\d+)\)/.exec(text || '');
        const bar = document.getElementById('loading');
        bar.hidden = !text;
        if (progress) {
            bar.max = Number(progress[2]);
            bar.value = Number(progress[1]);
        }
        statusLine.textContent = text || runningStatus;
        if (!text) {
            hint.textContent = lockHint;
        }
    },
    // The facts the page takes from the program (Module.programFacts), then the panel and the editor.
    onRuntimeInitialized: () => {
        Module._pageAskFacts();
        startPanel(Module.programFacts);
        startEditor(Module.programFacts);
    },
    onAbort: (what) => {
        const [status, hintText] = failureMessage(what);
        settle(status, hintText, true);
    },
    onProgramEnded: () => {
        settle('The program has ended. Press "Run again" to start it afresh.', '', false);
        document.getElementById('restart').hidden = false;
    },
};

window.addEventListener('error', (event) => {
    const [status, hintText] = failureMessage(event.error ?? event.message);
    settle(status, hintText, true);
});

// The browser may take the picture's WebGL context back (a GPU reset, a shader that ran too long). The
// program's textures, meshes and shaders go with it, so the page stops the frames and offers a fresh start;
// a restored context changes nothing of that.
let contextLost = false;
canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    contextLost = true;
    Module.pauseMainLoop?.();
    settled = false;
    settle('The browser took the picture\'s WebGL context away: the program cannot draw any more.',
           'Press "Reload" to start it afresh (Share first keeps your edits in the address).', true);
    document.getElementById('reload').hidden = false;
});
canvas.addEventListener('webglcontextrestored', () => {
    if (contextLost) {
        hint.textContent = 'The browser gave the context back, but without the program\'s textures and ' +
                           'shaders: press "Reload" to start it afresh.';
    }
});
document.getElementById('reload').addEventListener('click', () => location.reload());

// States in which the program cannot run at all: said before its script loads, which then starts nothing.
function unableToRun() {
    if (location.protocol === 'file:') {
        return ['This page must come from a web server: browsers do not load its program from a folder.',
                'Run scripts/web, or copy this folder to any static web server (for instance run ' +
                    '"python3 -m http.server" in it) and open the page\'s http:// address.'];
    }
    if (!document.createElement('canvas').getContext('webgl2')) {
        return ['This browser cannot show the program: WebGL 2 is not available.',
                'Switch on WebGL or hardware acceleration in the browser\'s settings, or open the page in a ' +
                    'current Chrome, Edge, Firefox or Safari.'];
    }
    return null;
}

const obstacle = unableToRun();
if (obstacle) {
    settle(obstacle[0], obstacle[1], true);
    // Never hands the program its WebAssembly, so that it does not start.
    Module.instantiateWasm = () => ({});
}
