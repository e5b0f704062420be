// The page shows the shader pair the program runs, highlighted and with line numbers, and keys typed in the
// shader view stay there: they never reach the program.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFile} from 'node:fs/promises';
import {join} from 'node:path';
import {browserForTestFile, sourceDir} from './harness.mjs';

const browser = browserForTestFile();

// The lines of the shown view that are drawn (the view draws those in sight).
function drawnLines(page) {
    return page.page.evaluate(() => {
        const root = document.getElementById('shader-view').shadowRoot;
        const shown = [...root.querySelectorAll('.cm-editor')].find((view) => !view.hidden);
        return {
            lines: [...shown.querySelectorAll('.cm-line')].map((line) => line.textContent),
            numbers: [...shown.querySelectorAll('.cm-lineNumbers .cm-gutterElement')]
                         .filter((cell) => cell.style.visibility !== 'hidden').map((cell) => cell.textContent),
        };
    });
}

test('the fragment and vertex shaders are shown as shipped, one tab at a time, with line numbers', async () => {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    await page.releasePointer();
    for (const [tab, file] of [['#show-fragment', 'Brightvale_Lighting_Maps_shader.fs'],
                               ['#show-vertex', 'Brightvale_Lighting_Maps_shader.vs']]) {
        await page.page.click(tab);
        assert.equal(await page.page.$eval(tab, (button) => button.getAttribute('aria-selected')), 'true');
        // One view on the page at a time: the other takes no room at all.
        const shownViews = await page.page.evaluate(() => [...document.getElementById('shader-view').shadowRoot
            .querySelectorAll('.cm-editor')].filter((view) => view.offsetHeight > 0).length);
        assert.equal(shownViews, 1);
        const shipped = (await readFile(join(sourceDir, 'assets', file), 'utf8')).split('\n');
        // Every drawn line is one of the shipped text's (the view draws the lines in sight), in its order.
        const top = await drawnLines(page);
        assert.ok(top.lines.length >= 10, file);
        let from = 0;
        for (const line of top.lines) {
            const at = shipped.indexOf(line, from);
            assert.ok(at >= 0, `${file}: ${line}`);
            from = at + 1;
        }
        assert.ok(top.numbers.length >= 10);
        // The end of the text, reached from the keyboard in the view.
        await page.clickIntoShaderView();
        await page.page.keyboard.down('Control');
        await page.page.keyboard.press('End');
        await page.page.keyboard.up('Control');
        await page.page.waitForFunction(
            (count) => [...document.getElementById('shader-view').shadowRoot.querySelectorAll(
                           '.cm-editor:not([hidden]) .cm-lineNumbers .cm-gutterElement')]
                           .some((cell) => cell.textContent === count),
            {timeout: 10000}, String(shipped.length));
        const bottom = await drawnLines(page);
        assert.deepEqual(bottom.lines.slice(-3), shipped.slice(-3), file);
    }
    // Back to the fragment shader: its view as it was left, at the end of the text.
    await page.page.click('#show-fragment');
    assert.equal(await page.page.$eval('#show-vertex', (button) => button.getAttribute('aria-selected')), 'false');
    const fragment = (await readFile(join(sourceDir, 'assets', 'Brightvale_Lighting_Maps_shader.fs'), 'utf8'))
                         .split('\n');
    assert.deepEqual((await drawnLines(page)).lines.slice(-3), fragment.slice(-3));
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('keys typed in the shader view never reach the program; over the canvas they do', async () => {
    const page = await browser.openPage();
    // Tall enough to show the canvas and the view together, so that neither click scrolls the other away.
    await page.page.setViewport({width: 1600, height: 1400});
    await page.waitUntilRunning();
    const linesBefore = page.lines.length;
    await page.releasePointer();
    // R, S and M typed in the view are text: the type, the shapes and the materials stay.
    await page.clickIntoShaderView();
    await page.page.keyboard.type('rsm');
    await page.waitForFrames(5);
    assert.deepEqual(page.lines.slice(linesBefore), []);
    assert.deepEqual(await page.page.$$eval('#types button[aria-current="true"], [aria-pressed="true"]',
                                            (marked) => marked.map((element) => element.id || element.textContent)),
                     ['1 vertex colour']);
    // The same with the canvas focused: the program sees Shift and echoes the ambient step.
    await page.page.focus('#canvas');
    await page.pointAtCanvas();
    await page.page.keyboard.down('Shift');
    await page.page.mouse.wheel({deltaY: -120});
    await page.page.keyboard.up('Shift');
    await page.waitFor(() => page.lines.length > linesBefore, 'the echo line');
    assert.equal(page.lines.length, linesBefore + 1);
    assert.match(page.lines[linesBefore], /^Shift held, ambientIntensity 0\.2/);
    await page.close();
});

test('the current type\'s function comes into view in the fragment shader, and the picture says the type', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width: 1600, height: 1400});
    await page.waitUntilRunning();
    await page.releasePointer();
    for (const [type, name] of [[6, 'Phong'], [9, 'normal map'], [2, 'colour texture']]) {
        await page.page.click(`#types li:nth-child(${type}) button`);
        await page.waitForFrames(2);
        // The view draws only what is in sight, of the page too: scrolled to, not scrolled within.
        await page.page.$eval('#shader-view', (host) => host.scrollIntoView({block: 'center'}));
        await page.waitForFrames(2);
        const top = await drawnLines(page);
        assert.ok(top.lines.some((line) => line.startsWith(`// Type ${type}: `)), `type ${type}: ${top.lines[0]}`);
        assert.match(await page.page.$eval('#canvas', (canvas) => canvas.getAttribute('aria-label')),
                     new RegExp(`rendering type ${type}, ${name}, squares`));
    }
    await page.close();
});
