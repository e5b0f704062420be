// Real key and wheel events through the browser: the tuning echo, byte for byte the lines that the desktop's
// end-to-end tests expect (tests/e2e/scroll_tuning_e2e_test.cpp), and the plain wheel's zoom.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {decodePng, differingPixels, browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();

const ambient = (value) => `Shift held, ambientIntensity ${value}`;
const diffuse = (value) => `Alt held, diffuseIntensity ${value}`;
const specular = (value) => `Ctrl held, specularIntensity ${value}`;
const exponent = (log, shininess) => `Shift and Ctrl held, specularShiny_log ${log}, specularShinyness ${shininess}`;

// Steps: "down KEY", "up KEY", "wheel up|down [TIMES]"; keys by their DOM code names.
const cases = [
    ['ShiftUp', ['down ShiftLeft', 'wheel up', 'up ShiftLeft'], [ambient('0.2')]],
    ['ShiftDownStaysAtFloor', ['down ShiftLeft', 'wheel down', 'up ShiftLeft'], [ambient('0.1')]],
    ['ShiftUpTenTimesStopsAtOne', ['down ShiftLeft', 'wheel up 10', 'up ShiftLeft'],
     ['0.2', '0.3', '0.4', '0.5', '0.6', '0.7', '0.8', '0.9', '1', '1'].map(ambient)],
    ['AltDown', ['down AltLeft', 'wheel down', 'up AltLeft'], [diffuse('0.9')]],
    ['AltUpStaysAtCeiling', ['down AltLeft', 'wheel up', 'up AltLeft'], [diffuse('1')]],
    ['CtrlUp', ['down ControlLeft', 'wheel up', 'up ControlLeft'], [specular('0.6')]],
    ['CtrlDown', ['down ControlLeft', 'wheel down', 'up ControlLeft'], [specular('0.4')]],
    ['ShiftCtrlUp', ['down ShiftLeft', 'down ControlLeft', 'wheel up', 'up ControlLeft', 'up ShiftLeft'],
     [exponent(6, 64), specular('0.6')]],
    ['ShiftCtrlDown', ['down ShiftLeft', 'down ControlLeft', 'wheel down', 'up ControlLeft', 'up ShiftLeft'],
     [exponent(4, 16), specular('0.4')]],
    ['ShiftCtrlExponentStopsAtEight',
     ['down ControlLeft', 'down ShiftLeft', 'wheel up 4', 'up ShiftLeft', 'up ControlLeft'],
     [exponent(6, 64), specular('0.6'), exponent(7, 128), specular('0.7'), exponent(8, 256), specular('0.8'),
      exponent(8, 256), specular('0.9')]],
    ['ShiftAltUp', ['down ShiftLeft', 'down AltLeft', 'wheel up', 'up AltLeft', 'up ShiftLeft'],
     [ambient('0.2'), diffuse('1')]],
    ['AltCtrlDown', ['down AltLeft', 'down ControlLeft', 'wheel down', 'up ControlLeft', 'up AltLeft'],
     [diffuse('0.9'), specular('0.4')]],
    ['AllThreeUp',
     ['down ShiftLeft', 'down AltLeft', 'down ControlLeft', 'wheel up', 'up ControlLeft', 'up AltLeft',
      'up ShiftLeft'],
     [exponent(6, 64), diffuse('1'), specular('0.6')]],
    ['RightShift', ['down ShiftRight', 'wheel up', 'up ShiftRight'], [ambient('0.2')]],
    ['RightAlt', ['down AltRight', 'wheel down', 'up AltRight'], [diffuse('0.9')]],
    ['RightCtrl', ['down ControlRight', 'wheel up', 'up ControlRight'], [specular('0.6')]],
    ['AfterReleaseTheWheelZooms', ['down ShiftLeft', 'wheel up', 'up ShiftLeft', 'wheel up 3', 'wheel down 3'],
     [ambient('0.2')]],
    ['ReleasingOneOfTwoShiftKeysClearsTheFlag',
     ['down ShiftLeft', 'down ShiftRight', 'up ShiftRight', 'wheel up', 'down ShiftRight', 'wheel up',
      'up ShiftRight', 'up ShiftLeft'],
     [ambient('0.2')]],
    ['PlainWheelPrintsNothing', ['wheel up 5', 'wheel down 5'], []],
];

async function perform(page, step) {
    const [verb, what, times] = step.split(' ');
    if (verb === 'down') {
        await page.page.keyboard.down(what);
    } else if (verb === 'up') {
        await page.page.keyboard.up(what);
    } else {
        // One notch as Chromium reports it: 100 pixels, negative away from the user.
        for (let i = 0; i < Number(times ?? 1); ++i) {
            await page.page.mouse.wheel({deltaY: what === 'up' ? -100 : 100});
        }
    }
}

// Each case in a fresh load of the page, so that it starts from the initial values as the desktop's do.
for (const [name, steps, expected] of cases) {
    test(`wheel: ${name}`, async () => {
        const page = await browser.openPage();
        await page.waitUntilRunning();
        // Keys reach the program only while the picture has the focus.
        await page.page.focus('#canvas');
        await page.pointAtCanvas();
        for (const step of steps) {
            await perform(page, step);
        }
        // Escape comes after every step, so once the run has ended everything has been printed.
        await page.page.keyboard.press('Escape');
        await page.waitUntilEnded();
        assert.deepEqual(page.lines.slice(1), expected);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

// The plain wheel zooms: five notches up narrow the view, five down bring back the same frame.
test('the plain wheel zooms in and back', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    await page.pointAtCanvas();
    await page.waitForFrames(2);
    const before = decodePng(await page.canvasPng());
    for (let i = 0; i < 5; ++i) {
        await page.page.mouse.wheel({deltaY: -100});
    }
    await page.waitForFrames(2);
    const zoomed = decodePng(await page.canvasPng());
    for (let i = 0; i < 5; ++i) {
        await page.page.mouse.wheel({deltaY: 100});
    }
    await page.waitForFrames(2);
    const back = decodePng(await page.canvasPng());
    assert.ok(differingPixels(before, zoomed) > 20000, 'zooming changes the picture');
    assert.equal(differingPixels(before, back), 0);
    assert.deepEqual(page.lines.slice(1), []);
    await page.close();
});

// The browser's own uses of these events (Ctrl+wheel page zoom, Shift+wheel sideways scrolling, the Alt
// menu) are cancelled over the canvas: every one reaches the window with its default prevented.
test('the browser does not act on the wheel and Alt over the canvas', async () => {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    await page.pointAtCanvas();
    await page.page.evaluate(() => {
        window.seen = [];
        for (const type of ['wheel', 'keydown', 'keyup']) {
            window.addEventListener(type, (event) => seen.push(`${type} ${event.key ?? ''} ${event.defaultPrevented}`));
        }
    });
    for (const modifier of ['ControlLeft', 'ShiftLeft', 'AltLeft']) {
        await page.page.keyboard.down(modifier);
        await page.page.mouse.wheel({deltaY: -100});
        await page.page.keyboard.up(modifier);
    }
    await page.waitForFrames(2);
    const seen = await page.page.evaluate(() => window.seen);
    assert.deepEqual(seen.filter((entry) => entry.startsWith('wheel')), Array(3).fill('wheel  true'));
    assert.deepEqual(seen.filter((entry) => entry.includes(' Alt ')), ['keydown Alt true', 'keyup Alt true']);
    assert.deepEqual(page.lines.slice(1), [specular('0.6'), ambient('0.2'), diffuse('1')]);
    await page.close();
});

// A key held in the picture is released for the program when the focus leaves the picture, since its release
// then goes elsewhere: the arrow key's flight stops there, and does not start again with the focus back.
test('a key held as the focus leaves the picture is released for the program', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    const position = () => page.page.evaluate(() => {
        Module._pageAskCamera();
        return [Module.camera.x, Module.camera.y, Module.camera.z];
    });
    await page.page.focus('#canvas');
    const start = await position();
    await page.page.keyboard.down('ArrowUp');
    await page.waitForFrames(3);
    const flying = await position();
    assert.notDeepEqual(flying, start, 'the held arrow key moves the camera');

    await page.page.focus('#pause');
    await page.waitForFrames(1);
    const left = await position();
    await page.waitForFrames(3);
    assert.deepEqual(await position(), left, 'the flight stopped as the focus left the picture');
    await page.page.keyboard.up('ArrowUp');
    await page.page.focus('#canvas');
    await page.waitForFrames(3);
    assert.deepEqual(await position(), left, 'and did not start again with the focus back');
    assert.deepEqual(page.errors, []);
    await page.close();
});
