// The handout (handout.html beside the page): every rendering type with its pictures and the lab's questions,
// printed by Chromium to PDF on A4 and on Letter with no type cut across a page break, and usable from the
// keyboard.
import {after, before, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFile} from 'node:child_process';
import {mkdtemp, rm, writeFile} from 'node:fs/promises';
import {readFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {promisify} from 'node:util';
import {launchBrowser, serveRunDirectory, sourceDir} from './harness.mjs';

const run = promisify(execFile);
const types = JSON.parse(readFileSync(join(sourceDir, 'docs', 'rendering_types.json'), 'utf8'));
const steps = JSON.parse(readFileSync(join(sourceDir, 'docs', 'lab_steps.json'), 'utf8')).steps;
// Text as pdftotext gives it back: backquotes are code on the page, lines and spaces run together.
const flat = (text) => text.replaceAll('`', '').replace(/\s+/g, ' ').trim();

let served;
let browser;
let scratch;
before(async () => {
    served = await serveRunDirectory();
    browser = await launchBrowser();
    scratch = await mkdtemp(join(tmpdir(), 'handout test '));
});
after(async () => {
    await browser?.close();
    served?.server.close();
    if (scratch) {
        await rm(scratch, {recursive: true, force: true});
    }
});

async function openHandout() {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    await page.goto(`${served.url}/handout.html`);
    await page.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 30000});
    return {page, errors};
}

// The questions the handout asks under a type: the steps showing it, in either half of the split view.
function questionsOf(type) {
    return steps.filter((step) => step.state.type === type ||
                                  (step.state.split.on && step.state.split.rightType === type));
}

test('the handout shows every type\'s name, equation, reads, both pictures and its questions', async () => {
    const {page, errors} = await openHandout();
    assert.equal(await page.$eval('#handout-status', (element) => element.textContent),
                 `${types.length} rendering types, ready to print.`);
    const blocks = await page.$$eval('.type', (sections) => sections.map((section) => ({
        heading: section.querySelector('h2').textContent,
        text: section.textContent,
        pictures: [...section.querySelectorAll('img')].map((image) => [image.getAttribute('src'), image.naturalWidth]),
        questions: [...section.querySelectorAll('.questions li')].map((item) => item.textContent),
    })));
    assert.deepEqual(blocks.map((block) => block.heading), types.map((entry) => `Type ${entry.type}: ${entry.name}`));
    for (const [index, entry] of types.entries()) {
        const block = blocks[index];
        for (const text of [entry.shows, entry.equation, entry.reads]) {
            assert.ok(flat(block.text).includes(flat(text)), `type ${entry.type} lacks "${text}"`);
        }
        assert.deepEqual(block.pictures, [entry.squares, entry.cubes].map(
            (path) => [`gallery/${path.split('/').pop()}`, 400]), `type ${entry.type}'s pictures`);
        const asked = questionsOf(entry.type);
        assert.ok(asked.length > 0);
        assert.deepEqual(block.questions.map(flat), asked.map((step) => flat(
            `Step ${steps.indexOf(step) + 1}, ${step.title}. ${step.question}`)));
    }
    assert.deepEqual(errors, []);
    await page.close();
});

// The text of each page of a PDF, by pdftotext.
async function pagesOf(pdf) {
    const path = join(scratch, 'handout.pdf');
    await writeFile(path, pdf);
    const {stdout: info} = await run('pdfinfo', [path]);
    const count = Number(/^Pages:\s+(\d+)/m.exec(info)[1]);
    const pages = [];
    for (let number = 1; number <= count; ++number) {
        const page = String(number);
        const {stdout} = await run('pdftotext', ['-f', page, '-l', page, '-enc', 'UTF-8', path, '-']);
        pages.push(flat(stdout));
    }
    return pages;
}

for (const format of ['A4', 'Letter']) {
    test(`printed on ${format}, each type begins and ends on one page`, async () => {
        const {page} = await openHandout();
        const pages = await pagesOf(await page.pdf({format, printBackground: false}));
        assert.ok(pages.length >= 2, `${pages.length} pages`);
        for (const entry of types) {
            const heading = `Type ${entry.type}: ${entry.name}`;
            // The block's first line and its last: the last question's closing words.
            const last = flat(questionsOf(entry.type).at(-1).question).split(' ').slice(-6).join(' ');
            // (Types 6 and 7 share the split view's question, so the words may be on another page as well.)
            const withHeading = pages.flatMap((text, index) => (text.includes(heading) ? [index + 1] : []));
            assert.equal(withHeading.length, 1, `"${heading}" on pages ${withHeading}`);
            const ownPage = pages[withHeading[0] - 1];
            assert.ok(ownPage.slice(ownPage.indexOf(heading)).includes(last),
                      `type ${entry.type} begins on page ${withHeading} and does not end there`);
        }
        // The screen's controls are not printed.
        assert.ok(!pages.join(' ').includes('Print the handout'));
        await page.close();
    });
}

test('the handout works from the keyboard: Tab reaches the way back and the print button', async () => {
    const {page} = await openHandout();
    const focused = [];
    for (let i = 0; i < 2; ++i) {
        await page.keyboard.press('Tab');
        focused.push(await page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(focused, ['back', 'print']);
    // Enter on the button asks the browser to print.
    await page.evaluate(() => {
        window.print = () => {
            window.printed = true;
        };
    });
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.printed), true);
    await page.close();
});

// Run in the page before its script: one description as the case gives it, every other file as served.
function replaceFile(name, status, body) {
    const served = window.fetch;
    window.fetch = (resource, ...rest) => (String(resource).endsWith(name)
        ? Promise.resolve(new Response(body, {status}))
        : served(resource, ...rest));
}

test('a missing or broken description or picture is said on the handout, which shows what it has', async () => {
    const cases = [
        {name: 'rendering_types.json', status: 404, body: '', says: /could not be made \(rendering_types\.json: 404/,
         blocks: 0},
        {name: 'rendering_types.json', status: 200, body: '[{"type"', says: /could not be made/, blocks: 0},
        {name: 'lab_steps.json', status: 404, body: '', says: /the lab's questions could not be read/,
         blocks: types.length},
        {name: 'lab_steps.json', status: 200, body: '{"steps": "none"}', says: /ready to print/, blocks: types.length},
        {name: 'rendering_types.json', status: 200,
         body: JSON.stringify([{...types[0], cubes: 'docs/gallery/no_such.png'}, 7, null]),
         says: /1 of the pictures are missing \(gallery\/no_such\.png first\)/, blocks: 1},
    ];
    for (const bad of cases) {
        const page = await browser.newPage();
        const errors = [];
        page.on('pageerror', (error) => errors.push(error.message));
        await page.evaluateOnNewDocument(replaceFile, bad.name, bad.status, bad.body);
        await page.goto(`${served.url}/handout.html`);
        await page.waitForFunction(() => document.body.dataset.ready === 'true', {timeout: 30000});
        assert.match(await page.$eval('#handout-status', (element) => element.textContent), bad.says, bad.name);
        assert.equal((await page.$$('.type')).length, bad.blocks, bad.body);
        assert.deepEqual(errors, []);
        await page.close();
    }
});
