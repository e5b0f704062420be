#!/usr/bin/env python3
"""Writes the hand-made hostile images of corpus/image_decode/, each the smallest file that showed one fault of
the loader before it checked files: python3 tests/fuzz/craft_inputs.py tests/fuzz/corpus/image_decode"""
import struct
import sys
import zlib
from pathlib import Path


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type, idat):
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", idat) +
            png_chunk(b"IEND", b""))


def segment(marker, payload):
    return bytes([0xFF, marker]) + struct.pack(">H", len(payload) + 2) + payload


def jpeg_with_huffman_counts(table, counts):
    """A one-component 8 x 8 baseline JPEG with one Huffman table (class and slot) of the given symbol counts."""
    quantisation = segment(0xDB, b"\x00" + bytes([1] * 64))
    frame = segment(0xC0, b"\x08" + struct.pack(">HH", 8, 8) + b"\x01" + b"\x01\x11\x00")
    symbols = sum(counts)
    huffman = segment(0xC4, bytes([table]) + bytes(counts) + bytes(range(256)) * (symbols // 256) +
                      bytes(range(symbols % 256)))
    scan = segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    return b"\xff\xd8" + quantisation + frame + huffman + scan + b"\x00" * 16 + b"\xff\xd9"


def zlib_of_zeros(count):
    compressor = zlib.compressobj(9)
    chunk = bytes(1 << 24)
    parts = []
    for _ in range(count >> 24):
        parts.append(compressor.compress(chunk))
    parts.append(compressor.flush())
    return b"".join(parts)


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    files = {
        # Sixteen lengths of 255 symbols each: the table builder writes 4080 entries into arrays of 257, and
        # the symbols of the last AC table run on over the decoder's component pointers.
        "huffman_table_overfull.jpg": jpeg_with_huffman_counts(0x13, [255] * 16),
        # A 19-byte header that declares 16384 x 16384 RGB; the decoder pads the missing 768 MiB of pixels.
        "header_16384_square.ppm": b"P6\n16384 16384\n255\n",
        # The same size as a GIF's screen and image, with no pixel data: four bytes a pixel, three buffers.
        "header_16384_square.gif": (b"GIF89a" + struct.pack("<HH", 16384, 16384) + b"\x00\x00\x00" +
                                    b"\x2c" + struct.pack("<HHHH", 0, 0, 16384, 16384) + b"\x00\x08"),
        # The same size as 32-bit BMP and TGA headers: four bytes a pixel, 1 GiB.
        "header_16384_square.bmp": (b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) +
                                    struct.pack("<IiiHHIIiiII", 40, 16384, 16384, 1, 32, 0, 0, 0, 0, 0, 0)),
        "header_16384_square.tga": struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 16384, 16384, 32, 8),
        # One row wider than GL_MAX_TEXTURE_SIZE (16384 here): decodes, but no texture can hold it.
        "wider_than_texture_limit.png": png(16385, 1, 0, zlib.compress(b"\x00" + bytes(16385), 9)),
        # A 1 x 1 image whose pixel stream inflates to 1 GiB of zeros before the decoder counts it.
        "inflates_to_1_gib.png": png(1, 1, 2, zlib_of_zeros(1 << 30)),
        # The same within the decoder's overall limit: 32 MiB of rows for one pixel, which the decoder
        # accepts (surplus rows are no error) unless the budget follows the declared size.
        "inflates_to_32_mib.png": png(1, 1, 2, zlib_of_zeros(32 << 20)),
    }
    for name, data in files.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
