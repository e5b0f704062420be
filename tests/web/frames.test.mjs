// Frames at the gallery's frozen moment, stepped to with real key presses, against the desktop program's
// frames of the same settings (rendered by the desktop build's render_gallery into BRIGHTVALE_DESKTOP_FRAMES).
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {decodePng, differingPixelLimit, differingPixels, launchBrowser, ProgramPage, serveRunDirectory,
        testPageDir} from './harness.mjs';

const desktopFrames = process.env.BRIGHTVALE_DESKTOP_FRAMES;
// tools/gallery_shots.hpp: the frozen moment and the shots' file names.
const galleryTime = 0.6;
const typeNames = ['vertex_colour', 'colour_texture', 'decal', 'ambient', 'diffuse', 'phong', 'blinn_phong',
                   'lighting_maps', 'normal_mapped', 'cutout_lit', 'full_model'];
const two = (type) => String(type).padStart(2, '0');
const squaresFile = (type) => `type_${two(type)}_${typeNames[type - 1]}.png`;
const cubesFile = (type) => `cubes_type_${two(type)}.png`;

let served;
let browser;
let page;
before(async () => {
    assert.ok(desktopFrames, 'BRIGHTVALE_DESKTOP_FRAMES names the desktop frames (scripts/test renders them)');
    served = await serveRunDirectory(testPageDir);
    browser = await launchBrowser();
    page = await ProgramPage.open(browser, served.url, {clock: galleryTime});
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
});
after(async () => {
    await browser?.close();
    served?.server.close();
});

async function frameAfterKey(key) {
    if (key) {
        await page.page.keyboard.press(key);
    }
    // The key is handled before the next frame; the one after that is on the screen.
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

function assertMatchesDesktop(frame, file) {
    const desktop = decodePng(readFileSync(join(desktopFrames, file)));
    const differing = differingPixels(frame, desktop);
    assert.ok(differing <= differingPixelLimit, `${file}: ${differing} pixels differ`);
}

// One page through every shot in key order: R from type 1 to 11 and round to 1, S to the cubes and R again
// through the eleven, then M for the presets and P held for the wireframe.
test('R steps the eleven types on squares, and wraps after 11', async () => {
    let frame = await frameAfterKey(null);
    for (let type = 1; type <= 11; ++type) {
        assertMatchesDesktop(frame, squaresFile(type));
        frame = await frameAfterKey('KeyR');
    }
    assertMatchesDesktop(frame, squaresFile(1));
});

test('S shows the cubes, and R steps their eleven types', async () => {
    let frame = await frameAfterKey('KeyS');
    for (let type = 1; type <= 11; ++type) {
        assertMatchesDesktop(frame, cubesFile(type));
        frame = await frameAfterKey('KeyR');
    }
    assertMatchesDesktop(frame, cubesFile(1));
});

test('M gives each object its preset material', async () => {
    for (let step = 0; step < 5; ++step) {
        await page.page.keyboard.press('KeyR');
    }
    assertMatchesDesktop(await frameAfterKey('KeyM'), 'presets_cubes_type_06.png');
    assertMatchesDesktop(await frameAfterKey('KeyS'), 'presets_type_06.png');
    await frameAfterKey('KeyM');
    await frameAfterKey('KeyS');
});

// WebGL 2 has no polygon mode: the edges are drawn as lines, back faces' edges included (the desktop's
// GL_LINE mode culls those), so the frame is compared by what it is made of rather than pixel for pixel.
test('P held shows the wireframe, and releasing it the filled frame', async () => {
    const filled = decodePng(await page.canvasPng());
    await page.page.keyboard.down('KeyP');
    const wireframe = await frameAfterKey(null);
    const background = [51, 77, 77];
    let backgroundPixels = 0;
    for (let i = 0; i < wireframe.width * wireframe.height; ++i) {
        const pixel = [0, 1, 2].map((c) => wireframe.data[4 * i + c]);
        if (pixel.every((value, c) => Math.abs(value - background[c]) <= 1)) {
            ++backgroundPixels;
        }
    }
    const share = backgroundPixels / (wireframe.width * wireframe.height);
    // Thin lines over the clear colour: most of the frame is background, and there are lines.
    assert.ok(share > 0.85 && share < 0.995, `background share ${share}`);
    assert.ok(differingPixels(filled, wireframe) > 20000);
    await page.page.keyboard.up('KeyP');
    assert.equal(differingPixels(await frameAfterKey(null), filled), 0);
    assert.deepEqual(page.errors, []);
});
