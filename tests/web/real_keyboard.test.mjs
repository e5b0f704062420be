// Real X keys (xdotool) into a headful Chromium: Tab and Shift+Tab move the focus through the whole page,
// in and out of the picture and the editor; keys typed anywhere but the picture never reach the program;
// Escape ends it only from the picture; "Run again" leaves the focus and the mouse alone; and the controls
// work from the keyboard.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {decodePng} from './harness.mjs';
import {headfulBrowserForTestFile} from './real_input.mjs';

const browser = headfulBrowserForTestFile();

// What has the focus, by a name a reader can follow: an element's id, a type button by its number, the
// editor as "editor", the page itself as "body".
function focusName(page) {
    return page.page.evaluate(() => {
        const focused = document.activeElement;
        if (!focused || focused === document.body) {
            return 'body';
        }
        if (focused.id === 'shader-view') {
            return 'editor';
        }
        if (focused.closest('#types')) {
            return `type ${focused.textContent.split(' ')[0]}`;
        }
        return focused.id || focused.tagName;
    });
}

// One key combination through X, done once the page has seen its `events` key events.
function key(page, combination, events) {
    return page.send('keys', events, 'key', combination);
}
const tab = (page) => key(page, 'Tab', 2);
const shiftTab = (page) => key(page, 'shift+Tab', 4);

// What the program shows: the type, the switches, and how many lines it printed.
function programState(page) {
    return page.page.evaluate(() => ({
        type: document.querySelector('#types button[aria-current="true"]')?.textContent,
        cubes: document.getElementById('toggle-S').getAttribute('aria-pressed'),
        presets: document.getElementById('toggle-M').getAttribute('aria-pressed'),
        wireframe: document.getElementById('toggle-P').getAttribute('aria-pressed'),
        paused: document.getElementById('pause').getAttribute('aria-pressed'),
    }));
}

async function runningPage() {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    await page.waitForFrames(2);
    return page;
}

test('Tab goes from the page into the picture, out of it, on through every control, and back with Shift+Tab',
     async () => {
    const page = await runningPage();
    assert.equal(await focusName(page), 'body');
    await tab(page);
    assert.equal(await focusName(page), 'canvas');
    // The picture shows that it has the focus.
    assert.notEqual(await page.page.$eval('#canvas', (canvas) => getComputedStyle(canvas).outlineStyle), 'none');
    // Forward through every control to the last, the editor left by Escape then Tab (as a learner who typed
    // there leaves it).
    const visited = ['canvas'];
    for (let i = 0; i < 60 && visited.at(-1) !== 'share'; ++i) {
        if (visited.at(-1) === 'editor') {
            await key(page, 'Escape', 2);
        }
        await tab(page);
        visited.push(await focusName(page));
    }
    for (const expected of ['fullscreen', 'pause', 'step', 'moment', 'type 1', 'type 11', 'toggle-S', 'tab-shaders',
                            'show-fragment', 'editor', 'apply', 'share']) {
        assert.ok(visited.includes(expected), `Tab never reached ${expected}: ${visited.join(', ')}`);
    }
    assert.equal(new Set(visited).size, visited.length, `Tab came back to a control: ${visited.join(', ')}`);
    // And back the same way with Shift+Tab.
    const back = [];
    for (let i = 0; i < visited.length - 1; ++i) {
        if (back.at(-1) === 'editor') {
            await key(page, 'Escape', 2);
        }
        await shiftTab(page);
        back.push(await focusName(page));
    }
    assert.deepEqual(back, visited.slice(0, -1).reverse());
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('keys typed outside the picture never reach the program; typed into it, they do', async () => {
    const page = await runningPage();
    const start = await programState(page);
    const typed = 'fragColour = worldNormal; rsmp';
    // The page itself (a missed click on its heading), then a button, then the editor.
    const header = await (await page.page.$('h1')).boundingBox();
    await page.page.mouse.click(header.x + 5, header.y + 5);
    assert.equal(await focusName(page), 'body');
    await page.send('keys', 2 * typed.length, 'type', '--delay', '1', typed);
    await page.page.focus('#step');
    await page.send('keys', 8, 'type', '--delay', '1', 'rsmp');
    await page.clickIntoShaderView();
    await page.send('keys', 2 * typed.length, 'type', '--delay', '1', typed);
    await page.waitForFrames(3);
    assert.deepEqual(await programState(page), start);
    // Into the picture: R steps the type, S turns the squares into cubes.
    await page.page.focus('#canvas');
    await page.send('keys', 4, 'type', '--delay', '1', 'rs');
    await page.page.waitForFunction(
        () => document.getElementById('toggle-S').getAttribute('aria-pressed') === 'true', {timeout: 60000});
    assert.match((await programState(page)).type, /^2 /);
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('in the editor Tab indents once a key was pressed there; Escape then Tab leaves it, and the next Tab goes on',
     async () => {
    const page = await runningPage();
    await page.clickIntoShaderView();
    const textBefore = await page.page.evaluate(() => shaderViews.fragment.text());
    await key(page, 'End', 2);
    await tab(page);
    assert.equal(await focusName(page), 'editor');
    assert.notEqual(await page.page.evaluate(() => shaderViews.fragment.text()), textBefore, 'Tab indented');
    await key(page, 'Escape', 2);
    await tab(page);
    assert.equal(await focusName(page), 'apply');
    await tab(page);
    assert.equal(await focusName(page), 'reset', 'the Tab after leaving the editor went on from there');
    assert.ok(!page.lines.some((line) => line.includes('ERROR')), 'the program was never asked to build');
    assert.equal(await page.page.evaluate(() => Module.programEnded), false, 'Escape in the editor ended nothing');
    await page.close();
});

test('Escape ends the program only from the picture; "Run again" by keyboard leaves the focus and the mouse free',
     async () => {
    const page = await runningPage();
    await page.page.focus('#pause');
    await key(page, 'Escape', 2);
    await page.waitForFrames(3);
    assert.equal(await page.page.evaluate(() => Module.programEnded), false);
    await page.page.focus('#canvas');
    await key(page, 'Escape', 2);
    await page.waitUntilEnded();
    // Tab from the picture reaches "Run again", shown now; Enter presses it.
    await tab(page);
    assert.equal(await focusName(page), 'restart');
    await key(page, 'Return', 2);
    await page.page.waitForFunction(() => Module.programEnded === false && Module.framesDrawn > 0,
                                    {timeout: 60000});
    await page.waitForFrames(5);
    assert.notEqual(await focusName(page), 'canvas');
    assert.equal(await page.pointerLocked(), false);
    assert.equal(await page.page.evaluate(() => window.realInput.locks), 0, 'the mouse was never captured');
    assert.deepEqual(page.errors, []);
    await page.close();
});

test('every control works from the keyboard', async () => {
    const page = await runningPage();
    const press = async (id, combination = 'space') => {
        await page.page.focus(id);
        await key(page, combination, 2);
    };
    const waitFor = (check, what) => page.page.waitForFunction(check, {timeout: 60000}).catch(() => {
        throw new Error(`by keyboard: ${what}`);
    });
    await page.page.focus('#types li:nth-child(6) button');
    await key(page, 'space', 2);
    await waitFor(() => document.querySelector('#types button[aria-current="true"]')?.textContent.startsWith('6 '),
                  'type 6');
    await press('#next-type', 'Return');
    await waitFor(() => document.querySelector('#types button[aria-current="true"]')?.textContent.startsWith('7 '),
                  'next type');
    await press('#previous-type');
    await waitFor(() => document.querySelector('#types button[aria-current="true"]')?.textContent.startsWith('6 '),
                  'previous type');
    for (const id of ['toggle-S', 'toggle-M', 'toggle-P', 'pause']) {
        await press('#' + id);
        await waitFor(new Function(`return document.getElementById('${id}').getAttribute('aria-pressed') === 'true'`),
                      id);
    }
    const time = await page.page.$eval('#time', (output) => output.textContent);
    await press('#step');
    await waitFor(new Function(`return document.getElementById('time').textContent !== '${time}'`), 'step');
    const stepped = await page.page.$eval('#time', (output) => output.textContent);
    await press('#moment', 'Right');
    await waitFor(new Function(`return document.getElementById('time').textContent !== '${stepped}'`),
                  'the moment slider');
    await press('#tab-shaders', 'Right');
    await waitFor(() => !document.getElementById('inspector-pane').hidden && document.getElementById('shaders').hidden &&
                        document.activeElement.id === 'tab-inspector', 'the side tabs');
    await press('#tab-keys', 'Return');
    await waitFor(() => !document.getElementById('keys-pane').hidden, 'a side tab by Enter');
    assert.deepEqual(page.errors, []);
    await page.close();
});

// The share of the picture the light's white block covers (its white pixels: no lit face comes near).
async function markerShare(page) {
    await page.waitForFrames(2);
    const picture = decodePng(await page.canvasPng());
    let white = 0;
    for (let i = 0; i < picture.data.length; i += 4) {
        white += Math.min(picture.data[i], picture.data[i + 1], picture.data[i + 2]) >= 250 ? 1 : 0;
    }
    return white / (picture.width * picture.height);
}

test('"Lesson moment" by keyboard: cubes, paused at the gallery\'s moment, the light\'s block clear of the picture',
     async () => {
    const page = await runningPage();
    // From the start's camera the block covers a tenth of the picture at that moment (a lit type: type 1
    // draws no light).
    await page.page.evaluate(() => setLessonState({type: 7, cubes: true, paused: true, moment: 0.6}));
    const fromStart = await markerShare(page);
    assert.ok(fromStart > 0.09, `the light's block covers ${fromStart} of the picture from the start's camera`);
    await page.page.evaluate(() => setLessonState({cubes: false, paused: false}));
    await page.page.focus('#lesson-moment');
    await key(page, 'Return', 2);
    await page.page.waitForFunction(() => document.getElementById('time').textContent === '0.60 s' &&
                                          document.getElementById('toggle-S').getAttribute('aria-pressed') === 'true' &&
                                          document.getElementById('pause').getAttribute('aria-pressed') === 'true',
                                    {timeout: 60000});
    const share = await markerShare(page);
    assert.ok(share < 0.08, `the light's block covers ${share} of the lesson moment's picture`);
    assert.deepEqual(page.errors, []);
    await page.close();
});
