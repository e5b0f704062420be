#!/usr/bin/env python3
"""Writes the hand-made hostile images of corpus/image_decode/, each the smallest file that showed one fault of
the loader before it checked files: python3 tests/fuzz/craft_inputs.py tests/fuzz/corpus/image_decode"""
import struct
import sys
import zlib
from pathlib import Path


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type, idat, before=b"", depth=8, interlace=0):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + before + png_chunk(b"IDAT", idat) +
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


def frame(kind, width, height, samplings):
    """A JPEG frame header; the components are numbered 1, 2, ... with the given sampling bytes."""
    payload = b"\x08" + struct.pack(">HH", height, width) + bytes([len(samplings)])
    for i, sampling in enumerate(samplings):
        payload += bytes([i + 1, sampling, 0])
    return segment(kind, payload)


def scan(components, start, end, data=b""):
    payload = bytes([len(components)]) + b"".join(bytes([c, 0]) for c in components) + bytes([start, end, 0])
    return segment(0xDA, payload) + data


# One-bit codes for "no difference" (DC) and "end of block" (AC): the zeros that the decoder reads past a
# scan's data decode as empty blocks, so an empty scan is still a full pass over the image.
ZERO_CODES = segment(0xC4, b"\x00\x01" + bytes(15) + b"\x00" + b"\x10\x01" + bytes(15) + b"\x00")
QUANTISATION = segment(0xDB, b"\x00" + bytes([1] * 64))


def jpeg_of_empty_scans(kind, side, scans, components=1, start=None):
    """A side x side JPEG of the given number of empty scans over all its components (AC scans when
    progressive, unless start says otherwise)."""
    if start is None:
        start = 1 if kind == 0xC2 else 0
    end = 0 if kind == 0xC2 and start == 0 else 63
    ids = list(range(1, components + 1))
    return (b"\xff\xd8" + QUANTISATION + frame(kind, side, side, [0x11] * components) + ZERO_CODES +
            scan(ids, start, end) * scans + b"\xff\xd9")


def pic_run_longer_than_its_scanline():
    """A Softimage PIC of 8 x 2 RGB pixels, mixed run-length, whose first run repeats a pixel 200 times."""
    header = (struct.pack(">I", 0x5380F634) + struct.pack(">f", 3.71) + b"brightvale".ljust(80, b"\x00") +
              b"PICT" + struct.pack(">HH", 8, 2) + struct.pack(">f", 1.0) + struct.pack(">HH", 3, 0))
    packet = bytes([0, 8, 2, 0xE0])
    return header + packet + bytes([128]) + struct.pack(">H", 200) + b"\x10\x20\x30"


def psd_rgba_translucent_dark_pixel():
    """A 1 x 1 RGBA PSD, uncompressed, of a black pixel at alpha 1/255."""
    return (b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 4, 1, 1, 8, 3) +
            struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0) + bytes([0, 0, 0, 1]))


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
    files.update({
        # A palette of one entry under pixels that use all 256: the decoder fills the others from a stack
        # array it never set.
        "palette_of_one_entry.png": png(16, 16, 3, zlib.compress(b"".join(b"\x00" + bytes(range(r * 16, r * 16 + 16))
                                                                         for r in range(16))),
                                        before=png_chunk(b"PLTE", b"\xc0\x40\x20")),
        # RGB with a tRNS chunk: the header says three channels, the decoder returns four.
        "rgb_with_transparency_1024_square.png": png(1024, 1024, 2, zlib.compress(bytes(1024 * 3 + 1) * 1024, 9),
                                                     before=png_chunk(b"tRNS", b"\x00\x00\x00\x00\x00\x00")),
        # An empty first IDAT chunk, which the decoder copies to a null buffer.
        "first_idat_empty.png": png(2, 1, 2, zlib.compress(b"\x00" + bytes(6)), before=png_chunk(b"IDAT", b"")),
        # Hundreds of empty scans over 4096 x 4096, each a full pass: seconds of decoding (4 to 5 s here,
        # 20 to 60 s reported) from 1.5 to 3 KB; AC scans alone cost less but have no least size.
        "progressive_4096_square_of_300_empty_scans.jpg": jpeg_of_empty_scans(0xC2, 4096, 300),
        "progressive_rgb_4096_square_of_200_empty_dc_scans.jpg": jpeg_of_empty_scans(0xC2, 4096, 200, 3, 0),
        "baseline_4096_square_of_300_empty_scans.jpg": jpeg_of_empty_scans(0xC0, 4096, 300),
        # The header of an 8192 x 8192 RGB JPEG over 1000 bytes of scan: 192 MiB of planes and as much of
        # pixels for a file of 1 KB, whether it ends there or has an end-of-image marker.
        "truncated_8192_square.jpg": (b"\xff\xd8" + QUANTISATION + frame(0xC0, 8192, 8192, [0x11] * 3) +
                                      ZERO_CODES + scan([1, 2, 3], 0, 63, b"\x55" * 1000)),
        "short_scan_8192_square.jpg": (b"\xff\xd8" + QUANTISATION + frame(0xC0, 8192, 8192, [0x11] * 3) +
                                       ZERO_CODES + scan([1, 2, 3], 0, 63, b"\x55" * 1000) + b"\xff\xd9"),
        # Headers of 8192 x 8192 RGB with no pixels behind them: the decoder reads zeros for the rest.
        "header_8192_square.bmp": (b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) +
                                   struct.pack("<IiiHHIIiiII", 40, 8192, 8192, 1, 24, 0, 0, 0, 0, 0, 0)),
        "run_length_header_8192_square.tga": struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 8192, 8192,
                                                         24, 0) + b"\xff\x10\x20\x30",
        # An 8192 x 8192 RGB PNG whose pixel stream stops after its first rows.
        "short_pixel_stream_8192_square.png": png(8192, 8192, 2, zlib.compress(bytes(8192 * 3 + 1) * 16)),
        # Softimage PIC and PSD, which the loader leaves out of the decoder: a run longer than its
        # scanline (a crash in the decoder), and a translucent dark pixel (undefined behaviour in its
        # matte removal).
        "pic_run_longer_than_its_scanline.pic": pic_run_longer_than_its_scanline(),
        "psd_rgba_translucent_dark_pixel.psd": psd_rgba_translucent_dark_pixel(),
    })
    for name, data in files.items():
        (out / name).write_bytes(data)


if __name__ == "__main__":
    main()
