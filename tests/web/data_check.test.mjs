// The page's check of its data package: a .data cut short, emptied or changed in one byte is said, and the
// program does not start on it; a whole one starts. Also the page's SHA-256 against Node's.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {createHash, randomBytes} from 'node:crypto';
import {cp, mkdtemp, readFile, rm, truncate, writeFile} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {assertWithinBounds, recordLongTasks} from './bounds.mjs';
import {browserForTestFile, launchBrowser, ProgramPage, runDir, serveRunDirectory} from './harness.mjs';

const dataFile = 'Brightvale_Lighting_Maps.data';

const browser = browserForTestFile();

test('the page\'s SHA-256 is the standard one, at the lengths where its padding changes', async () => {
    const page = await browser.openPage();
    await page.page.waitForFunction(() => typeof sha256Hex === 'function', {timeout: 60000});
    for (const length of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 1 << 20]) {
        const bytes = randomBytes(length);
        const inPage = await page.page.evaluate((values) => sha256Hex(new Uint8Array(values)), Array.from(bytes));
        assert.equal(inPage, createHash('sha256').update(bytes).digest('hex'), `${length} bytes`);
    }
    await page.close();
});

// The page's folder copied to a directory of its own (its name with a space), its .data changed by `damage`.
async function servedCopy(damage) {
    const directory = await mkdtemp(join(tmpdir(), 'brightvale data '));
    await cp(runDir, directory, {recursive: true});
    await damage(join(directory, dataFile));
    return {directory, served: await serveRunDirectory(directory)};
}

const builtSize = (await readFile(join(runDir, dataFile))).length;
const cases = [
    {what: 'cut to 400,000 bytes', damage: (file) => truncate(file, 400000),
     said: `(400,000 bytes of the ${builtSize.toLocaleString('en')} it was built with)`},
    {what: 'empty', damage: (file) => truncate(file, 0),
     said: `(0 bytes of the ${builtSize.toLocaleString('en')} it was built with)`},
    {what: 'one byte changed', damage: async (file) => {
        const bytes = await readFile(file);
        bytes[bytes.length >> 1] ^= 1;
        await writeFile(file, bytes);
    }, said: '(its bytes are not those it was built with)'},
    {what: 'whole', damage: async () => {}, said: null},
];

for (const {what, damage, said} of cases) {
    test(`a .data ${what} is ${said ? 'said, and the program does not start' : 'taken, and the program starts'}`,
         async () => {
        const {directory, served} = await servedCopy(damage);
        const own = await launchBrowser();
        try {
            const page = await ProgramPage.open(own, served.url, {beforeScripts: [recordLongTasks]});
            if (said === null) {
                await page.waitUntilRunning();
                assert.match(await page.page.$eval('#status', (line) => line.textContent), /^Running/);
            } else {
                await page.page.waitForFunction(() => /damaged/.test(document.getElementById('status').textContent),
                                                {timeout: 60000});
                // Frames enough for a started program to have drawn.
                await page.page.evaluate(() => new Promise((resolve) => {
                    let left = 30;
                    const tick = () => (--left <= 0 ? resolve() : requestAnimationFrame(tick));
                    requestAnimationFrame(tick);
                }));
                const status = await page.page.$eval('#status', (line) => line.textContent);
                assert.equal(status, `The program could not start: its data file ${dataFile} is damaged ${said}.`);
                assert.match(await page.page.$eval('#hint', (line) => line.textContent), /with its \.data whole/);
                assert.equal(await page.framesDrawn(), 0);
                assert.deepEqual(page.lines, [], 'the program printed nothing');
            }
            await assertWithinBounds(assert, own, page, `a .data ${what}`);
        } finally {
            await own.close();
            served.server.close();
            await rm(directory, {recursive: true, force: true});
        }
    });
}
