// The tuning sliders: each keyboard step is one wheel notch through the program's own scroll tuning, with
// the wheel's echo lines byte for byte; the sliders follow the wheel; an edited shader that declares an
// intensity's uniform gets the tuned value (the shipped shader's frames do not change); the camera resets.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {browserForTestFile, decodePng, differingPixels} from './harness.mjs';

const browser = browserForTestFile();

const echo = {
    ambient: (value) => `Shift held, ambientIntensity ${value}`,
    diffuse: (value) => `Alt held, diffuseIntensity ${value}`,
    specular: (value) => `Ctrl held, specularIntensity ${value}`,
    exponent: (log, shininess) => `Shift and Ctrl held, specularShiny_log ${log}, specularShinyness ${shininess}`,
};

async function runningPage() {
    const page = await browser.openPage({clock: 0.6});
    await page.page.setViewport({width: 1366, height: 768});
    await page.waitUntilRunning();
    await page.releasePointer();
    await page.page.click('#tab-tuning');
    return page;
}

// The lines printed after the version line, once `count` have arrived.
async function linesAfterStart(page, count) {
    await page.waitForLines(count + 1);
    return page.lines.slice(1);
}

// [slider, keys pressed on it, the lines]: as the wheel gives them with that value's modifiers, one line per
// notch, the exponent without the specular intensity that Shift+Ctrl+wheel also steps.
const cases = [
    ['exponent', ['ArrowRight'], [echo.exponent(6, 64)]],
    ['exponent', ['ArrowLeft', 'ArrowLeft'], [echo.exponent(4, 16), echo.exponent(3, 8)]],
    ['exponent', ['End'], [echo.exponent(6, 64), echo.exponent(7, 128), echo.exponent(8, 256)]],
    ['exponent', ['Home'], [4, 3, 2, 1].map((log) => echo.exponent(log, 2 ** log))],
    ['ambient', ['ArrowRight', 'ArrowUp'], [echo.ambient('0.2'), echo.ambient('0.3')]],
    ['ambient', ['End'], ['0.2', '0.3', '0.4', '0.5', '0.6', '0.7', '0.8', '0.9', '1'].map(echo.ambient)],
    ['diffuse', ['ArrowLeft'], [echo.diffuse('0.9')]],
    ['specular', ['ArrowRight', 'ArrowLeft', 'ArrowLeft'], [echo.specular('0.6'), echo.specular('0.5'),
                                                            echo.specular('0.4')]],
];

for (const [slider, keys, expected] of cases) {
    test(`the ${slider} slider by ${keys.join(', ')} echoes the wheel's lines`, async () => {
        const page = await runningPage();
        await page.page.focus(`#tune-${slider}`);
        for (const key of keys) {
            await page.page.keyboard.press(key);
        }
        assert.deepEqual(await linesAfterStart(page, expected.length), expected);
        await page.waitForFrames(3);
        assert.deepEqual(page.lines.slice(1), expected, 'no more lines than notches');
        assert.deepEqual(page.errors, []);
        await page.close();
    });
}

test('a slider follows the wheel and goes on from where the wheel left the value', async () => {
    const page = await runningPage();
    await page.page.focus('#canvas');
    await page.pointAtCanvas();
    await page.page.keyboard.down('Shift');
    await page.page.mouse.wheel({deltaY: -120});
    await page.page.keyboard.up('Shift');
    await linesAfterStart(page, 1);
    await page.page.waitForFunction(() => document.getElementById('tune-ambient').value === '2', {timeout: 60000});
    await page.page.focus('#tune-ambient');
    await page.page.keyboard.press('ArrowRight');
    assert.deepEqual(await linesAfterStart(page, 2), [echo.ambient('0.2'), echo.ambient('0.3')]);
    await page.close();
});

// The shader pair with the fragment's colour scaled by ambientIntensity (10 times it, so that the start's 0.1
// gives the shipped picture).
function scaledByAmbient(fragment) {
    const main = fragment.indexOf('void main');
    const end = fragment.lastIndexOf('}');
    return fragment.slice(0, main) + 'uniform float ambientIntensity;\n' + fragment.slice(main, end) +
           '    fragColour.rgb *= 10.0 * ambientIntensity;\n' + fragment.slice(end);
}

async function frame(page) {
    await page.waitForFrames(3);
    return decodePng(await page.canvasPng());
}

test('a shader that declares ambientIntensity changes with the slider; the shipped one does not', async () => {
    const page = await runningPage();
    await page.page.evaluate(() => Module._pageSelectRenderingType(6));
    const feeds = () => page.page.$eval('#feeds-ambient', (cell) => cell.textContent);
    assert.match(await feeds(), /^echoed only/);
    const shipped = await frame(page);
    // The shipped shader reads no intensity: a step leaves the picture as it was.
    await page.page.focus('#tune-ambient');
    await page.page.keyboard.press('ArrowRight');
    await linesAfterStart(page, 1);
    assert.equal(differingPixels(await frame(page), shipped), 0);
    await page.page.keyboard.press('ArrowLeft');
    await linesAfterStart(page, 2);
    // The edited shader at 0.1 draws the shipped picture, and brighter at 0.2.
    await page.page.evaluate((text) => {
        shaderViews.fragment.setText(text);
        applyShaders();
    }, scaledByAmbient(await page.page.evaluate(() => shippedShaders.fragment)));
    await page.page.waitForFunction(() => document.getElementById('feeds-ambient').textContent.startsWith('sets'),
                                    {timeout: 60000});
    assert.match(await feeds(), /sets uniform float ambientIntensity; of the running shader/);
    assert.match(await page.page.$eval('#feeds-diffuse', (cell) => cell.textContent), /^echoed only/);
    const edited = await frame(page);
    assert.equal(differingPixels(edited, shipped), 0, 'at 0.1 the edit scales by 1');
    await page.page.focus('#tune-ambient');
    await page.page.keyboard.press('ArrowRight');
    await linesAfterStart(page, 3);
    const brighter = await frame(page);
    assert.ok(differingPixels(brighter, edited) > 10000, `${differingPixels(brighter, edited)} pixels differ`);
    // Back to the shipped shaders: echoed only again.
    await page.page.click('#tab-shaders');
    await page.page.click('#reset');
    await page.page.waitForFunction(() => document.getElementById('feeds-ambient').textContent.startsWith('echoed'),
                                    {timeout: 60000});
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('"Reset the camera" brings the view back after the wheel zoomed it', async () => {
    const page = await runningPage();
    const start = await frame(page);
    await page.page.focus('#canvas');
    await page.pointAtCanvas();
    for (let i = 0; i < 5; ++i) {
        await page.page.mouse.wheel({deltaY: -120});
    }
    await page.waitForFrames(3);
    assert.ok(differingPixels(await frame(page), start) > 10000, 'the wheel zoomed');
    await page.page.focus('#reset-camera');
    await page.page.keyboard.press('Enter');
    assert.equal(differingPixels(await frame(page), start), 0);
    await page.close();
});

// The output panel's lines: the program's text as printed, and beside a slider's the slider and its reading
// (drawn after the line, not part of its text).
function outputLines(page) {
    return page.page.$eval('#console', (panel) => [...panel.childNodes].map((node) => ({
        text: node.textContent,
        note: node.querySelector?.('.output-note')?.dataset.note ?? null,
        drawn: node.querySelector ? getComputedStyle(node.querySelector('.output-note'), '::after').content : null,
    })));
}

test('the output shows a slider\'s echo lines as printed, each with the slider and its reading beside it',
     async () => {
         const page = await runningPage();
         await page.page.focus('#tune-exponent');
         await page.page.keyboard.press('ArrowRight');
         await page.page.keyboard.press('ArrowRight');
         await page.page.focus('#tune-diffuse');
         await page.page.keyboard.press('ArrowLeft');
         await linesAfterStart(page, 3);
         const [version, ...echoed] = await outputLines(page);
         assert.deepEqual(version, {text: page.lines[0] + '\n', note: null, drawn: null});
         assert.deepEqual(echoed.map(({text, note}) => [text, note]), [
             [echo.exponent(6, 64) + '\n', '\u2190 the specularShinyness slider, now 64 (2^6)'],
             [echo.exponent(7, 128) + '\n', '\u2190 the specularShinyness slider, now 128 (2^7)'],
             [echo.diffuse('0.9') + '\n', '\u2190 the diffuseIntensity slider, now 0.9'],
         ]);
         assert.equal(echoed[0].drawn, '"  ← the specularShinyness slider, now 64 (2^6)"');
         // The wheel's own lines carry no note.
         await page.pointAtCanvas();
         await page.page.keyboard.down('Shift');
         await page.page.mouse.wheel({deltaY: -100});
         await page.page.keyboard.up('Shift');
         await linesAfterStart(page, 4);
         assert.deepEqual((await outputLines(page)).at(-1),
                          {text: echo.ambient('0.2') + '\n', note: null, drawn: null});
         assert.deepEqual(page.errors, []);
         await page.close();
     });
