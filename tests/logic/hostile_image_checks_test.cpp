// The checks that come before decoding, on minimal crafted files: the walk over a JPEG (its Huffman tables,
// its scans, its end), the PNG mending, the pixels a BMP or TGA holds, the size and memory an image may
// take; and real images as large as the driver takes still decoding within their budget.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "scene/image_bytes.hpp"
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

struct JpegCase {
    const char* label;
    Bytes file;
    JpegVerdict verdict;
};

void PrintTo(const JpegCase& c, std::ostream* out) {
    *out << c.label;
}

const Bytes overfull = huffmanTable(0x10, countsTotalling(257));

// Tables whose one-bit codes mean "no difference" (DC) and "end of block" (AC): zero bits decode as empty
// blocks, as the decoder pads a scan that runs out of data.
const Bytes zeroCodes = dht(huffmanTable(0x00, {1}) + huffmanTable(0x10, {1}));

// A frame of the given kind (0xC0 sequential, 0xC2 progressive) and components, each given as its
// sampling factors (0x11, 0x22, ...); the components are numbered 1, 2, ...
Bytes frameOf(unsigned char kind, int width, int height, const Bytes& samplings) {
    Bytes payload =
        Bytes{0x08} + big16(height) + big16(width) + Bytes{static_cast<unsigned char>(samplings.size())};
    for (std::size_t i = 0; i < samplings.size(); ++i) {
        payload = payload + Bytes{static_cast<unsigned char>(i + 1), samplings[i], 0x00};
    }
    return segment(kind, payload);
}

// A scan header over the given component numbers and spectral band, and its entropy-coded bytes.
Bytes scanOf(const Bytes& components, int spectralStart, int spectralEnd, std::size_t dataBytes) {
    Bytes payload{static_cast<unsigned char>(components.size())};
    for (unsigned char component : components) {
        payload = payload + Bytes{component, 0x00};
    }
    payload = payload +
              Bytes{static_cast<unsigned char>(spectralStart), static_cast<unsigned char>(spectralEnd), 0};
    return segment(0xDA, payload) + Bytes(dataBytes, 0x00);
}

Bytes repeated(const Bytes& part, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) {
        all = all + part;
    }
    return all;
}

// A progressive grey 64 x 64 image (64 blocks, 8 bytes for its DC scan at the least) with the given number
// of AC scans after its DC scan.
Bytes progressiveGreyWithAcScans(int acScans) {
    return soi + quantisation + frameOf(0xC2, 64, 64, {0x11}) + zeroCodes + scanOf({1}, 0, 0, 8) +
           repeated(scanOf({1}, 1, 63, 0), acScans) + eoi;
}

// libjpeg's default progressive script for colour: DC of all, then AC bands and refinements per component.
Bytes libjpegColourScript(int width, int height) {
    const Bytes all{1, 2, 3};
    return soi + quantisation + frameOf(0xC2, width, height, {0x22, 0x11, 0x11}) + zeroCodes +
           scanOf(all, 0, 0, 4096) + scanOf({1}, 1, 5, 0) + scanOf({3}, 1, 63, 0) + scanOf({2}, 1, 63, 0) +
           scanOf({1}, 6, 63, 0) + scanOf({1}, 1, 63, 0) + scanOf(all, 0, 0, 4096) + scanOf({2}, 1, 63, 0) +
           scanOf({3}, 1, 63, 0) + scanOf({1}, 1, 63, 0) + eoi;
}

// A sequential grey 64 x 64 image: 64 blocks of at least two bits each, 16 bytes.
Bytes sequentialGrey(std::size_t scanBytes, int scans = 1) {
    return soi + quantisation + frameOf(0xC0, 64, 64, {0x11}) + zeroCodes +
           repeated(scanOf({1}, 0, 63, scanBytes), scans) + eoi;
}

const JpegCase jpegCases[] = {
    // Huffman tables: at most 256 symbols each, wherever the decoder could read one.
    {"TableOf256SymbolsFits", jpegWith(dht(huffmanTable(0x10, countsTotalling(256)))),
     JpegVerdict::Decodable},
    {"TableOf257SymbolsIsRefused", jpegWith(dht(overfull)), JpegVerdict::OverfullHuffmanTable},
    {"FourThousandSymbolsAreRefused", jpegWith(dht(huffmanTable(0x00, std::vector<int>(16, 255)))),
     JpegVerdict::OverfullHuffmanTable},
    {"SecondTableOfASegmentIsRead", jpegWith(dht(huffmanTable(0x00, {0, 2}) + overfull)),
     JpegVerdict::OverfullHuffmanTable},
    {"SlotThreeOfEitherClassIsRead", jpegWith(dht(huffmanTable(0x13, countsTotalling(300)))),
     JpegVerdict::OverfullHuffmanTable},
    // The decoder takes a run of 0xFF bytes before a marker as fill.
    {"TableBehindFillBytesIsRead", soi + quantisation + Bytes{0xFF, 0xFF} + dht(overfull),
     JpegVerdict::OverfullHuffmanTable},
    // Progressive and multi-scan files define tables between scans, behind entropy-coded data.
    {"TableAfterTheFirstScanIsRead",
     soi + quantisation + frame + dht(huffmanTable(0x00, {0, 2})) + scanHeader + scanData + dht(overfull) +
         scanHeader + scanData + eoi,
     JpegVerdict::OverfullHuffmanTable},
    // Garbage between segments is skipped by the decoder one byte at a time.
    {"TableAfterPaddingIsRead", soi + quantisation + Bytes{0x00, 0x17} + dht(overfull) + frame + eoi,
     JpegVerdict::OverfullHuffmanTable},
    // A table's bytes inside metadata are stepped over with the segment, by the decoder as by the walk.
    {"TableInsideAnApplicationSegmentIsNotATable", jpegWith(segment(0xE1, dht(overfull))),
     JpegVerdict::Decodable},
    {"TableInsideACommentIsNotATable", jpegWith(segment(0xFE, dht(overfull))), JpegVerdict::Decodable},
    {"NothingIsReadAfterTheEndOfImage",
     soi + quantisation + frame + scanHeader + scanData + eoi + dht(overfull), JpegVerdict::Decodable},
    // Past the end of the file the decoder reads zeros, so counts cut short by the end still add up.
    {"CountsCutShortByTheEndOfTheFile",
     soi + Bytes{0xFF, 0xC4, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},
     JpegVerdict::OverfullHuffmanTable},
    // Only files that the decoder takes for JPEGs (a 0xFF run, then the start-of-image code) are walked.
    {"NotAJpegIsNotWalked", text("\x89PNG\r\n\x1a\n") + dht(overfull), JpegVerdict::Decodable},
    {"JpegAfterFillBytesIsWalked", Bytes{0xFF} + jpegWith(dht(overfull)), JpegVerdict::OverfullHuffmanTable},
    {"EmptyFileIsNoJpeg", {}, JpegVerdict::Decodable},

    // Scans: each a pass over the blocks it covers.
    {"SixteenPassesOfAProgressiveImage", progressiveGreyWithAcScans(15), JpegVerdict::Decodable},
    {"SeventeenPassesAreRefused", progressiveGreyWithAcScans(16), JpegVerdict::TooManyScanPasses},
    {"HundredsOfEmptyScans", progressiveGreyWithAcScans(300), JpegVerdict::TooManyScanPasses},
    {"LibjpegsColourScriptOfTenScans", libjpegColourScript(64, 64), JpegVerdict::Decodable},
    // A scan of one component covers that component's blocks only: 48 scans of the quarter-size chroma
    // planes of a 4:2:0 image are 12 passes' worth.
    {"ScansOfOneChromaPlaneCountItsBlocks",
     soi + quantisation + frameOf(0xC2, 64, 64, {0x22, 0x11, 0x11}) + zeroCodes +
         scanOf({1, 2, 3}, 0, 0, 64) + repeated(scanOf({2}, 1, 63, 0), 24) +
         repeated(scanOf({3}, 1, 63, 0), 24) + eoi,
     JpegVerdict::Decodable},
    {"SequentialImageInTwoPasses", sequentialGrey(16, 2), JpegVerdict::Decodable},
    {"SequentialImageInThreePassesIsRefused", sequentialGrey(16, 3), JpegVerdict::TooManyScanPasses},
    // A sequential scan needs two bits a block; a progressive DC scan one; AC scans nothing.
    {"SequentialScanOfItsLeastSize", sequentialGrey(16), JpegVerdict::Decodable},
    {"SequentialScanOneByteShort", sequentialGrey(15), JpegVerdict::ScanShorterThanItsBlocks},
    {"ProgressiveDcScanOneByteShort",
     soi + quantisation + frameOf(0xC2, 64, 64, {0x11}) + zeroCodes + scanOf({1}, 0, 0, 7) + eoi,
     JpegVerdict::ScanShorterThanItsBlocks},
    // An interleaved scan covers whole MCUs: a 16 x 16 4:2:0 image is one MCU of six blocks, 12 bits.
    {"InterleavedScanOfItsLeastSize",
     soi + quantisation + frameOf(0xC0, 16, 16, {0x22, 0x11, 0x11}) + zeroCodes +
         scanOf({1, 2, 3}, 0, 63, 2) + eoi,
     JpegVerdict::Decodable},
    {"InterleavedScanOneByteShort",
     soi + quantisation + frameOf(0xC0, 16, 16, {0x22, 0x11, 0x11}) + zeroCodes +
         scanOf({1, 2, 3}, 0, 63, 1) + eoi,
     JpegVerdict::ScanShorterThanItsBlocks},
    // Stuffed bytes and restart markers are part of the scan; any other marker ends it.
    {"RestartMarkersAreInsideTheScan",
     soi + quantisation + frameOf(0xC0, 64, 64, {0x11}) + zeroCodes + scanOf({1}, 0, 63, 7) +
         Bytes{0xFF, 0xD0, 0x12, 0xFF, 0x00, 0x34, 0x56, 0x78, 0xFF, 0xD1, 0x9A, 0xBC} + eoi,
     JpegVerdict::Decodable},
    {"ScanEndedEarlyByATable",
     soi + quantisation + frameOf(0xC0, 64, 64, {0x11}) + zeroCodes + scanOf({1}, 0, 63, 4) + zeroCodes +
         Bytes(12, 0x55) + eoi,
     JpegVerdict::ScanShorterThanItsBlocks},
    // The header of an 8192 x 8192 image over a few bytes of scan.
    {"LargeFrameOverATinyScan",
     soi + quantisation + frameOf(0xC0, 8192, 8192, {0x11, 0x11, 0x11}) + zeroCodes +
         scanOf({1, 2, 3}, 0, 63, 1000) + eoi,
     JpegVerdict::ScanShorterThanItsBlocks},

    // The end: the decoder fails without one, after decoding every missing block as zeros.
    {"CutInsideTheScan",
     soi + quantisation + frameOf(0xC0, 64, 64, {0x11}) + zeroCodes + scanOf({1}, 0, 63, 16),
     JpegVerdict::NoEndOfImage},
    {"CutInsideAHeader", soi + quantisation + Bytes{0xFF, 0xC0, 0x00, 0x11, 0x08}, JpegVerdict::NoEndOfImage},
    // Segment lengths are stepped over, so a length running past the end leaves no end-of-image behind it.
    {"SegmentLongerThanTheFile", soi + Bytes{0xFF, 0xE1, 0xFF, 0xFF} + eoi, JpegVerdict::NoEndOfImage},
};

class JpegWalk : public testing::TestWithParam<JpegCase> {};

TEST_P(JpegWalk, JudgesAsTheDecoderWouldFare) {
    const JpegCase& c = GetParam();
    EXPECT_EQ(judgeJpeg(c.file.data(), c.file.size()), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(CraftedJpegs, JpegWalk, testing::ValuesIn(jpegCases), CaseLabel());

// The walk is about what the decoder would do; the crafted passing files must really decode.
TEST(JpegWalkOnDecodableFiles, CraftedFilesThatPassDecode) {
    for (const Bytes& file :
         {progressiveGreyWithAcScans(15), libjpegColourScript(64, 64), sequentialGrey(16)}) {
        int width = 0;
        int height = 0;
        int channels = 0;
        unsigned char* pixels =
            stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 0);
        EXPECT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(width, 64);
        stbi_image_free(pixels);
    }
}

unsigned char* decodeFile(std::FILE* file, int* width, int* height, int* channels,
                          std::int64_t available = textureMemoryBudget) {
    return decodeCheckedImage(file, 16384, available, width, height, channels);
}

TEST(JpegWalkOnRealFiles, CommittedJpegPassesAndDecodes) {
    File file(std::fopen(BRIGHTVALE_ASSETS_DIR "/resources/image_icon1.jpg", "rb"));
    ASSERT_NE(file, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeFile(file.get(), &width, &height, &channels);
    EXPECT_NE(pixels, nullptr);
    EXPECT_EQ(width, 512);
    stbi_image_free(pixels);
}

// --- PNG mending ----------------------------------------------------------------------------------------

Bytes big32(std::uint32_t value) {
    return big16(static_cast<int>(value >> 16)) + big16(static_cast<int>(value & 0xFFFF));
}

// A chunk with a CRC of zero, which the decoder does not check.
Bytes chunk(const char* type, const Bytes& data) {
    return big32(static_cast<std::uint32_t>(data.size())) + text(type) + data + big32(0);
}

Bytes ihdr(std::uint32_t width, std::uint32_t height, unsigned char colourType, unsigned char depth = 8) {
    return chunk("IHDR", big32(width) + big32(height) + Bytes{depth, colourType, 0, 0, 0});
}

// A zlib stream of stored (uncompressed) blocks.
Bytes deflated(const Bytes& raw) {
    Bytes out{0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + length == raw.size();
        out = out + Bytes{static_cast<unsigned char>(last ? 1 : 0)} +
              Bytes{static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                    static_cast<unsigned char>(~length), static_cast<unsigned char>(~length >> 8)};
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                   raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    } while (at < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return out + big32(b << 16 | a);
}

const Bytes pngSignature = text("\x89PNG\r\n\x1a\n");

// A PNG of 8-bit rows (each its filter byte, then its samples) with the given chunks before its pixels.
Bytes pngOf(std::uint32_t width, std::uint32_t height, unsigned char colourType, const Bytes& before,
            const Bytes& rows) {
    return pngSignature + ihdr(width, height, colourType) + before + chunk("IDAT", deflated(rows)) +
           chunk("IEND", {});
}

// A 4 x 1 palette image whose pixels use entries 0, 1, 200 and 255.
const Bytes paletteRow{0, 0, 1, 200, 255};

struct Decoded {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes pixels;
    bool ok = false;
};

Decoded decodeBytes(const Bytes& bytes, std::int64_t available = textureMemoryBudget) {
    const File file = fileOf(bytes);
    Decoded d;
    unsigned char* pixels = decodeFile(file.get(), &d.width, &d.height, &d.channels, available);
    if (pixels != nullptr) {
        d.ok = true;
        d.pixels.assign(pixels, pixels + std::int64_t{d.width} * d.height * d.channels);
    }
    stbi_image_free(pixels);
    return d;
}

// Leaves the stack below the caller full of a byte that no palette would hold, where the decoder's frames
// will be: its palette array is never set beyond the entries a file defines.
__attribute__((noinline)) void dirtyTheStack() {
    volatile unsigned char junk[64 << 10];
    for (std::size_t i = 0; i < sizeof junk; ++i) {
        junk[i] = 0xA5;
    }
}

struct PaletteCase {
    const char* label;
    Bytes chunks;
    Bytes expected;
};

void PrintTo(const PaletteCase& c, std::ostream* out) {
    *out << c.label;
}

const PaletteCase paletteCases[] = {
    {"OneEntryTheRestOpaqueBlack", chunk("PLTE", {200, 10, 20}), {200, 10, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"TwoEntriesWithTransparency",
     chunk("PLTE", {200, 10, 20, 1, 2, 3}) + chunk("tRNS", {128}),
     {200, 10, 20, 128, 1, 2, 3, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
    {"FullPaletteIsKept", chunk("PLTE", Bytes(768, 7)), {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
    // A later, shorter palette is padded too: the entries it leaves out are black, not the earlier ones.
    {"ShorterSecondPalette",
     chunk("PLTE", Bytes(768, 7)) + chunk("PLTE", {9, 9, 9}),
     {9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

class PaletteEntries : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteEntries, ThatTheFileDoesNotDefineDecodeAsOpaqueBlack) {
    const PaletteCase& c = GetParam();
    dirtyTheStack();
    const Decoded d = decodeBytes(pngOf(4, 1, 3, c.chunks, paletteRow));
    ASSERT_TRUE(d.ok) << stbi_failure_reason();
    EXPECT_EQ(d.pixels, c.expected);
}

INSTANTIATE_TEST_SUITE_P(PalettePngs, PaletteEntries, testing::ValuesIn(paletteCases), CaseLabel());

struct ChannelCase {
    const char* label;
    Bytes file;
    int channels;
};

void PrintTo(const ChannelCase& c, std::ostream* out) {
    *out << c.label;
}

const Bytes greyRow{0, 10, 20};
const Bytes rgbRow{0, 1, 2, 3, 4, 5, 6};

const ChannelCase channelCases[] = {
    {"Grey", pngOf(2, 1, 0, {}, greyRow), 1},
    {"GreyWithTransparency", pngOf(2, 1, 0, chunk("tRNS", {0, 10}), greyRow), 2},
    {"Rgb", pngOf(2, 1, 2, {}, rgbRow), 3},
    {"RgbWithTransparency", pngOf(2, 1, 2, chunk("tRNS", {0, 1, 0, 2, 0, 3}), rgbRow), 4},
    {"PaletteWithTransparency", pngOf(2, 1, 3, chunk("PLTE", {1, 2, 3}) + chunk("tRNS", {9}), {0, 0, 0}), 4},
    {"GreyAlpha", pngOf(1, 1, 4, {}, {0, 5, 6}), 2},
    {"Rgba", pngOf(1, 1, 6, {}, {0, 1, 2, 3, 4}), 4},
};

class PngChannels : public testing::TestWithParam<ChannelCase> {};

// The size check counts the channels the decoder returns, which a tRNS chunk raises by one.
TEST_P(PngChannels, AreThoseTheDecoderReturns) {
    const ChannelCase& c = GetParam();
    Bytes bytes = c.file;
    EXPECT_EQ(mendPng(&bytes).channels, c.channels);
    const Decoded d = decodeBytes(c.file);
    ASSERT_TRUE(d.ok) << stbi_failure_reason();
    EXPECT_EQ(d.channels, c.channels);
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngChannels, testing::ValuesIn(channelCases), CaseLabel());

// The decoder would copy an empty first IDAT chunk to a null buffer; mended, the file has no empty chunk
// and decodes as it would without one.
TEST(PngMending, DropsEmptyIdatChunks) {
    const Bytes rows = deflated(rgbRow);
    const Bytes file = pngSignature + ihdr(2, 1, 2) + chunk("IDAT", {}) +
                       chunk("IDAT", Bytes(rows.begin(), rows.begin() + 3)) + chunk("IDAT", {}) +
                       chunk("IDAT", Bytes(rows.begin() + 3, rows.end())) + chunk("IEND", {});
    Bytes mended = file;
    mendPng(&mended);
    const Bytes expected = pngSignature + ihdr(2, 1, 2) +
                           chunk("IDAT", Bytes(rows.begin(), rows.begin() + 3)) +
                           chunk("IDAT", Bytes(rows.begin() + 3, rows.end())) + chunk("IEND", {});
    EXPECT_EQ(mended, expected);
    const Decoded d = decodeBytes(file);
    ASSERT_TRUE(d.ok) << stbi_failure_reason();
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(PngMending, LeavesOtherFilesAndFullChunksAlone) {
    for (const Bytes& file : {pngOf(4, 1, 3, chunk("PLTE", Bytes(768, 7)), paletteRow), jpegWith({}),
                              text("BM"), pngSignature + ihdr(1, 1, 3) + Bytes{0, 0, 0, 9}}) {
        Bytes mended = file;
        mendPng(&mended);
        EXPECT_EQ(mended, file);
    }
}

// --- Pixels a header declares and the file holds ----------------------------------------------------------

Bytes little16(int value) {
    return {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
}

Bytes little32(std::int32_t value) {
    return little16(value & 0xFFFF) + little16((value >> 16) & 0xFFFF);
}

// A BMP of the given size and bits per pixel with pixelBytes bytes after its 54-byte header.
Bytes bmpOf(int width, int height, int bitsPerPixel, std::size_t pixelBytes) {
    return text("BM") + little32(static_cast<std::int32_t>(54 + pixelBytes)) + little32(0) + little32(54) +
           little32(40) + little32(width) + little32(height) + little16(1) + little16(bitsPerPixel) +
           little32(0) + little32(0) + little32(0) + little32(0) + little32(0) + little32(0) +
           Bytes(pixelBytes, 0x40);
}

Bytes tgaOf(int type, int width, int height, int bitsPerPixel, std::size_t pixelBytes) {
    return Bytes{0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0} + little16(width) +
           little16(height) + Bytes{static_cast<unsigned char>(bitsPerPixel), 0} + Bytes(pixelBytes, 0x40);
}

struct HoldsCase {
    const char* label;
    Bytes file;
    bool holds;
};

void PrintTo(const HoldsCase& c, std::ostream* out) {
    *out << c.label;
}

const HoldsCase holdsCases[] = {
    // Rows of 3 x 3 bytes padded to 12.
    {"BmpOfWholeRows", bmpOf(3, 4, 24, 48), true},
    {"BmpOneByteShort", bmpOf(3, 4, 24, 47), false},
    {"TopDownBmpOfWholeRows", bmpOf(3, -4, 24, 48), true},
    {"TopDownBmpMissingARow", bmpOf(3, -4, 24, 36), false},
    {"BmpHeaderOf8192Square", bmpOf(8192, 8192, 24, 0), false},
    {"TgaOfAllItsPixels", tgaOf(2, 4, 4, 24, 48), true},
    {"TgaOneByteShort", tgaOf(2, 4, 4, 24, 47), false},
    // Run-length: at least one 4-byte packet per 128 pixels.
    {"RunLengthTgaOfTheLeastPackets", tgaOf(10, 256, 1, 24, 8), true},
    {"RunLengthTgaOnePacketShort", tgaOf(10, 256, 1, 24, 7), false},
    {"TgaHeaderOf8192Square", tgaOf(10, 8192, 8192, 24, 0), false},
    {"PngIsJudgedByItsDecoder", pngSignature + ihdr(8192, 8192, 2), true},
    {"JpegIsJudgedByItsWalk", jpegWith({}), true},
};

class DeclaredPixels : public testing::TestWithParam<HoldsCase> {};

TEST_P(DeclaredPixels, AreHeldByTheFile) {
    const HoldsCase& c = GetParam();
    EXPECT_EQ(holdsDeclaredPixels(c.file), c.holds);
}

INSTANTIATE_TEST_SUITE_P(CraftedHeaders, DeclaredPixels, testing::ValuesIn(holdsCases), CaseLabel());

// --- Size and memory ---------------------------------------------------------------------------------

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
    {"ZeroWidth", 0, 5, 3, 16384, false},
    {"NegativeHeight", 5, -1, 3, 16384, false},
    {"NoChannels", 4, 4, 0, 16384, false},
    {"FiveChannels", 4, 4, 5, 16384, false},
};

class DecodedSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DecodedSize, FitsOnlyWithinTheTextureLimit) {
    const SizeCase& c = GetParam();
    EXPECT_EQ(decodedSizeFits(c.width, c.height, c.channels, c.maxTextureSize), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DecodedSize, testing::ValuesIn(sizeCases), CaseLabel());

// A crafted file of tests/fuzz/corpus/image_decode/ (see craft_inputs.py there).
Bytes crafted(const std::string& name) {
    File file(std::fopen((BRIGHTVALE_SOURCE_DIR "/tests/fuzz/corpus/image_decode/" + name).c_str(), "rb"));
    Bytes bytes;
    for (int c = file ? std::fgetc(file.get()) : EOF; c != EOF; c = std::fgetc(file.get())) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

struct RefusedCase {
    const char* label;
    Bytes file;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.label;
}

const RefusedCase refusedCases[] = {
    // Formats the loader leaves out of the decoder (ImageMagick writes no Softimage PIC).
    {"Psd", crafted("psd_rgba_translucent_dark_pixel.psd")},
    {"Pic", crafted("pic_run_longer_than_its_scanline.pic")},
    {"PngOneWiderThanTheTextureLimit", pngSignature + ihdr(16385, 1, 0) + chunk("IEND", {})},
    {"BmpHeaderOf16384Square", crafted("header_16384_square.bmp")},
    {"TgaHeaderOf16384Square", crafted("header_16384_square.tga")},
    // Twice the texture budget: 16384 x 16384 RGB.
    {"PngAboveTheTextureBudget", pngOf(16384, 16384, 2, {}, {0, 0, 0, 0})},
    {"UnknownFormat", text("plain text, not pixels")},
    {"Empty", {}},
};

class RefusedBeforeDecoding : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBeforeDecoding, GivesNoPixels) {
    const Decoded d = decodeBytes(GetParam().file);
    EXPECT_FALSE(d.ok);
}

INSTANTIATE_TEST_SUITE_P(CraftedHeaders, RefusedBeforeDecoding, testing::ValuesIn(refusedCases), CaseLabel());

struct FormatCase {
    const char* label;
    const char* file;
    bool decodes;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.label;
}

const FormatCase formatCases[] = {
    {"Png", "image.png", true},  {"Jpeg", "image.jpg", true}, {"Bmp", "image.bmp", true},
    {"Tga", "image.tga", true},  {"Gif", "image.gif", false}, {"Psd", "image.psd", false},
    {"Ppm", "image.ppm", false}, {"Pgm", "image.pgm", false}, {"Hdr", "image.hdr", false},
};

class ImageFormat : public testing::TestWithParam<FormatCase> {};

// The same small image as ImageMagick writes it in each format.
TEST_P(ImageFormat, DecodesOnlyWhenTheLoaderKeepsIt) {
    const FormatCase& c = GetParam();
    const ScratchDirectory directory("brightvale-format");
    const std::string path = directory.file(c.file);
    const std::string command = "convert -size 16x8 gradient:red-blue " + path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    File file(std::fopen(path.c_str(), "rb"));
    ASSERT_NE(file, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeFile(file.get(), &width, &height, &channels);
    EXPECT_EQ(pixels != nullptr, c.decodes);
    if (pixels != nullptr) {
        EXPECT_EQ(width, 16);
        EXPECT_EQ(height, 8);
    }
    stbi_image_free(pixels);
}

INSTANTIATE_TEST_SUITE_P(Formats, ImageFormat, testing::ValuesIn(formatCases), CaseLabel());

// The load's share of the budget: its upload, the decoder within what is left beside the file.
TEST(TextureBudget, RefusesAnImageWhoseUploadExceedsWhatIsLeft) {
    // 64 x 64 RGB: 12 KiB of pixels, a 21 KiB texture with its mipmaps, a 16 KiB copy of four channels.
    const Bytes file = pngOf(64, 64, 2, {}, repeated(Bytes{0} + Bytes(64 * 3, 9), 64));
    const std::int64_t upload = uploadBytes(64, 64, 3);
    EXPECT_EQ(upload, 12288 + 21845 + 16384);
    EXPECT_FALSE(decodeBytes(file, upload - 1).ok);
    EXPECT_TRUE(decodeBytes(file, upload + (1 << 20)).ok) << stbi_failure_reason();
}

// The budget counts the channels that tRNS adds: an RGB image with tRNS costs four channels. Budgeted as
// three, this one would decode within the same bytes, the decoder needing 7 MiB beside its 3 KiB file.
TEST(TextureBudget, CountsTheChannelThatTransparencyAdds) {
    const Bytes file = crafted("rgb_with_transparency_1024_square.png");
    ASSERT_LT(file.size(), 8192u);
    const std::int64_t rgbaUpload = uploadBytes(1024, 1024, 4);
    ASSERT_LE(uploadBytes(1024, 1024, 3), rgbaUpload - 1);
    ASSERT_GT(rgbaUpload - 1 - static_cast<std::int64_t>(file.size()), std::int64_t{7} << 20);
    EXPECT_FALSE(decodeBytes(file, rgbaUpload - 1).ok);
    const Decoded d = decodeBytes(file, rgbaUpload + (8 << 20));
    ASSERT_TRUE(d.ok) << stbi_failure_reason();
    EXPECT_EQ(d.channels, 4);
}

// A small image gets a small decoder budget: the decoder would accept a 1 x 1 PNG over 32 MiB of rows
// (surplus rows are no error to it), and so hold 32 MiB for one pixel.
TEST(DecoderBudget, FollowsTheDeclaredSizeNotTheWholeBudget) {
    File file(
        std::fopen(BRIGHTVALE_SOURCE_DIR "/tests/fuzz/corpus/image_decode/inflates_to_32_mib.png", "rb"));
    ASSERT_NE(file, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeFile(file.get(), &width, &height, &channels);
    EXPECT_EQ(pixels, nullptr);
    stbi_image_free(pixels);
}

// --- Real images as large as the driver takes ------------------------------------------------------------

struct LargeImage {
    const char* label;
    // ImageMagick options that make the image.
    std::string options;
    const char* file;
    int width;
    int height;
    int channels;
};

void PrintTo(const LargeImage& c, std::ostream* out) {
    *out << c.label;
}

const LargeImage largeImages[] = {
    {"Rgb8192SquareJpeg", "-size 8192x8192 gradient:red-blue -quality 85", "large.jpg", 8192, 8192, 3},
    {"Rgb8192x4096Jpeg", "-size 8192x4096 gradient:red-blue -quality 90", "large.jpg", 8192, 4096, 3},
    {"ProgressiveRgb4096SquareJpeg", "-size 4096x4096 gradient:red-blue -interlace JPEG -quality 90",
     "large.jpg", 4096, 4096, 3},
    {"Rgb5000SquarePng", "-size 5000x5000 gradient:red-blue -depth 8", "large.png", 5000, 5000, 3},
    {"Interlaced16BitRgb2048SquarePng", "-size 2048x2048 gradient:red-blue -depth 16 -interlace PNG",
     "large.png", 2048, 2048, 3},
    {"Interlaced16BitRgba4096SquarePng",
     "-size 4096x4096 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel -depth 16 "
     "-interlace PNG",
     "large.png", 4096, 4096, 4},
};

class ImageTheDriverTakes : public testing::TestWithParam<LargeImage> {};

TEST_P(ImageTheDriverTakes, DecodesWithinTheTextureBudget) {
    const LargeImage& c = GetParam();
    const ScratchDirectory directory("brightvale-large");
    const std::string path = directory.file(c.file);
    const std::string command = "convert " + c.options + " " + path;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    File file(std::fopen(path.c_str(), "rb"));
    ASSERT_NE(file, nullptr);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeFile(file.get(), &width, &height, &channels);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(channels, c.channels);
    stbi_image_free(pixels);
}

INSTANTIATE_TEST_SUITE_P(Large, ImageTheDriverTakes, testing::ValuesIn(largeImages), CaseLabel());

} // namespace

namespace {

// A BMP of rows given bottom row first, stored bottom-up (positive height) or top-down (negative).
Bytes bmpOfRows(const std::vector<Bytes>& bottomUpRows, int width, bool topDown) {
    Bytes pixels;
    const int rows = static_cast<int>(bottomUpRows.size());
    for (int row = 0; row < rows; ++row) {
        pixels = pixels + bottomUpRows[static_cast<std::size_t>(topDown ? rows - 1 - row : row)];
    }
    return bmpOf(width, topDown ? -rows : rows, 24, 0) + pixels;
}

} // namespace

// Editors write top-down BMPs: the same picture stored either way decodes to the same pixels.
TEST(BmpOrientation, TopDownDecodesAsBottomUp) {
    std::vector<Bytes> rows;
    for (int row = 0; row < 8; ++row) {
        Bytes bytes;
        for (int column = 0; column < 4; ++column) {
            bytes = bytes + Bytes{static_cast<unsigned char>(row * 30),
                                  static_cast<unsigned char>(column * 60), static_cast<unsigned char>(200)};
        }
        rows.push_back(bytes);
    }
    const Decoded bottomUp = decodeBytes(bmpOfRows(rows, 4, false));
    const Decoded topDown = decodeBytes(bmpOfRows(rows, 4, true));
    ASSERT_TRUE(bottomUp.ok);
    ASSERT_TRUE(topDown.ok);
    EXPECT_EQ(topDown.height, 8);
    EXPECT_EQ(topDown.pixels, bottomUp.pixels);
}

struct ReadCase {
    const char* label;
    Bytes file;
    // What readImageBytes hands on, or nothing when it refuses.
    std::optional<Bytes> read;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.label;
}

const Bytes onePixelIdat = chunk("IDAT", deflated(Bytes{0, 0}));
const Bytes onePixelHeader = pngSignature + ihdr(1, 1, 3) + chunk("PLTE", Bytes{9, 8, 7});

const ReadCase readCases[] = {
    // Ancillary chunks, however large, are never held; tRNS is kept, as the decoder reads it.
    {"PngTextChunkSteppedOver",
     onePixelHeader + chunk("tEXt", Bytes(100000, 'a')) + onePixelIdat + chunk("IEND", {}),
     onePixelHeader + onePixelIdat + chunk("IEND", {})},
    {"PngTransparencyKept", onePixelHeader + chunk("tRNS", Bytes{0}) + onePixelIdat + chunk("IEND", {}),
     onePixelHeader + chunk("tRNS", Bytes{0}) + onePixelIdat + chunk("IEND", {})},
    // Nothing is read past IEND; a chunk running past the end is kept as far as its header.
    {"PngTrailingBytesLeft", onePixelHeader + onePixelIdat + chunk("IEND", {}) + Bytes(5000, 1),
     onePixelHeader + onePixelIdat + chunk("IEND", {})},
    {"PngChunkPastTheEnd", onePixelHeader + big32(1000) + text("IDAT") + Bytes(20, 0),
     onePixelHeader + big32(1000) + text("IDAT")},
    {"OtherFilesWhole", text("BM") + Bytes(100, 3), text("BM") + Bytes(100, 3)},
    {"Empty", {}, std::nullopt},
};

class ImageRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ImageRead, HoldsWhatTheDecoderReads) {
    const ReadCase& c = GetParam();
    const File file = fileOf(c.file);
    ImageBytes bytes;
    const bool read = readImageBytes(file.get(), static_cast<std::size_t>(maxImageFileBytes), &bytes);
    ASSERT_EQ(read, c.read.has_value());
    if (read) {
        EXPECT_EQ(bytes, *c.read);
        // Sized once, to what it holds.
        EXPECT_EQ(bytes.capacity(), bytes.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ImageRead, testing::ValuesIn(readCases), CaseLabel());

// One of the kernel's files that report no length and read on for ever.
TEST(ImageReadOfKernelFiles, ProcSelfPagemapIsRefusedUnread) {
    const File file(std::fopen("/proc/self/pagemap", "rb"));
    ASSERT_NE(file, nullptr);
    ImageBytes bytes;
    EXPECT_FALSE(readImageBytes(file.get(), static_cast<std::size_t>(maxImageFileBytes), &bytes));
    EXPECT_EQ(bytes.capacity(), 0U);
}
