// The pixel inspector's main flow, shared by the Chromium and the Firefox tests: picks on the paused picture
// of cubes, the panel's record checked against the vector algebra and against the pixel the GPU drew.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {sourceDir} from './harness.mjs';

export const shippedFragment = readFileSync(join(sourceDir, 'assets', 'Brightvale_Lighting_Maps_shader.fs'), 'utf8');

// The equations' colour against the frame's, per channel: the shading oracle's tolerance.
export const equationTolerance = 2;

// At the gallery's moment (0.6 s) on cubes: object 0's face lit near its highlight, with both models'
// specular factors well above zero (the pixel's R and V about 16 degrees apart, N and H about 9), and a
// corner of the background.
export const litPixel = {x: 400, y: 300};
export const backgroundPixel = {x: 10, y: 10};

// The shipped fragment shader with the diffuse term doubled.
export function doubledDiffuse() {
    const line = 'return light.diffuse * Kd * max(dot(N, s.L), 0.0);';
    assert.ok(shippedFragment.includes(line), 'the shipped diffuse term');
    return shippedFragment.replace(line, 'return 2.0 * light.diffuse * Kd * max(dot(N, s.L), 0.0);');
}

// The page at the gallery's moment, the scene standing still, cubes, the Inspector tab and its mode on.
export async function inspectingCubes(page) {
    await page.waitUntilRunning();
    await page.page.waitForFunction(() => document.querySelectorAll('#types button').length > 0, {timeout: 60000});
    await page.page.click('#toggle-S');
    await page.page.waitForFunction(() => document.getElementById('toggle-S').getAttribute('aria-pressed') === 'true',
                                    {timeout: 60000});
    await page.page.click('#tab-inspector');
    await page.page.click('#inspect-mode');
    await page.page.waitForFunction(() => document.getElementById('inspect-mode').getAttribute('aria-pressed') === 'true',
                                    {timeout: 60000});
}

export async function chooseType(page, type) {
    await page.page.click(`#types li:nth-child(${type}) button`);
    await page.page.waitForFunction((chosen) => document.querySelector('#types button[aria-current="true"]')
                                                    ?.textContent.startsWith(`${chosen} `), {timeout: 60000}, type);
    await page.waitForFrames(2);
}

// A click on the picture at the program's buffer pixel, then the record once it carries the GPU's pixel.
// The page's events carry whole CSS pixels (Chromium's) and the picture may be shown smaller than its
// buffer: the pixel picked is the one under the event, within a pixel or two of the one meant.
export async function clickPixel(page, {x, y}) {
    await page.page.evaluate(() => {
        Module.inspection = null;
    });
    const box = await (await page.page.$('#canvas')).boundingBox();
    await page.page.mouse.click(Math.ceil(box.x + x * box.width / 800), Math.ceil(box.y + y * box.height / 600));
    await page.page.waitForFunction(() => Module.inspection?.gpu, {timeout: 60000});
    const record = await page.page.evaluate(() => Module.inspection);
    assert.ok(Math.abs(record.x - x) <= 2 && Math.abs(record.y - y) <= 2,
              `the click at (${x}, ${y}) picked (${record.x}, ${record.y})`);
    return record;
}

export async function recordWithGpu(page, {x, y}) {
    await page.page.waitForFunction((wx, wy) => Module.inspection?.gpu && Module.inspection.x === wx &&
                                                    Module.inspection.y === wy, {timeout: 60000}, x, y);
    return page.page.evaluate(() => Module.inspection);
}

export function panelText(page, id) {
    return page.page.$eval(`#${id}`, (element) => element.textContent);
}

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const length = (a) => Math.sqrt(dot(a, a));

function assertVectorNear(actual, expected, what) {
    for (let i = 0; i < 3; ++i) {
        assert.ok(Math.abs(actual[i] - expected[i]) < 1e-4, `${what}: ${actual} against ${expected}`);
    }
}

// The record's vectors: unit length, R the reflection of -L about N, H the normalised L + V, the angles
// those of the vectors; its colour the GPU's within the tolerance, and the panel saying so.
export async function checkLitRecord(page, record, type) {
    assert.equal(record.subject, 'object');
    assert.equal(record.type, type);
    assert.equal(record.object, 0);
    assert.equal(record.shape, 'cube');
    assert.equal(record.material.kind, 'fixed');
    for (const name of ['normal', 'L', 'V', 'R', 'H']) {
        assert.ok(Math.abs(length(record[name]) - 1) < 1e-4, `${name} is unit length: ${record[name]}`);
    }
    const n = record.normal;
    const l = record.L;
    const v = record.V;
    const nl = dot(n, l);
    assert.ok(nl > 0.5, `the light reaches the pixel: N·L ${nl}`);
    assertVectorNear(record.R, n.map((c, i) => 2 * nl * c - l[i]), 'R = 2 (N·L) N - L');
    const lv = l.map((c, i) => c + v[i]);
    assertVectorNear(record.H, lv.map((c) => c / length(lv)), 'H = normalize(L + V)');
    const degrees = (a, b) => Math.acos(Math.min(Math.max(dot(a, b), -1), 1)) * 180 / Math.PI;
    assert.ok(Math.abs(record.angles.RV - degrees(record.R, v)) < 0.01);
    assert.ok(Math.abs(record.angles.NH - degrees(n, record.H)) < 0.01);
    assert.ok(record.factors.specular > 0.2, `a highlight at the pixel: ${record.factors.specular}`);
    assert.equal(record.exponent, 32);
    for (let c = 0; c < 3; ++c) {
        assert.ok(Math.abs(record.colour[c] - record.gpu[c]) <= equationTolerance,
                  `type ${type}: the equations give ${record.colour}, the GPU drew ${record.gpu}`);
    }
    assert.match(await panelText(page, 'inspect-subject'),
                 new RegExp(`^Pixel \\(${record.x}, ${record.y}\\), rendering type ${type} .*: object 0, a cube, ` +
                            'the fixed material\\.$'));
    assert.match(await panelText(page, 'inspect-comparison'), /The picture is the equation\.$/);
}

export async function checkBackgroundRecord(page, record) {
    assert.equal(record.subject, 'background');
    assert.deepEqual(record.colour, [51, 77, 77]);
    for (let c = 0; c < 3; ++c) {
        assert.ok(Math.abs(record.colour[c] - record.gpu[c]) <= equationTolerance, `${record.gpu}`);
    }
    assert.equal(record.angles.RV, null);
    assert.equal(record.angles.NH, null);
    assert.match(await panelText(page, 'inspect-subject'), /: the background, the frame's clear colour\.$/);
}

// After the edit is applied, the pixel picked again: the GPU drew the doubled diffuse term, the panel says
// the shader changed the pixel from the equations' colour to that.
export async function checkEditedRecord(page, record) {
    const doubled = [0, 1, 2].map((c) => Math.round(
        Math.min(Math.max(record.terms.ambient[c] + 2 * record.terms.diffuse[c] + record.terms.specular[c], 0), 1) * 255));
    assert.ok(record.difference > equationTolerance, `the edit shows at the pixel: ${record.colour} ${record.gpu}`);
    for (let c = 0; c < 3; ++c) {
        assert.ok(Math.abs(record.gpu[c] - doubled[c]) <= equationTolerance, `doubled diffuse ${doubled}, drawn ${record.gpu}`);
    }
    assert.equal((await panelText(page, 'inspect-comparison')).trim(),
                 `Your shader changed this pixel from (${record.colour.join(', ')}) to (${record.gpu.join(', ')}) ` +
                 `(difference ${record.difference}).`);
}

// The edit put into the editor and applied with its button: setEditorTexts where the page has it, else
// the fragment view's own text.
export async function applyFragment(page, text) {
    await page.page.evaluate((fragment) => {
        if (typeof setEditorTexts === 'function') {
            setEditorTexts({vertex: shaderViews.vertex.text(), fragment});
        } else {
            shaderViews.fragment.setText(fragment);
        }
    }, text);
    await page.page.click('#tab-shaders');
    await page.page.click('#apply');
    await page.page.waitForFunction(() => /^Applied/.test(document.getElementById('shader-status').textContent),
                                    {timeout: 60000});
    await page.page.click('#tab-inspector');
}

// The main flow: types 6 and 7 at the lit pixel, the background, then the edit.
export async function mainFlow(page) {
    await inspectingCubes(page);
    for (const type of [6, 7]) {
        await chooseType(page, type);
        await checkLitRecord(page, await clickPixel(page, litPixel), type);
    }
    await checkBackgroundRecord(page, await clickPixel(page, backgroundPixel));
    await chooseType(page, 6);
    await applyFragment(page, doubledDiffuse());
    await page.page.click('#inspect-mode');
    await page.page.waitForFunction(() => document.getElementById('inspect-mode').getAttribute('aria-pressed') === 'true',
                                    {timeout: 60000});
    await checkEditedRecord(page, await clickPixel(page, litPixel));
}
