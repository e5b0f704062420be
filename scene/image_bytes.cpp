// An image file's bytes as the loader hands them to the decoder: read once, checked for what the decoder
// would do with them, and mended where the decoder would otherwise read memory that the file never set.
#include "scene/image_bytes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

std::uint32_t big32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::uint32_t little32(const unsigned char* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

std::uint32_t little16(const unsigned char* p) {
    return std::uint32_t{p[1]} << 8 | p[0];
}

void putBig32(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
}

constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t fullPaletteBytes = 256 * 3;

bool isChunk(const unsigned char* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// The decoder's BMP test: the signature and a header size it knows.
bool isBmp(const ImageBytes& bytes) {
    if (bytes.size() < 18 || bytes[0] != 'B' || bytes[1] != 'M') {
        return false;
    }
    const std::uint32_t headerSize = little32(&bytes[14]);
    return headerSize == 12 || headerSize == 40 || headerSize == 56 || headerSize == 108 || headerSize == 124;
}

bool bmpHoldsItsRows(const ImageBytes& bytes) {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t bitsPerPixel = 0;
    if (little32(&bytes[14]) == 12) {
        if (bytes.size() < 26) {
            return false;
        }
        width = little16(&bytes[18]);
        height = little16(&bytes[20]);
        bitsPerPixel = little16(&bytes[24]);
    } else {
        if (bytes.size() < 30) {
            return false;
        }
        width = static_cast<std::int32_t>(little32(&bytes[18]));
        height = static_cast<std::int32_t>(little32(&bytes[22]));
        bitsPerPixel = little16(&bytes[28]);
    }
    // A negative height is a top-down image; the decoder refuses the other odd values itself.
    height = height < 0 ? -height : height;
    // Sizes that no texture takes are refused after the header is read, and bit depths the decoder does
    // not know by the decoder; the product below stays within 64 bits.
    if (width <= 0 || width > 65536 || height > 65536 || bitsPerPixel <= 0 || bitsPerPixel > 64) {
        return true;
    }
    // The decoder reads the rows from the data offset on.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return static_cast<std::int64_t>(bytes.size()) >= std::int64_t{little32(&bytes[10])} + rowBytes * height;
}

// The image types of the decoder's TGA test: colour-mapped, true-colour and grey, plain or run-length.
bool tgaHoldsItsPixels(const ImageBytes& bytes) {
    if (bytes.size() < 18 || bytes[1] > 1) {
        return true;
    }
    const int type = bytes[2];
    const bool plain = type == 1 || type == 2 || type == 3;
    const bool runLength = type == 9 || type == 10 || type == 11;
    if (!plain && !runLength) {
        return true;
    }
    // The header, the image's identification field and its colour map come before the pixels.
    const std::int64_t mapBytes =
        bytes[1] == 1 ? std::int64_t{little16(&bytes[5])} * ((bytes[7] + 7) / 8) : 0;
    const std::int64_t pixels = std::int64_t{little16(&bytes[12])} * little16(&bytes[14]);
    const std::int64_t pixelBytes = (bytes[16] + 7) / 8;
    const std::int64_t least = plain ? pixels * pixelBytes : (pixels + 127) / 128 * (1 + pixelBytes);
    return static_cast<std::int64_t>(bytes.size()) >= 18 + bytes[0] + mapBytes + least;
}

} // namespace

namespace {

bool readExactly(std::FILE* file, unsigned char* into, std::size_t size) {
    return std::fread(into, 1, size, file) == size;
}

// A PNG's chunks in their order from the signature on, keeping only those that the decoder reads (every
// critical chunk, and tRNS): text, metadata and any other ancillary chunk, however large, is stepped over,
// never held. Reads no further than `size` bytes, the file's length, and stops after IEND. Without `bytes`
// it only counts the bytes it would keep, so that the buffer is sized once. False for a file cut short
// inside a kept chunk.
bool walkPngChunks(std::FILE* file, std::size_t size, ImageBytes* bytes, std::size_t* kept) {
    if (std::fseek(file, 8, SEEK_SET) != 0) {
        return false;
    }
    *kept = 8;
    std::size_t at = 8;
    while (size - at >= 12) {
        unsigned char head[8];
        if (!readExactly(file, head, sizeof head)) {
            return false;
        }
        const std::size_t length = big32(head);
        if (length > size - at - 12) {
            // A chunk running past the end: the decoder stops there too.
            *kept += sizeof head;
            if (bytes != nullptr) {
                bytes->insert(bytes->end(), head, head + sizeof head);
            }
            return true;
        }
        if ((head[4] & 0x20) == 0 || isChunk(head + 4, "tRNS")) {
            *kept += 12 + length;
            if (bytes != nullptr) {
                const std::size_t start = bytes->size();
                bytes->resize(start + 12 + length);
                std::memcpy(bytes->data() + start, head, sizeof head);
                if (!readExactly(file, bytes->data() + start + 8, length + 4)) {
                    return false;
                }
            } else if (std::fseek(file, static_cast<long>(length + 4), SEEK_CUR) != 0) {
                return false;
            }
        } else if (std::fseek(file, static_cast<long>(length + 4), SEEK_CUR) != 0) {
            return false;
        }
        at += 12 + length;
        if (isChunk(head + 4, "IEND")) {
            return true;
        }
    }
    return true;
}

} // namespace

bool readImageBytes(std::FILE* file, std::size_t maxBytes, ImageBytes* bytes) {
    bytes->clear();
    std::rewind(file);
    // The file's length when it is read bounds the buffer, which is sized once and never grows: a file
    // still being written is read as far as it reached, and one of the kernel's files that report no
    // length (/proc/self/pagemap) is refused as empty.
    struct stat status = {};
    bool read = fstat(fileno(file), &status) == 0 && status.st_size > 0 &&
                static_cast<std::uint64_t>(status.st_size) <= maxBytes;
    if (read) {
        const std::size_t size = static_cast<std::size_t>(status.st_size);
        unsigned char start[8] = {};
        const bool png = size >= 8 && readExactly(file, start, 8) && std::memcmp(start, pngSignature, 8) == 0;
        std::size_t kept = size;
        if (png && walkPngChunks(file, size, nullptr, &kept)) {
            bytes->reserve(kept);
            bytes->assign(start, start + 8);
            read = walkPngChunks(file, size, bytes, &kept);
        } else if (png) {
            read = false;
        } else {
            std::rewind(file);
            bytes->resize(size);
            read = readExactly(file, bytes->data(), size);
        }
    }
    if (!read || std::ferror(file)) {
        bytes->clear();
        bytes->shrink_to_fit();
        return false;
    }
    return true;
}

PngFacts mendPng(ImageBytes* bytes) {
    PngFacts facts;
    if (bytes->size() < 8 || std::memcmp(bytes->data(), pngSignature, 8) != 0) {
        return facts;
    }
    facts.isPng = true;
    // Chunks are copied in order into a new file only once one needs mending.
    ImageBytes mended;
    bool mending = false;
    std::size_t copiedUpTo = 0;
    auto mendFrom = [&](std::size_t at) {
        if (!mending) {
            mending = true;
            mended.reserve(bytes->size() + fullPaletteBytes);
        }
        mended.insert(mended.end(), bytes->begin() + static_cast<std::ptrdiff_t>(copiedUpTo),
                      bytes->begin() + static_cast<std::ptrdiff_t>(at));
    };
    bool transparency = false;
    bool pixelsSeen = false;
    int colourType = -1;
    std::size_t at = 8;
    while (bytes->size() - at >= 8) {
        const std::uint32_t length = big32(&(*bytes)[at]);
        const unsigned char* type = &(*bytes)[at + 4];
        // Length, type, data and CRC (which the decoder does not check).
        if (bytes->size() - at < 12 || length > bytes->size() - at - 12) {
            break;
        }
        const std::size_t end = at + 12 + length;
        if (isChunk(type, "IHDR") && length == 13) {
            facts.bitDepth = (*bytes)[at + 16];
            colourType = (*bytes)[at + 17];
        } else if (isChunk(type, "tRNS") && !pixelsSeen) {
            transparency = true;
        } else if (isChunk(type, "PLTE") && length < fullPaletteBytes && length % 3 == 0) {
            mendFrom(at);
            const std::size_t start = mended.size();
            mended.insert(mended.end(), bytes->begin() + static_cast<std::ptrdiff_t>(at),
                          bytes->begin() + static_cast<std::ptrdiff_t>(end - 4));
            mended.resize(start + 8 + fullPaletteBytes, 0);
            putBig32(&mended[start], fullPaletteBytes);
            // The CRC, unchecked, is kept as it was.
            mended.insert(mended.end(), bytes->begin() + static_cast<std::ptrdiff_t>(end - 4),
                          bytes->begin() + static_cast<std::ptrdiff_t>(end));
            copiedUpTo = end;
        } else if (isChunk(type, "IDAT")) {
            pixelsSeen = true;
            if (length == 0) {
                mendFrom(at);
                copiedUpTo = end;
            }
        } else if (isChunk(type, "IEND")) {
            break;
        }
        at = end;
    }
    if (mending) {
        mendFrom(bytes->size());
        bytes->swap(mended);
    }
    switch (colourType) {
    case 0:
        facts.channels = transparency ? 2 : 1;
        facts.storedSamples = 1;
        break;
    case 2:
    case 3:
        facts.channels = transparency ? 4 : 3;
        facts.storedSamples = colourType == 2 ? 3 : 1;
        break;
    case 4:
        facts.channels = 2;
        facts.storedSamples = 2;
        break;
    case 6:
        facts.channels = 4;
        facts.storedSamples = 4;
        break;
    default:
        break;
    }
    return facts;
}

std::int64_t pngDecodingBytes(const PngFacts& png, int width, int height) {
    if (!png.isPng || width <= 0 || height <= 0 || png.bitDepth <= 0 || png.bitDepth > 16) {
        return 0;
    }
    const std::int64_t rowBytes = (std::int64_t{width} * png.storedSamples * png.bitDepth + 7) / 8;
    const std::int64_t inflated = std::int64_t{height} * (1 + rowBytes);
    const std::int64_t sampleBytes = png.bitDepth == 16 ? 2 : 1;
    return inflated + std::int64_t{width} * height * png.channels * sampleBytes;
}

bool holdsDeclaredPixels(const ImageBytes& bytes) {
    if (bytes.size() >= 2 && bytes[0] == 0xFF) {
        // A JPEG, judged by its own walk.
        return true;
    }
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0) {
        return true;
    }
    if (isBmp(bytes)) {
        return bmpHoldsItsRows(bytes);
    }
    return tgaHoldsItsPixels(bytes);
}
