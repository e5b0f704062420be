// The pixel inspector in Chromium: the panel's record at picked pixels of types 6 and 7 and the background,
// equal to the GPU's pixels; an applied edit said at the pixel; the vectors drawn over the picture at the
// inspected point only, following it as the scene turns.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile, decodePng} from './harness.mjs';
import {chooseType, clickPixel, inspectingCubes, litPixel, mainFlow, recordWithGpu} from './inspector_flow.mjs';

const browser = browserForTestFile();

// At the harness's viewport the picture shows at its buffer's size, so that a click lands on the pixel meant.
async function pausedCubes() {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

test('a click picks a pixel: the record of types 6 and 7 and of the background is the GPU\'s pixel, and an ' +
     'applied edit that doubles the diffuse term is said there', async () => {
    const page = await pausedCubes();
    await mainFlow(page);
    // The click picked: it did not capture the mouse.
    assert.equal(await page.page.evaluate(() => document.pointerLockElement), null);
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The vectors' colours as the program draws them (app/browser_inspector.cpp), in bytes.
const vectorColours = {
    N: [255, 230, 0],
    L: [255, 38, 26],
    V: [0, 230, 255],
    R: [255, 0, 255],
    H: [26, 255, 64],
};

// Pixels of a colour within `radius` of a point, and beyond it.
function colourPixels(frame, rgb, at, radius) {
    let near = 0;
    let far = 0;
    for (let y = 0; y < frame.height; ++y) {
        for (let x = 0; x < frame.width; ++x) {
            const i = 4 * (y * frame.width + x);
            if ([0, 1, 2].every((c) => Math.abs(frame.data[i + c] - rgb[c]) <= 3)) {
                if (Math.hypot(x - at.x, y - at.y) <= radius) {
                    ++near;
                } else {
                    ++far;
                }
            }
        }
    }
    return {near, far};
}

function unequalPixels(a, b) {
    let count = 0;
    for (let i = 0; i < a.width * a.height; ++i) {
        count += a.data.readUInt32BE(4 * i) !== b.data.readUInt32BE(4 * i) ? 1 : 0;
    }
    return count;
}

async function frame(page) {
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

test('the vectors N, L, V, R and H are drawn in their colours at the inspected point only, and are gone ' +
     'once the inspection is cleared', async () => {
    const page = await pausedCubes();
    await inspectingCubes(page);
    await chooseType(page, 7);
    const before = await frame(page);
    const picked = await clickPixel(page, litPixel);
    const inspected = await frame(page);
    // The vectors are 0.4 world units long: within 130 pixels of the point here.
    for (const [name, rgb] of Object.entries(vectorColours)) {
        const before_ = colourPixels(before, rgb, litPixel, 130);
        const drawn = colourPixels(inspected, rgb, litPixel, 130);
        assert.equal(before_.near + before_.far, 0, `the scene has no ${name} colour of its own`);
        assert.ok(drawn.near >= 12, `${name} is drawn near the point: ${drawn.near} pixels`);
        assert.equal(drawn.far, 0, `${name} is drawn only near the point`);
    }
    // V points at the eye: its square covers the point itself.
    const at = 4 * (picked.y * inspected.width + picked.x);
    assert.deepEqual([...inspected.data.subarray(at, at + 3)], vectorColours.V);
    // The GPU's pixel was read before the vectors were drawn over it: the surface's colour.
    assert.notDeepEqual(picked.gpu, vectorColours.V);
    // Squares in place of the cubes: the record is made again at the same pixel, of what shows there now.
    await page.page.evaluate(() => {
        Module.inspection = null;
    });
    await page.page.click('#toggle-S');
    await page.page.waitForFunction(() => Module.inspection?.gpu);
    const squares = await page.page.evaluate(() => Module.inspection);
    assert.deepEqual([squares.x, squares.y], [picked.x, picked.y]);
    assert.notEqual(squares.shape, 'cube');
    assert.ok(squares.difference <= 2, `${squares.colour} against ${squares.gpu}`);
    await page.page.click('#inspect-clear');
    await page.page.waitForFunction(() => Module.inspection === null);
    await page.page.click('#toggle-S');
    await page.page.waitForFunction(() => document.getElementById('toggle-S').getAttribute('aria-pressed') === 'true');
    assert.equal(unequalPixels(await frame(page), before), 0, 'cleared, the frame is the one before the pick');
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('as the scene turns the record is made again at the object\'s point, and the vectors follow it', async () => {
    const page = await pausedCubes();
    await inspectingCubes(page);
    await chooseType(page, 7);
    const first = await clickPixel(page, litPixel);
    // The scene at a later moment, as a running clock reaches it (the test page's hook), with the record
    // made again while the page's own clock is not paused.
    await page.page.evaluate(() => Module._freezePageClockAt(1.6));
    await page.page.waitForFunction(() => Module.inspection?.gpu && Math.abs(Module.inspection.seconds - 1.6) < 1e-9,
                                    {timeout: 60000});
    const later = await page.page.evaluate(() => Module.inspection);
    assert.notDeepEqual([later.x, later.y], [first.x, first.y], 'the object carried its point elsewhere');
    assert.equal(later.object, first.object);
    for (let c = 0; c < 3; ++c) {
        assert.ok(Math.abs(later.colour[c] - later.gpu[c]) <= 2, `${later.colour} against ${later.gpu}`);
    }
    const drawn = await frame(page);
    const at = 4 * (later.y * drawn.width + later.x);
    assert.deepEqual([...drawn.data.subarray(at, at + 3)], vectorColours.V, 'V\'s square is at the point now');
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The textured types read the decoded images on the CPU as the GPU reads its textures (mipmaps, trilinear
// filtering at the pixel's level of detail, the leaf's height blurred): at pixels spread over the cubes the
// equations' colour is the GPU's within a few steps. SwiftShader rounds its filtering in its own way: of the
// 780 pixels here 5 differ by 3 or 4 steps, and one lies on the leaf's cut-out edge (alpha at 0.5), where the
// two sides of the threshold show the leaf or what lies behind it.
test('at pixels spread over the cubes, every textured type\'s record is the GPU\'s pixel', async (t) => {
    const page = await pausedCubes();
    await inspectingCubes(page);
    const apart = [];
    let sampled = 0;
    for (const type of [2, 3, 8, 9, 10, 11]) {
        await chooseType(page, type);
        let objects = 0;
        for (let y = 17; y < 600; y += 61) {
            for (let x = 13; x < 800; x += 61) {
                await page.page.evaluate((px, py) => inspectPixel(px, py), x, y);
                const record = await recordWithGpu(page, {x, y});
                ++sampled;
                if (record.subject === 'object') {
                    ++objects;
                    assert.ok(record.texels.length > 0, 'the texels read are shown');
                }
                if (record.difference > 2) {
                    apart.push(`type ${type} at (${x}, ${y}): ${record.colour} against ${record.gpu}`);
                }
            }
        }
        assert.ok(objects >= 15, `type ${type}: ${objects} pixels on objects`);
    }
    t.diagnostic(`more than 2 steps apart: ${apart.length} of ${sampled}: ${apart.join('; ')}`);
    assert.ok(apart.length <= sampled / 100, apart.join('\n'));
    await page.close();
});

// In the split view each half's pixel is worked out as that half's type, and matches what the GPU drew.
test('in the split view the record takes the type of the half the pixel lies in', async () => {
    const page = await pausedCubes();
    await inspectingCubes(page);
    await chooseType(page, 6);
    await page.page.select('#split-type', '7');
    await page.page.click('#split');
    await page.page.waitForFunction(() => document.getElementById('split').getAttribute('aria-pressed') === 'true');
    await page.waitForFrames(2);
    for (const [x, type] of [[390, 6], [410, 7]]) {
        await page.page.evaluate((px) => inspectPixel(px, 300), x);
        const record = await recordWithGpu(page, {x, y: 300});
        assert.equal(record.type, type, `pixel (${x}, 300)`);
        assert.ok(record.factors.specular > 0.2 && record.difference <= 2, `${record.colour} against ${record.gpu}`);
    }
    // The right half at an exponent of its own: its pixel is worked out at that exponent, the left's at the
    // tuned one.
    await page.page.evaluate(() => setSplitExponents(undefined, 8));
    for (const [x, exponent] of [[390, 32], [410, 8]]) {
        await page.page.evaluate((px) => inspectPixel(px, 300), x);
        const record = await recordWithGpu(page, {x, y: 300});
        assert.equal(record.exponent, exponent, `pixel (${x}, 300)`);
        assert.ok(record.difference <= 2, `${record.colour} against ${record.gpu}`);
    }
    await page.close();
});
