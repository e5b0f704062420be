// The lesson edit "Let the sliders drive the light", for the browser of a test file: the shipped shader only
// echoes the Tuning pane's three intensities; the edit declares them and multiplies the terms by them, so that
// each slider moves the picture, the edited lines are marked, and Reset to shipped brings back the shipped
// picture exactly.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {drawnEditMarks, lineInSight} from './editor_marks.mjs';
import {decodePng, differingPixels} from './harness.mjs';

async function frame(page) {
    await page.waitForFrames(3);
    return decodePng(await page.canvasPng());
}

// Moves a slider by real key presses on it (two steps towards the far end of its range), and waits until the
// program has taken the value.
async function moveSlider(page, name) {
    const slider = `#tune-${name}`;
    const index = ['ambient', 'diffuse', 'specular'].indexOf(name) + 1;
    const [low, high, now] = await page.page.evaluate((key, at) => [...facts.sliders[key].slice(0, 2),
                                                                    Module._pageTune(at, 0)], name, index);
    const key = high - now >= now - low ? 'ArrowRight' : 'ArrowLeft';
    await page.page.focus(slider);
    await page.page.keyboard.press(key);
    await page.page.keyboard.press(key);
    await page.page.waitForFunction((at, wanted) => Module._pageTune(at, 0) === wanted, {timeout: 60000}, index,
                                    now + (key === 'ArrowRight' ? 2 : -2));
}

// The tests; `label` opens each test's name ('Firefox: ', or '').
export function lessonEditTests(browser, label = '') {
    test(`${label}with the lesson edit each intensity slider changes the picture, Reset gives the shipped one back`,
         async () => {
        const page = await browser.openPage({clock: 0.6});
        await page.page.setViewport({width: 1366, height: 768});
        await page.waitUntilRunning();
        await page.releasePointer();
        // Type 6, Phong, on cubes: ambient, diffuse and specular terms all in sight.
        await page.page.click('#types li:nth-child(6) button');
        await page.page.click('#toggle-S');
        await page.page.click('#tab-tuning');
        const shipped = await frame(page);
        // Without the edit, every slider leaves the picture as it is.
        for (const name of ['ambient', 'diffuse', 'specular']) {
            await moveSlider(page, name);
            assert.equal(differingPixels(await frame(page), shipped), 0, `${name} without the edit`);
            assert.match(await page.page.$eval(`#feeds-${name}`, (cell) => cell.textContent), /^echoed only/);
        }
        await page.page.click('#lesson-intensities');
        await page.page.waitForFunction(() => /sliders now drive the light/.test(
            document.getElementById('shader-status').textContent), {timeout: 60000});
        // The declarations and the four terms' lines (each equation's comment beside its return) are marked, and
        // only they.
        const edited = await page.page.evaluate(() => shaderViews.fragment.text().split('\n'));
        const marks = await page.page.evaluate(() => editedLineMarks(shippedShaders.fragment,
                                                                     shaderViews.fragment.text()));
        assert.deepEqual(marks.map((mark) => edited[mark.line - 1]).filter((line) => /^\s*return /.test(line)),
                         ['    return ambientIntensity * light.ambient * Ka;',
                          '    return diffuseIntensity * light.diffuse * Kd * max(dot(N, s.L), 0.0);',
                          '    return specularIntensity * light.specular * Ks * highlight;',
                          '    return specularIntensity * light.specular * Ks * highlight;']);
        for (const name of ['ambient', 'diffuse', 'specular']) {
            assert.ok(marks.some((mark) => edited[mark.line - 1] === `uniform float ${name}Intensity;`), name);
        }
        // The gutter shows the marks of the lines in sight, the first edited line among them.
        const inSight = (await drawnEditMarks(page)).edited;
        assert.ok(inSight.length > 0 && inSight.every((line) => marks.some((mark) => mark.line === line)),
                  `${inSight} against ${marks.map((mark) => mark.line)}`);
        assert.ok(inSight.includes(marks[0].line));
        assert.ok(await lineInSight(page, marks[0].line), 'the first edited line is in sight');
        await page.page.click('#tab-tuning');
        let before = await frame(page);
        for (const name of ['ambient', 'diffuse', 'specular']) {
            assert.match(await page.page.$eval(`#feeds-${name}`, (cell) => cell.textContent),
                         new RegExp(`^sets uniform float ${name}Intensity;`));
            await moveSlider(page, name);
            const after = await frame(page);
            const differing = differingPixels(after, before);
            assert.ok(differing > 1000, `${name}: ${differing} pixels differ`);
            before = after;
        }
        await page.page.click('#tab-shaders');
        await page.page.click('#reset');
        assert.equal(differingPixels(await frame(page), shipped), 0, 'Reset gives the shipped picture');
        assert.deepEqual(await page.page.evaluate(() => shaderViews.fragment.view.dom
            .querySelectorAll('.cm-edited-line, .cm-removed-above').length), 0);
        assert.deepEqual(page.errors, []);
        await page.close();
    });

    test(`${label}the lesson edit on a text without the shipped terms says so and leaves the text as it is`,
         async () => {
        const page = await browser.openPage({clock: 0.6});
        await page.waitUntilRunning();
        await page.releasePointer();
        const text = await page.page.evaluate(() => {
            shaderViews.fragment.setText(shippedShaders.fragment.replace('vec3 diffuseTerm(', 'vec3 lambertTerm('));
            return shaderViews.fragment.text();
        });
        await page.page.click('#tab-tuning');
        await page.page.click('#lesson-intensities');
        assert.match(await page.page.$eval('#shader-status', (status) => status.textContent),
                     /no function diffuseTerm .*Reset to shipped/);
        assert.equal(await page.page.evaluate(() => shaderViews.fragment.text()), text);
        // Applied twice, the edit is the same as once.
        await page.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment));
        await page.page.click('#tab-tuning');
        await page.page.click('#lesson-intensities');
        const once = await page.page.evaluate(() => shaderViews.fragment.text());
        await page.page.click('#tab-tuning');
        await page.page.click('#lesson-intensities');
        assert.equal(await page.page.evaluate(() => shaderViews.fragment.text()), once);
        await page.close();
    });
}
