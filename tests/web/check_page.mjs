// scripts/web --check: loads the page in headless Chromium, saves build-web/screenshot.png (the canvas) and
// build-web/page.png (the whole page at 1366 pixels wide, at the gallery's moment on cubes of type 11, as the
// README shows it) once the scene has been drawn, presses Escape and prints the console lines. Exits non-zero
// if the page printed errors or never drew.
import {writeFile} from 'node:fs/promises';
import {join} from 'node:path';
import {launchBrowser, ProgramPage, serveRunDirectory, sourceDir} from './harness.mjs';

const screenshot = process.env.BRIGHTVALE_WEB_SCREENSHOT ?? join(sourceDir, 'build-web', 'screenshot.png');
const pagePicture = join(sourceDir, 'build-web', 'page.png');
const {server, url} = await serveRunDirectory();
const browser = await launchBrowser();
let status = 0;
try {
    // The settings as a shared link gives them: cubes, type 11, paused at the gallery's moment.
    const page = await ProgramPage.openPlain(browser, url, '#type=11&S=1&M=0&t=0.6');
    await page.page.setViewport({width: 1366, height: 900});
    await page.waitUntilRunning();
    await page.releasePointer();
    // A second of animation frames, so that the scene has moved on from its first frame.
    await page.waitForFrames(60);
    await writeFile(screenshot, await page.canvasPng());
    // The page at its full height in one window, drawn there before the picture is taken (the shader view
    // draws only the lines in sight).
    const height = await page.page.evaluate(() => document.documentElement.scrollHeight);
    await page.page.setViewport({width: 1366, height});
    await page.waitForFrames(10);
    await page.page.screenshot({path: pagePicture});
    const frames = await page.framesDrawn();
    // Keys reach the program only while the picture has the focus.
    await page.page.focus('#canvas');
    await page.page.keyboard.press('Escape');
    await page.waitUntilEnded();
    for (const line of page.lines) {
        console.log(`console: ${line}`);
    }
    for (const line of page.errors) {
        console.log(`error console: ${line}`);
    }
    console.log(`${frames} frames drawn before Escape; the program has ended`);
    console.log(`screenshot ${screenshot}`);
    console.log(`the whole page ${pagePicture}`);
    status = page.errors.length === 0 ? 0 : 1;
} catch (error) {
    console.error(`scripts/web --check: ${error.message}`);
    status = 1;
} finally {
    await browser.close();
    server.close();
}
process.exit(status);
