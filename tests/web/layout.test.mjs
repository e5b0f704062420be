// The page's layout in a classroom's windows: at 1366 x 768 the picture, the type list, the time controls
// and the editor on one screen without scrolling; boxes whose content changes keep their height, so the
// buttons under them stay put; nothing scrolls sideways from 768 pixels up or at 200 % zoom; the picture
// scales while the program draws 800 x 600.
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

test('the buttons stay where they are whatever type is described', async () => {
    const page = await pageAt(1366, 768);
    const fixed = {pause: '#pause', cubes: '#toggle-S', apply: '#apply', editor: '#shader-view', next: '#next-type'};
    const first = await boxes(page, fixed);
    const count = await page.page.$$eval('#types button', (buttons) => buttons.length);
    for (let type = 1; type <= count; ++type) {
        await page.page.click(`#types li:nth-child(${type}) button`);
        await page.page.waitForFunction((wanted) => document.getElementById('about-name').textContent
                                                        .startsWith(`${wanted} `), {timeout: 60000}, type);
        assert.deepEqual(await boxes(page, fixed), first, `type ${type} moved the controls`);
    }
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
