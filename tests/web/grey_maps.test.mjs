// A one-channel grey material map samples grey in the browser too: the frame with a grey PNG in place of
// the shipped ambient-occlusion map is the frame with its RGB twin, and not the frame of a red-only twin.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {PNG} from 'pngjs';
import {browserForTestFile, decodePng, differingPixels, sourceDir} from './harness.mjs';

const browser = browserForTestFile();
const mapPath = 'resources/image_icon1_ambient.png';
// Type 8 reads the ambient-occlusion map.
const typeReadingTheMap = 8;

// The shipped map's red channel as grey, written in the colour type given (0 grey, 2 RGB); `channels` says
// which of red, green and blue carry the grey (the rest are 0).
function mapImage(colorType, channels = [0, 1, 2]) {
    const shipped = PNG.sync.read(readFileSync(join(sourceDir, 'assets', mapPath)));
    const image = new PNG({width: shipped.width, height: shipped.height});
    for (let i = 0; i < shipped.width * shipped.height; ++i) {
        const grey = shipped.data[4 * i];
        for (let c = 0; c < 3; ++c) {
            image.data[4 * i + c] = channels.includes(c) ? grey : 0;
        }
        image.data[4 * i + 3] = 255;
    }
    const bytes = PNG.sync.write(image, {colorType, inputColorType: 6, inputHasAlpha: true});
    // The IHDR's colour type byte: the file is what the case says it is.
    assert.equal(bytes[25], colorType);
    return bytes;
}

async function frameWithMap(bytes) {
    const page = await browser.openPage({clock: 0.6, files: {[mapPath]: bytes}});
    await page.waitUntilRunning();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    for (let type = 1; type < typeReadingTheMap; ++type) {
        await page.page.keyboard.press('KeyR');
    }
    // The last key is handled before the next frame; the one after that is on the screen.
    await page.waitForFrames(2);
    const frame = decodePng(await page.canvasPng());
    assert.deepEqual(page.errors, []);
    await page.close();
    return frame;
}

test('a grey map gives the frame of its RGB twin, not that of a red-only one', async () => {
    const grey = await frameWithMap(mapImage(0));
    const twin = await frameWithMap(mapImage(2));
    const redOnly = await frameWithMap(mapImage(2, [0]));
    assert.equal(differingPixels(grey, twin), 0);
    // What the grey map would show if it sampled as (grey, 0, 0, 1).
    assert.ok(differingPixels(grey, redOnly) > 10000, `${differingPixels(grey, redOnly)} pixels differ`);
});
