// The program's data package, fetched by the page before the program's script runs and checked against
// the size and SHA-256 the build wrote into the page (the "brightvale-data" meta element), so that a .data
// cut short, emptied or from another build, or one that could not be fetched, is said instead of a run on
// broken files.
'use strict';

const sha256Rounds = new Uint32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);

// SHA-256 of the bytes, in hex. Written here rather than taken from crypto.subtle, which browsers offer only
// to secure pages, and a classroom serves the page over plain http.
function sha256Hex(bytes) {
    // The message, a 1 bit, zeros and its length in bits, in whole blocks of 64 bytes.
    const blocks = Math.ceil((bytes.length + 9) / 64);
    const padded = new Uint8Array(blocks * 64);
    padded.set(bytes);
    padded[bytes.length] = 0x80;
    const view = new DataView(padded.buffer);
    view.setUint32(padded.length - 8, Math.floor(bytes.length / 0x20000000));
    view.setUint32(padded.length - 4, (bytes.length * 8) >>> 0);
    const hash = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c,
                                  0x1f83d9ab, 0x5be0cd19]);
    const w = new Uint32Array(64);
    const rotate = (x, n) => (x >>> n) | (x << (32 - n));
    for (let block = 0; block < blocks; ++block) {
        for (let i = 0; i < 16; ++i) {
            w[i] = view.getUint32(block * 64 + i * 4);
        }
        for (let i = 16; i < 64; ++i) {
            const s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >>> 3);
            const s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >>> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        let [a, b, c, d, e, f, g, h] = hash;
        for (let i = 0; i < 64; ++i) {
            const t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) + sha256Rounds[i] +
                       w[i];
            const t2 = (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = (d + t1) >>> 0;
            d = c;
            c = b;
            b = a;
            a = (t1 + t2) >>> 0;
        }
        [a, b, c, d, e, f, g, h].forEach((value, i) => {
            hash[i] += value;
        });
    }
    return Array.from(hash, (word) => word.toString(16).padStart(8, '0')).join('');
}

// What the build wrote: "SIZE SHA256" of the .data beside the page; null in a page made without it.
const builtData = (() => {
    const [size, digest] = (document.querySelector('meta[name="brightvale-data"]')?.content ?? '').split(' ');
    return /^\d+$/.test(size) && /^[0-9a-f]{64}$/.test(digest ?? '') ? {size: Number(size), digest} : null;
})();

// What is wrong with the package as it arrived, or null when it is the one the build wrote.
function dataDamage(bytes) {
    if (bytes.length !== builtData.size) {
        return `${bytes.length.toLocaleString('en')} bytes of the ${builtData.size.toLocaleString('en')} it was ` +
               'built with';
    }
    return sha256Hex(bytes) === builtData.digest ? null : 'its bytes are not those it was built with';
}

// The package as the program's loader would name it, beside the page.
const dataFile = 'Brightvale_Lighting_Maps.data';

function sayDamagedData(damage) {
    settle(`The program could not start: its data file ${dataFile} is damaged (${damage}).`,
           'Copy the page\'s folder again, with its .data whole, from the build (build-web/run/), then reload ' +
               'the page.', true);
}

// The program's script, which the page holds inert (the template around the build's script element) until
// its package has been fetched and found whole; the loader then takes the package from
// getPreloadedPackage, emscripten's own hook, instead of fetching it again.
function startProgram(buffer) {
    Module.getPreloadedPackage = () => buffer;
    for (const held of document.getElementById('program-script').content.querySelectorAll('script')) {
        const script = document.createElement('script');
        for (const {name, value} of held.attributes) {
            script.setAttribute(name, value);
        }
        script.text = held.text;
        document.body.append(script);
    }
}

// The page's other scripts run first, as they did before a script the parser met after them.
const pageParsed = new Promise((resolve) => document.addEventListener('DOMContentLoaded', resolve, {once: true}));

fetch(dataFile).then(async (response) => {
    if (!response.ok) {
        const [status, hintText] = failureMessage(new Error(`${response.status}: ${response.url}`));
        settle(status, hintText, true);
        return;
    }
    let buffer = null;
    try {
        buffer = await response.arrayBuffer();
    } catch {
        sayDamagedData('it could not be read whole');
        return;
    }
    const damage = builtData === null ? null : dataDamage(new Uint8Array(buffer));
    if (damage !== null) {
        sayDamagedData(damage);
        return;
    }
    await pageParsed;
    startProgram(buffer);
}, (error) => {
    const [status, hintText] = failureMessage(error);
    settle(status, hintText, true);
});
