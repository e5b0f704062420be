// The page's contract (app/web/page_contract.json) against the names the sources use: the page's scripts and
// the web tests (Module.name, Module['name'], Module._name, the keys of `var Module = {...}`) and the
// program's C++ (Module['name'] in EM_JS code, EMSCRIPTEN_KEEPALIVE functions as Module._name).
import {readFileSync, readdirSync} from 'node:fs';
import path from 'node:path';

const scriptName = /\bModule(?:\.(\w+)|\[\s*['"](\w+)['"]\s*\])/g;
const cppName = /\bModule\[\s*['"](\w+)['"]\s*\]/g;
const keptAlive = /\bEMSCRIPTEN_KEEPALIVE\s+[\w\s*&:]*?\b(\w+)\s*\(/g;

// The names one script uses. A script that takes the record through a setter of window.Module (the web
// tests' harness) names it `value` there.
export function namesInScript(text) {
    const names = new Set([...text.matchAll(scriptName)].map((match) => match[1] ?? match[2]));
    if (/Object\.defineProperty\(window, 'Module'/.test(text)) {
        for (const match of text.matchAll(/\bvalue\.(\w+)/g)) {
            names.add(match[1]);
        }
    }
    const literal = /\bvar Module\s*=\s*\{([\s\S]*?)\n\};/.exec(text);
    for (const match of literal?.[1].matchAll(/^ {4}(\w+)\s*:/gm) ?? []) {
        names.add(match[1]);
    }
    return names;
}

// The names one C++ file uses and the functions it exports, each as the page writes it.
export function namesInCpp(text) {
    const fields = new Set([...text.matchAll(cppName)].map((match) => match[1]));
    const exports = new Set([...text.matchAll(keptAlive)].map((match) => '_' + match[1]));
    return new Set([...fields, ...exports]);
}

// Where each name is used: name -> [file, ...].
function usesIn(files, namesIn) {
    const uses = new Map();
    for (const [file, text] of Object.entries(files)) {
        for (const name of namesIn(text)) {
            uses.set(name, [...(uses.get(name) ?? []), file]);
        }
    }
    return uses;
}

// The problems of a contract against the sources: {contract, cpp: {file: text}, scripts: {file: text}}, the
// files by their paths from the project's root. An empty list when both sides and the contract agree.
export function contractProblems({contract, cpp, scripts}) {
    const names = contract.names ?? {};
    const byPage = usesIn(scripts, namesInScript);
    const byProgram = usesIn(cpp, namesInCpp);
    const problems = [];
    for (const [name, files] of byPage) {
        if (!(name in names)) {
            problems.push(`${name}: ${files.join(', ')} use it, but the contract does not name it`);
        }
    }
    for (const [name, files] of byProgram) {
        if (!(name in names)) {
            problems.push(`${name}: the program's ${files.join(', ')} use it, but the contract does not name it`);
        }
    }
    for (const [name, entry] of Object.entries(names)) {
        const pageFiles = byPage.get(name) ?? [];
        const programFiles = byProgram.get(name) ?? [];
        if (!['export', 'field', 'callback', 'runtime', 'page'].includes(entry.kind)) {
            problems.push(`${name}: the contract gives it no known kind (${entry.kind})`);
            continue;
        }
        if (pageFiles.length === 0) {
            problems.push(['runtime', 'page'].includes(entry.kind) ? `${name}: the contract names it, but no script uses it`
                                                   : `${name}: only the program has it (${programFiles.join(', ')})`);
        }
        if (entry.kind === 'page') {
            for (const file of programFiles) {
                problems.push(`${name}: the page's own field, yet ${file} uses it`);
            }
            continue;
        }
        if (entry.kind === 'runtime') {
            continue;
        }
        if (!programFiles.includes(entry.cpp)) {
            problems.push(`${name}: its C++ side, ${entry.cpp}, does not ` +
                          (entry.kind === 'export' ? 'export it' : 'use it') +
                          (programFiles.length > 0 ? ` (${programFiles.join(', ')} do)` : `: only the page has it`));
        }
        for (const file of programFiles.filter((file) => file !== entry.cpp)) {
            problems.push(`${name}: ${file} uses it, but the contract's C++ side is ${entry.cpp}`);
        }
    }
    return problems;
}

// The project's own files: the contract, every C++ file that may speak to the page, every script of the page
// and of its tests.
export function projectSources(sourceDir) {
    const read = (file) => readFileSync(path.join(sourceDir, file), 'utf8');
    const filesIn = (dir, suffixes) => readdirSync(path.join(sourceDir, dir), {withFileTypes: true})
        .filter((entry) => entry.name !== 'node_modules')
        .flatMap((entry) => (entry.isDirectory() ? filesIn(`${dir}/${entry.name}`, suffixes)
                                                 : suffixes.some((suffix) => entry.name.endsWith(suffix))
                                                     ? [`${dir}/${entry.name}`] : []));
    const cpp = Object.fromEntries(['app', 'gl', 'input', 'scene', 'render', 'tools', 'tests']
        .flatMap((dir) => filesIn(dir, ['.cpp', '.hpp']))
        .filter((file) => !file.startsWith('tests/web/') || file.endsWith('.cpp'))
        .map((file) => [file, read(file)]));
    const scripts = Object.fromEntries([...filesIn('app/web', ['.js']), ...filesIn('tests/web', ['.mjs']),
                                        ...filesIn('tools', ['.mjs'])]
        .filter((file) => file !== 'tests/web/page_contract.mjs' && file !== 'tests/web/page_contract.test.mjs')
        .map((file) => [file, read(file)]));
    return {contract: JSON.parse(read('app/web/page_contract.json')), cpp, scripts};
}
