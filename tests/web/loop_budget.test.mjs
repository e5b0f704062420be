// The browser's loop budget as a learner meets it: a loop added in the editor that can run past its budget
// is named, with its line and the limit, in the status after Apply, and the picture goes on; an ordinary
// 32 x 32 nested loop runs whole and is not mentioned.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {browserForTestFile, sourceDir} from './harness.mjs';

const browser = browserForTestFile();
const shippedLines = readFileSync(join(sourceDir, 'assets', 'Brightvale_Lighting_Maps_shader.fs'), 'utf8')
                         .split('\n').length;

// Types `text` on a line of its own after the line clicked in the fragment view (one between two of its
// functions, as it is shown at the start), as a learner adds a function, and presses Apply.
async function addToFragmentShaderAndApply(page, text) {
    await page.page.click('#show-fragment');
    await page.clickIntoShaderView();
    await page.page.keyboard.press('End');
    await page.page.keyboard.sendCharacter('\n' + text);
    await page.page.click('#apply');
}

const shaderStatus = (page) => page.page.$eval('#shader-status', (status) => status.textContent);

test('a loop that can run past the budget is named with its line and the limit; the picture goes on', async () => {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    await page.releasePointer();
    assert.equal(await page.page.evaluate(() => Module.loopLimits), undefined, 'the shipped pair has no loop');

    // The text ends with a newline, so the first line typed is the line after the shipped text's last.
    await addToFragmentShaderAndApply(page, 'float spin(float x)\n{\n    while (true) { x += 1.0; }\n' +
                                                '    return x;\n}\n');
    const status = await shaderStatus(page);
    assert.match(status, /^Applied: /, status);
    // The line of the loop in the text applied, as the editor numbers it.
    const applied = await page.page.evaluate(() => Module.FS.readFile('/Brightvale_Lighting_Maps_shader.fs',
                                                                      {encoding: 'utf8'}));
    assert.equal(applied.split('\n').length, shippedLines + 5);
    const line = applied.split('\n').indexOf('    while (true) { x += 1.0; }') + 1;
    assert.ok(line > 0, 'the loop is in the text applied');
    assert.ok(status.includes(`The loop "while (true)" at line ${line} can run more than 4096 passes: ` +
                              'in the browser each loop stops after 4096.'), status);
    await page.waitForFrames(3);

    // Reset, then an ordinary nested loop: no word of the budget.
    await page.page.click('#reset');
    assert.equal(await shaderStatus(page), 'Applied: the picture shows the edited shaders.');
    await addToFragmentShaderAndApply(page, 'float grid()\n{\n    float sum = 0.0;\n' +
                                                '    for (int i = 0; i < 32; ++i) {\n' +
                                                '        for (int j = 0; j < 32; ++j) { sum += 1.0; }\n    }\n' +
                                                '    return sum;\n}\n');
    assert.equal(await shaderStatus(page), 'Applied: the picture shows the edited shaders.');
    await page.waitForFrames(3);
    assert.deepEqual(page.errors, []);
});
