// The lobe plot and the split's halves in headful Firefox ESR under Xvfb, with real X keys: the curves at
// exponent 32, the match button from the keyboard, and the halves' labels and divider over the picture.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {headfulBrowserForTestFile} from './real_input.mjs';

const browser = headfulBrowserForTestFile('firefox');
const radians = Math.PI / 180;

test('Firefox: the lobes at exponent 32, the match from the keyboard, and the halves labelled', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releaseLock();
    await page.page.waitForFunction(() => splitHalves !== null && typeDescriptions !== null, {timeout: 60000});
    await page.page.click('#tab-inspector');

    const curves = await page.page.evaluate(() => ['lobe-phong', 'lobe-blinn-phong'].map(
        (id) => document.getElementById(id).getAttribute('points').trim().split(/\s+/)
            .map((pair) => pair.split(',').map(Number))));
    const lobes = [(degrees) => Math.cos(degrees * radians) ** 32, (degrees) => Math.cos((degrees / 2) * radians) ** 32];
    curves.forEach((points, index) => {
        assert.ok(points.length >= 91);
        for (const [degrees, value] of points) {
            assert.ok(Math.abs(value - lobes[index](degrees)) < 2e-6, `curve ${index} at ${degrees}°: ${value}`);
        }
    });

    await page.page.focus('#lobe-match');
    await page.send('keys', 2, 'key', 'Return');
    await page.page.waitForFunction(() => splitHalves.split && splitHalves.ownExponent, {timeout: 60000});
    const halves = await page.page.evaluate(() => splitHalves);
    assert.deepEqual([halves.leftType, halves.rightType, halves.leftExponent], [6, 7, 32]);
    assert.ok(Math.abs(halves.rightExponent - 129.26) < 0.05, `${halves.rightExponent}`);

    const overlay = await page.page.evaluate(() => {
        const box = (id) => document.getElementById(id).getBoundingClientRect();
        const [canvas, divider] = [box('canvas'), box('split-divider')];
        return {labels: [document.getElementById('split-label-left').textContent,
                         document.getElementById('split-label-right').textContent],
                middle: canvas.left + canvas.width / 2, divider: divider.left + divider.width / 2,
                heights: [canvas.height, divider.height]};
    });
    assert.deepEqual(overlay.labels, ['6 Phong, s = 32', '7 Blinn-Phong, s = 129.3']);
    assert.ok(Math.abs(overlay.middle - overlay.divider) <= 1, JSON.stringify(overlay));
    assert.ok(Math.abs(overlay.heights[0] - overlay.heights[1]) <= 1, JSON.stringify(overlay));
    assert.deepEqual(page.errors, []);
    await page.close();
});
