// The split view: one picture, the left half the type chosen in the list and the right half the split's type,
// each half the pixels of that type's whole frame at the same moment; off again, the frame is as before.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile, decodePng, differingPixelLimit, differingPixels} from './harness.mjs';
import {lessonPage} from './lesson_page.mjs';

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

// The test's own search for the Blinn-Phong exponent whose lobe cos^b(a/2) differs least, root mean square
// over 0 to 90 degrees, from Phong's cos^s(a).
function lobeDifference(phong, blinnPhong) {
    const steps = 2000;
    let sum = 0;
    for (let i = 0; i < steps; ++i) {
        const angle = ((i + 0.5) / steps) * (Math.PI / 2);
        sum += (Math.cos(angle) ** phong - Math.cos(angle / 2) ** blinnPhong) ** 2;
    }
    return Math.sqrt(sum / steps);
}
function minimisingExponent(phong) {
    let [low, high] = [1, 10 * phong];
    while (high - low > 1e-4) {
        const [a, b] = [low + (high - low) / 3, high - (high - low) / 3];
        [low, high] = lobeDifference(phong, a) < lobeDifference(phong, b) ? [low, b] : [a, high];
    }
    return (low + high) / 2;
}

// Cubes of type 6 at the lesson's moment, the page as wide as a classroom's screen.
async function cubesOfType6() {
    const page = await lessonPage(browser, {width: 1366, height: 900});
    await page.page.click('#toggle-S');
    await page.page.waitForFunction(() => latestState.toggleS === 1);
    await chooseType(page, 6);
    return page;
}

// Tab from where the focus is until it reaches the element, as a keyboard user would.
async function tabTo(page, id) {
    for (let i = 0; i < 80; ++i) {
        if (await page.page.evaluate(() => document.activeElement.id) === id) {
            return;
        }
        await page.page.keyboard.press('Tab');
    }
    assert.fail(`Tab never reached #${id}`);
}

const halves = (page) => page.page.evaluate(() => splitHalves);

test('the match button, from the keyboard, sets the right half to the exponent that matches the lobes; only ' +
     'the right half changes', async () => {
    const page = await cubesOfType6();
    await page.page.select('#split-type', '7');
    await page.page.click('#split');
    await waitForSplit(page, true, 7);
    const atSameExponent = await frame(page);
    await page.page.click('#split');
    await waitForSplit(page, false, 7);

    // With the split off, the button turns it on as Phong | Blinn-Phong, and says so. The keyboard alone: the
    // side's tabs by the arrow keys, then Tab into the Inspector pane.
    await page.page.focus('#tab-shaders');
    await page.page.keyboard.press('ArrowRight');
    await page.page.waitForFunction(() => !document.getElementById('inspector-pane').hidden);
    await tabTo(page, 'lobe-match');
    await page.page.keyboard.press('Enter');
    await page.page.waitForFunction(() => splitHalves.split && splitHalves.ownExponent);
    const matched = await halves(page);
    assert.deepEqual([matched.leftType, matched.rightType, matched.leftExponent], [6, 7, 32]);
    const expected = minimisingExponent(32);
    assert.ok(Math.abs(matched.rightExponent - expected) < 0.05, `${matched.rightExponent}, not ${expected}`);
    for (const step of [-1, 1]) {
        assert.ok(lobeDifference(32, matched.rightExponent + step) > lobeDifference(32, matched.rightExponent));
    }
    assert.match(await page.page.$eval('#lobe-match-note', (note) => note.textContent),
                 /^The split view was off: it is on now with 6 Phong on the left and 7 Blinn-Phong on the right\. The right half's exponent is 129\.3, 4\.04 times the left half's 32/);
    assert.equal(await page.page.$eval('#split-exponent', (input) => input.value), '129.3');

    const atMatch = await frame(page);
    assert.equal(unequalPixels(half(atMatch, 'left'), half(atSameExponent, 'left')), 0, 'the left half stays');
    assert.ok(differingPixels(half(atMatch, 'right'), half(atSameExponent, 'right')) > 100,
              'the right half\'s highlights narrow');

    // Pressed again with the split on and the slider moved, it matches the new exponent.
    await page.page.evaluate(() => setSplitExponents(64));
    await page.page.focus('#lobe-match');
    await page.page.keyboard.press('Space');
    await page.page.waitForFunction(() => splitHalves.leftExponent === 64 && splitHalves.rightExponent > 200);
    assert.ok(Math.abs((await halves(page)).rightExponent - minimisingExponent(64)) < 0.1);
    assert.doesNotMatch(await page.page.$eval('#lobe-match-note', (note) => note.textContent), /was off/);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('the right half\'s own exponent changes the right half alone, and "As left" gives it the left\'s again',
     async () => {
    const page = await cubesOfType6();
    await page.page.select('#split-type', '7');
    await page.page.click('#split');
    await waitForSplit(page, true, 7);
    const atLeftsExponent = await frame(page);
    assert.deepEqual(await page.page.$eval('#split-exponent', (input) => [input.value, input.placeholder]),
                     ['', '32, as left']);

    // Typed into its field and entered.
    await page.page.focus('#split-exponent');
    await page.page.keyboard.type('8');
    await page.page.keyboard.press('Enter');
    await page.page.waitForFunction(() => splitHalves.rightExponent === 8);
    const atEight = await frame(page);
    assert.equal(unequalPixels(half(atEight, 'left'), half(atLeftsExponent, 'left')), 0, 'the left half stays');
    assert.ok(differingPixels(half(atEight, 'right'), half(atLeftsExponent, 'right')) > 100);
    assert.equal(await page.page.$eval('#split-label-right', (label) => label.textContent), '7 Blinn-Phong, s = 8');

    // The slider moves the left half; the right keeps its own exponent.
    await page.page.evaluate(() => setSplitExponents(128));
    assert.deepEqual(await page.page.evaluate(() => splitExponents()), {left: 128, right: 8, own: true});
    const leftMoved = await frame(page);
    assert.equal(unequalPixels(half(leftMoved, 'right'), half(atEight, 'right')), 0, 'the right half stays');
    assert.ok(differingPixels(half(leftMoved, 'left'), half(atEight, 'left')) > 100);

    // Out of range or not a number: a message, and the exponent as it was.
    for (const typed of ['0', '9000', '-5', '1e']) {
        await page.page.$eval('#split-exponent', (input) => input.select());
        await page.page.keyboard.type(typed);
        await page.page.keyboard.press('Enter');
        assert.match(await page.page.$eval('#split-exponent-message', (text) => text.textContent),
                     /^The right half's exponent is a number from 1 to 8192; it stays as it was\.$/, typed);
        assert.equal(await page.page.$eval('#split-exponent', (input) => input.value), '8', typed);
    }
    for (const [left, right] of [[32, 0], [32, 1e5], [Number.NaN, 8], [-2, 8]]) {
        await assert.rejects(page.page.evaluate((l, r) => setSplitExponents(l, r), left, right), /from 1 to 8192/);
    }
    await page.page.evaluate(() => Module._pageSplitExponent(-3));
    await page.waitForFrames(2);
    assert.equal((await halves(page)).rightExponent, 8);

    // "As left" from the keyboard: the right half follows the left half's exponent again.
    await page.page.evaluate(() => setSplitExponents(32));
    await page.page.focus('#split-exponent');
    await page.page.keyboard.press('Tab');
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'split-same-exponent');
    await page.page.keyboard.press('Space');
    await page.page.waitForFunction(() => !splitHalves.ownExponent && splitHalves.rightExponent === 32);
    assert.equal(unequalPixels(await frame(page), atLeftsExponent), 0, 'the whole frame is as before');
    assert.equal(await page.page.$eval('#split-exponent', (input) => input.value), '');
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The boxes of the picture's overlay on the page, or null where an element is not shown.
function overlayBoxes(page) {
    return page.page.evaluate(() => {
        document.getElementById('canvas').scrollIntoView({block: 'center'});
        const box = (id) => {
            const element = document.getElementById(id);
            const rect = element.getBoundingClientRect();
            return element.checkVisibility() && rect.width > 0
                ? {left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom, text: element.textContent}
                : null;
        };
        const canvas = document.getElementById('canvas').getBoundingClientRect();
        const middle = canvas.left + canvas.width / 2;
        return {canvas: {left: canvas.left, right: canvas.right, top: canvas.top, bottom: canvas.bottom},
                left: box('split-label-left'), right: box('split-label-right'), divider: box('split-divider'),
                // What a click on the divider reaches: the picture, for the inspector's picks.
                under: document.elementFromPoint(middle, canvas.top + canvas.height / 2)?.id};
    });
}

for (const viewport of [{width: 1366, height: 768}, {width: 1024, height: 768}]) {
    test(`the halves' labels and the divider are over the picture in split view and gone without it ` +
         `(${viewport.width} × ${viewport.height})`, async () => {
        const page = await lessonPage(browser, viewport);
        await page.page.waitForFunction(() => typeDescriptions !== null);
        await chooseType(page, 6);
        let boxes = await overlayBoxes(page);
        assert.deepEqual([boxes.left, boxes.right, boxes.divider], [null, null, null]);

        await page.page.select('#split-type', '9');
        await page.page.click('#split');
        await waitForSplit(page, true, 9);
        await page.page.waitForFunction(() => !document.getElementById('split-overlay').hidden);
        boxes = await overlayBoxes(page);
        const {canvas} = boxes;
        const middle = (canvas.left + canvas.right) / 2;
        assert.equal(boxes.left.text, '6 Phong, s = 32');
        assert.equal(boxes.right.text, '9 normal map, s = 32');
        assert.ok(boxes.left.left >= canvas.left && boxes.left.right <= middle, JSON.stringify(boxes));
        assert.ok(boxes.right.left >= middle && boxes.right.right <= canvas.right, JSON.stringify(boxes));
        assert.ok(Math.abs((boxes.divider.left + boxes.divider.right) / 2 - middle) <= 1, JSON.stringify(boxes));
        assert.deepEqual([boxes.divider.top, boxes.divider.bottom], [canvas.top, canvas.bottom]);
        assert.equal(boxes.under, 'canvas');

        // The divider as the page shows it: a light line down the middle of the picture.
        const shot = decodePng(await page.page.screenshot({clip: {x: middle - 1, y: canvas.top + 40, width: 2,
                                                                   height: canvas.bottom - canvas.top - 80}}));
        for (let i = 0; i < shot.width * shot.height; ++i) {
            assert.ok(Math.min(shot.data[4 * i], shot.data[4 * i + 1], shot.data[4 * i + 2]) > 200, `pixel ${i}`);
        }

        // The left half's type chosen in the list relabels its half; off, the overlay goes.
        await chooseType(page, 7);
        await page.page.waitForFunction(() => document.getElementById('split-label-left').textContent ===
                                              '7 Blinn-Phong, s = 32');
        await page.page.click('#split');
        await waitForSplit(page, false, 9);
        boxes = await overlayBoxes(page);
        assert.deepEqual([boxes.left, boxes.right, boxes.divider], [null, null, null]);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

test('the halves\' labels take the types\' names when these arrive after the split is on', async () => {
    const page = await lessonPage(browser, {width: 1366, height: 768});
    await page.page.waitForFunction(() => typeDescriptions !== null);
    // The names not yet there, as before the page's fetch of the types' description has answered.
    await page.page.evaluate(() => {
        window.heldDescriptions = typeDescriptions;
        typeDescriptions = null;
        Module._pageSplitView(1, 7);
    });
    await page.page.waitForFunction(() => document.getElementById('split-label-right').textContent === '7, s = 32');
    // Their arrival, as the panel takes it.
    await page.page.evaluate(() => {
        typeDescriptions = window.heldDescriptions;
        nameTypeButtons();
    });
    await page.page.waitForFunction(() => document.getElementById('split-label-left').textContent ===
                                              '1 vertex colour, s = 32' &&
                                          document.getElementById('split-label-right').textContent ===
                                              '7 Blinn-Phong, s = 32');
    assert.deepEqual(page.errors, []);
    await page.close();
});
