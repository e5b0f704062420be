// Shared links made to hurt the page: hundreds of thousands of edits, a decompression bomb, texts past what a
// shader file may hold, edits that do not fit the shipped text, lengths of other shipped shaders, and
// settings outside the page's ranges. Each is read or refused with its message while the page goes on
// answering (no task of seconds) and its renderer stays under 1 GiB.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {assertWithinBounds, recordLongTasks, resetRendererPeaks} from './bounds.mjs';
import {browserForTestFile} from './harness.mjs';
import {bombLink, linkOf} from './hostile_links.mjs';

const browser = browserForTestFile();
const shaderFileLimit = 4 * 1024 * 1024;

let shipped = null;
async function shippedTexts() {
    if (!shipped) {
        const page = await browser.openPage();
        await page.page.waitForFunction(() => typeof shippedShaders.fragment === 'string', {timeout: 60000});
        shipped = await page.page.evaluate(() => ({...shippedShaders}));
        await page.close();
    }
    return shipped;
}

// Opens the link and waits for the shader status to say `expected`; returns the page and the bounds kept.
async function opened(hash, expected, what) {
    resetRendererPeaks(browser.browser());
    const page = await browser.openPage({hash, beforeScripts: [recordLongTasks]});
    await page.waitUntilRunning();
    await page.page.waitForFunction((pattern) => new RegExp(pattern).test(
        document.getElementById('shader-status').textContent), {timeout: 120000}, expected.source);
    const bounds = await assertWithinBounds(assert, browser.browser(), page, what);
    return {page, bounds, status: await page.page.$eval('#shader-status', (line) => line.textContent)};
}

test('a link of 400,000 small edits opens with every edit, its decoding linear', async (t) => {
    const {fragment, vertex} = await shippedTexts();
    const lines = fragment.split('\n');
    const count = 400000;
    const edits = Array.from({length: count}, (unused, i) => [Math.floor((i * lines.length) / count), 0, 'x']);
    const hash = linkOf({f: edits, n: [vertex.length, fragment.length]});
    // Each shipped line after the inserted lines that stand before it.
    const expected = lines.map((line, at) => {
        const before = Math.ceil(((at + 1) * count) / lines.length) - Math.ceil((at * count) / lines.length);
        return 'x\n'.repeat(before) + line;
    }).join('\n');
    const {page, bounds} = await opened(hash, /carries edited shaders/, '400,000 edits');
    t.diagnostic(`${hash.length} characters; longest task ${Math.round(bounds.longest)} ms, renderer peak ` +
                 `${Math.round(bounds.peak / 1024)} MiB`);
    assert.equal(await page.page.evaluate(() => shaderViews.fragment.text()), expected);
    await page.close();
});

test('links past what a shader file may hold are refused, whatever they inflate to; one at the limit opens',
     async (t) => {
    const {fragment, vertex} = await shippedTexts();
    const n = [vertex.length, fragment.length];
    // The fragment shader with a last comment line that brings it to `bytes` bytes.
    const sized = (bytes) => {
        const lines = fragment.split('\n');
        const padding = bytes - fragment.length - 3;
        return {f: [[lines.length, 0, '//' + 'a'.repeat(padding)]], n};
    };
    const cases = [
        {what: 'a decompression bomb of 500 MiB', hash: await bombLink(500 << 20), refused: true},
        {what: 'one line of 5 MiB', hash: linkOf({f: [[0, 0, 'a'.repeat(5 << 20)]], n}), refused: true},
        {what: 'a text one byte past the limit', hash: linkOf(sized(shaderFileLimit + 1)), refused: true},
        {what: 'a text at the limit', hash: linkOf(sized(shaderFileLimit)), refused: false},
    ];
    for (const {what, hash, refused} of cases) {
        const {page, bounds, status} = await opened(hash, /carries edited shaders|longer than/, what);
        t.diagnostic(`${what}: ${hash.length} characters; longest task ${Math.round(bounds.longest)} ms, ` +
                     `renderer peak ${Math.round(bounds.peak / 1024)} MiB`);
        const shown = await page.page.evaluate(() => shaderViews.fragment.text().length);
        if (refused) {
            assert.match(status, /longer than the 4,194,304 bytes \(4 MiB\) a shader file may hold/, what);
            assert.equal(shown, fragment.length, `${what}: the editor shows the shipped shader`);
        } else {
            assert.match(status, /carries edited shaders/, what);
            assert.equal(shown, shaderFileLimit, what);
        }
        await page.close();
    }
});

test('edits that do not fit the shipped text are refused as unreadable', async () => {
    const {fragment, vertex} = await shippedTexts();
    const end = fragment.split('\n').length;
    const n = [vertex.length, fragment.length];
    const cases = [
        ['out of order', [[5, 0, 'x'], [3, 0, 'y']]],
        ['overlapping', [[5, 3, 'x'], [6, 0, 'y']]],
        ['past the end', [[end, 1, 'x']]],
        ['a negative count', [[4, -1, 'x']]],
        ['a line that is no text', [[0, 0, 5]]],
        ['not a list', 'void main() {}'],
    ];
    for (const [what, edits] of cases) {
        const {page} = await opened(linkOf({f: edits, n}), /could not be read|carries edited/, what);
        assert.match(await page.page.$eval('#shader-status', (line) => line.textContent), /could not be read/, what);
        assert.equal(await page.page.evaluate(() => shaderViews.fragment.text()), fragment, what);
        await page.close();
    }
});

test('a link tells shaders shipped with other lengths, stage by stage, and a shared one is this page\'s own',
     async () => {
    // The page's own Share: no note.
    const first = await browser.openPage();
    await first.waitUntilRunning();
    await first.releasePointer();
    await first.page.evaluate(() => {
        shaderViews.vertex.setText(shippedShaders.vertex + '\n// v');
        shaderViews.fragment.setText(shippedShaders.fragment + '\n// f');
    });
    await first.page.click('#share');
    await first.page.waitForFunction(() => location.hash.includes('e='), {timeout: 60000});
    const shared = await first.page.evaluate(() => location.hash);
    await first.close();
    const own = await opened(shared, /carries edited shaders/, 'the page\'s own link');
    assert.doesNotMatch(own.status, /other shipped/);
    await own.page.close();

    const {fragment, vertex} = await shippedTexts();
    const edit = [[0, 0, '// edited']];
    const cases = [
        ['the vertex shader\'s length differs', {v: edit, n: [vertex.length + 1, fragment.length]}, true],
        ['the fragment shader\'s length differs', {f: edit, n: [vertex.length, fragment.length - 1]}, true],
        ['the lengths in the other order', {v: edit, f: edit, n: [fragment.length, vertex.length]}, true],
        ['the vertex shader\'s length differs, only the fragment edited', {f: edit, n: [0, fragment.length]}, false],
    ];
    for (const [what, value, note] of cases) {
        const {page, status} = await opened(linkOf(value), /carries edited shaders/, what);
        assert.equal(/made from other shipped shaders/.test(status), note, `${what}: ${status}`);
        await page.close();
    }
});

test('settings outside the page\'s ranges are left as they were and named; those within are taken', async () => {
    const cases = [
        {hash: '#type=5&S=1&t=1e300', refused: ['t=1e300'], state: {renderingType: 5, toggleS: 1, paused: false}},
        {hash: '#type=99&S=2&M=1&t=-1&x=99&i=1,2,300&c=1e300,0,0,0,0,45',
         refused: ['type=99', 'S=2', 't=-1', 'x=99', 'i=1,2,300', 'c=1e300,0,0,0,0,45'],
         state: {renderingType: 1, toggleM: 1, paused: false}},
        {hash: '#t=abc&c=0,0,3,-90,0', refused: ['t=abc', 'c=0,0,3,-90,0'], state: {paused: false}},
        {hash: '#type=3&t=2.5&x=3&i=2,9,4&c=0.5,0.25,4,4.5,0.25,30', refused: [],
         state: {renderingType: 3, paused: true, seconds: 2.5, shinyLog: 3}},
    ];
    for (const {hash, refused, state} of cases) {
        resetRendererPeaks(browser.browser());
        const page = await browser.openPage({hash, beforeScripts: [recordLongTasks]});
        await page.waitUntilRunning();
        // The settings are taken at the first state; the next frames show them.
        await page.waitForFrames(3);
        const status = await page.page.$eval('#shader-status', (line) => line.textContent);
        for (const value of refused) {
            assert.ok(status.includes(value + ' ('), `${hash}: ${value} named in "${status}"`);
        }
        assert.equal(/outside what the page shows/.test(status), refused.length > 0, `${hash}: "${status}"`);
        const shown = await page.page.evaluate(() => latestState);
        for (const [field, value] of Object.entries(state)) {
            assert.equal(shown[field], value, `${hash}: ${field}`);
        }
        assert.ok(shown.seconds < 1e6, `${hash}: the clock shows ${shown.seconds} s`);
        if (refused.length === 0) {
            await page.page.evaluate(() => Module._pageAskCamera());
            const camera = await page.page.evaluate(() => Module.camera);
            assert.deepEqual([camera.x, camera.y, camera.z, camera.yaw, camera.pitch, camera.zoom],
                             [0.5, 0.25, 4, 4.5, 0.25, 30]);
            assert.deepEqual([shown.ambient, shown.diffuse, shown.specular].map((value) => Math.round(value * 10)),
                             [2, 9, 4]);
        }
        await assertWithinBounds(assert, browser.browser(), page, hash);
        await page.close();
    }
});
