// The page under an accessibility engine (axe-core): no violation at 1366 x 768 and 1024 x 768, in each side
// tab and in the editor's vertex stage. axe's source is evaluated in the page through the DevTools protocol,
// which the page's Content-Security-Policy does not govern: the policy stays as learners receive it (a
// <script> added by the test would be refused by it).
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFile} from 'node:fs/promises';
import {createRequire} from 'node:module';
import {browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();
const axeSource = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Each view a learner reaches: a side tab chosen by its button, and for the editor its vertex stage too.
const views = [
    {name: 'Shader editor', clicks: ['#tab-shaders', '#show-fragment']},
    {name: 'Shader editor, vertex stage', clicks: ['#tab-shaders', '#show-vertex']},
    {name: 'Inspector', clicks: ['#tab-inspector']},
    // The Inspect mode on and a lit pixel picked: the record, its tables and swatches, the lobe's marks.
    {name: 'Inspector, a pixel inspected', clicks: ['#tab-inspector'], then: async (page) => {
        await page.page.click('#inspect-mode');
        await page.page.evaluate(() => inspectPixel(400, 300));
        await page.page.waitForFunction(() => Module.inspection?.gpu, {timeout: 60000});
    }},
    {name: 'Lab', clicks: ['#tab-lab']},
    // The split view on beside the lab: the halves' labels and divider over the picture.
    {name: 'Lab, the split view on', clicks: ['#tab-lab'], then: (page) => page.page.evaluate(
        () => setLessonState({split: {on: true, rightType: 7}}))},
    {name: 'Tuning', clicks: ['#tab-tuning']},
    {name: 'Output', clicks: ['#tab-output']},
    {name: 'Keys', clicks: ['#tab-keys']},
];

// Every violation as "id (impact): target, target…", one a line, so a failure says what to mend and where.
function violationLines(violations) {
    return violations.map((violation) => `${violation.id} (${violation.impact}): ` +
                                         violation.nodes.map((node) => node.target.join(' >>> ')).join(', '));
}

for (const [width, height] of [[1366, 768], [1024, 768]]) {
    test(`axe finds no violation at ${width} x ${height} in any tab`, async () => {
        const page = await browser.openPage({clock: 0.6});
        await page.page.setViewport({width, height});
        await page.waitUntilRunning();
        await page.releasePointer();
        await page.page.waitForFunction(() => document.querySelectorAll('#types button').length > 0 &&
                                              document.getElementById('about-name').textContent !== '',
                                        {timeout: 60000});
        await page.page.evaluate(axeSource);
        const found = [];
        for (const view of views) {
            for (const selector of view.clicks) {
                await page.page.click(selector);
            }
            await page.page.waitForFunction((last) => document.querySelector(last).getAttribute('aria-selected') ===
                                                          'true', {}, view.clicks.at(-1));
            await view.then?.(page);
            await page.waitForFrames(1);
            const violations = await page.page.evaluate(
                () => axe.run(document, {resultTypes: ['violations']}).then((results) => results.violations.map(
                    ({id, impact, nodes}) => ({id, impact, nodes: nodes.map(({target}) => ({target}))}))));
            found.push(...violationLines(violations).map((line) => `${view.name}: ${line}`));
        }
        assert.deepEqual(found, [], `axe at ${width} x ${height}:\n${found.join('\n')}`);
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}
