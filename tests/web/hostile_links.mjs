// Shared links made by the tests: any value as the page packs its edits, and a decompression bomb.
import {once} from 'node:events';
import {createDeflateRaw, deflateRawSync} from 'node:zlib';

export function linkOf(value) {
    return '#e=' + deflateRawSync(JSON.stringify(value), {level: 9}).toString('base64url');
}

// A link whose one inserted line is `bytes` letters, deflated as it is made: about a thousand to one.
export async function bombLink(bytes) {
    const deflate = createDeflateRaw({level: 9});
    const packed = [];
    deflate.on('data', (chunk) => packed.push(chunk));
    const ended = once(deflate, 'end');
    deflate.write('{"f":[[0,0,"');
    const piece = Buffer.alloc(1 << 20, 'a');
    for (let written = 0; written < bytes; written += piece.length) {
        if (!deflate.write(piece)) {
            await once(deflate, 'drain');
        }
    }
    deflate.end('"]]}');
    await ended;
    return '#e=' + Buffer.concat(packed).toString('base64url');
}
