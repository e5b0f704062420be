// The program's data package checked before the program starts on it: its size and SHA-256 against what
// the build wrote into the page (the "brightvale-data" meta element), so that a .data cut short, emptied or
// from another build is said instead of a run on broken files.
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

let dataJudged = null;
const dataVerdict = new Promise((resolve) => {
    dataJudged = resolve;
});

// buffer: the package's bytes, or null when they could not be read.
function judgeData(url, buffer) {
    const damage = buffer === null ? 'it could not be read whole' : dataDamage(new Uint8Array(buffer));
    if (damage !== null) {
        const name = decodeURIComponent(new URL(url, location.href).pathname.split('/').pop());
        settle(`The program could not start: its data file ${name} is damaged (${damage}).`,
               'Copy the page\'s folder again, with its .data whole, from the build (build-web/run/), then reload ' +
                   'the page.', true);
    }
    dataJudged(damage === null);
}

function isDataPackage(url) {
    try {
        return new URL(url, location.href).pathname.endsWith('.data');
    } catch {
        return false;
    }
}

if (builtData !== null) {
    // The program waits for the verdict: the loader's own wait for the package ends when it has arrived,
    // this one when it has been found whole.
    Module.preRun = [...(Module.preRun ?? []), () => {
        // Exported by emscripten for its own data loader; without it the damage is still said.
        if (typeof Module.addRunDependency !== 'function') {
            return;
        }
        Module.addRunDependency('brightvale-data-check');
        dataVerdict.then((whole) => {
            if (whole) {
                Module.removeRunDependency('brightvale-data-check');
            }
        });
    }];
    // emscripten 3.1.6 loads the package with XMLHttpRequest: this listener runs before the loader's onload.
    const openRequest = XMLHttpRequest.prototype.open;
    XMLHttpRequest.prototype.open = function open(method, url, ...rest) {
        if (isDataPackage(url)) {
            this.addEventListener('load', () => {
                if (this.status === 200 && this.response instanceof ArrayBuffer) {
                    judgeData(url, this.response);
                }
            });
        }
        return openRequest.call(this, method, url, ...rest);
    };
    // emscripten 3.1.69 with fetch: the check reads a copy of the response while the loader reads it.
    const loaderFetch = window.fetch;
    window.fetch = (...request) => loaderFetch(...request).then((response) => {
        if (response.ok && isDataPackage(response.url)) {
            response.clone().arrayBuffer().then((buffer) => judgeData(response.url, buffer),
                                                () => judgeData(response.url, null));
        }
        return response;
    });
}
