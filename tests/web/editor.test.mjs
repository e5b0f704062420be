// The editor a student works in: Ctrl+F finds and replaces in the text; an error that GLSL ES makes of what
// desktop GLSL accepts (an int where a float is meant) gets a hint beside the driver's words.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();

async function runningPage() {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width: 1366, height: 768});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

const inView = (selector) => `#shader-view >>> .cm-editor:not([hidden]) ${selector}`;

test('Ctrl+F finds a word in the editor, and replace all replaces every one', async () => {
    const page = await runningPage();
    const shipped = await page.page.evaluate(() => shippedShaders.fragment);
    const count = shipped.split('fragColour').length - 1;
    assert.ok(count > 0);
    await page.clickIntoShaderView();
    await page.page.keyboard.down('Control');
    await page.page.keyboard.press('KeyF');
    await page.page.keyboard.up('Control');
    const field = await page.page.waitForSelector(inView('.cm-search input[name="search"]'), {timeout: 60000});
    await field.type('fragColour');
    await page.page.keyboard.press('Enter');
    await page.page.waitForFunction(() => {
        const view = shaderViews.fragment.view;
        const {from, to} = view.state.selection.main;
        return view.state.sliceDoc(from, to) === 'fragColour';
    }, {timeout: 60000});
    await (await page.page.$(inView('.cm-search input[name="replace"]'))).type('outColour');
    await (await page.page.$(inView('.cm-search button[name="replaceAll"]'))).click();
    const text = await page.page.evaluate(() => shaderViews.fragment.text());
    assert.equal(text.split('fragColour').length - 1, 0);
    assert.equal(text.split('outColour').length - 1, count);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('an int where GLSL ES wants a float is marked at its line with a hint', async () => {
    const page = await runningPage();
    const line = await page.page.evaluate(() => {
        const lines = shippedShaders.fragment.split('\n');
        const at = lines.findIndex((text) => text.startsWith('void main')) + 2;
        lines.splice(at, 0, '    vec3 hintProbe = vec3(1.0) * 2;');
        shaderViews.fragment.setText(lines.join('\n'));
        return at + 1;
    });
    await page.page.click('#apply');
    await page.page.waitForFunction(() => document.getElementById('shader-status').classList.contains('failure'),
                                    {timeout: 60000});
    const status = await page.page.$eval('#shader-status', (element) => element.textContent);
    assert.match(status, new RegExp(`line ${line} of the fragment shader`));
    assert.match(status, /Hint: GLSL ES turns no int into a float/);
    await page.close();
});

// The kept copy of one file, as the page keeps it ({text, saved}), or null.
function keptCopy(page, stage) {
    return page.page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null'),
                              `brightvale-shader-edits.${stage}`);
}

function waitUntilKept(page, stage, text) {
    return page.page.waitForFunction(
        (key, wanted) => JSON.parse(localStorage.getItem(key) ?? '{}').text === wanted,
        {timeout: 60000}, `brightvale-shader-edits.${stage}`, text);
}

// A page whose browser keeps no edits yet (an earlier test's would be offered, and held).
async function pageKeepingNothing() {
    const page = await runningPage();
    await page.page.evaluate(() => localStorage.clear());
    await reloaded(page);
    return page;
}

// Reloads the page, accepting the question that unapplied edits ask, and waits for its first frame.
async function reloaded(page) {
    page.page.removeAllListeners('dialog');
    page.page.on('dialog', (dialog) => dialog.accept());
    await page.page.reload();
    await page.waitUntilRunning();
    await page.releasePointer();
}

test('edits are kept in the browser per file, leaving asks first, and the page offers them back', async () => {
    const page = await pageKeepingNothing();
    page.page.removeAllListeners('dialog');
    await page.clickIntoShaderView();
    await page.page.keyboard.type('// kept edit ');
    const edited = await page.page.evaluate(() => shaderViews.fragment.text());
    await waitUntilKept(page, 'fragment', edited);
    // The vertex shader's edit is kept beside the fragment's, which stays as it was.
    const vertexEdited = await page.page.evaluate(() => {
        shaderViews.vertex.setText(shippedShaders.vertex + '\n// vertex edit');
        return shaderViews.vertex.text();
    });
    await waitUntilKept(page, 'vertex', vertexEdited);
    assert.equal((await keptCopy(page, 'fragment')).text, edited);
    const dialogs = [];
    page.page.on('dialog', (dialog) => {
        dialogs.push(dialog.type());
        dialog.accept();
    });
    await page.page.reload();
    assert.deepEqual(dialogs, ['beforeunload']);
    await page.waitUntilRunning();
    await page.page.waitForFunction(() => !document.getElementById('kept-box').hidden, {timeout: 60000});
    assert.match(await page.page.$eval('#kept-when', (when) => when.textContent),
                 /^Brightvale_Lighting_Maps_shader\.fs \(.+\) and Brightvale_Lighting_Maps_shader\.vs \(.+\)$/);
    await page.page.click('#restore-kept');
    assert.deepEqual(await page.page.evaluate(() => [shaderViews.fragment.text(), shaderViews.vertex.text()]),
                     [edited, vertexEdited]);
    // The fragment shader back as shipped: its copy goes, the vertex shader's stays.
    await page.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment));
    await page.page.waitForFunction(() => localStorage.getItem('brightvale-shader-edits.fragment') === null,
                                    {timeout: 60000});
    assert.equal((await keptCopy(page, 'vertex')).text, vertexEdited);
    // Applied, the edits no longer hold the page.
    await page.page.click('#apply');
    await page.page.reload();
    assert.deepEqual(dialogs, ['beforeunload']);
    await page.page.evaluate(() => localStorage.clear());
    await page.close();
});

for (const [width, height] of [[1366, 768], [1024, 768]]) {
    test(`at ${width} x ${height} a reload shows the offer in view, and keys typed before choosing keep the copy`,
         async () => {
        const page = await pageKeepingNothing();
        await page.page.setViewport({width, height});
        const edited = await page.page.evaluate(() => {
            shaderViews.fragment.setText(shippedShaders.fragment.replace('max(dot(N, s.L), 0.0)',
                                                                         'dot(N, s.L) * 0.5 + 0.5'));
            return shaderViews.fragment.text();
        });
        await waitUntilKept(page, 'fragment', edited);
        const kept = await keptCopy(page, 'fragment');
        await reloaded(page);
        await page.page.waitForFunction(() => !document.getElementById('kept-box').hidden, {timeout: 60000});
        const inView = () => page.page.$eval('#kept-box', (box) => {
            const {top, bottom, left, right} = box.getBoundingClientRect();
            return top >= 0 && left >= 0 && bottom <= innerHeight && right <= innerWidth && bottom > top;
        });
        assert.ok(await inView(), 'the offer is within the viewport');
        // Stray keys in the editor, and a reload that keeps what is pending at once: the copy is the same.
        await page.clickIntoShaderView();
        await page.page.keyboard.type('stray keys');
        await page.page.keyboard.press('Enter');
        assert.match(await page.page.evaluate(() => shaderViews.fragment.text()), /stray keys/);
        await reloaded(page);
        assert.deepEqual(await keptCopy(page, 'fragment'), kept);
        await page.page.waitForFunction(() => !document.getElementById('kept-box').hidden, {timeout: 60000});
        assert.ok(await inView(), 'the offer is within the viewport again');
        // Discarded, the copy goes, and the edits from then on are kept again.
        await page.page.click('#discard-kept');
        assert.equal(await keptCopy(page, 'fragment'), null);
        assert.equal(await page.page.$eval('#kept-box', (box) => box.hidden), true);
        const later = await page.page.evaluate(() => {
            shaderViews.fragment.setText(shippedShaders.fragment + '\n// later');
            return shaderViews.fragment.text();
        });
        await waitUntilKept(page, 'fragment', later);
        await page.page.evaluate(() => localStorage.clear());
        await page.close();
    });
}

test('the earlier page\'s kept record of both files is offered, and only the files it changed', async () => {
    const page = await runningPage();
    const fragment = await page.page.evaluate(() => {
        const text = shippedShaders.fragment + '\n// earlier page';
        localStorage.clear();
        localStorage.setItem('brightvale-shader-edits',
                             JSON.stringify({vertex: shippedShaders.vertex, fragment: text, saved: 0}));
        return text;
    });
    await reloaded(page);
    await page.page.waitForFunction(() => !document.getElementById('kept-box').hidden, {timeout: 60000});
    assert.match(await page.page.$eval('#kept-when', (when) => when.textContent),
                 /^Brightvale_Lighting_Maps_shader\.fs \([^)]+\)$/);
    await page.page.click('#restore-kept');
    assert.equal(await page.page.evaluate(() => shaderViews.fragment.text()), fragment);
    assert.equal(await page.page.evaluate(() => localStorage.getItem('brightvale-shader-edits')), null);
    assert.equal((await keptCopy(page, 'fragment')).text, fragment);
    await page.page.evaluate(() => localStorage.clear());
    await page.close();
});

// The lines of the shown view marked as the last build's errors, and whether each is drawn within the view's box.
function markedErrorLines(page) {
    return page.page.evaluate(() => {
        const root = document.getElementById('shader-view').shadowRoot;
        const scroller = root.querySelector('.cm-editor:not([hidden]) .cm-scroller').getBoundingClientRect();
        return [...root.querySelectorAll('.cm-editor:not([hidden]) .cm-line.cm-build-error')].map((line) => {
            const box = line.getBoundingClientRect();
            return {text: line.textContent, inView: box.top >= scroller.top && box.bottom <= scroller.bottom};
        });
    });
}

test('an error on a line before a "}" is marked at that line, scrolled into view', async () => {
    const page = await runningPage();
    const cases = [
        // A missing ";": the parser stops at the "}" of the next line.
        ['    return light.ambient * Ka;', '    return light.ambient * Ka', /syntax error/],
        // A name never declared: reported at its own line.
        ['    return light.ambient * Ka;', '    return light.ambient * Ka * undeclaredScale;', /undeclaredScale/],
    ];
    for (const [shipped, broken, said] of cases) {
        const line = await page.page.evaluate((from, to) => {
            const lines = shippedShaders.fragment.split('\n');
            const at = lines.indexOf(from);
            lines[at] = to;
            shaderViews.fragment.setText(lines.join('\n'));
            // From the top of the text: the error lies far below.
            shaderViews.fragment.showLine(1);
            return {at: at + 1, next: lines[at + 1]};
        }, shipped, broken);
        assert.equal(line.next, '}');
        await page.page.click('#apply');
        await page.page.waitForFunction(() => document.getElementById('shader-status').classList.contains('failure'),
                                        {timeout: 60000});
        await page.waitForFrames(2);
        assert.deepEqual(await markedErrorLines(page), [{text: broken, inView: true}], broken);
        const status = await page.page.$eval('#shader-status', (element) => element.textContent);
        assert.match(status, new RegExp(`line ${line.at} of the fragment shader`));
        assert.match(status, said);
        await page.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment));
    }
    await page.close();
});
