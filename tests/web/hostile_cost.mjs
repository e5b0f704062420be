// What the page's hostile cases cost as they grow: opening a shared link of 100,000, 200,000 and 400,000
// small edits (inflating, parsing and applying them, as the page does for a link), and printing 1,000 lines
// into the shown Output panel after 0, 50,000 and 150,000 lines, each span laid out. The links' sizes
// alternate within each round, so that a drift of the machine's load falls on all alike (the panel's sizes
// can only follow one another, as it grows). A benchmark, not a test:
//   node tests/web/hostile_cost.mjs [ROUNDS]
import {launchBrowser, ProgramPage, serveRunDirectory, testPageDir} from './harness.mjs';
import {linkOf} from './hostile_links.mjs';

const rounds = Number(process.argv[2] ?? 5);
const {server, url} = await serveRunDirectory(testPageDir);
const browser = await launchBrowser();
const page = await ProgramPage.open(browser, url, {clock: 0.6});
await page.waitUntilRunning();
await page.page.waitForFunction(() => typeof shippedShaders.fragment === 'string');
const lineCount = await page.page.evaluate(() => shippedShaders.fragment.split('\n').length);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const spread = (values) => `${(((Math.max(...values) - Math.min(...values)) / median(values)) * 100).toFixed(1)} %`;

const links = {};
for (const count of [100000, 200000, 400000]) {
    const edits = Array.from({length: count}, (unused, i) => [Math.floor((i * lineCount) / count), 0, 'x']);
    links[count] = linkOf({f: edits}).slice('#e='.length);
}
const decoding = {100000: [], 200000: [], 400000: []};
for (let round = 0; round < rounds; ++round) {
    const order = Object.keys(links);
    for (const count of round % 2 === 0 ? order : order.reverse()) {
        decoding[count].push(await page.page.evaluate(async (packedEdits) => {
            const start = performance.now();
            const edits = await unpacked(packedEdits);
            withEdits(shippedShaders.fragment, edits.f);
            return performance.now() - start;
        }, links[count]));
    }
}
console.log('edits in the link  characters  decoded in (ms, median)  per 100,000 edits  spread');
for (const [count, times] of Object.entries(decoding)) {
    console.log(`${Number(count).toLocaleString('en').padStart(17)}  ${String(links[count].length).padStart(10)}  ` +
                `${median(times).toFixed(1).padStart(23)}  ` +
                `${(median(times) / (count / 100000)).toFixed(1).padStart(17)}` +
                `  ${spread(times)}`);
}

// The panel shown, then 1,000 lines at each size, laid out at the end of the span.
await page.page.evaluate(() => document.getElementById('tab-output').click());
const printed = {0: [], 50000: [], 150000: []};
let total = 0;
const printLines = (count) => page.page.evaluate((lines) => {
    const start = performance.now();
    for (let i = 0; i < lines; ++i) {
        show(`specularIntensity: ${i}`);
    }
    void outputPanel.scrollHeight;
    return performance.now() - start;
}, count);
for (const size of Object.keys(printed)) {
    // Up to this size in spans that yield between them, as frames do.
    while (total < Number(size)) {
        total += 5000;
        await printLines(5000);
    }
    for (let round = 0; round < rounds; ++round) {
        printed[size].push(await printLines(1000));
    }
    total += rounds * 1000;
}
console.log('lines printed before  1,000 lines in (ms, median)  spread');
for (const [size, times] of Object.entries(printed)) {
    console.log(`${Number(size).toLocaleString('en').padStart(20)}  ${median(times).toFixed(2).padStart(28)}  ` +
                spread(times));
}
await browser.close();
server.close();
