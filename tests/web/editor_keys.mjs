// The editor from the keyboard alone, with real X keys (xdotool), for a headful browser: the focus passes
// through it by Tab without entering a character, one Escape leaves its text whatever search, replace or
// selection it is in, and once a key has been pressed in the text Tab and Ctrl+] indent.
import {test} from 'node:test';
import assert from 'node:assert/strict';

// The focused element: an id, or "editor text" / "editor search" / "editor scroller" within the editor.
function focusName(page) {
    return page.page.evaluate(() => {
        const focused = document.activeElement;
        if (focused?.id !== 'shader-view') {
            return focused?.id || focused?.tagName || 'none';
        }
        const inner = focused.shadowRoot.activeElement;
        if (inner?.classList.contains('cm-content')) {
            return 'editor text';
        }
        return inner?.closest('.cm-search') ? `editor search ${inner.name}` : `editor ${inner?.className}`;
    });
}

// One key combination through X, done once the page has seen its `events` key events.
function key(page, combination, events = 2) {
    return page.send('keys', events, 'key', combination);
}

const texts = (page) => page.page.evaluate(() => [shaderViews.fragment.text(), shaderViews.vertex.text()]);

async function runningPage(browser) {
    const page = await browser.openPage();
    await page.waitUntilRunning();
    await page.waitForFrames(2);
    await page.releasePointer();
    return page;
}

// Ctrl+F, a word, Enter: the search field keeps the focus, the first match is selected in the text.
async function find(page) {
    await key(page, 'ctrl+f', 4);
    await page.page.waitForFunction(() => shaderViews.fragment.view.dom.querySelector('.cm-search'),
                                    {timeout: 60000});
    await page.send('keys', 20, 'type', 'fragColour');
    await key(page, 'Return');
}

// Each state the editor's text may be in when the learner presses Escape, reached by keys.
const states = [
    ['a plain cursor after typing', async (page) => {
        await key(page, 'End');
    }],
    ['a selection made with the keys', async (page) => {
        await key(page, 'shift+Down', 4);
        await key(page, 'shift+Down', 4);
    }],
    ['the search panel, its field focused after a find', find],
    ['the replace field, after a search and a selection in the text', async (page) => {
        await find(page);
        for (let i = 0; i < 10 && (await focusName(page)) !== 'editor search replace'; ++i) {
            await key(page, 'Tab');
        }
        assert.equal(await focusName(page), 'editor search replace');
        await page.send('keys', 6, 'type', 'out');
    }],
];

// The tests, for the browser of a test file; `label` opens each test's name ('Firefox: ', or '').
export function editorKeyTests(browser, label = '') {
    test(`${label}Tab from the file tabs into the editor and out, and back by Shift+Tab, leaves the texts as they are`,
         async () => {
        const page = await runningPage(browser);
        const before = await texts(page);
        for (const stage of ['fragment', 'vertex']) {
            await page.page.click(`#show-${stage}`);
            await page.page.focus('#show-fragment');
            const visited = ['show-fragment'];
            for (let i = 0; i < 3; ++i) {
                await key(page, 'Tab');
                visited.push(await focusName(page));
            }
            assert.deepEqual(visited, ['show-fragment', 'show-vertex', 'editor text', 'apply'], stage);
            for (let i = 0; i < 3; ++i) {
                await key(page, 'shift+Tab', 4);
                visited.push(await focusName(page));
            }
            assert.deepEqual(visited.slice(4), ['editor text', 'show-vertex', 'show-fragment'], stage);
            assert.deepEqual(await texts(page), before, `${stage}: byte for byte`);
        }
        await page.close();
    });

    test(`${label}after a search, a replace or a selection, one Escape then Tab leaves the editor, the text unchanged`,
         async () => {
        const page = await runningPage(browser);
        for (const [state, reach] of states) {
            await page.clickIntoShaderView();
            const before = await texts(page);
            await reach(page);
            const where = await focusName(page);
            await key(page, 'Escape');
            assert.equal(await focusName(page), 'editor text', `${state} (from ${where})`);
            await key(page, 'Tab');
            assert.equal(await focusName(page), 'apply', state);
            assert.deepEqual(await texts(page), before, state);
            assert.equal(await page.page.evaluate(() => shaderViews.fragment.view.dom.querySelector('.cm-search')),
                         null, `${state}: the search panel is closed`);
        }
        assert.equal(await page.page.evaluate(() => Module.programEnded), false, 'Escape in the editor ended nothing');
        await page.close();
    });

    test(`${label}once a key was pressed in the text, Tab and Ctrl+] indent, Shift+Tab and Ctrl+[ take it back`,
         async () => {
        const page = await runningPage(browser);
        await page.clickIntoShaderView();
        const line = () => page.page.evaluate(() => {
            const view = shaderViews.fragment.view;
            return view.state.doc.lineAt(view.state.selection.main.head).text;
        });
        await key(page, 'End');
        const shipped = await line();
        for (const [indent, undo, events] of [['Tab', 'shift+Tab', [2, 4]],
                                              ['ctrl+bracketright', 'ctrl+bracketleft', [4, 4]]]) {
            await key(page, indent, events[0]);
            assert.equal(await focusName(page), 'editor text', indent);
            assert.notEqual(await line(), shipped, `${indent} indented`);
            assert.ok((await line()).endsWith(shipped.trimStart()));
            await key(page, undo, events[1]);
            assert.equal(await line(), shipped, `${undo} took it back`);
        }
        await page.close();
    });
}
