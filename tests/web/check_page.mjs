// scripts/web --check: loads the page in headless Chromium, saves build-web/screenshot.png once the scene has
// been drawn, presses Escape and prints the console lines. Exits non-zero if the page printed errors or
// never drew.
import {writeFile} from 'node:fs/promises';
import {join} from 'node:path';
import {launchBrowser, ProgramPage, serveRunDirectory, sourceDir} from './harness.mjs';

const screenshot = process.env.BRIGHTVALE_WEB_SCREENSHOT ?? join(sourceDir, 'build-web', 'screenshot.png');
const {server, url} = await serveRunDirectory();
const browser = await launchBrowser();
let status = 0;
try {
    const page = await ProgramPage.openPlain(browser, url);
    await page.waitUntilRunning();
    // A second of animation frames, so that the scene has moved on from its first frame.
    await page.waitForFrames(60);
    await writeFile(screenshot, await page.canvasPng());
    const frames = await page.framesDrawn();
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
    status = page.errors.length === 0 ? 0 : 1;
} catch (error) {
    console.error(`scripts/web --check: ${error.message}`);
    status = 1;
} finally {
    await browser.close();
    server.close();
}
process.exit(status);
