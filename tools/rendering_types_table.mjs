// The table of rendering types in docs/rendering_types.md, made from docs/rendering_types.json, the one
// description of the types that the docs and the browser page's panel both show:
//   node tools/rendering_types_table.mjs            prints the table
//   node tools/rendering_types_table.mjs --write    writes it into docs/rendering_types.md between its markers
import {readFileSync, writeFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

export const sourceDir = join(dirname(fileURLToPath(import.meta.url)), '..');
export const beginMarker = '<!-- rendering types: made by tools/rendering_types_table.mjs from docs/rendering_types.json -->';
export const endMarker = '<!-- rendering types: end -->';
export const tablePath = join(sourceDir, 'docs', 'rendering_types.md');

export function renderingTypes() {
    return JSON.parse(readFileSync(join(sourceDir, 'docs', 'rendering_types.json'), 'utf8'));
}

// The pictures' paths in the description are the project's; the table lives in docs/.
const fromDocs = (path) => path.replace(/^docs\//, '');

export function readmeTable(types) {
    const rows = types.map((t) => `| ${t.type} ${t.name} | ![type ${t.type}](${fromDocs(t.squares)}) | ` +
                                  `![type ${t.type}, cubes](${fromDocs(t.cubes)}) | ${t.shows} | ${t.equation} | ` +
                                  `${t.reads} |`);
    return ['| type | squares | cubes (S) | what it shows | equation | uniforms and textures it reads |',
            '|---|---|---|---|---|---|', ...rows].join('\n');
}

// The document with the table between its markers replaced.
export function readmeWithTable(readme, types) {
    const begin = readme.indexOf(beginMarker);
    const end = readme.indexOf(endMarker);
    if (begin < 0 || end < begin) {
        throw new Error(`docs/rendering_types.md has no "${beginMarker}" ... "${endMarker}" block`);
    }
    return readme.slice(0, begin + beginMarker.length) + '\n' + readmeTable(types) + '\n' + readme.slice(end);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const types = renderingTypes();
    if (process.argv[2] === '--write') {
        writeFileSync(tablePath, readmeWithTable(readFileSync(tablePath, 'utf8'), types));
    } else {
        console.log(readmeTable(types));
    }
}
