// The page's contract (app/web/page_contract.json) names every name between the page and the program: the
// project's sources agree with it, and the check finds each kind of disagreement planted in a small fixture.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {contractProblems, projectSources} from './page_contract.mjs';
import {sourceDir} from './harness.mjs';

test('the contract, the page\'s scripts and the program\'s C++ name the same names', () => {
    assert.deepEqual(contractProblems(projectSources(sourceDir)), []);
});

// A contract and both sides in agreement, each planted fault changes one of them.
const contract = {names: {
    _pageTune: {kind: 'export', cpp: 'app/page.cpp'},
    framesDrawn: {kind: 'field', cpp: 'app/run.cpp'},
    onProgramState: {kind: 'callback', cpp: 'app/page.cpp'},
    print: {kind: 'runtime'},
}};
const cpp = {
    'app/page.cpp': 'EMSCRIPTEN_KEEPALIVE int pageTune(int value, int notches) {\n' +
                    "EM_JS(void, show, (), { if (Module['onProgramState']) { Module['onProgramState']({}); } });\n",
    'app/run.cpp': "EM_JS(void, reportFrameDrawn, (int frames), { Module['framesDrawn'] = frames; });\n",
};
const scripts = {
    'app/web/page_states.js': 'var Module = {\n    framesDrawn: 0,\n    print: (text) => show(text),\n};\n',
    'app/web/page_panel.js': 'Module.onProgramState = (state) => Module._pageTune(0, 0);\n',
};
const withText = (files, file, text) => ({...files, [file]: (files[file] ?? '') + text});

test('the fixture agrees with itself', () => {
    assert.deepEqual(contractProblems({contract, cpp, scripts}), []);
});

const planted = [
    ['a script uses a name the contract lacks',
     {scripts: withText(scripts, 'app/web/page_input.js', 'Module.wheelDeltaZ = event.deltaZ;\n')},
     /^wheelDeltaZ: app\/web\/page_input\.js use it, but the contract does not name it$/],
    ['a field the page writes and no C++ reads',
     {contract: {names: {...contract.names, mouseMovementX: {kind: 'field', cpp: 'app/run.cpp'}}},
      scripts: withText(scripts, 'app/web/page_input.js', "Module['mouseMovementX'] = 1;\n")},
     /^mouseMovementX: its C\+\+ side, app\/run\.cpp, does not use it: only the page has it$/],
    ['a field the program writes and no script reads',
     {contract: {names: {...contract.names, tunedUniforms: {kind: 'field', cpp: 'app/page.cpp'}}},
      cpp: withText(cpp, 'app/page.cpp', "EM_JS(void, tell, (), { Module['tunedUniforms'] = {}; });\n")},
     /^tunedUniforms: only the program has it \(app\/page\.cpp\)$/],
    ['a function the program exports that the contract lacks',
     {cpp: withText(cpp, 'app/page.cpp', 'EMSCRIPTEN_KEEPALIVE void pageExtra() {\n')},
     /^_pageExtra: the program's app\/page\.cpp use it, but the contract does not name it$/],
    ['the page calls a function the program no longer exports',
     {cpp: {...cpp, 'app/page.cpp': cpp['app/page.cpp'].replace('EMSCRIPTEN_KEEPALIVE ', '')}},
     /^_pageTune: its C\+\+ side, app\/page\.cpp, does not export it: only the page has it$/],
    ['a name used in another C++ file than the contract says',
     {cpp: withText(cpp, 'app/page.cpp', "EM_JS(void, count, (), { Module['framesDrawn'] = 0; });\n")},
     /^framesDrawn: app\/page\.cpp uses it, but the contract's C\+\+ side is app\/run\.cpp$/],
    ['a runtime name no script uses any more',
     {scripts: {...scripts, 'app/web/page_states.js': 'var Module = {\n    framesDrawn: 0,\n};\n'}},
     /^print: the contract names it, but no script uses it$/],
    ['a name of no known kind',
     {contract: {names: {...contract.names, print: {kind: 'runtim'}}}},
     /^print: the contract gives it no known kind \(runtim\)$/],
];

for (const [name, change, expected] of planted) {
    test(`the check finds ${name}`, () => {
        const problems = contractProblems({contract, cpp, scripts, ...change});
        assert.equal(problems.length, 1, JSON.stringify(problems));
        assert.match(problems[0], expected);
    });
}
