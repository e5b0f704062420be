// The checks that come before decoding: the size an image declares, and the Huffman tables of a JPEG, on
// minimal crafted files; and images at the size cap still decoding within the decoder's memory budget.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "scene/image_size_check.hpp"
#include "scene/jpeg_huffman_guard.hpp"
#include "scene/texture_loading.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/scratch_directory.hpp"

namespace {

using Bytes = std::vector<unsigned char>;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// An anonymous file holding the bytes, positioned at its start.
File fileOf(const Bytes& bytes) {
    File file(std::tmpfile());
    if (!bytes.empty()) {
        std::fwrite(bytes.data(), 1, bytes.size(), file.get());
    }
    std::rewind(file.get());
    return file;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes big16(int value) {
    return {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

// --- JPEG pieces ---------------------------------------------------------------------------------------

Bytes segment(unsigned char marker, const Bytes& payload) {
    return Bytes{0xFF, marker} + big16(static_cast<int>(payload.size()) + 2) + payload;
}

// One table: class and slot, the 16 counts, then as many symbol bytes as they declare.
Bytes huffmanTable(unsigned char classAndSlot, const std::vector<int>& counts) {
    Bytes table{classAndSlot};
    int symbols = 0;
    for (int length = 0; length < 16; ++length) {
        const int count = length < static_cast<int>(counts.size()) ? counts[length] : 0;
        table.push_back(static_cast<unsigned char>(count));
        symbols += count;
    }
    for (int i = 0; i < symbols; ++i) {
        table.push_back(static_cast<unsigned char>(i));
    }
    return table;
}

// Counts of codes of lengths 9 to 16 that a decoder accepts as a code, adding up to the given total.
std::vector<int> countsTotalling(int symbols) {
    std::vector<int> counts(16, 0);
    for (int length = 15; length >= 8 && symbols > 0; --length) {
        counts[length] = std::min(symbols, 255);
        symbols -= counts[length];
    }
    return counts;
}

const Bytes soi{0xFF, 0xD8};
const Bytes eoi{0xFF, 0xD9};
const Bytes quantisation = segment(0xDB, Bytes{0x00} + Bytes(64, 1));
const Bytes frame = segment(0xC0, Bytes{0x08} + big16(8) + big16(8) + Bytes{0x01, 0x01, 0x11, 0x00});
const Bytes scanHeader = segment(0xDA, Bytes{0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
// Entropy-coded bytes with a stuffed 0xFF and a restart marker, as real scans have.
const Bytes scanData{0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};

Bytes jpegWith(const Bytes& tables) {
    return soi + quantisation + frame + tables + scanHeader + scanData + eoi;
}

Bytes dht(const Bytes& tables) {
    return segment(0xC4, tables);
}

struct GuardCase {
    const char* label;
    Bytes file;
    bool fits;
};

void PrintTo(const GuardCase& c, std::ostream* out) {
    *out << c.label;
}

const Bytes overfull = huffmanTable(0x10, countsTotalling(257));

const GuardCase guardCases[] = {
    {"TableOf256SymbolsFits", jpegWith(dht(huffmanTable(0x10, countsTotalling(256)))), true},
    {"TableOf257SymbolsIsRefused", jpegWith(dht(overfull)), false},
    {"FourThousandSymbolsAreRefused", jpegWith(dht(huffmanTable(0x00, std::vector<int>(16, 255)))), false},
    {"SecondTableOfASegmentIsRead", jpegWith(dht(huffmanTable(0x00, {0, 2}) + overfull)), false},
    {"SlotThreeOfEitherClassIsRead", jpegWith(dht(huffmanTable(0x13, countsTotalling(300)))), false},
    // The decoder takes a run of 0xFF bytes before a marker as fill.
    {"TableBehindFillBytesIsRead", soi + quantisation + Bytes{0xFF, 0xFF} + dht(overfull), false},
    // Progressive and multi-scan files define tables between scans, behind entropy-coded data.
    {"TableAfterTheFirstScanIsRead",
     soi + quantisation + frame + dht(huffmanTable(0x00, {0, 2})) + scanHeader + scanData + dht(overfull) +
         scanHeader + scanData + eoi,
     false},
    // Garbage between segments is skipped by the decoder one byte at a time.
    {"TableAfterPaddingIsRead", soi + quantisation + Bytes{0x00, 0x17} + dht(overfull) + frame + eoi, false},
    // A table's bytes inside metadata are stepped over with the segment, by the decoder as by the guard.
    {"TableInsideAnApplicationSegmentIsNotATable", jpegWith(segment(0xE1, dht(overfull))), true},
    {"TableInsideACommentIsNotATable", jpegWith(segment(0xFE, dht(overfull))), true},
    {"NothingIsReadAfterTheEndOfImage",
     soi + quantisation + frame + scanHeader + scanData + eoi + dht(overfull), true},
    // Past the end of the file the decoder reads zeros, so counts cut short by the end still add up.
    {"CountsCutShortByTheEndOfTheFile",
     soi + Bytes{0xFF, 0xC4, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},
     false},
    // Only files that the decoder takes for JPEGs (a 0xFF run, then the start-of-image code) are walked.
    {"NotAJpegIsNotWalked", text("\x89PNG\r\n\x1a\n") + dht(overfull), true},
    {"JpegAfterFillBytesIsWalked", Bytes{0xFF} + jpegWith(dht(overfull)), false},
    {"EmptyFilePasses", {}, true},
};

class HuffmanGuard : public testing::TestWithParam<GuardCase> {};

TEST_P(HuffmanGuard, RefusesExactlyTheFilesWithAnOverfullTableTheDecoderWouldRead) {
    const GuardCase& c = GetParam();
    const File file = fileOf(c.file);
    EXPECT_EQ(jpegHuffmanTablesFit(file.get()), c.fits);
    EXPECT_EQ(std::ftell(file.get()), 0L) << "the decoder reads from where the guard leaves the file";
}

INSTANTIATE_TEST_SUITE_P(CraftedJpegs, HuffmanGuard, testing::ValuesIn(guardCases), CaseLabel());

TEST(HuffmanGuardOnRealFiles, CommittedJpegFitsAndStillDecodes) {
    File file(std::fopen(BRIGHTVALE_ASSETS_DIR "/resources/image_icon1.jpg", "rb"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(jpegHuffmanTablesFit(file.get()));
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeCheckedImage(file.get(), 16384, &width, &height, &channels);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(width, 512);
    stbi_image_free(pixels);
}

// --- Size check -----------------------------------------------------------------------------------------

struct SizeCase {
    const char* label;
    int width;
    int height;
    int channels;
    int maxTextureSize;
    bool fits;
};

void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.label;
}

const SizeCase sizeCases[] = {
    {"OneTexel", 1, 1, 1, 16384, true},
    {"RowAsWideAsTheTextureLimit", 16384, 1, 4, 16384, true},
    {"RowOneWiderThanTheTextureLimit", 16385, 1, 1, 16384, false},
    {"ColumnOneTallerThanTheTextureLimit", 1, 16385, 1, 16384, false},
    {"WithinALowerTextureLimit", 2048, 2048, 4, 2048, true},
    {"AboveALowerTextureLimit", 2049, 16, 4, 2048, false},
    {"Rgba4096SquareIsTheCap", 4096, 4096, 4, 16384, true},
    {"OneRowAboveTheCap", 4096, 4097, 4, 16384, false},
    {"Grey8192SquareIsTheCapToo", 8192, 8192, 1, 16384, true},
    {"Rgb8192SquareIsAboveTheCap", 8192, 8192, 3, 16384, false},
    {"Rgb16384SquareIsFarAbove", 16384, 16384, 3, 16384, false},
    {"ZeroWidth", 0, 5, 3, 16384, false},
    {"NegativeHeight", 5, -1, 3, 16384, false},
    {"NoChannels", 4, 4, 0, 16384, false},
    {"FiveChannels", 4, 4, 5, 16384, false},
};

class DecodedSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DecodedSize, FitsOnlyWithinTheTextureLimitAndTheCap) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(decodedSizeFits(c.width, c.height, c.channels, c.maxTextureSize), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodedSize, testing::ValuesIn(sizeCases), CaseLabel());

Bytes big32(std::uint32_t value) {
    return big16(static_cast<int>(value >> 16)) + big16(static_cast<int>(value & 0xFFFF));
}

// A PNG's signature and header chunk, which is all that the size question reads (the CRC goes unchecked).
Bytes pngHeader(std::uint32_t width, std::uint32_t height, unsigned char colourType) {
    return text("\x89PNG\r\n\x1a\n") + big32(13) + text("IHDR") + big32(width) + big32(height) +
           Bytes{8, colourType, 0, 0, 0} + big32(0);
}

// A crafted file of tests/fuzz/corpus/image_decode/ (see craft_inputs.py there).
Bytes crafted(const std::string& name) {
    File file(std::fopen((BRIGHTVALE_SOURCE_DIR "/tests/fuzz/corpus/image_decode/" + name).c_str(), "rb"));
    Bytes bytes;
    for (int c = file ? std::fgetc(file.get()) : EOF; c != EOF; c = std::fgetc(file.get())) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

struct HeaderCase {
    const char* label;
    Bytes file;
    bool fits;
};

void PrintTo(const HeaderCase& c, std::ostream* out) {
    *out << c.label;
}

const HeaderCase headerCases[] = {
    {"PpmOf16384SquareIn19Bytes", text("P6\n16384 16384\n255\n"), false},
    {"PpmOf4096x4096", text("P6\n4096 4096\n255\n"), true},
    {"PngOneWiderThanTheTextureLimit", pngHeader(16385, 1, 0), false},
    {"PngAsWideAsTheTextureLimit", pngHeader(16384, 1, 0), true},
    {"RgbaPngAboveTheCap", pngHeader(4096, 4097, 6), false},
    {"GifScreenOf16384Square",
     text("GIF89a") + Bytes{0x00, 0x40, 0x00, 0x40, 0x00, 0x00, 0x00} +
         Bytes{0x2C, 0, 0, 0, 0, 0x00, 0x40, 0x00, 0x40, 0x00, 0x08},
     false},
    {"BmpHeaderOf16384Square", crafted("header_16384_square.bmp"), false},
    {"TgaHeaderOf16384Square", crafted("header_16384_square.tga"), false},
    {"UnknownFormatHasNoSize", text("plain text, not pixels"), false},
    {"EmptyFileHasNoSize", {}, false},
};

class DeclaredSize : public testing::TestWithParam<HeaderCase> {};

TEST_P(DeclaredSize, IsJudgedFromTheHeaderAlone) {
    const HeaderCase& c = GetParam();
    const File file = fileOf(c.file);
    EXPECT_EQ(imageSizeFits(file.get(), 16384), c.fits);
    EXPECT_EQ(std::ftell(file.get()), 0L) << "the decoder reads from where the check leaves the file";
}

INSTANTIATE_TEST_SUITE_P(CraftedHeaders, DeclaredSize, testing::ValuesIn(headerCases), CaseLabel());

// --- The decoder's budget at the cap ---------------------------------------------------------------------

struct CapImage {
    const char* label;
    // ImageMagick options that make the image.
    std::string options;
    const char* file;
    int channels;
};

void PrintTo(const CapImage& c, std::ostream* out) {
    *out << c.label;
}

// The formats that need the most working memory beside their pixels, each at the decoded-size cap.
const CapImage capImages[] = {
    {"Rgba16BitPng",
     "-size 4096x4096 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel "
     "-depth 16",
     "cap.png", 4},
    {"InterlacedRgbaPng",
     "-size 4096x4096 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel "
     "-depth 8 -interlace PNG",
     "cap.png", 4},
    {"ProgressiveJpeg", "-size 4729x4729 gradient:red-blue -interlace JPEG -quality 90", "cap.jpg", 3},
};

class ImageAtTheCap : public testing::TestWithParam<CapImage> {};

TEST_P(ImageAtTheCap, DecodesWithinTheDecodersBudget) {
    const CapImage& c = GetParam();
    const ScratchDirectory directory("brightvale-cap");
    const std::string path = directory.file(c.file);
    const std::string command = "convert " + c.options + " " + path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    File file(std::fopen(path.c_str(), "rb"));
    ASSERT_NE(file, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeCheckedImage(file.get(), 16384, &width, &height, &channels);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(channels, c.channels);
    EXPECT_TRUE(decodedSizeFits(width, height, channels, 16384));
    EXPECT_GT(std::int64_t{width} * height * channels, maxDecodedImageBytes * 3 / 4) << "not near the cap";
    stbi_image_free(pixels);
}

INSTANTIATE_TEST_SUITE_P(LargestAccepted, ImageAtTheCap, testing::ValuesIn(capImages), CaseLabel());

// A small image gets a small budget: the decoder would accept a 1 x 1 PNG over 32 MiB of rows (surplus rows
// are no error to it), and so hold 32 MiB for one pixel.
TEST(DecoderBudget, FollowsTheDeclaredSizeNotTheOverallLimit) {
    File file(
        std::fopen(BRIGHTVALE_SOURCE_DIR "/tests/fuzz/corpus/image_decode/inflates_to_32_mib.png", "rb"));
    ASSERT_NE(file, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeCheckedImage(file.get(), 16384, &width, &height, &channels);
    EXPECT_EQ(pixels, nullptr);
    stbi_image_free(pixels);
}

} // namespace
