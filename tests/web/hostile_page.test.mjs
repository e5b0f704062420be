// The page under hostile use: a text past what a shader file may hold applied, the browser's storage full or
// switched off, the program printing tens of thousands of lines. Each is said in the page while it goes on
// answering (no task of seconds) and its renderer stays under 1 GiB.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {assertWithinBounds, recordLongTasks, resetRendererPeaks} from './bounds.mjs';
import {browserForTestFile} from './harness.mjs';

const browser = browserForTestFile();
const shaderFileLimit = 4 * 1024 * 1024;

async function runningPage(options = {}) {
    resetRendererPeaks(browser.browser());
    const page = await browser.openPage({...options,
                                         beforeScripts: [recordLongTasks, ...(options.beforeScripts ?? [])]});
    await page.waitUntilRunning();
    await page.releasePointer();
    return page;
}

function shaderStatus(page) {
    return page.page.$eval('#shader-status', (line) => line.textContent);
}

// The shipped fragment shader with a last comment line that brings it to `bytes` bytes.
function fragmentOf(page, bytes) {
    return page.page.evaluate((size) => {
        const text = shippedShaders.fragment + '\n//';
        return text + 'a'.repeat(size - text.length);
    }, bytes);
}

test('a fragment text past 4 MiB is named as such at Apply; the program reads one at the limit', async () => {
    const page = await runningPage();
    await page.page.evaluate((text) => shaderViews.fragment.setText(text), await fragmentOf(page, shaderFileLimit + 5));
    await page.page.click('#apply');
    const status = await shaderStatus(page);
    assert.ok(status.startsWith('The edited Brightvale_Lighting_Maps_shader.fs is 4,194,309 bytes long, more ' +
                                'than the 4,194,304 bytes (4 MiB) a shader file may hold'), status);
    assert.doesNotMatch(status, /did not build/);
    const frames = await page.framesDrawn();
    await page.waitForFrames(3);
    assert.ok(await page.framesDrawn() > frames, 'the picture goes on');
    await assertWithinBounds(assert, browser.browser(), page, 'an oversize text applied');

    // The page's limit is the program's: a file of that many bytes is read, one byte more is not.
    const readFailure = /FILE_NOT_SUCCESSFULLY_READ/;
    const linesBefore = page.lines.length;
    await page.page.evaluate((text) => {
        Module.FS.writeFile('/' + shaderFiles.fragment, text);
        Module._pageRebuildShaders();
    }, await fragmentOf(page, shaderFileLimit + 1));
    await page.waitFor(() => page.lines.slice(linesBefore).some((line) => readFailure.test(line)),
                       'the program refusing a file one byte past the limit');
    const linesAtLimit = page.lines.length;
    await page.page.evaluate((text) => shaderViews.fragment.setText(text), await fragmentOf(page, shaderFileLimit));
    await page.page.click('#apply');
    assert.doesNotMatch(await shaderStatus(page), /may hold/);
    assert.deepEqual(page.lines.slice(linesAtLimit).filter((line) => readFailure.test(line)), []);
    await page.close();
});

// Fills this origin's storage for real, in pieces from a megabyte down to a kilobyte, keeping the key it
// is given out of it.
function fillStorage() {
    let piece = 1 << 20;
    let count = 0;
    while (piece >= 1024) {
        try {
            localStorage.setItem(`filler-${count++}`, 'f'.repeat(piece));
        } catch {
            piece /= 2;
        }
    }
}

function kept(page) {
    return page.page.evaluate(() => localStorage.getItem('brightvale-shader-edits.fragment'));
}

test('storage that refuses the edits is said, and no older copy is offered after a reload', async () => {
    const first = await runningPage();
    // Reloaded empty: the copy an earlier test left would be offered, and held until chosen.
    await first.page.evaluate(() => localStorage.clear());
    await first.page.reload();
    await first.waitUntilRunning();
    await first.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment + '\n// first edits'));
    await first.page.waitForFunction(() => localStorage.getItem('brightvale-shader-edits.fragment') !== null,
                                   {timeout: 60000});
    await first.page.evaluate(fillStorage);
    // Too large for what is left.
    await first.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment + '\n// later edits ' +
                                                                 'x'.repeat(200000)));
    await first.page.waitForFunction(() => /did not keep/.test(document.getElementById('shader-status').textContent),
                                     {timeout: 60000});
    assert.match(await shaderStatus(first),
                 /^This browser did not keep your edits \(its storage for this page is full\)/);
    assert.equal(await kept(first), null, 'the older copy is gone with the refusal');
    await assertWithinBounds(assert, browser.browser(), first, 'storage full');
    await first.close();

    const second = await runningPage();
    await second.page.waitForFunction(() => typeof shaderViews.fragment === 'object', {timeout: 60000});
    assert.equal(await second.page.$eval('#kept-box', (box) => box.hidden), true, 'nothing is offered');
    // Room again: the next edit is kept, and that is said.
    await second.page.evaluate(() => {
        for (const key of Object.keys(localStorage).filter((name) => name.startsWith('filler-'))) {
            localStorage.removeItem(key);
        }
        shaderViews.fragment.setText(shippedShaders.fragment + '\n// kept again');
    });
    await second.page.waitForFunction(() => localStorage.getItem('brightvale-shader-edits.fragment') !== null,
                                    {timeout: 60000});
    assert.match(JSON.parse(await kept(second)).text, /kept again$/);
    await second.page.evaluate(() => localStorage.clear());
    await second.close();
});

test('storage switched off is said as such', async () => {
    const page = await runningPage({beforeScripts: [() => {
        Storage.prototype.setItem = () => {
            throw new DOMException('The operation is insecure.', 'SecurityError');
        };
    }]});
    await page.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment + '\n// edits'));
    await page.page.waitForFunction(() => /did not keep/.test(document.getElementById('shader-status').textContent),
                                    {timeout: 60000});
    assert.match(await shaderStatus(page), /\(its storage is switched off\)/);
    await page.close();
});

test('edits made just before the page is left are the ones offered after it, not an older copy', async () => {
    const page = await runningPage();
    await page.page.evaluate(() => localStorage.clear());
    await page.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment + '\n// older'));
    await page.page.waitForFunction(() => localStorage.getItem('brightvale-shader-edits.fragment') !== null,
                                  {timeout: 60000});
    // The next edit, and the page left at once: within the second the page waits before keeping it.
    page.page.on('dialog', (dialog) => dialog.accept());
    await page.page.evaluate(() => shaderViews.fragment.setText(shippedShaders.fragment + '\n// latest'));
    await page.page.reload();
    await page.waitUntilRunning();
    await page.page.waitForFunction(() => !document.getElementById('kept-box').hidden, {timeout: 60000});
    await page.page.click('#restore-kept');
    assert.match(await page.page.evaluate(() => shaderViews.fragment.text()), /\/\/ latest$/);
    await page.page.evaluate(() => localStorage.clear());
    await page.close();
});

test('the Output panel keeps its last 2,000 lines and counts the earlier ones, at a constant cost', async (t) => {
    const page = await runningPage();
    await page.page.click('#tab-output');
    // 20,000 echo lines through the program's own tuning, 500 a task as frames would print them.
    const notches = 20000;
    const started = Date.now();
    await page.page.evaluate((count) => new Promise((resolve) => {
        let left = count;
        const batch = () => {
            for (let i = 0; i < 500 && left > 0; ++i, --left) {
                Module._pageTune(1, left % 2 === 0 ? 1 : -1);
            }
            if (left > 0) {
                setTimeout(batch, 0);
            } else {
                resolve();
            }
        };
        batch();
    }), notches);
    t.diagnostic(`${notches} lines in ${Date.now() - started} ms`);
    await page.waitFor(() => page.lines.length >= notches + 1, 'every echo line');
    const text = await page.page.$eval('#console', (panel) => panel.textContent);
    const shown = text.split('\n').slice(0, -1);
    const hidden = page.lines.length - 2000;
    assert.equal(shown[0], `(${hidden.toLocaleString('en')} earlier lines not shown)`);
    assert.deepEqual(shown.slice(1), page.lines.slice(-2000));
    await assertWithinBounds(assert, browser.browser(), page, `${notches} lines`);
    await page.close();
});
