// The page's frame rate: frames per second of the page in headless Chromium (WebGL 2 on SwiftShader) at
// Chromium's normal 60 Hz pacing, per rendering type, on squares and cubes, with the scene's clock frozen at
// several moments of each case. With --compare=FILE a second fragment shader is measured in the same page
// load, in spans alternating with the shipped one (the order flips every round, so that a drift of the
// machine's load falls on both alike), and before measuring the two are drawn at every moment of every case
// and their frames compared pixel by pixel. A benchmark, not a test:
//   node tests/web/frame_rate.mjs [--cores=N] [--compare=FILE] [--scene=squares|cubes|both] [--types=LIST]
//                                 [--moments=N] [--rounds=N] [--span=SECONDS]
// --rounds=0 compares the frames only.
// --cores=N pins Chromium and this script to the first N processors the process may use (taskset).
import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {decodePng, launchBrowser, ProgramPage, serveRunDirectory, sourceDir, testPageDir} from './harness.mjs';

const options = {cores: 0, compare: '', scene: 'both', types: '1,2,3,4,5,6,7,8,9,10,11', moments: 3, rounds: 2,
                 span: 1.5};
for (const argument of process.argv.slice(2)) {
    const [, name, value] = /^--(\w+)=(.*)$/.exec(argument) ?? [];
    if (!(name in options)) {
        console.error(`frame_rate: unknown option ${argument}`);
        process.exit(2);
    }
    options[name] = typeof options[name] === 'number' ? Number(value) : value;
}

// Pinned: run again under taskset on the first N processors allowed, unless already there.
if (options.cores > 0 && process.env.BRIGHTVALE_PINNED !== String(options.cores)) {
    const allowed = [];
    for (const range of readFileSync('/proc/self/status', 'utf8').match(/Cpus_allowed_list:\s*(\S+)/)[1]
             .split(',')) {
        const [first, last = first] = range.split('-').map(Number);
        for (let cpu = first; cpu <= last; ++cpu) {
            allowed.push(cpu);
        }
    }
    if (allowed.length < options.cores) {
        console.error(`frame_rate: only ${allowed.length} processors available`);
        process.exit(2);
    }
    const result = spawnSync('taskset', ['-c', allowed.slice(0, options.cores).join(','), process.execPath,
                                         ...process.argv.slice(1)],
                             {stdio: 'inherit', env: {...process.env, BRIGHTVALE_PINNED: String(options.cores)}});
    process.exit(result.status ?? 1);
}

const fragmentFile = 'Brightvale_Lighting_Maps_shader.fs';
const shipped = readFileSync(join(sourceDir, 'assets', fragmentFile), 'utf8');
const compared = options.compare ? readFileSync(options.compare, 'utf8') : null;
const scenes = options.scene === 'both' ? ['squares', 'cubes'] : [options.scene];
const types = options.types.split(',').map(Number);
// The scene repeats every 2 pi seconds; the moments are spread over that period, the gallery's first.
const moments = Array.from({length: options.moments}, (_, i) => 0.6 + (i * 2 * Math.PI) / options.moments);

const {server, url} = await serveRunDirectory(testPageDir);
const browser = await launchBrowser();
const page = await ProgramPage.open(browser, url, {clock: 0.6});
await page.waitUntilRunning();

// The shader drawn from now on: the shipped text (which the page guards) or the compared one (as written).
let current = 'shipped';
async function use(which) {
    if (which === current) {
        return;
    }
    const built = await page.page.evaluate((file, text) => {
        Module.FS.writeFile('/' + file, text);
        return Module._pageRebuildShaders();
    }, fragmentFile, which === 'shipped' ? shipped : compared);
    if (built !== 1) {
        throw new Error(`the ${which} fragment shader did not build: ${page.lines.slice(-5).join(' / ')}`);
    }
    current = which;
    // The first draw compiles the program.
    await page.waitForFrames(3);
}

async function show(type, moment) {
    await page.page.evaluate((t, seconds) => {
        Module._pageSelectRenderingType(t);
        Module._pagePauseClock(1);
        Module._pageSetClock(seconds);
    }, type, moment);
    await page.waitForFrames(2);
}

// Frames drawn per second over `seconds`, from one animation frame to another.
function framesPerSecond(seconds) {
    return page.page.evaluate((span) => new Promise((resolve) => {
        requestAnimationFrame((start) => {
            const first = Module.framesDrawn;
            const tick = (now) => {
                if (now - start >= span * 1000) {
                    resolve(((Module.framesDrawn - first) * 1000) / (now - start));
                } else {
                    requestAnimationFrame(tick);
                }
            };
            requestAnimationFrame(tick);
        });
    }), seconds);
}

// The pixels that differ in any channel, and the largest difference of a channel.
function differences(a, b) {
    let pixels = 0;
    let largest = 0;
    for (let i = 0; i < a.data.length; i += 4) {
        const step = Math.max(...[0, 1, 2].map((c) => Math.abs(a.data[i + c] - b.data[i + c])));
        pixels += step > 0 ? 1 : 0;
        largest = Math.max(largest, step);
    }
    return {pixels, largest};
}

const median = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const middle = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const spread = (values) => `${Math.min(...values).toFixed(1)}–${Math.max(...values).toFixed(1)}`;

const cores = process.env.BRIGHTVALE_PINNED ?? 'all';
console.log(`Page frame rate, Chromium ${await browser.version()}, WebGL 2 on SwiftShader, 60 Hz pacing; ` +
            `cores: ${cores}; ${moments.length} moments per case, ${options.rounds} rounds of ` +
            `${options.span} s spans per moment and shader`);

let scene = 'squares';
async function showScene(wanted) {
    if (wanted !== scene) {
        // Keys reach the program only in the picture.
        await page.page.focus('#canvas');
        await page.page.keyboard.press('KeyS');
        await page.waitForFrames(2);
        const cubes = await page.page.evaluate(() => latestState.toggleS !== 0);
        if (cubes !== (wanted === 'cubes')) {
            throw new Error(`the page did not show the ${wanted}`);
        }
        scene = wanted;
    }
}

if (compared) {
    let frames = 0;
    let differing = 0;
    let most = 0;
    for (const wanted of scenes) {
        await showScene(wanted);
        for (const type of types) {
            for (const moment of moments) {
                const shots = [];
                for (const which of ['shipped', 'compare']) {
                    await use(which);
                    await show(type, moment);
                    shots.push(decodePng(await page.canvasPng()));
                }
                const {pixels, largest} = differences(shots[0], shots[1]);
                frames += 1;
                differing += pixels > 0 ? 1 : 0;
                most = Math.max(most, pixels);
                if (pixels > 0) {
                    console.log(`  ${wanted} type ${type} at ${moment.toFixed(2)} s: ${pixels} pixels differ, ` +
                                `by up to ${largest}`);
                }
            }
        }
    }
    console.log(`Compared with: ${options.compare}; frames compared pixel by pixel: ${frames}, of which ` +
                `${differing} differ (at most ${most} pixels)`);
}

if (options.rounds === 0) {
    await browser.close();
    server.close();
    process.exit(0);
}
console.log(compared ? '\n| scene | type | shipped frames/s | spread | compare frames/s | spread | shipped ÷ compare |\n' +
                       '|---|---:|---:|---|---:|---|---:|'
                     : '\n| scene | type | frames/s | spread |\n|---|---:|---:|---|');
for (const wanted of scenes) {
    await showScene(wanted);
    for (const type of types) {
        const rates = {shipped: [], compare: []};
        for (const moment of moments) {
            for (let round = 0; round < options.rounds; ++round) {
                const order = !compared ? ['shipped'] : round % 2 === 0 ? ['shipped', 'compare']
                                                                          : ['compare', 'shipped'];
                for (const which of order) {
                    await use(which);
                    await show(type, moment);
                    rates[which].push(await framesPerSecond(options.span));
                }
            }
        }
        const a = rates.shipped;
        const row = `| ${wanted} | ${type} | ${median(a).toFixed(1)} | ${spread(a)} |`;
        if (compared) {
            const b = rates.compare;
            console.log(`${row} ${median(b).toFixed(1)} | ${spread(b)} | ${(median(a) / median(b)).toFixed(2)} |`);
        } else {
            console.log(row);
        }
    }
}
await browser.close();
server.close();
