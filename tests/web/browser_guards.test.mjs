// The browser's guards on the texture reads (the fragment shader's GL_ES branch of readIf): WebGL receives
// the text as written, and the page's reads draw the same frames, pixel for pixel, as the desktop's reads
// made in the page, for every type on squares and cubes at the gallery's moment. A map that a type's entry
// leaves out reads black in the page as on the desktop.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {decodePng, hooksFrom, installHooks, launchBrowser, pagePath, ProgramPage, serveRunDirectory, sourceDir,
        testPageDir} from './harness.mjs';

const shippedFragment = readFileSync(join(sourceDir, 'assets', 'Brightvale_Lighting_Maps_shader.fs'), 'utf8');
const fragmentFile = 'Brightvale_Lighting_Maps_shader.fs';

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

// The shipped text with its GL_ES branches switched off: the desktop's reads, in the page.
const desktopReads = shippedFragment.replaceAll('#ifdef GL_ES\n', '#ifdef GL_ES_NOT_DEFINED\n');

test('the page reads only the maps a type uses, and draws the same frames as the desktop reads', async () => {
    const [startUp] = await fragmentTexts();
    assert.ok(startUp.endsWith('\n#line 2\n' + shippedFragment.slice(shippedFragment.indexOf('\n') + 1)),
              'the shipped text reaches WebGL as written, after the ES header');
    const guarded = await framesOfEveryType();

    assert.notEqual(desktopReads, shippedFragment);
    await build(desktopReads);
    const unguarded = await framesOfEveryType();
    for (let i = 0; i < guarded.length; ++i) {
        assert.equal(differingPixelsExactly(guarded[i].png, unguarded[i].png), 0, guarded[i].name);
    }
    await build(shippedFragment);
    assert.deepEqual(page.errors, []);
});

// Type 2 edited to show set 1's specular map: black with either reads until its entry lists the map.
test('a map that a type\'s entry leaves out reads black in the page, with either reads', async () => {
    const showingSpecular = (text, entry) =>
        text.replace('    return texel1.texture.rgb;', '    return texel1.specular;')
            .replace('colour1,                             // 2', `${entry},                             // 2`);
    await page.page.click('#types li:nth-child(2) button');
    for (const [reads, text] of [['page', shippedFragment], ['desktop', desktopReads]]) {
        for (const [entry, black] of [['colour1', true], ['specular1', false]]) {
            await build(showingSpecular(text, entry));
            await page.waitForFrames(2);
            const frame = decodePng(await page.canvasPng());
            let covered = 0;
            let blackPixels = 0;
            for (let i = 0; i < frame.data.length; i += 4) {
                const [r, g, b] = [frame.data[i], frame.data[i + 1], frame.data[i + 2]];
                // Not the clear colour (51, 77, 77), which the driver may round by one.
                if (Math.abs(r - 51) > 1 || Math.abs(g - 77) > 1 || Math.abs(b - 77) > 1) {
                    ++covered;
                    blackPixels += r === 0 && g === 0 && b === 0;
                }
            }
            assert.ok(covered > 10000, `${reads} reads, ${entry}: ${covered} pixels covered`);
            assert.ok(black ? blackPixels === covered : blackPixels < covered / 10,
                      `${reads} reads, ${entry}: ${blackPixels} of ${covered} black`);
        }
    }
    await build(shippedFragment);
    assert.deepEqual(page.errors, []);
});
