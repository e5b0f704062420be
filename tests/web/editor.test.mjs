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

test('edits are kept in the browser, leaving asks first, and the page offers them back', async () => {
    const page = await runningPage();
    await page.clickIntoShaderView();
    await page.page.keyboard.type('// kept edit ');
    const edited = await page.page.evaluate(() => shaderViews.fragment.text());
    await page.page.waitForFunction(
        (text) => JSON.parse(localStorage.getItem('brightvale-shader-edits') ?? '{}').fragment === text,
        {timeout: 60000}, edited);
    const dialogs = [];
    page.page.on('dialog', (dialog) => {
        dialogs.push(dialog.type());
        dialog.accept();
    });
    await page.page.reload();
    assert.deepEqual(dialogs, ['beforeunload']);
    await page.waitUntilRunning();
    await page.page.waitForFunction(() => !document.getElementById('kept-box').hidden, {timeout: 60000});
    await page.page.click('#restore-kept');
    assert.equal(await page.page.evaluate(() => shaderViews.fragment.text()), edited);
    // Applied, the edits no longer hold the page.
    await page.page.click('#apply');
    await page.page.reload();
    assert.deepEqual(dialogs, ['beforeunload']);
    await page.page.evaluate(() => localStorage.clear());
    await page.close();
});
