// One description of the rendering types, docs/rendering_types.json, behind both the table of
// docs/rendering_types.md and the page's panel: the table is the one made from it, and the page shows it for
// the type on screen.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {readmeWithTable, renderingTypes, tablePath} from '../../tools/rendering_types_table.mjs';
import {browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();
const types = renderingTypes();
const plain = (text) => text.replaceAll('`', '');

test('the table of types in docs/rendering_types.md is the one made from docs/rendering_types.json', () => {
    const readme = readFileSync(tablePath, 'utf8');
    assert.equal(readmeWithTable(readme, types), readme,
                 'run node tools/rendering_types_table.mjs --write after changing docs/rendering_types.json');
    assert.deepEqual(types.map((t) => t.type), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
});

test('the panel names every type and shows the chosen one\'s description, equation and reads', async () => {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width: 1400, height: 1000});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.waitForFunction(() => document.getElementById('about-name').textContent !== '');
    assert.deepEqual(await page.page.$$eval('#types button', (buttons) => buttons.map((b) => b.textContent)),
                     types.map((t) => `${t.type} ${t.name}`));
    for (const chosen of [types[5], types[10], types[0]]) {
        await page.page.click(`#types li:nth-child(${chosen.type}) button`);
        await page.waitForFrames(2);
        const shown = await page.page.evaluate(() => Object.fromEntries(
            ['name', 'shows', 'equation', 'reads'].map((field) => [field,
                document.getElementById('about-' + field).textContent])));
        assert.deepEqual(shown, {name: `${chosen.type} ${chosen.name}`, shows: plain(chosen.shows),
                                 equation: plain(chosen.equation), reads: plain(chosen.reads)});
        // Backquoted names are code, entered as text.
        const codes = await page.page.$$eval('#about-reads code', (elements) => elements.map((e) => e.textContent));
        assert.deepEqual(codes, [...chosen.reads.matchAll(/`([^`]*)`/g)].map((match) => match[1]));
    }
    await page.close();
});
