// An image file's bytes as the loader hands them to the decoder: read once, checked for what the decoder
// would do with them, and mended where the decoder would otherwise read memory that the file never set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

using ImageBytes = std::vector<unsigned char>;

// Reads the file from its start into bytes, as far as its length when the read begins, in a buffer sized
// once; of a PNG, only the chunks the decoder reads (the critical ones and tRNS), so that text and metadata
// cost nothing. False (and bytes empty) when the file is empty or reports no length, holds more than
// maxBytes, or cannot be read.
bool readImageBytes(std::FILE* file, std::size_t maxBytes, ImageBytes* bytes);

// What the chunks of a PNG say about its decoding; isPng is false for any other file.
struct PngFacts {
    bool isPng = false;
    // The channels that the decoder returns: the colour type's, one more for a tRNS chunk before the
    // first IDAT (the header alone does not tell).
    int channels = 0;
    int bitDepth = 8;
    // The samples a pixel is stored with before the decoder expands it: 1 for grey and palette images, 2
    // for grey with alpha, 3 for RGB, 4 for RGBA.
    int storedSamples = 0;
};

// The least the decoder holds at once for a PNG of these dimensions: its inflated rows (a filter byte
// each) beside the image at the file's bit depth. Zero for a file that is not a PNG.
std::int64_t pngDecodingBytes(const PngFacts& png, int width, int height);

// Walks a PNG's chunks as the decoder does and mends two of them in place: every PLTE chunk is padded to
// 256 entries of opaque black, since the decoder reads entries that the file does not define from a stack
// array it never set; and empty IDAT chunks are dropped, since the decoder copies an empty first one to
// a null buffer. Other files are left as they are.
PngFacts mendPng(ImageBytes* bytes);

// Whether a BMP or TGA file holds at least the bytes its declared pixels take, stored as compactly as its
// header allows (rows of an uncompressed file; for run-length TGA, a packet of 128 equal pixels). The
// decoder reads zeros past the end of the file, so a header alone would otherwise decode into a full
// image of nothing. Files of other formats pass.
bool holdsDeclaredPixels(const ImageBytes& bytes);
