// The shaders edited in the page and applied to the running program: a changed type, a syntax error marked
// at its line with the previous picture kept, Reset, a shared link, and hostile text that stays text.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {browserForTestFile, decodePng, differingPixelLimit, differingPixels, sourceDir} from './harness.mjs';

const browser = browserForTestFile();
const desktopFrames = process.env.BRIGHTVALE_DESKTOP_FRAMES;
const galleryTime = 0.6;
const shippedFragment = readFileSync(join(sourceDir, 'assets', 'Brightvale_Lighting_Maps_shader.fs'), 'utf8');

// The shipped fragment shader with type 5 returning one constant colour (magenta) from the start of main.
function typeFiveMagenta() {
    const output = /out vec4 (\w+);/.exec(shippedFragment)[1];
    const main = /void main\(\)\s*\{\n/.exec(shippedFragment);
    const at = main.index + main[0].length;
    return shippedFragment.slice(0, at) +
           `    if (renderingType == 5) { ${output} = vec4(1.0, 0.0, 1.0, 1.0); return; }\n` +
           shippedFragment.slice(at);
}

async function openAtGalleryMoment(hash) {
    const page = await browser.openPage({clock: galleryTime, hash});
    await page.page.setViewport({width: 1400, height: 1500});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

async function frameNow(page) {
    await page.waitForFrames(2);
    return decodePng(await page.canvasPng());
}

function desktopFrame(file) {
    assert.ok(desktopFrames, 'BRIGHTVALE_DESKTOP_FRAMES names the desktop frames (scripts/test renders them)');
    return decodePng(readFileSync(join(desktopFrames, file)));
}

function pixelsOfColour(frame, rgb) {
    let count = 0;
    for (let i = 0; i < frame.width * frame.height; ++i) {
        if ([0, 1, 2].every((c) => Math.abs(frame.data[4 * i + c] - rgb[c]) <= 2)) {
            ++count;
        }
    }
    return count;
}

// Replaces the whole text of the fragment view with typed-in text, as a learner would (select all, type).
async function typeIntoFragmentView(page, text) {
    await page.page.click('#show-fragment');
    await page.clickIntoShaderView();
    await page.page.keyboard.down('Control');
    await page.page.keyboard.press('KeyA');
    await page.page.keyboard.up('Control');
    await page.page.keyboard.press('Delete');
    // Inserting at once: typing 13 KB key by key would take minutes; the keys go through the same editor.
    await page.page.keyboard.sendCharacter(text);
}

async function applyWithKeys(page) {
    await page.page.keyboard.down('Control');
    await page.page.keyboard.press('Enter');
    await page.page.keyboard.up('Control');
}

function shaderStatus(page) {
    return page.page.$eval('#shader-status', (status) => status.textContent);
}

test('type 5 edited to a constant colour shows that colour after Apply; Reset gives the shipped frame', async () => {
    const page = await openAtGalleryMoment();
    await page.page.click('#types li:nth-child(5) button');
    const shipped = await frameNow(page);
    assert.ok(differingPixels(shipped, desktopFrame('type_05_diffuse.png')) <= differingPixelLimit);
    assert.equal(pixelsOfColour(shipped, [255, 0, 255]), 0);
    await typeIntoFragmentView(page, typeFiveMagenta());
    await applyWithKeys(page);
    const edited = await frameNow(page);
    assert.ok(pixelsOfColour(edited, [255, 0, 255]) > 20000, 'the objects are magenta');
    assert.match(await shaderStatus(page), /^Applied/);
    // Only type 5 changed: type 6 is the shipped one still.
    await page.page.click('#types li:nth-child(6) button');
    assert.ok(differingPixels(await frameNow(page), desktopFrame('type_06_phong.png')) <= differingPixelLimit);
    await page.page.click('#types li:nth-child(5) button');
    await page.page.click('#reset');
    assert.ok(differingPixels(await frameNow(page), desktopFrame('type_05_diffuse.png')) <= differingPixelLimit);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('a syntax error is marked at its line, its compilation block is printed, and the picture stays', async () => {
    const page = await openAtGalleryMoment();
    const before = await frameNow(page);
    const lines = shippedFragment.split('\n');
    lines.splice(2, 0, 'this is not glsl;');
    const linesBefore = page.lines.length;
    await typeIntoFragmentView(page, lines.join('\n'));
    await page.page.click('#apply');
    await page.waitFor(() => page.lines.slice(linesBefore).some((line) => line.startsWith(' -- ')), 'the report');
    const report = page.lines.slice(linesBefore);
    assert.equal(report[0], 'ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT');
    assert.ok(report.some((line) => /\b0:3\b/.test(line)), report.join('\n'));
    assert.ok(report.includes('ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM'));
    // The editor scrolls to the error's line and draws it at its next frame: wait for that line's mark.
    const markedLines = () => [...document.getElementById('shader-view').shadowRoot
        .querySelectorAll('.cm-editor:not([hidden]) .cm-line.cm-build-error')].map((line) => line.textContent);
    await page.page.waitForFunction(() => document.getElementById('shader-view').shadowRoot
        .querySelector('.cm-editor:not([hidden]) .cm-line.cm-build-error') !== null, {timeout: 60000})
        .catch(() => {});
    assert.deepEqual(await page.page.evaluate(markedLines), ['this is not glsl;']);
    assert.match(await shaderStatus(page), /did not build.*last shaders that did/);
    assert.equal(differingPixels(await frameNow(page), before), 0);
    // The marks go with the next edit.
    await page.page.keyboard.press('End');
    await page.page.keyboard.sendCharacter(' ');
    assert.deepEqual(await page.page.evaluate(() => [...document.getElementById('shader-view').shadowRoot
        .querySelectorAll('.cm-build-error')].length), 0);
    await page.close();
});

test('a shared link carries the edited shader and the settings, and runs it only after Apply', async () => {
    const first = await openAtGalleryMoment();
    await first.page.click('#types li:nth-child(5) button');
    await typeIntoFragmentView(first, typeFiveMagenta());
    await applyWithKeys(first);
    const edited = await frameNow(first);
    await first.page.click('#share');
    // The edits are packed (compressed) before the address changes.
    await first.page.waitForFunction(() => location.hash.includes('e='), {timeout: 60000});
    const address = await first.page.evaluate(() => location.href);
    await first.close();
    const hash = address.slice(address.indexOf('#'));
    assert.match(hash, /e=/);

    const second = await openAtGalleryMoment(hash);
    // The link's settings are taken in the first frame and shown from the next.
    await second.waitForFrames(2);
    assert.match(await shaderStatus(second), /press Apply/);
    // Type 5 from the link, the shipped shader until Apply.
    assert.deepEqual(await second.page.$$eval('#types button[aria-current="true"]', (buttons) =>
        buttons.map((button) => button.textContent)), ['5 diffuse']);
    assert.equal(pixelsOfColour(await frameNow(second), [255, 0, 255]), 0);
    await second.page.click('#apply');
    assert.ok(differingPixels(await frameNow(second), edited) <= differingPixelLimit);
    await second.close();
});

test('hostile text in the address or the editor stays text and never becomes markup', async () => {
    const hostile = '<img src=x onerror="window.hostileRan=1"><script>window.hostileRan=2</script>';
    const hash = '#' + new URLSearchParams({fs: hostile, vs: hostile, type: '<b>6</b>', S: '1"><i>', t: 'x'});
    const page = await openAtGalleryMoment(hash);
    await page.page.click('#apply');
    await page.waitForFrames(3);
    await typeIntoFragmentView(page, hostile);
    await page.page.click('#apply');
    await page.waitForFrames(3);
    const found = await page.page.evaluate(() => {
        const everywhere = [document, document.getElementById('shader-view').shadowRoot];
        return {
            ran: window.hostileRan ?? null,
            images: everywhere.map((root) => root.querySelectorAll('img').length),
            scripts: [...document.scripts].map((script) => script.src.split('/').pop()),
            italic: document.querySelectorAll('i, b').length,
        };
    });
    assert.deepEqual(found, {ran: null, images: [0, 0], scripts: ['editor.js', 'page_input.js', 'page_states.js',
                                                                 'page_data_check.js', 'page_panel.js',
                                                                 'page_editor.js', 'page_controls.js',
                                                                 'page_lesson_state.js', 'page_slow.js',
                                                                 'page_inspector.js', 'page_lobe.js', 'page_lab.js',
                                                                 'Brightvale_Lighting_Maps.js'],
                             italic: 0});
    // The type from the link was no number: the program stays at type 1.
    assert.deepEqual(await page.page.$$eval('#types button[aria-current="true"]', (buttons) =>
        buttons.map((button) => button.textContent)), ['1 vertex colour']);
    assert.ok((await page.page.$eval('#console', (panel) => panel.textContent)).length > 0);
    await page.close();
});

// The shipped fragment shader with type 5 spinning in a loop that never ends, before a constant colour.
function typeFiveEndless() {
    const output = /out vec4 (\w+);/.exec(shippedFragment)[1];
    const main = /void main\(\)\s*\{\n/.exec(shippedFragment);
    const at = main.index + main[0].length;
    return shippedFragment.slice(0, at) +
           '    if (renderingType == 5) {\n        float spun = 0.0;\n' +
           '        for (;;) { spun += 1.0; }\n        while (spun > -1.0) { spun += 1.0; }\n' +
           `        ${output} = vec4(1.0, 0.0, 1.0, 1.0) + 0.0 * spun; return;\n    }\n` +
           shippedFragment.slice(at);
}

// The same text with an extension directive after the version line, which must stay before every
// declaration that the browser's rewrite adds.
function withExtensionDirective(text) {
    const firstLineEnd = text.indexOf('\n') + 1;
    return text.slice(0, firstLineEnd) + '#extension GL_EXT_shader_texture_lod : enable\n' +
           text.slice(firstLineEnd);
}

for (const [name, text] of [['', typeFiveEndless()], [' (after an extension directive)',
                                                        withExtensionDirective(typeFiveEndless())]]) {
    test(`an endless loop applied from a shared link ends at its iteration budget, and the page goes on${name}`,
         async () => {
             const hash = '#' + new URLSearchParams({fs: text, type: '5'});
             const page = await openAtGalleryMoment(hash);
             await page.page.click('#apply');
             // Frames go on: every loop of the text stops at its budget.
             const edited = await frameNow(page);
             assert.match(await shaderStatus(page), /^Applied/);
             assert.ok(pixelsOfColour(edited, [255, 0, 255]) > 20000, 'the objects are magenta');
             await page.waitForFrames(10);
             assert.deepEqual(page.errors, []);
             await page.close();
         });
}

test('setEditorTexts leaves texts unapplied; each build that succeeds tells shaderAppliedListeners its texts',
     async () => {
    const page = await openAtGalleryMoment();
    await page.page.evaluate(() => {
        window.heardApplied = [];
        shaderAppliedListeners.push((texts) => window.heardApplied.push(texts));
    });
    const magenta = typeFiveMagenta();
    // Only the stage given changes, and nothing runs until Apply.
    await page.page.evaluate((text) => setEditorTexts({fragment: text}), magenta);
    const put = await page.page.evaluate(() => ({
        fragment: shaderViews.fragment.text(), vertex: shaderViews.vertex.text(),
        applied: appliedTexts.fragment === shippedShaders.fragment, vertexShipped: shippedShaders.vertex,
    }));
    assert.equal(put.fragment, magenta);
    assert.equal(put.vertex, put.vertexShipped);
    assert.ok(put.applied);
    assert.deepEqual(await page.page.evaluate(() => heardApplied), []);
    // Apply, a build that fails, then Reset: the listeners hear the two that built, in order.
    assert.equal(await page.page.evaluate(() => applyShaders()), true);
    await page.page.evaluate(() => setEditorTexts({fragment: 'this is not glsl;'}));
    assert.equal(await page.page.evaluate(() => applyShaders()), false);
    assert.equal(await page.page.evaluate(() => resetShaders()), true);
    const heard = await page.page.evaluate(() => heardApplied);
    assert.deepEqual(heard.map((texts) => texts.fragment === magenta), [true, false]);
    assert.equal(heard[1].fragment, shippedFragment);
    assert.ok(heard.every((texts) => texts.vertex === put.vertexShipped));
    await page.close();
});
