// The one translation unit that compiles stb_image's implementation, with the options the loader needs.
//
// The program compiles its own copy of Debian's stb_image header (libstb-dev) instead of linking the
// prebuilt libstb.so, for two reasons. The loader bounds the decoder's memory through STBI_MALLOC and its
// kin, and keeps debug builds as tolerant of odd files as release builds (STBI_ASSERT), which only a
// compilation of our own can set. And the fuzz targets in tests/fuzz/ need the decoder itself instrumented
// by the sanitizers, which a prebuilt library is not. (The image tool and the GL tests compile
// stb_image_write themselves too, with -ffp-contract=off, so that their JPEGs come out byte for byte the
// same on every machine.)
#include <malloc.h>

#include <cstdlib>

#include "scene/decoder_memory.hpp"

namespace {

// Bytes of the blocks the decoder holds now, and the most it may hold. Images are decoded on one thread
// only, at start-up.
std::size_t decoderBytesInUse = 0;
std::size_t decoderByteLimit = defaultDecoderByteLimit;

std::size_t blockSize(void* block) {
    return block == nullptr ? 0 : malloc_usable_size(block);
}

} // namespace

// A refused allocation is the decoder's own "out of memory": it frees what it holds and returns no image.
void* decoderAllocate(std::size_t size) {
    if (decoderBytesInUse > decoderByteLimit || size > decoderByteLimit - decoderBytesInUse) {
        return nullptr;
    }
    // Zeroed: the JPEG decoder reads Huffman table entries that a corrupt file never set, and with a
    // fresh block of zeros it reads the same values on every run instead of what an earlier image left.
    void* block = std::calloc(1, size);
    decoderBytesInUse += blockSize(block);
    return block;
}

void* decoderReallocate(void* block, std::size_t size) {
    const std::size_t before = blockSize(block);
    if (size > before &&
        (decoderBytesInUse > decoderByteLimit || size - before > decoderByteLimit - decoderBytesInUse)) {
        return nullptr;
    }
    void* moved = std::realloc(block, size);
    if (moved != nullptr) {
        decoderBytesInUse = decoderBytesInUse - before + blockSize(moved);
    }
    return moved;
}

void decoderFree(void* block) {
    decoderBytesInUse -= blockSize(block);
    std::free(block);
}

void setDecoderByteLimit(std::size_t bytes) {
    decoderByteLimit = bytes;
}

std::size_t decoderBytesHeld() {
    return decoderBytesInUse;
}

#define STBI_MALLOC(size) decoderAllocate(size)
#define STBI_REALLOC(block, size) decoderReallocate(block, size)
#define STBI_FREE(block) decoderFree(block)
// The decoder asserts on conditions that a corrupt file can cause (a BMP's channel masks, a JPEG's code
// bits). Release builds compile the checks out and report such files as undecodable; so does every build.
#define STBI_ASSERT(condition) static_cast<void>(sizeof(condition))
// Material maps are PNG or JPEG in practice, now and then BMP or TGA; the decoder's other readers are left
// out, so that such a file is an unknown format. Each of them has crashed or misbehaved under the fuzzer
// or by hand: Radiance HDR loops for ever on a run-length scanline cut short, Softimage PIC overruns its
// scanline, PSD trips on a translucent dark pixel, GIF and PNM decode a bare header into a full image.
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PSD
#define STBI_NO_GIF
#define STBI_NO_PNM
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
