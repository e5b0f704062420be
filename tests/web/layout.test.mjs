// The page's layout in a classroom's windows: at 1366 x 768 the picture, the type list, the time controls
// and the editor on one screen without scrolling; on the projector (1024 x 768, 1280 x 720) the picture, the
// list and the type's equation in view after a type is picked; boxes whose content changes keep their
// height, so the buttons under them stay put; no label breaks inside a word; nothing scrolls sideways from
// 768 pixels up or at 200 % zoom; the picture scales while the program draws 800 x 600.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {writeFile} from 'node:fs/promises';
import {join} from 'node:path';
import {browserForTestFile, sourceDir} from './harness.mjs';

const browser = browserForTestFile();

// The boxes a teacher needs at once, in CSS pixels of the viewport.
const lessonBoxes = {picture: '#canvas', types: '#types', time: '#time-controls', pause: '#pause',
                     moment: '#moment', editor: '#shader-view', apply: '#apply'};

function boxes(page, selectors) {
    return page.page.evaluate((wanted) => Object.fromEntries(Object.entries(wanted).map(([name, selector]) => {
        const box = document.querySelector(selector).getBoundingClientRect();
        return [name, {left: box.left, top: box.top, right: box.right, bottom: box.bottom}];
    })), selectors);
}

function viewportAndScroll(page) {
    return page.page.evaluate(() => ({
        width: document.documentElement.clientWidth, height: document.documentElement.clientHeight,
        scrollWidth: document.documentElement.scrollWidth, scrollHeight: document.documentElement.scrollHeight,
    }));
}

async function pageAt(width, height, deviceScaleFactor = 1) {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width, height, deviceScaleFactor});
    await page.waitUntilRunning();
    // The type list is filled from the program's facts and named from the types' description.
    await page.page.waitForFunction(() => document.querySelectorAll('#types button').length > 0 &&
                                          document.getElementById('about-name').textContent !== '',
                                    {timeout: 60000});
    await page.waitForFrames(2);
    // An earlier test's failed build is kept by this browser and offered: the boxes are measured without it.
    if (await page.page.$eval('#kept-box', (box) => !box.hidden)) {
        await page.page.click('#discard-kept');
    }
    return page;
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

for (const [width, height] of [[1366, 768], [1366, 657], [1920, 1080]]) {
    test(`at ${width} x ${height} the picture, types, time and editor are on one screen`, async () => {
        const page = await pageAt(width, height);
        const found = await boxes(page, lessonBoxes);
        const view = await viewportAndScroll(page);
        if (width === 1366 && height === 768) {
            await writeFile(join(sourceDir, 'build-web', 'layout_1366x768.png'), await page.page.screenshot());
        }
        for (const [name, box] of Object.entries(found)) {
            assert.ok(box.left >= 0 && box.top >= 0 && box.right <= view.width && box.bottom <= view.height,
                      `${name} ${JSON.stringify(box)} lies outside the ${view.width} x ${view.height} window`);
        }
        assert.ok(view.scrollHeight <= view.height && view.scrollWidth <= view.width,
                  `the page scrolls: ${JSON.stringify(view)}`);
        for (const [a, b] of [['picture', 'types'], ['picture', 'editor'], ['time', 'editor'], ['types', 'editor'],
                              ['picture', 'time']]) {
            assert.ok(!overlap(found[a], found[b]), `${a} and ${b} overlap`);
        }
        // An editor one can work in, and a picture larger than a thumbnail.
        assert.ok(found.editor.bottom - found.editor.top >= 140, `editor ${JSON.stringify(found.editor)}`);
        assert.ok(found.picture.right - found.picture.left >= 560, `picture ${JSON.stringify(found.picture)}`);
        // The picture keeps the program's aspect; the program still draws 800 x 600.
        const ratio = (found.picture.right - found.picture.left) / (found.picture.bottom - found.picture.top);
        assert.ok(Math.abs(ratio - 4 / 3) < 0.01, `aspect ${ratio}`);
        assert.deepEqual(await page.page.$eval('#canvas', (canvas) => [canvas.width, canvas.height]), [800, 600]);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

const inView = (box, view) => box.left >= 0 && box.top >= 0 && box.right <= view.width && box.bottom <= view.height;

function waitForDescribed(page, type) {
    return page.page.waitForFunction((wanted) => document.getElementById('about-name').textContent
                                         .startsWith(`${wanted} `), {timeout: 60000}, type);
}

// A type picked as a learner does: a click on it, or Tab from the time slider (before the list) until it has
// the focus, and Enter.
const pickers = {
    click: (page, type) => page.page.click(`#types li:nth-child(${type}) button`),
    keyboard: async (page, type) => {
        await page.page.focus('#moment');
        const focused = () => page.page.evaluate((wanted) => document.activeElement ===
                                                     document.querySelector(`#types li:nth-child(${wanted}) button`),
                                                 type);
        for (let presses = 0; !(await focused()); ++presses) {
            assert.ok(presses < 40, `Tab from the time slider never reached type ${type}`);
            await page.page.keyboard.press('Tab');
        }
        await page.page.keyboard.press('Enter');
    },
};

// The projector's sizes and the laptop's: with the type picked, the picture, the list and the type's equation
// are in the window, and the equation within its description's visible box.
for (const [width, height] of [[1024, 768], [1280, 720], [1366, 768]]) {
    for (const [how, pick] of Object.entries(pickers)) {
        test(`at ${width} x ${height} a type picked by ${how} leaves picture, list and equation in view`, async () => {
            const page = await pageAt(width, height);
            await page.releasePointer();
            for (const type of [8, 11, 2]) {
                await pick(page, type);
                await waitForDescribed(page, type);
                const found = await boxes(page, {picture: '#canvas', types: '#types', equation: '#about-equation',
                                                 description: '#about-type', picked: `#types li:nth-child(${type})`});
                const view = await viewportAndScroll(page);
                for (const name of ['picture', 'types', 'equation']) {
                    assert.ok(inView(found[name], view), `type ${type}: ${name} ${JSON.stringify(found[name])} ` +
                                                         `lies outside the ${view.width} x ${view.height} window`);
                }
                assert.ok(found.equation.top >= found.description.top &&
                          found.equation.bottom <= found.description.bottom,
                          `type ${type}: the equation ${JSON.stringify(found.equation)} is cut off by its box ` +
                          JSON.stringify(found.description));
                assert.equal(await page.page.$eval(`#types li:nth-child(${type}) button`,
                                                   (button) => button.getAttribute('aria-current')), 'true');
            }
            // The picture is the program's 800 x 600, shown at no less than half the window's width.
            const picture = (await boxes(page, {picture: '#canvas'})).picture;
            assert.ok(picture.right - picture.left >= width / 2 - 1, `picture ${JSON.stringify(picture)}`);
            if (width === 1024) {
                await writeFile(join(sourceDir, 'build-web', 'layout_1024x768.png'), await page.page.screenshot());
            }
            assert.deepEqual(page.errors, []);
            await page.close();
        });
    }
}

// Where the window leaves the room (1366 x 768, and beside the picture at the projector's sizes) every
// description shows whole; the boxes under it stay put whatever type it describes.
for (const [width, height] of [[1366, 768], [1280, 720], [1024, 768]]) {
    test(`at ${width} x ${height} every description shows whole and the buttons stay where they are`, async () => {
        const page = await pageAt(width, height);
        const fixed = {pause: '#pause', cubes: '#toggle-S', apply: '#apply', editor: '#shader-view',
                       next: '#next-type', tabs: '#side-tabs'};
        const first = await boxes(page, fixed);
        const count = await page.page.$$eval('#types button', (buttons) => buttons.length);
        for (let type = 1; type <= count; ++type) {
            await page.page.click(`#types li:nth-child(${type}) button`);
            await waitForDescribed(page, type);
            assert.deepEqual(await boxes(page, fixed), first, `type ${type} moved the controls`);
            const description = await page.page.$eval('#about-type', (box) => [box.scrollHeight, box.clientHeight]);
            assert.ok(description[0] <= description[1], `type ${type}'s description is cut off: ${description}`);
        }
        await page.close();
    });
}

test('a description taller than its box (1366 x 657) scrolls from the keyboard, its equation in view', async () => {
    const page = await pageAt(1366, 657);
    await page.releasePointer();
    await page.page.click('#types li:nth-child(8) button');
    await waitForDescribed(page, 8);
    const scroll = () => page.page.$eval('#about-type', (box) => ({top: box.scrollTop,
                                                                   rest: box.scrollHeight - box.clientHeight}));
    assert.ok((await scroll()).rest > 0, 'the description fits: this case shows nothing');
    const found = await boxes(page, {equation: '#about-equation', description: '#about-type'});
    assert.ok(found.equation.bottom <= found.description.bottom, JSON.stringify(found));
    // Tab from the type reaches the box, and the arrow keys scroll it.
    await page.page.focus('#types li:nth-child(11) button');
    await page.page.keyboard.press('Tab');
    assert.equal(await page.page.evaluate(() => document.activeElement.id), 'about-type');
    await page.page.keyboard.press('ArrowDown');
    await page.page.waitForFunction(() => document.getElementById('about-type').scrollTop > 0);
    await page.close();
});

// Each label of the tuning pane on one line: a word broken inside ("specular Shinynes s") shows as a range of
// two boxes.
for (const [width, height, zoom] of [[1024, 768, 1], [1280, 720, 1], [1366, 768, 1], [683, 384, 2]]) {
    test(`at ${width} x ${height}, ${zoom * 100} %, no tuning label breaks inside its word`, async () => {
        const page = await pageAt(width, height, zoom);
        await page.releasePointer();
        await page.page.click('#tab-tuning');
        const lines = await page.page.$$eval('#tuning th label', (labels) => labels.map((label) => {
            const range = document.createRange();
            range.selectNodeContents(label);
            const tops = new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)));
            return [label.textContent, tops.size];
        }));
        assert.equal(lines.length, 4);
        for (const [label, count] of lines) {
            assert.equal(count, 1, `"${label}" is broken over ${count} lines`);
        }
        const view = await viewportAndScroll(page);
        assert.ok(view.scrollWidth <= view.width, `the page is ${view.scrollWidth} wide in ${view.width}`);
        await page.close();
    });
}

// A failed build's status with its GLSL ES hint, as a learner meets it: whole in its box, the box in the
// window beside Apply.
for (const [width, height] of [[1366, 768], [1366, 657], [1024, 768]]) {
    test(`at ${width} x ${height} a build's error and its GLSL ES hint show whole, Apply beside them`, async () => {
        const page = await pageAt(width, height);
        await page.releasePointer();
        await page.page.evaluate(() => {
            const lines = shippedShaders.fragment.split('\n');
            lines.splice(lines.findIndex((text) => text.startsWith('void main')) + 2, 0,
                         '    vec3 hintProbe = vec3(1.0) * 2;');
            shaderViews.fragment.setText(lines.join('\n'));
        });
        await page.page.click('#apply');
        await page.page.waitForFunction(() => /Hint: GLSL ES/.test(document.getElementById('shader-status').textContent),
                                        {timeout: 60000});
        // Where the side scrolls (1024 x 768), as far as a learner scrolls it to read the status.
        await page.page.$eval('#shader-status', (status) => status.scrollIntoView({block: 'nearest'}));
        const status = await page.page.$eval('#shader-status', (box) => [box.scrollHeight, box.clientHeight]);
        assert.ok(status[0] <= status[1], `the status is cut off: ${status}`);
        const found = await boxes(page, {status: '#shader-status', apply: '#apply'});
        const view = await viewportAndScroll(page);
        assert.ok(inView(found.status, view), `status ${JSON.stringify(found.status)}`);
        if (height === 768 && width === 1366) {
            assert.ok(inView(found.apply, view), `Apply ${JSON.stringify(found.apply)}`);
        }
        await page.close();
    });
}

// A long status (a failed build's log) grows the box to its text within a bound; the editor gives it the
// room, so Apply stays in the window.
test('the shader status grows to its text, up to a bound, and the editor\'s buttons stay in view', async () => {
    const page = await pageAt(1366, 768);
    const measure = () => page.page.evaluate(() => {
        const status = document.getElementById('shader-status');
        const apply = document.getElementById('apply').getBoundingClientRect();
        return {height: status.clientHeight, whole: status.scrollHeight <= status.clientHeight,
                lineHeight: parseFloat(getComputedStyle(status).lineHeight), applyBottom: apply.bottom,
                window: document.documentElement.clientHeight};
    });
    const setStatus = (lines) => page.page.evaluate((count) => {
        document.getElementById('shader-status').textContent = Array.from(
            {length: count}, (_, i) => `ERROR: 0:${i + 12}: 'lightColour' : undeclared identifier`).join(' ');
    }, lines);
    const short = await measure();
    await setStatus(4);
    const four = await measure();
    assert.ok(four.whole, 'four errors are cut off');
    assert.ok(four.height > short.height + four.lineHeight, `the box did not grow: ${JSON.stringify(four)}`);
    assert.ok(four.applyBottom <= four.window, `Apply left the window: ${JSON.stringify(four)}`);
    await setStatus(40);
    const many = await measure();
    assert.ok(!many.whole && many.height <= 8 * many.lineHeight, `no bound: ${JSON.stringify(many)}`);
    assert.ok(many.applyBottom <= many.window, `Apply left the window: ${JSON.stringify(many)}`);
    await page.close();
});

for (const [width, height, zoom] of [[768, 1024, 1], [1024, 768, 1], [683, 384, 2], [960, 540, 2]]) {
    test(`nothing scrolls sideways at ${width} x ${height} CSS pixels, ${zoom * 100} %`, async () => {
        const page = await pageAt(width, height, zoom);
        const view = await viewportAndScroll(page);
        assert.ok(view.scrollWidth <= view.width, `the page is ${view.scrollWidth} wide in ${view.width}`);
        const found = await boxes(page, {...lessonBoxes, fullscreen: '#fullscreen', share: '#share',
                                         tabs: '#side-tabs'});
        for (const [name, box] of Object.entries(found)) {
            assert.ok(box.left >= 0 && box.right <= view.width, `${name} ${JSON.stringify(box)} is cut off`);
        }
        await page.close();
    });
}
