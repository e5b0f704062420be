// Shared links: three small edits make a link short enough for a chat message (under 2,000 characters) that
// restores the texts, the tuning and the camera exactly; a link past what browsers open is refused; Copy
// works on a page served over plain http.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {drawnEditMarks, lineInSight} from './editor_marks.mjs';
import {browserForTestFile, decodePng, differingPixels} from './harness.mjs';

const browser = browserForTestFile();

async function runningPage(hash = '') {
    const page = await browser.openPage({clock: 0.6, hash});
    await page.page.setViewport({width: 1366, height: 768});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

async function frame(page) {
    await page.waitForFrames(3);
    return decodePng(await page.canvasPng());
}

// Three edits a student makes in a lesson, each on a line of its own, far apart in the text.
function threeEdits(text) {
    const lines = text.split('\n');
    const at = (fraction) => Math.floor(lines.length * fraction);
    lines.splice(at(0.8), 0, '// the half-Lambert wrap: dot(N, L) * 0.5 + 0.5');
    lines[at(0.5)] = lines[at(0.5)] + ' // tried here';
    lines.splice(at(0.2), 1);
    return lines.join('\n');
}

test('a link for three small edits is under 2,000 characters and restores texts, tuning and camera', async (t) => {
    const first = await runningPage();
    const edited = threeEdits(await first.page.evaluate(() => shippedShaders.fragment));
    await first.page.evaluate((text) => shaderViews.fragment.setText(text), edited);
    await first.page.evaluate(() => {
        Module._pageSelectRenderingType(7);
        Module._pageTune(0, 2);
        Module._pageTune(3, 3);
        Module._pageTune(1, 1);
    });
    await first.page.focus('#canvas');
    await first.pointAtCanvas();
    for (let i = 0; i < 4; ++i) {
        await first.page.mouse.wheel({deltaY: -120});
    }
    await first.page.keyboard.down('ArrowUp');
    await first.waitForFrames(10);
    await first.page.keyboard.up('ArrowUp');
    await first.page.click('#apply');
    await first.page.click('#share');
    await first.page.waitForFunction(() => location.hash.includes('e='), {timeout: 60000});
    const address = await first.page.evaluate(() => location.href);
    t.diagnostic(`the link: ${address.length} characters`);
    assert.ok(address.length < 2000, `${address.length} characters`);
    assert.equal(await first.page.$eval('#link-text', (field) => field.value), address);
    const shown = await frame(first);
    const state = await first.page.evaluate(() => latestState);
    await first.close();

    const second = await runningPage(address.slice(address.indexOf('#')));
    await second.page.waitForFunction((text) => shaderViews.fragment.text() === text, {timeout: 60000}, edited);
    await second.page.click('#apply');
    await second.waitForFrames(3);
    const restored = await second.page.evaluate(() => latestState);
    for (const field of ['renderingType', 'shinyLog', 'ambient', 'diffuse', 'specular']) {
        assert.equal(restored[field], state[field], field);
    }
    assert.equal(differingPixels(await frame(second), shown), 0, 'the camera and the tuning give the same picture');
    assert.deepEqual(second.errors, []);
    await second.close();
});

// Three edits close together in the lighting terms, far above the function of the type the link shows: a
// line removed, one changed, one added; and the lines (1-based) the editor marks for them.
function nearbyEdits(text) {
    const lines = text.split('\n');
    const removed = lines.findIndex((line) => line.startsWith('// A = '));
    const changed = lines.findIndex((line) => line.includes('return light.diffuse'));
    const added = lines.findIndex((line) => line.startsWith('vec3 phongTerm('));
    assert.ok(removed >= 0 && removed < changed && changed < added);
    const edited = [...lines.slice(0, removed), ...lines.slice(removed + 1, changed), lines[changed] + ' // tried',
                    ...lines.slice(changed + 1, added), '// added here', ...lines.slice(added)];
    return {text: edited.join('\n'), marks: {edited: [changed, added], removedAbove: [removed + 1]}};
}

test('a link with edits opens with the edited lines marked against the shipped text, the first in sight',
     async () => {
    const first = await runningPage();
    const {text, marks} = nearbyEdits(await first.page.evaluate(() => shippedShaders.fragment));
    await first.page.evaluate((edited) => {
        setEditorTexts({fragment: edited});
        Module._pageSelectRenderingType(7);
    }, text);
    await first.waitForFrames(2);
    await first.page.click('#share');
    await first.page.waitForFunction(() => location.hash.includes('e='), {timeout: 60000});
    const address = await first.page.evaluate(() => location.href);
    await first.close();

    const second = await runningPage(address.slice(address.indexOf('#')));
    await second.page.waitForFunction((edited) => shaderViews.fragment.text() === edited, {timeout: 60000}, text);
    // The link's type shown, and the view still at the edits rather than at that type's function.
    await second.page.waitForFunction(() => latestState?.renderingType === 7, {timeout: 60000});
    await second.waitForFrames(3);
    assert.deepEqual(await drawnEditMarks(second), marks);
    assert.ok(await lineInSight(second, marks.removedAbove[0]), 'the first edited place is in sight');
    // Nothing marked in the vertex shader, which the link left as shipped.
    assert.deepEqual(await second.page.evaluate(() => shaderViews.vertex.view.dom
        .querySelectorAll('.cm-edited-line, .cm-removed-above').length), 0);
    await second.close();
});

test('a link past what browsers open is refused with a message, and the address stays', async () => {
    const page = await runningPage();
    await page.page.evaluate(() => {
        // Nearly incompressible: 3 million random letters in a comment (about 2.3 million characters once packed).
        const letters = Array.from({length: 3000000}, () => String.fromCharCode(97 + Math.floor(Math.random() * 26)));
        shaderViews.fragment.setText(shippedShaders.fragment + '\n// ' + letters.join(''));
    });
    await page.page.click('#share');
    await page.page.waitForFunction(() => document.getElementById('shader-status').classList.contains('failure'),
                                    {timeout: 60000});
    assert.match(await page.page.$eval('#shader-status', (status) => status.textContent), /more than browsers open/);
    assert.equal(await page.page.evaluate(() => location.hash), '');
    await page.close();
});

test('Copy puts the link on the clipboard of a page served over plain http', async () => {
    const page = await runningPage();
    await page.page.click('#share');
    await page.page.waitForFunction(() => !document.getElementById('link-box').hidden, {timeout: 60000});
    await page.page.click('#copy-link');
    await page.page.waitForFunction(() => /copied|Ctrl\+C/.test(document.getElementById('shader-status').textContent),
                                    {timeout: 60000});
    assert.match(await page.page.$eval('#shader-status', (status) => status.textContent), /copied/);
    await page.close();
});
