// The mouse look through real X pointer motion into a headful Chromium: once the pointer is locked, a
// motion turns the view as the desktop's handleCursor does (a tenth of a degree per unit of motion, the
// first motion only the reference), and the first motion after the lock is regained starts afresh.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {decodePng, differingPixels} from './harness.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

const browser = headfulBrowserForTestFile();

// input/camera.hpp's lookSensitivity in degrees, and the start-up zoom: the horizontal field of view.
const degreesPerUnit = 0.1;
const fieldOfView = 45;

// The turn, in degrees about one axis ('yaw': right positive, 'pitch': up positive), that best maps picture
// a onto picture b: each sampled pixel of b is looked up along the same ray in a, turned by the candidate
// angle, and the mean channel difference over the pixels seen in both is the candidate's error. The picture
// is 4:3 with the same focal length in pixels on both axes.
function estimatedTurn(a, b, axis) {
    const focal = a.width / 2 / Math.tan((fieldOfView / 2) * Math.PI / 180);
    const errorAt = (degrees) => {
        const angle = degrees * Math.PI / 180;
        const cos = Math.cos(angle);
        const sin = Math.sin(angle);
        let sum = 0;
        let count = 0;
        for (let y = 0; y < b.height; y += 3) {
            for (let x = 0; x < b.width; x += 3) {
                const u = x - b.width / 2 + 0.5;
                const v = b.height / 2 - y - 0.5;
                let ua;
                let va;
                if (axis === 'yaw') {
                    const depth = focal * cos - u * sin;
                    ua = focal * (u * cos + focal * sin) / depth;
                    va = focal * v / depth;
                } else {
                    const depth = focal * cos - v * sin;
                    ua = focal * u / depth;
                    va = focal * (v * cos + focal * sin) / depth;
                }
                const xa = Math.round(ua + a.width / 2 - 0.5);
                const ya = Math.round(a.height / 2 - va - 0.5);
                if (xa < 0 || ya < 0 || xa >= a.width || ya >= a.height) {
                    continue;
                }
                for (let c = 0; c < 3; ++c) {
                    sum += Math.abs(b.data[4 * (y * b.width + x) + c] - a.data[4 * (ya * a.width + xa) + c]);
                }
                ++count;
            }
        }
        return sum / count;
    };
    let best = {degrees: 0, error: Infinity};
    const search = (from, to, step) => {
        for (let degrees = from; degrees <= to + 1e-9; degrees += step) {
            const error = errorAt(degrees);
            if (error < best.error) {
                best = {degrees, error};
            }
        }
    };
    search(-12, 12, 0.25);
    search(best.degrees - 0.25, best.degrees + 0.25, 0.02);
    return best.degrees;
}

async function frame(page) {
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

// Relative motions once locked; resolves to the page's own record of each (movementX, movementY).
async function moveLocked(page, motions) {
    const seen = [];
    for (const [dx, dy] of motions) {
        const before = await page.seen('moves');
        await page.send('moves', 1, 'mousemove_relative', '--', String(dx), String(dy));
        const moves = await page.page.evaluate((from) => window.realInput.moves.slice(from), before);
        assert.ok(moves.every((move) => move.locked), 'the motion came while the pointer was locked');
        seen.push(...moves);
    }
    return seen;
}

const sum = (moves, axis) => moves.reduce((total, move) => total + move[axis], 0);

// Each case on one axis from the start, where the pitch is 0, so that the turn is about the picture's own
// axis; the first motion after the lock is only the reference.
const turns = [
    ['right', 'yaw', [[1, 0], [30, 0], [20, 0]]],
    ['left', 'yaw', [[-1, 0], [-25, 0], [-25, 0]]],
    ['up', 'pitch', [[0, -1], [0, -20], [0, -20]]],
    ['down', 'pitch', [[0, 1], [0, 35], [0, 10]]],
];

for (const [name, axis, motions] of turns) {
    test(`a locked motion turns the view as the desktop does: ${name}`, async () => {
        const page = await browser.openPage({clock: 0.6});
        await page.waitUntilRunning();
        await page.releaseLock();
        const centre = await page.canvasCentreOnScreen();
        await page.moveTo(...centre);
        const before = await frame(page);
        await page.lockByClick(centre[0] + 40, centre[1] + 30);
        const [reference, ...turning] = await moveLocked(page, motions);
        assert.ok(reference, 'the page saw the first motion');
        const after = await frame(page);
        // Screen y grows downward: an upward motion (negative movementY) turns the view up.
        const expected = axis === 'yaw' ? sum(turning, 'movementX') * degreesPerUnit
                                        : -sum(turning, 'movementY') * degreesPerUnit;
        assert.ok(expected !== 0, `the motions moved the pointer: ${JSON.stringify(turning)}`);
        const found = estimatedTurn(before, after, axis);
        assert.ok(Math.abs(found - expected) <= 0.15,
                  `the motions ${JSON.stringify(turning)} turned the view ${found.toFixed(2)}° (${axis}), ` +
                      `not ${expected}°`);
        assert.deepEqual(page.errors, []);
        await page.endRun();
        await page.close();
    });
}

test('the first motion after the lock is regained only sets the reference: the view does not jump', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releaseLock();
    const centre = await page.canvasCentreOnScreen();
    await page.moveTo(...centre);
    const start = await frame(page);

    await page.lockByClick(...centre);
    const [, ...turning] = await moveLocked(page, [[1, 0], [40, 0], [20, 0]]);
    const turned = sum(turning, 'movementX');
    assert.ok(turned > 0, `the view turned: ${JSON.stringify(turning)}`);
    assert.ok(Math.abs(estimatedTurn(start, await frame(page), 'yaw') - turned * degreesPerUnit) <= 0.15);

    // Released, the pointer wanders over the page far from where the lock left it; those motions do not
    // turn the view.
    await page.releaseLock();
    await page.moveTo(centre[0] - 300, centre[1] - 200);
    await page.moveTo(centre[0] + 250, centre[1] + 180);
    await page.lockByClick(centre[0] + 250, centre[1] + 180);
    // Chromium may send a mouse event without motion as it takes the lock, sometimes only once the lock is
    // held: that is no motion, and no reference.
    await page.page.evaluate(() => document.getElementById('canvas').dispatchEvent(
        new MouseEvent('mousemove', {bubbles: true, movementX: 0, movementY: 0})));
    // The first motion after the new lock is the reference; the next ones turn the view back.
    const [, ...back] = await moveLocked(page, [[3, 0], [-turned, 0]]);
    assert.equal(sum(back, 'movementX'), -turned, `the page saw ${JSON.stringify(back)}`);
    const end = await frame(page);
    assert.equal(differingPixels(start, end), 0);
    assert.deepEqual(page.errors, []);
    await page.endRun();
    await page.close();
});
