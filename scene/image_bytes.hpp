// An image file's bytes as the loader hands them to the decoder: read once, checked for what the decoder
// would do with them, and mended where the decoder would otherwise read memory that the file never set.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

using ImageBytes = std::vector<unsigned char>;

// Reads the file from its start to its end into bytes; false (and bytes empty) when it holds more than
// maxBytes or cannot be read.
bool readImageBytes(std::FILE* file, std::size_t maxBytes, ImageBytes* bytes);

// What the chunks of a PNG say about its decoding; isPng is false for any other file.
struct PngFacts {
    bool isPng = false;
    // The channels that the decoder returns: the colour type's, one more for a tRNS chunk before the
    // first IDAT (the header alone does not tell).
    int channels = 0;
    int bitDepth = 8;
};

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
