// What the page shows of the program's controls comes from the program: the tuning sliders' ranges and start
// values are where the program's own tuning stops and starts, and the Keys pane lists the program's table.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile} from './harness.mjs';

const {openPage} = browserForTestFile();

test('the sliders span the program\'s own ranges and start at its start values', async () => {
    const page = await openPage({clock: 0.6});
    await page.waitUntilRunning();
    const sliders = await page.page.evaluate(() => ['exponent', 'ambient', 'diffuse', 'specular'].map((name, index) => {
        const slider = document.getElementById('tune-' + name);
        const shown = {min: Number(slider.min), max: Number(slider.max), value: Number(slider.value)};
        // The program's tuning itself: where it starts, and where any number of notches down or up stops.
        const start = Module._pageTune(index, 0);
        const program = {min: Module._pageTune(index, -256), max: Module._pageTune(index, 256), value: start};
        Module._pageTune(index, start - Module._pageTune(index, 0));
        return {name, shown, program};
    }));
    for (const {name, shown, program} of sliders) {
        assert.deepEqual(shown, program, name);
    }
    // The slider's steps are the exponent's log and tenths of an intensity.
    assert.deepEqual(sliders.map(({program}) => program),
                     [{min: 1, max: 8, value: 5}, {min: 1, max: 10, value: 1}, {min: 1, max: 10, value: 10},
                      {min: 1, max: 10, value: 5}]);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('the Keys pane lists the program\'s controls, the panel\'s keys among them', async () => {
    const page = await openPage({clock: 0.6});
    await page.waitUntilRunning();
    const {rows, controls} = await page.page.evaluate(() => ({
        rows: [...document.querySelectorAll('#keys tbody tr')].map((row) => [...row.cells].map((cell) => cell.textContent)),
        controls: Module.programFacts.controls,
    }));
    assert.deepEqual(rows, controls);
    const inputs = rows.map(([input]) => input);
    for (const input of ['R', 'S', 'M', 'P (held)', 'Escape', 'wheel', 'Shift + Alt + Ctrl + wheel']) {
        assert.ok(inputs.includes(input), `${input} in ${JSON.stringify(inputs)}`);
    }
    assert.match(rows.find(([input]) => input === 'R')[1], /1 to 11/);
    assert.deepEqual(page.errors, []);
    await page.close();
});
