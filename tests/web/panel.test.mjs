// The page's panel beside the canvas, driven with real clicks and keys: the rendering types as a list, the
// switches, the clock (pause, step and a slider over one orbit of the light) and the tuned values, kept in step
// with the program whatever changed them, and the frames they give against the desktop program's frames.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {browserForTestFile, decodePng, differingPixelLimit, differingPixels} from './harness.mjs';

const browser = browserForTestFile();
const desktopFrames = process.env.BRIGHTVALE_DESKTOP_FRAMES;
const galleryTime = 0.6;

function assertMatchesDesktop(frame, file) {
    assert.ok(desktopFrames, 'BRIGHTVALE_DESKTOP_FRAMES names the desktop frames (scripts/test renders them)');
    const desktop = decodePng(readFileSync(join(desktopFrames, file)));
    const differing = differingPixels(frame, desktop);
    assert.ok(differing <= differingPixelLimit, `${file}: ${differing} pixels differ`);
}

async function openForPanel(options) {
    const page = options === undefined ? await browser.openLearnersPage() : await browser.openPage(options);
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

function markedType(page) {
    return page.page.$$eval('#types button', (buttons) =>
        buttons.map((button, index) => (button.getAttribute('aria-current') === 'true' ? index + 1 : 0))
            .filter((type) => type !== 0));
}

async function frameNow(page) {
    // What the panel changed is drawn in the next frame; the one after that is on the screen.
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

test('a click on type 6 gives the desktop\'s type 6 frame; R then marks type 7 in the list', async () => {
    const page = await openForPanel({clock: galleryTime});
    assert.deepEqual(await markedType(page), [1]);
    await page.page.click('#types li:nth-child(6) button');
    assertMatchesDesktop(await frameNow(page), 'type_06_phong.png');
    assert.deepEqual(await markedType(page), [6]);
    await page.page.focus('#canvas');
    await page.page.keyboard.press('KeyR');
    await page.waitForFrames(2);
    assert.deepEqual(await markedType(page), [7]);
    assertMatchesDesktop(await frameNow(page), 'type_07_blinn_phong.png');
    // Previous and next step through the list and wrap round it.
    await page.page.click('#next-type');
    await page.waitForFrames(2);
    assert.deepEqual(await markedType(page), [8]);
    for (let i = 0; i < 8; ++i) {
        await page.page.click('#previous-type');
    }
    await page.waitForFrames(2);
    assert.deepEqual(await markedType(page), [11]);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('S, M and P show their state, from the buttons and from the keys alike', async () => {
    const page = await openForPanel({clock: galleryTime});
    const pressedNow = () => page.page.evaluate(() => ['S', 'M', 'P'].map(
        (key) => document.getElementById('toggle-' + key).getAttribute('aria-pressed')));
    await page.page.click('#toggle-S');
    assertMatchesDesktop(await frameNow(page), 'cubes_type_01.png');
    assert.deepEqual(await pressedNow(), ['true', 'false', 'false']);
    await page.page.focus('#canvas');
    await page.page.keyboard.press('KeyM');
    await page.waitForFrames(2);
    assert.deepEqual(await pressedNow(), ['true', 'true', 'false']);
    await page.page.keyboard.press('KeyS');
    await page.page.keyboard.press('KeyM');
    // The wireframe button shows what P held shows (the browser draws outlines, which differ from the
    // desktop's culled lines), and lets go as P released does.
    await page.page.click('#toggle-P');
    const fromButton = await frameNow(page);
    assert.deepEqual(await pressedNow(), ['false', 'false', 'true']);
    await page.page.click('#toggle-P');
    assertMatchesDesktop(await frameNow(page), 'type_01_vertex_colour.png');
    assert.deepEqual(await pressedNow(), ['false', 'false', 'false']);
    await page.page.focus('#canvas');
    await page.page.keyboard.down('KeyP');
    assert.equal(differingPixels(await frameNow(page), fromButton), 0);
    assert.deepEqual(await pressedNow(), ['false', 'false', 'true']);
    await page.page.keyboard.up('KeyP');
    await page.waitForFrames(2);
    assert.deepEqual(await pressedNow(), ['false', 'false', 'false']);
    await page.close();
});

test('Shift+wheel updates the panel\'s value as the console echoes it', async () => {
    const page = await openForPanel();
    await page.page.focus('#canvas');
    await page.pointAtCanvas();
    await page.page.keyboard.down('Shift');
    await page.page.mouse.wheel({deltaY: -120});
    await page.page.keyboard.up('Shift');
    await page.waitFor(() => page.lines.length > 1, 'the echo line');
    await page.waitForFrames(2);
    const echoed = page.lines[1].replace('Shift held, ambientIntensity ', '');
    assert.equal(await page.page.$eval('#ambient', (value) => value.textContent), echoed);
    assert.equal(await page.page.$eval('#shininess', (value) => value.textContent), '32 (2^5)');
    await page.close();
});

test('the slider stops the scene at the gallery\'s moment: the desktop\'s frame of that moment', async () => {
    // The learners' page, whose clock runs until the slider stops it.
    const page = await openForPanel();
    await page.page.focus('#moment');
    await page.page.keyboard.press('Home');
    for (let i = 0; i < 60; ++i) {
        await page.page.keyboard.press('ArrowRight');
    }
    // The panel shows the last step after the program's next frame.
    await page.page.waitForFunction(() => document.getElementById('time').textContent === '0.60 s',
                                    {timeout: 60000}).catch(() => {});
    assert.equal(await page.page.$eval('#pause', (button) => button.getAttribute('aria-pressed')), 'true');
    assert.equal(await page.page.$eval('#time', (time) => time.textContent), '0.60 s');
    assertMatchesDesktop(await frameNow(page), 'type_01_vertex_colour.png');
    // Paused, the types compare on the same still picture.
    await page.page.click('#types li:nth-child(5) button');
    assertMatchesDesktop(await frameNow(page), 'type_05_diffuse.png');
    // A step moves the moment on by one frame's time, and stays paused.
    await page.page.click('#step');
    await page.waitForFrames(2);
    assert.equal(await page.page.$eval('#time', (time) => time.textContent), '0.62 s');
    const stepped = await frameNow(page);
    assert.ok(differingPixels(stepped, decodePng(readFileSync(join(desktopFrames, 'type_05_diffuse.png')))) > 0);
    assert.deepEqual(await frameNow(page), stepped);
    // Resumed, the clock runs on from there.
    await page.page.click('#pause');
    await page.waitForFrames(30);
    assert.equal(await page.page.$eval('#pause', (button) => button.getAttribute('aria-pressed')), 'false');
    assert.notEqual(await page.page.$eval('#time', (time) => time.textContent), '0.62 s');
    await page.close();
});

test('a moment from a link, stepped by one frame, gives the desktop\'s frame of the moment reached', async () => {
    // The learners' page on cubes, paused by the link one step before the gallery's moment.
    const page = await browser.openLearnersPage(`#S=1&t=${galleryTime - 1 / 60}`);
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.waitForFunction(() => document.getElementById('pause').getAttribute('aria-pressed') === 'true');
    const before = await frameNow(page);
    await page.page.click('#step');
    const stepped = await frameNow(page);
    assert.ok(differingPixels(before, stepped) > 0, 'the step moved the scene');
    assertMatchesDesktop(stepped, 'cubes_type_01.png');
    assert.equal(await page.page.$eval('#time', (time) => time.textContent), '0.60 s');
    await page.close();
});

test('while nothing changes, the panel leaves the page alone', async () => {
    const page = await openForPanel();
    await page.page.click('#pause');
    await page.waitForFrames(3);
    await page.page.evaluate(() => {
        window.panelChanges = [];
        new MutationObserver((changes) => window.panelChanges.push(...changes.map(
            (change) => change.target.id || change.target.parentElement?.id)))
            .observe(document.getElementById('panel'), {subtree: true, childList: true, attributes: true,
                                                        characterData: true});
    });
    await page.waitForFrames(30);
    // The frame rate is the one value that may change while paused.
    assert.deepEqual((await page.page.evaluate(() => window.panelChanges)).filter((id) => id !== 'fps'), []);
    await page.close();
});
