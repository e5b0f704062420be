// Keeps from the packaged stb_image 2.27 the JPEGs that would overrun its tables or keep it decoding far
// longer, or hold far more memory, than the image's pixels need.
#pragma once

#include <cstddef>

enum class JpegVerdict {
    // Not a JPEG to the decoder, or one that passes every check below.
    Decodable,
    // A Huffman table declares more than 256 symbols: the decoder would write past its lookup arrays.
    OverfullHuffmanTable,
    // The scans together cover the image's blocks more than maxScanPasses times (or a sequential file more
    // than twice): each scan is a full pass of the decoder over the blocks it covers, data or not.
    TooManyScanPasses,
    // A scan holds fewer bytes than its blocks need at the least (two bits a block in a sequential file,
    // one in a progressive DC scan): the decoder would pad the rest with zeros and allocate, and fill, an
    // image that the file does not contain.
    ScanShorterThanItsBlocks,
    // The file ends without an end-of-image marker: the decoder would decode the missing scan data as zeros
    // over the whole image and then fail.
    NoEndOfImage,
};

// Real progressive files cover their blocks 5 to 6 times (libjpeg's default scripts: 10 scans for colour,
// 6 for grey); hand-written scripts of a few dozen scans stay well within this.
constexpr int maxScanPasses = 16;

// Walks the file's bytes as the decoder reads them (see the .cpp) and judges what the decoder would do.
JpegVerdict judgeJpeg(const unsigned char* bytes, std::size_t size);
