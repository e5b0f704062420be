// The bounds a page under hostile input must keep: it goes on answering (no task of its main thread runs
// for seconds), and its renderer stays under 1 GiB. Read from the page's own long-task records and from
// /proc of the browser's renderer processes.
import {readdirSync, readFileSync, writeFileSync} from 'node:fs';

// A fault bound, not a speed goal: the faults it guards against held the page for 15 to over 240 s, while a
// page with nothing hostile to work on (an empty .data, nothing to hash) once had a task of 1,009 ms on a
// loaded machine. What the hostile cases cost is measured by tests/web/hostile_cost.mjs.
export const longestTaskMs = 3000;
export const rendererLimitKib = 1024 * 1024;

// Runs in the page before its scripts (ProgramPage.open's beforeScripts): keeps the longest task.
export function recordLongTasks() {
    window.brightvaleLongestTask = 0;
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
            window.brightvaleLongestTask = Math.max(window.brightvaleLongestTask, entry.duration);
        }
    }).observe({type: 'longtask'});
}

function statusOf(pid) {
    try {
        return readFileSync(`/proc/${pid}/status`, 'utf8');
    } catch {
        return '';
    }
}

// The browser's renderer processes: its descendants started as --type=renderer.
function rendererPids(browser) {
    const parents = new Map();
    for (const entry of readdirSync('/proc')) {
        if (/^\d+$/.test(entry)) {
            const parent = /PPid:\s+(\d+)/.exec(statusOf(entry))?.[1];
            if (parent) {
                parents.set(Number(entry), Number(parent));
            }
        }
    }
    const root = browser.process().pid;
    const descends = (pid) => {
        for (let at = pid; at > 1; at = parents.get(at) ?? 0) {
            if (at === root) {
                return true;
            }
        }
        return false;
    };
    return [...parents.keys()].filter((pid) => {
        if (!descends(pid)) {
            return false;
        }
        try {
            return readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer');
        } catch {
            return false;
        }
    });
}

// Starts the renderers' peaks afresh (clear_refs 5 resets VmHWM), where the system lets this process.
export function resetRendererPeaks(browser) {
    for (const pid of rendererPids(browser)) {
        try {
            writeFileSync(`/proc/${pid}/clear_refs`, '5');
        } catch {
            // The peak then counts from the process's start: a bound that holds still holds.
        }
    }
}

// The renderers' peaks added up, in KiB: no one of them took more.
export function rendererPeakKib(browser) {
    return rendererPids(browser).reduce(
        (sum, pid) => sum + Number(/VmHWM:\s+(\d+) kB/.exec(statusOf(pid))?.[1] ?? 0), 0);
}

// Asserts both bounds for the page, with what was measured in the message.
export async function assertWithinBounds(assert, browser, page, what) {
    const longest = await page.page.evaluate(() => window.brightvaleLongestTask);
    const peak = rendererPeakKib(browser);
    assert.ok(typeof longest === 'number', 'the page records its long tasks');
    assert.ok(longest < longestTaskMs, `${what}: the page did not answer for ${Math.round(longest)} ms`);
    assert.ok(peak < rendererLimitKib, `${what}: the renderer took ${Math.round(peak / 1024)} MiB`);
    return {longest, peak};
}
