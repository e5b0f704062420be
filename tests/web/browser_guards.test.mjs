// The browser's guards on the shipped fragment shader (gl/browser_glsl_es_rewrite.cpp): WebGL receives the
// guarded text for the shipped shader and the text as written for an edited one, and the two draw the same
// frames, pixel for pixel, for every type on squares and cubes at the gallery's moment.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {decodePng, hooksFrom, installHooks, launchBrowser, pagePath, ProgramPage, serveRunDirectory, sourceDir,
        testPageDir} from './harness.mjs';

const shippedFragment = readFileSync(join(sourceDir, 'assets', 'Brightvale_Lighting_Maps_shader.fs'), 'utf8');
const fragmentFile = 'Brightvale_Lighting_Maps_shader.fs';
const guardLine = '    if (used) { return texture(map, texCoord); } return vec4(0.0);';

// Every fragment shader text handed to WebGL, in order.
function recordFragmentTexts() {
    window.fragmentTexts = [];
    const shaderSource = WebGL2RenderingContext.prototype.shaderSource;
    WebGL2RenderingContext.prototype.shaderSource = function (shader, text) {
        if (text.includes('out vec4 fragColour;')) {
            window.fragmentTexts.push(text);
        }
        return shaderSource.call(this, shader, text);
    };
}

let served;
let browser;
let page;
before(async () => {
    served = await serveRunDirectory(testPageDir);
    browser = await launchBrowser();
    const tab = await browser.newPage();
    await tab.setViewport({width: 1000, height: 1300});
    page = new ProgramPage(tab);
    await tab.evaluateOnNewDocument(recordFragmentTexts);
    await tab.evaluateOnNewDocument(installHooks, hooksFrom({clock: 0.6}));
    await tab.goto(`${served.url}${pagePath}`);
    await page.waitUntilRunning();
    await page.releasePointer();
});
after(async () => {
    await browser?.close();
    served?.server.close();
});

const fragmentTexts = () => page.page.evaluate(() => window.fragmentTexts);

// Builds `text` as the page's Apply does: written at the program's path and rebuilt by the program.
async function build(text) {
    const built = await page.page.evaluate((file, source) => {
        Module.FS.writeFile('/' + file, source);
        return Module._pageRebuildShaders();
    }, fragmentFile, text);
    assert.equal(built, 1);
}

// The frame of each type, on squares and then on cubes.
async function framesOfEveryType() {
    const frames = [];
    for (const scene of ['squares', 'cubes']) {
        for (let type = 1; type <= 11; ++type) {
            await page.page.click(`#types li:nth-child(${type}) button`);
            await page.waitForFrames(2);
            frames.push({name: `${scene} type ${type}`, png: decodePng(await page.canvasPng())});
        }
        await page.page.focus('#canvas');
        await page.page.keyboard.press('KeyS');
        await page.waitForFrames(2);
    }
    return frames;
}

function differingPixelsExactly(a, b) {
    let count = 0;
    for (let i = 0; i < a.data.length; i += 4) {
        count += a.data[i] !== b.data[i] || a.data[i + 1] !== b.data[i + 1] || a.data[i + 2] !== b.data[i + 2];
    }
    return count;
}

test('the shipped shader reaches WebGL guarded, an edited one as written, and both draw the same frames', async () => {
    const [startUp] = await fragmentTexts();
    assert.ok(startUp.includes(guardLine), 'the shipped text is guarded');
    assert.equal(startUp.split('\n').length, shippedFragment.split('\n').length + 4, 'only the ES header is added');
    const guarded = await framesOfEveryType();

    // One comment more: no longer the shipped text, so no guard.
    await build(shippedFragment + '// edited\n');
    const edited = (await fragmentTexts()).at(-1);
    assert.ok(edited.endsWith('// edited\n') && !edited.includes(guardLine), 'the edited text is as written');
    const unguarded = await framesOfEveryType();

    for (let i = 0; i < guarded.length; ++i) {
        assert.equal(differingPixelsExactly(guarded[i].png, unguarded[i].png), 0, guarded[i].name);
    }
    // The shipped text again: guarded again.
    await build(shippedFragment);
    assert.ok((await fragmentTexts()).at(-1).includes(guardLine));
    assert.deepEqual(page.errors, []);
});
