// The split view: one picture, the left half the type chosen in the list and the right half the split's type,
// each half the pixels of that type's whole frame at the same moment; off again, the frame is as before.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile, decodePng, differingPixelLimit, differingPixels} from './harness.mjs';

const browser = browserForTestFile();

// One half of a decoded frame (left or right of the middle column), as an image of its own.
function half(image, side) {
    const width = side === 'left' ? Math.floor(image.width / 2) : image.width - Math.floor(image.width / 2);
    const start = side === 'left' ? 0 : image.width - width;
    const data = Buffer.alloc(width * image.height * 4);
    for (let y = 0; y < image.height; ++y) {
        image.data.copy(data, y * width * 4, (y * image.width + start) * 4, (y * image.width + start + width) * 4);
    }
    return {width, height: image.height, data};
}

// Pixels that differ at all, in any channel.
function unequalPixels(a, b) {
    assert.deepEqual([a.width, a.height], [b.width, b.height]);
    let count = 0;
    for (let i = 0; i < a.width * a.height; ++i) {
        if (a.data.readUInt32BE(4 * i) !== b.data.readUInt32BE(4 * i)) {
            ++count;
        }
    }
    return count;
}

async function frame(page) {
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

async function chooseType(page, type) {
    await page.page.click(`#types li:nth-child(${type}) button`);
    await page.page.waitForFunction((chosen) => latestState.renderingType === chosen, {}, type);
}

async function waitForSplit(page, on, type) {
    await page.page.waitForFunction((wanted, rightType) => latestState.split === wanted &&
                                        latestState.splitType === rightType &&
                                        document.getElementById('split').getAttribute('aria-pressed') === String(wanted),
                                    {}, on, type);
}

test('the split view shows type 6 on the left and type 7 on the right, each as its own whole frame there', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.click('#toggle-S');
    await page.page.waitForFunction(() => latestState.toggleS === 1);

    await chooseType(page, 7);
    const whole7 = await frame(page);
    await chooseType(page, 6);
    const whole6 = await frame(page);
    // On cubes at this moment the two types differ in the right half, so a right half drawn as the left
    // half's type shows here.
    assert.ok(differingPixels(half(whole6, 'right'), half(whole7, 'right')) > differingPixelLimit);

    // From the keyboard: the right half's type in its select, then Space on the toggle.
    await page.page.focus('#split-type');
    await page.page.select('#split-type', '7');
    await page.page.focus('#split');
    await page.page.keyboard.press('Space');
    await waitForSplit(page, true, 7);
    const split = await frame(page);
    assert.equal(unequalPixels(half(split, 'left'), half(whole6, 'left')), 0, 'the left half is type 6\'s');
    assert.equal(unequalPixels(half(split, 'right'), half(whole7, 'right')), 0, 'the right half is type 7\'s');
    assert.match(await page.page.$eval('#canvas', (canvas) => canvas.getAttribute('aria-label')),
                 /rendering type 6, .*; right half: rendering type 7, /);
    // The panel still describes the list's type; the type the program runs is the left half's.
    assert.equal(await page.page.evaluate(() => latestState.renderingType), 6);

    await page.page.keyboard.press('Space');
    await waitForSplit(page, false, 7);
    assert.equal(unequalPixels(await frame(page), whole6), 0, 'with the split off the frame is type 6\'s again');
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('the split\'s controls are named, list every type, and ignore a type the program does not have', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.waitForFunction(() => document.getElementById('types').textContent.includes('Blinn'));
    const controls = await page.page.evaluate(() => {
        const select = document.getElementById('split-type');
        return {label: select.labels[0].textContent, button: document.getElementById('split').textContent,
                options: [...select.options].map((option) => option.textContent),
                types: [...document.querySelectorAll('#types button')].map((button) => button.textContent)};
    });
    assert.equal(controls.button, 'Split view');
    assert.equal(controls.label, 'right half');
    assert.deepEqual(controls.options, controls.types);

    // Out of range, the right half keeps its type; the toggle alone changes nothing else.
    for (const type of [0, 12, -1]) {
        await page.page.evaluate((bad) => Module._pageSplitView(1, bad), type);
        await waitForSplit(page, true, 7);
    }
    await page.page.select('#split-type', '3');
    await waitForSplit(page, true, 3);
    assert.equal(await page.page.$eval('#split-type', (select) => select.value), '3');
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('the panel shows the right half\'s type as the program holds it, whatever set it and whatever the left is',
     async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.waitForFunction(() => document.getElementById('types').textContent.includes('Blinn'));
    const panel = () => page.page.evaluate(() => [document.getElementById('split-type').value,
                                                  document.getElementById('canvas').getAttribute('aria-label')]);
    // Set by the program's side, as a restored link or a restart would, not by the list.
    await page.page.evaluate(() => Module._pageSplitView(1, 9));
    await waitForSplit(page, true, 9);
    await chooseType(page, 4);
    await page.waitForFrames(2);
    const [selected, label] = await panel();
    assert.equal(selected, '9');
    const name = await page.page.evaluate(() => typeName(9));
    assert.match(label, new RegExp(`rendering type 4, .*; right half: rendering type 9, ${name},`));
    await page.close();
});
