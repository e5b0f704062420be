// The highlight's lobe plot in the Inspector pane: its curves are cos^s of the angle for Phong and of half
// the angle for Blinn-Phong at the exponent in use, they follow the Tuning slider, and an inspected pixel's
// angles are marked on them and said in text.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';
import {lessonPage} from './lesson_page.mjs';

const browser = browserForTestFile();
const radians = Math.PI / 180;

// A curve of the plot as [degrees, factor] pairs, read from its SVG points.
function curve(page, id) {
    return page.page.$eval(`#${id}`, (line) => line.getAttribute('points').trim().split(/\s+/)
        .map((pair) => pair.split(',').map(Number)));
}

// Every point of both curves against the equations at the given exponents; the angles from 0 to 90.
async function assertCurvesAt(page, phongExponent, blinnPhongExponent) {
    const lobes = [['lobe-phong', (degrees) => Math.cos(degrees * radians) ** phongExponent],
                   ['lobe-blinn-phong', (degrees) => Math.cos((degrees / 2) * radians) ** blinnPhongExponent]];
    for (const [id, factor] of lobes) {
        const points = await curve(page, id);
        assert.ok(points.length >= 91, `${id}: ${points.length} points`);
        assert.deepEqual([points[0][0], points.at(-1)[0]], [0, 90], id);
        for (const [degrees, value] of points) {
            assert.ok(Math.abs(value - factor(degrees)) < 2e-6, `${id} at ${degrees}°: ${value}, not ${factor(degrees)}`);
        }
    }
}

// The angle where cos^s falls to a half: of the angle itself for Phong, of its half for Blinn-Phong.
const halfWidth = (exponent, blinnPhong) => (blinnPhong ? 2 : 1) * Math.acos(0.5 ** (1 / exponent)) / radians;

async function inspectorPage() {
    const page = await lessonPage(browser, {width: 1366, height: 900});
    await page.page.click('#tab-inspector');
    await page.page.waitForFunction(() => splitHalves !== null);
    return page;
}

test('at exponent 32 the curves are cos^32 of the angle and of its half, and they follow the slider', async () => {
    const page = await inspectorPage();
    await assertCurvesAt(page, 32, 32);
    const summary = () => page.page.$eval('#lobe-summary', (text) => text.textContent);
    assert.match(await summary(), new RegExp(`Phong's falls to half its peak ${halfWidth(32, false).toFixed(1)}° ` +
                                             `from R, Blinn-Phong's ${halfWidth(32, true).toFixed(1)}° from R`));
    assert.match(await page.page.$eval('#lobe-legend', (legend) => legend.textContent), /s = 32.*s = 32/s);

    // The slider from the keyboard: one step up is 64, two down from there 16.
    await page.page.click('#tab-tuning');
    await page.page.focus('#tune-exponent');
    await page.page.keyboard.press('ArrowRight');
    await page.page.waitForFunction(() => splitHalves.leftExponent === 64);
    await assertCurvesAt(page, 64, 64);
    await page.page.keyboard.press('ArrowLeft');
    await page.page.keyboard.press('ArrowLeft');
    await page.page.waitForFunction(() => splitHalves.leftExponent === 16);
    await assertCurvesAt(page, 16, 16);
    assert.match(await summary(), new RegExp(`${halfWidth(16, false).toFixed(1)}° from R, Blinn-Phong's ` +
                                             `${halfWidth(16, true).toFixed(1)}° from R`));

    // With the split on, Blinn-Phong's curve takes the right half's exponent.
    await page.page.evaluate(() => Module._pageSplitView(1, 7));
    await page.page.evaluate(() => setSplitExponents(16, 50));
    await assertCurvesAt(page, 16, 50);
    assert.match(await page.page.$eval('#lobe-legend', (legend) => legend.textContent),
                 /s = 16 \(left half\).*s = 50 \(right half\)/s);
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The inspector's record as its listeners receive it, through them where the inspector is on the page.
function inspect(page, record) {
    return page.page.evaluate((picked) => {
        const listeners = typeof inspectionListeners !== 'undefined' ? inspectionListeners : [markLobePixel];
        for (const listener of listeners) {
            listener(picked);
        }
    }, record);
}

// A mark's centre in the plot's own units (degrees, factor), through the SVG's own transforms; null when
// the mark is not drawn.
function markAt(page, id) {
    return page.page.$eval(`#${id}`, (mark) => {
        if (mark.getAttribute('display') === 'none') {
            return null;
        }
        const toData = document.getElementById('lobe-data').getCTM().inverse().multiply(mark.getCTM());
        const at = new DOMPoint(mark.cx.baseVal.value, mark.cy.baseVal.value).matrixTransform(toData);
        return [at.x, at.y];
    });
}

const pixelText = (page) => page.page.$eval('#lobe-pixel', (text) => text.textContent);

test('an inspected pixel\'s R·V and N·H angles are marked on the curves and said in text', async () => {
    const page = await inspectorPage();
    assert.match(await pixelText(page), /^No pixel inspected/);
    assert.equal(await markAt(page, 'lobe-mark-phong'), null);

    const cases = [
        // R·V, N·H, where the marks sit: Phong's at R·V, Blinn-Phong's at twice N·H
        {RV: 12, NH: 7}, {RV: 3.5, NH: 1.6}, {RV: 60, NH: 31},
    ];
    for (const angles of cases) {
        await inspect(page, {angles, exponent: 32, type: 6});
        const phong = await markAt(page, 'lobe-mark-phong');
        const blinnPhong = await markAt(page, 'lobe-mark-blinn-phong');
        const near = (a, b) => Math.abs(a - b) < 0.01;
        assert.ok(near(phong[0], angles.RV) && near(phong[1], Math.cos(angles.RV * radians) ** 32),
                  `Phong's mark ${phong} for ${JSON.stringify(angles)}`);
        assert.ok(near(blinnPhong[0], 2 * angles.NH) && near(blinnPhong[1], Math.cos(angles.NH * radians) ** 32),
                  `Blinn-Phong's mark ${blinnPhong} for ${JSON.stringify(angles)}`);
        const text = await pixelText(page);
        assert.ok(text.includes(`R·V angle ${angles.RV.toFixed(1)}°, Phong's factor ` +
                                (Math.cos(angles.RV * radians) ** 32).toFixed(3)), text);
        assert.ok(text.includes(`N·H angle ${angles.NH.toFixed(1)}°, Blinn-Phong's factor ` +
                                `${(Math.cos(angles.NH * radians) ** 32).toFixed(3)}, marked at twice the angle, ` +
                                `${(2 * angles.NH).toFixed(1)}°`), text);
    }

    // Past the plot's right angle a mark is left out and the text says so; a pixel's own exponent is said.
    await inspect(page, {angles: {RV: 120, NH: 50}, exponent: 76.8, type: 7});
    assert.equal(await markAt(page, 'lobe-mark-phong'), null);
    assert.equal(await markAt(page, 'lobe-mark-blinn-phong'), null);
    assert.match(await pixelText(page), /R·V angle 120\.0°, Phong's factor 0\.000, beyond the plot; .*100\.0°, beyond the plot\. The pixel's own material uses s = 76\.8\./);

    // The background and a cleared inspection.
    await inspect(page, {angles: {RV: null, NH: null}, exponent: 32, type: 6});
    assert.equal(await markAt(page, 'lobe-mark-phong'), null);
    assert.match(await pixelText(page), /no lit surface/);
    await inspect(page, null);
    assert.match(await pixelText(page), /^No pixel inspected/);

    // The marks move with the curves' exponent.
    await inspect(page, {angles: {RV: 12, NH: 7}, exponent: 32, type: 6});
    await page.page.evaluate(() => Module._pageSplitView(1, 7));
    await page.page.evaluate(() => setSplitExponents(8, 128));
    const blinnPhong = await markAt(page, 'lobe-mark-blinn-phong');
    assert.ok(Math.abs(blinnPhong[1] - Math.cos(7 * radians) ** 128) < 0.01, `${blinnPhong}`);
    assert.ok(Math.abs((await markAt(page, 'lobe-mark-phong'))[1] - Math.cos(12 * radians) ** 8) < 0.01);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('the plot has a title, a description and its values in text for a reader that cannot see it', async () => {
    const page = await inspectorPage();
    const named = await page.page.$eval('#lobe-plot', (plot) => ({
        role: plot.getAttribute('role'),
        title: document.getElementById(plot.getAttribute('aria-labelledby')).textContent,
        described: plot.getAttribute('aria-describedby').split(' ')
            .map((id) => document.getElementById(id).textContent).join(' '),
    }));
    assert.equal(named.role, 'img');
    assert.equal(named.title, 'The specular factor against the angle between R and V');
    assert.match(named.described, /Phong's factor and Blinn-Phong's/);
    assert.match(named.described, /Phong's falls to half its peak 11\.9° from R, Blinn-Phong's 23\.8° from R/);
    await page.close();
});
