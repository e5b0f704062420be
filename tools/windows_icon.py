#!/usr/bin/env python3
"""Writes the Windows program's icon: the medallion of the first material image (generate_images' gold star
on blue enamel in its brass ring), cut out round, at the sizes Explorer and the task bar ask for.

  windows_icon.py SOURCE_JPEG OUTPUT_ICO

ImageMagick scales the square around the ring; the round cut is this tool's, with each edge pixel's alpha
its covered share. Sizes up to 64 are 32-bit bitmaps with their mask, 256 is a PNG (as Windows Vista and
later take it). The same source gives the same bytes: no times, no names, one fixed order.
"""
import struct
import subprocess
import sys
import zlib

# The ring of the 512 x 512 source lies within this square (its outer edge at x = 45 and 466 on the middle row).
CROP = "424x424+44+44"
SIZES = (16, 24, 32, 48, 64, 256)
SUBSAMPLES = 4


def scaled_rgb(source, size):
    command = ["convert", source, "-crop", CROP, "+repage", "-resize", "%dx%d!" % (size, size), "-depth", "8",
               "rgb:-"]
    pixels = subprocess.run(command, check=True, capture_output=True).stdout
    if len(pixels) != 3 * size * size:
        raise SystemExit("windows_icon.py: ImageMagick gave %d bytes for %d x %d" % (len(pixels), size, size))
    return pixels


def round_alpha(size):
    """The share of each pixel inside the circle that touches the square's sides, in 0..255."""
    radius = size / 2.0
    alpha = bytearray(size * size)
    for y in range(size):
        for x in range(size):
            inside = 0
            for sy in range(SUBSAMPLES):
                for sx in range(SUBSAMPLES):
                    dx = x + (sx + 0.5) / SUBSAMPLES - radius
                    dy = y + (sy + 0.5) / SUBSAMPLES - radius
                    inside += dx * dx + dy * dy <= radius * radius
            alpha[y * size + x] = (255 * inside + SUBSAMPLES * SUBSAMPLES // 2) // (SUBSAMPLES * SUBSAMPLES)
    return alpha


def bitmap_entry(size, rgb, alpha):
    """A DIB of twice the height (colour, then the AND mask), rows bottom first, as icons hold them."""
    colour = bytearray()
    mask = bytearray()
    mask_row_bytes = (size + 31) // 32 * 4
    for y in reversed(range(size)):
        row_mask = bytearray(mask_row_bytes)
        for x in range(size):
            i = y * size + x
            r, g, b = rgb[3 * i:3 * i + 3]
            colour += bytes((b, g, r, alpha[i]))
            if alpha[i] == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += row_mask
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def png_entry(size, rgb, alpha):
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            i = y * size + x
            rows += rgb[3 * i:3 * i + 3] + bytes((alpha[i],))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: windows_icon.py SOURCE_JPEG OUTPUT_ICO")
    source, output = sys.argv[1:]
    images = []
    for size in SIZES:
        rgb, alpha = scaled_rgb(source, size), round_alpha(size)
        images.append((size, png_entry(size, rgb, alpha) if size == 256 else bitmap_entry(size, rgb, alpha)))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        # A width and height of 0 mean 256.
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    with open(output, "wb") as f:
        f.write(directory + entries + data)


if __name__ == "__main__":
    main()
