// The real program over hostile and odd files in the places a user replaces by hand: each gets the line
// that an unreadable file gets, the program goes on drawing within a bounded memory, and Escape ends it
// with status 0. And the program started with its standard descriptors closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "scene/image_size_check.hpp"
#include "scene/material_textures.hpp"
#include "tests/e2e/program_session.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/stream_failure.hpp"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

const std::string craftedDirectory = BRIGHTVALE_SOURCE_DIR "/tests/fuzz/corpus/image_decode/";

// The program's peak resident size while it draws. A normal start peaks well under half of this; every
// hostile file below once took from 1 GiB to unbounded memory. The sanitizer build carries its shadow
// memory and quarantine on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long peakBoundKib = 1024L * 1024;
#else
constexpr long peakBoundKib = 512L * 1024;
#endif

// What a user may leave in a file's place. A regular file with content is read by the shader reader (and
// fails to compile); everything else must read as a missing file does, in every place.
struct Hostile {
    const char* label;
    void (*make)(const fs::path& path);
    bool regularFile;
    // Whether a sound decoder may read the image (stb 2.27 refuses it, the stb of 2024 reads it): as an
    // image, the file then loads without a line.
    bool readByOtherDecoders = false;
    // The case's own bound on the peak, where memory is the point (0: peakBoundKib).
    long peakBoundKib = 0;
};

void PrintTo(const Hostile& h, std::ostream* out) {
    *out << h.label;
}

template <const char* name>
void crafted(const fs::path& path) {
    fs::copy_file(craftedDirectory + name, path);
}

// The crafted files of tests/fuzz/corpus/image_decode/ (see craft_inputs.py there).
constexpr char overfullHuffman[] = "huffman_table_overfull.jpg";
constexpr char ppmHeader[] = "header_16384_square.ppm";
constexpr char gifHeader[] = "header_16384_square.gif";
constexpr char bmpHeader[] = "header_16384_square.bmp";
constexpr char widerThanTextures[] = "wider_than_texture_limit.png";
constexpr char inflatesToGib[] = "inflates_to_1_gib.png";
constexpr char pnmDigits[] = "pnm_width_of_92_digits.pgm";
constexpr char hdrCutShort[] = "hdr_scanline_cut_short.hdr";
constexpr char unsetEntries[] = "progressive_jpeg_reads_unset_huffman_entries.jpg";
constexpr char picRun[] = "pic_run_longer_than_its_scanline.pic";
constexpr char psdPixel[] = "psd_rgba_translucent_dark_pixel.psd";
constexpr char progressiveScans[] = "progressive_4096_square_of_300_empty_scans.jpg";
constexpr char progressiveDcScans[] = "progressive_rgb_4096_square_of_200_empty_dc_scans.jpg";
constexpr char baselineScans[] = "baseline_4096_square_of_300_empty_scans.jpg";
constexpr char truncatedJpeg[] = "truncated_8192_square.jpg";
constexpr char shortScan[] = "short_scan_8192_square.jpg";
constexpr char bmpRows[] = "header_8192_square.bmp";
constexpr char tgaPackets[] = "run_length_header_8192_square.tga";
constexpr char shortPixelStream[] = "short_pixel_stream_8192_square.png";

// Below 300 MB where a file once cost twice what it held: the normal start's 110 MiB and little more.
#if defined(__SANITIZE_ADDRESS__)
constexpr long smallPeakBoundKib = 1024L * 1024;
#else
constexpr long smallPeakBoundKib = 300L * 1000 * 1000 / 1024;
#endif

void bigEndian(std::ofstream& out, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) {
        out.put(static_cast<char>(value >> (8 * i)));
    }
}

// A chunk with a CRC of zero, which the decoder does not check.
void pngChunk(std::ofstream& out, const char* type, const std::string& data) {
    bigEndian(out, static_cast<std::uint32_t>(data.size()));
    out.write(type, 4);
    out << data;
    bigEndian(out, 0);
}

// A zlib stream of `size` zero bytes in one block of fixed Huffman codes: a literal, then copies of 258
// bytes at distance 1, then literals.
std::string zlibOfZeros(std::uint64_t size) {
    std::string out = "\x78\x01";
    std::uint32_t bits = 0;
    int count = 0;
    const auto put = [&](std::uint32_t value, int width) {
        bits |= value << count;
        count += width;
        while (count >= 8) {
            out.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    // Huffman codes go most significant bit first.
    const auto code = [&](std::uint32_t value, int width) {
        for (int bit = width - 1; bit >= 0; --bit) {
            put((value >> bit) & 1, 1);
        }
    };
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    code(0x30, 8);
    std::uint64_t left = size - 1;
    for (; left >= 258; left -= 258) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    for (; left > 0; --left) {
        code(0x30, 8);
    }
    code(0, 7); // end of block
    if (count > 0) {
        out.push_back(static_cast<char>(bits & 0xFF));
    }
    const std::uint32_t adler = static_cast<std::uint32_t>(size % 65521) << 16 | 1;
    for (int i = 3; i >= 0; --i) {
        out.push_back(static_cast<char>(adler >> (8 * i)));
    }
    return out;
}

// An 8192 x 8192 RGBA PNG of 16 bits per sample, all transparent black: 3 MB.
void sixteenBitRgbaPngOf8192Square(const fs::path& path) {
    const std::uint32_t side = 8192;
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    pngChunk(out, "IHDR", std::string("\0\0\x20\0\0\0\x20\0\x10\x06\0\0\0", 13));
    pngChunk(out, "IDAT", zlibOfZeros(std::uint64_t{side} * (1 + side * 8)));
    pngChunk(out, "IEND", "");
}

const Hostile hostileFiles[] = {
    {"JpegWithAnOverfullHuffmanTable", crafted<overfullHuffman>, true},
    {"PpmHeaderOf16384Square", crafted<ppmHeader>, true},
    {"GifHeaderOf16384Square", crafted<gifHeader>, true},
    {"BmpHeaderOf16384Square", crafted<bmpHeader>, true},
    {"PngWiderThanTheTextureLimit", crafted<widerThanTextures>, true},
    {"PngInflatingToAGibibyte", crafted<inflatesToGib>, true},
    {"PnmWidthOf92Digits", crafted<pnmDigits>, true},
    {"HdrScanlineCutShort", crafted<hdrCutShort>, true},
    {"JpegReadingUnsetHuffmanEntries", crafted<unsetEntries>, true, true},
    // Formats left out of the decoder: a crash, and undefined behaviour, in their readers.
    {"PicRunLongerThanItsScanline", crafted<picRun>, true},
    {"PsdTranslucentDarkPixel", crafted<psdPixel>, true},
    // A few kilobytes that decoded for seconds.
    {"ProgressiveJpegOf300EmptyScans", crafted<progressiveScans>, true},
    {"ProgressiveJpegOf200EmptyDcScans", crafted<progressiveDcScans>, true},
    {"BaselineJpegOf300EmptyScans", crafted<baselineScans>, true},
    // Headers of 8192 x 8192 over files of a few bytes to 1 KB, which decoded to full images of nothing.
    {"JpegOf8192SquareCutShort", crafted<truncatedJpeg>, true},
    {"JpegOf8192SquareWithAShortScan", crafted<shortScan>, true},
    {"BmpHeaderOf8192Square", crafted<bmpRows>, true},
    {"RunLengthTgaHeaderOf8192Square", crafted<tgaPackets>, true},
    {"PngOf8192SquareWithAShortPixelStream", crafted<shortPixelStream>, true},
    {"Empty", [](const fs::path& path) { std::ofstream{path}; }, true},
    {"Missing", [](const fs::path&) {}, false},
    {"Directory", [](const fs::path& path) { fs::create_directory(path); }, false},
    {"Fifo", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
    {"SymlinkToDevZero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, false},
    // Reports no length, and reads on for ever: once read for 622 MB before it was refused.
    {"SymlinkToProcSelfPagemap", [](const fs::path& path) { fs::create_symlink("/proc/self/pagemap", path); },
     false, false, smallPeakBoundKib},
    // Its decoding needs 1 GiB at 16 bits, more than the budget leaves: once refused after a 598 MB peak,
    // now judged from the header.
    {"SixteenBitRgbaPngOf8192Square", sixteenBitRgbaPngOf8192Square, true, false, smallPeakBoundKib},
    {"SparseGibibyte",
     [](const fs::path& path) {
         std::ofstream{path};
         fs::resize_file(path, std::uintmax_t{1} << 30);
     },
     false},
};

struct Place {
    const char* label;
    const char* file;
    bool isShader;
};

void PrintTo(const Place& p, std::ostream* out) {
    *out << p.label;
}

const Place places[] = {
    {"FirstSetsDiffuseImage", "resources/image_icon1.jpg", false},
    {"SecondSetsAmbientImage", "resources/image_icon2_w_transparency_ambient.png", false},
    {"FragmentShader", "Brightvale_Lighting_Maps_shader.fs", true},
};

// A working directory with the run directory's shader pair and images.
void copyRunFiles(const fs::path& to) {
    fs::copy(runDirectory() + "/Brightvale_Lighting_Maps_shader.vs", to);
    fs::copy(runDirectory() + "/Brightvale_Lighting_Maps_shader.fs", to);
    fs::copy(runDirectory() + "/resources", to / "resources", fs::copy_options::recursive);
}

// The line the shader reader prints for a missing file: the standard library's text for a failed open.
std::string missingShaderLine() {
    return "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " + streamFailureText();
}

// Starts the program, waits for it to draw, checks that it keeps drawing and its peak memory, and ends it
// with Escape. Returns what it printed before its first frame, without the version line.
std::vector<std::string> runToEscape(const fs::path& workingDirectory, long peakBound = peakBoundKib) {
    SessionOptions options;
    options.workingDirectory = workingDirectory.string();
    ProgramSession session(options);
    session.waitUntilRunning();
    EXPECT_TRUE(session.keepsDrawing()) << "drawing stopped";
    const long peak = processPeakResidentKib(session.program().pid());
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, peakBound) << "peak resident size " << peak / 1024 << " MiB";
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    std::vector<std::string> lines = splitLines(session.startupOutput());
    if (!lines.empty()) {
        lines.erase(lines.begin());
    }
    return lines;
}

class HostileFileTest : public testing::TestWithParam<std::tuple<Hostile, Place>> {
  protected:
    ScratchDirectory directory_{"brightvale-e2e-hostile"};
};

} // namespace

TEST_P(HostileFileTest, GetsTheUnreadableFileLineAndTheRunGoesOn) {
    const auto& [hostile, place] = GetParam();
    copyRunFiles(directory_.path());
    const fs::path target = directory_.path() / place.file;
    fs::remove(target);
    hostile.make(target);
    ASSERT_FALSE(HasFatalFailure());

    const std::vector<std::string> printed =
        runToEscape(directory_.path(), hostile.peakBoundKib > 0 ? hostile.peakBoundKib : peakBoundKib);
    if (!place.isShader) {
        const std::vector<std::string> refused{std::string("Texture failed to load at path: ") + place.file};
        if (hostile.readByOtherDecoders) {
            // Refused, or read by this decoder without a line; either way the run went on as checked above.
            EXPECT_THAT(printed, testing::AnyOf(testing::Eq(refused), testing::IsEmpty()));
        } else {
            EXPECT_EQ(printed, refused);
        }
    } else if (!hostile.regularFile) {
        // The read failure, then the compiler's and linker's reports on the empty sources.
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.front(), missingShaderLine());
        for (const std::string& line : printed) {
            EXPECT_EQ(line.find("Texture failed"), std::string::npos) << line;
        }
    } else {
        // A regular file is a shader text to the reader: no read failure, whatever the compiler makes of it.
        for (const std::string& line : printed) {
            EXPECT_EQ(line.find("FILE_NOT_SUCCESSFULLY_READ"), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, HostileFileTest,
                         testing::Combine(testing::ValuesIn(hostileFiles), testing::ValuesIn(places)),
                         [](const testing::TestParamInfo<std::tuple<Hostile, Place>>& info) {
                             return std::string(std::get<0>(info.param).label) + "As" +
                                    std::get<1>(info.param).label;
                         });

// Files that the loader mends or that are large but real: they load, with no line, within the budget.
struct Loadable {
    const char* label;
    // A crafted file, or ImageMagick options that make the image.
    const char* crafted;
    std::string options;
    const char* place;
    // Or a maker of the file.
    void (*make)(const fs::path& path) = nullptr;
    // The case's own bound on the peak, where memory is the point (0: budgetPeakBoundKib).
    long peakBoundKib = 0;
};

void littleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.put(static_cast<char>(value >> (8 * i)));
    }
}

// A 24-bit BMP of 64 x 64 stored top-down (a negative height), as image editors write them.
void topDownBmp(const fs::path& path) {
    const int side = 64;
    const std::uint32_t pixelBytes = side * side * 3;
    std::ofstream out(path, std::ios::binary);
    out << "BM";
    littleEndian(out, 54 + pixelBytes, 4);
    littleEndian(out, 0, 4);
    littleEndian(out, 54, 4);
    littleEndian(out, 40, 4);
    littleEndian(out, side, 4);
    littleEndian(out, static_cast<std::uint32_t>(-side), 4);
    littleEndian(out, 1, 2);
    littleEndian(out, 24, 2);
    for (int field = 0; field < 6; ++field) {
        littleEndian(out, 0, 4);
    }
    for (std::uint32_t byte = 0; byte < pixelBytes; ++byte) {
        out.put(static_cast<char>(byte % 251));
    }
}

// A 1 x 1 PNG with a palette of one entry (which the loader mends) and a 250 MiB text chunk: once a
// 609 MB peak, the whole file copied by the mending.
void paletteOfOneEntryBeside250MibOfText(const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out.write("\x89PNG\r\n\x1a\n", 8);
    pngChunk(out, "IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13));
    pngChunk(out, "PLTE", std::string("\x80\x40\x20", 3));
    const std::uint32_t textBytes = 250u << 20;
    bigEndian(out, textBytes);
    out.write("tEXt", 4);
    const std::string mebibyte(1 << 20, 'a');
    for (std::uint32_t written = 0; written < textBytes; written += 1 << 20) {
        out << mebibyte;
    }
    bigEndian(out, 0);
    // One row: filter byte and index 0, in a stored deflate block.
    pngChunk(out, "IDAT", std::string("\x78\x01\x01\x02\x00\xfd\xff\x00\x00\x00\x02\x00\x01", 13));
    pngChunk(out, "IEND", "");
}

void PrintTo(const Loadable& l, std::ostream* out) {
    *out << l.label;
}

// One 8192 x 8192 RGB JPEG: its decoded 192 MiB beside the texture's mipmap chain (341 MiB, four bytes a
// texel), on top of the normal start. Once 868 MiB, then 676 while the driver allocated the chain a second
// time at glGenerateMipmap. The sanitizer build keeps the budget's bound (0).
#if defined(__SANITIZE_ADDRESS__)
constexpr long largeJpegPeakBoundKib = 0;
#else
constexpr long largeJpegPeakBoundKib = 650L * 1024;
#endif

const Loadable loadables[] = {
    {"PaletteOfOneEntry", "palette_of_one_entry.png", "", "resources/image_icon2_w_transparency_ambient.png"},
    {"FirstIdatChunkEmpty", "first_idat_empty.png", "", "resources/image_icon2_w_transparency_ambient.png"},
    {"RgbJpegOf8192Square", nullptr, "-size 8192x8192 gradient:red-blue -quality 85",
     "resources/image_icon1.jpg", nullptr, largeJpegPeakBoundKib},
    {"ProgressiveRgbJpegOf8192Square", nullptr,
     "-size 8192x8192 gradient:red-blue -quality 85 -interlace JPEG", "resources/image_icon1.jpg", nullptr,
     largeJpegPeakBoundKib},
    {"RgbJpegOf8192x4096", nullptr, "-size 8192x4096 gradient:red-blue -quality 85",
     "resources/image_icon1.jpg"},
    {"RgbPngOf5000Square", nullptr, "-size 5000x5000 gradient:red-blue -depth 8",
     "resources/image_icon1_normals.png"},
    {"Interlaced16BitRgbPngOf2048Square", nullptr,
     "-size 2048x2048 gradient:red-blue -depth 16 -interlace PNG", "resources/image_icon1_specular.png"},
    {"TopDownBmp", nullptr, "", "resources/image_icon1.jpg", topDownBmp},
    {"PaletteOfOneEntryBeside250MibOfText", nullptr, "", "resources/image_icon2_w_transparency_ambient.png",
     paletteOfOneEntryBeside250MibOfText, smallPeakBoundKib},
};

// The normal start's own peak beside the whole texture budget. The sanitizer build keeps freed blocks in
// its quarantine and has its shadow memory on top.
#if defined(__SANITIZE_ADDRESS__)
constexpr long budgetPeakBoundKib = (textureMemoryBudget >> 10) + 1536L * 1024;
#else
constexpr long budgetPeakBoundKib = (textureMemoryBudget >> 10) + 256L * 1024;
#endif

class LoadableFileTest : public testing::TestWithParam<Loadable> {
  protected:
    ScratchDirectory directory_{"brightvale-e2e-loadable"};
};

TEST_P(LoadableFileTest, LoadsWithoutALine) {
    const Loadable& l = GetParam();
    copyRunFiles(directory_.path());
    const fs::path target = directory_.path() / l.place;
    fs::remove(target);
    // ImageMagick takes the format from the name; the program takes it from the content.
    const fs::path made = directory_.path() / (std::string("made") + target.extension().string());
    if (l.make != nullptr) {
        l.make(target);
    } else if (l.crafted != nullptr) {
        fs::copy_file(craftedDirectory + l.crafted, target);
    } else {
        const std::string command = "convert " + l.options + " " + made.string();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        fs::rename(made, target);
    }
    EXPECT_EQ(runToEscape(directory_.path(), l.peakBoundKib > 0 ? l.peakBoundKib : budgetPeakBoundKib),
              std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, LoadableFileTest, testing::ValuesIn(loadables), CaseLabel());

// The eight textures share one budget: one 8192 x 8192 RGB map fits beside the small ones, a second does
// not, and each load that would pass the budget gets the failure line.
TEST(TextureBudgetOfTheEight, RefusesTheLoadsThatWouldExceedIt) {
    const ScratchDirectory directory("brightvale-e2e-budget");
    copyRunFiles(directory.path());
    const fs::path made = directory.path() / "made.jpg";
    const std::string command = "convert -size 8192x8192 gradient:red-blue -quality 85 " + made.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const auto& entry : fs::directory_iterator(directory.path() / "resources")) {
        fs::remove(entry.path());
        fs::copy_file(made, entry.path());
    }
    const std::vector<std::string> printed = runToEscape(directory.path(), budgetPeakBoundKib);
    std::vector<std::string> expected;
    for (int load = 1; load < materialTextureCount; ++load) {
        expected.push_back(std::string("Texture failed to load at path: ") + materialTexturePaths[load]);
    }
    EXPECT_EQ(printed, expected);
}

// The 19-byte header in every image file at once: once 13 GB and a window frozen for 44 s.
TEST(HostileFiles, SizeHeaderInEveryImageGivesOneLinePerLoad) {
    const ScratchDirectory directory("brightvale-e2e-hostile");
    copyRunFiles(directory.path());
    std::vector<std::string> expected;
    for (const auto& entry : fs::directory_iterator(directory.path() / "resources")) {
        fs::remove(entry.path());
        fs::copy_file(craftedDirectory + ppmHeader, entry.path());
    }
    const std::vector<std::string> printed = runToEscape(directory.path());
    // Eight loads, the second set's diffuse image twice.
    EXPECT_EQ(printed.size(), 8u);
    for (const std::string& line : printed) {
        EXPECT_TRUE(startsWith(line, "Texture failed to load at path: resources/")) << line;
    }
}

namespace {

struct ClosedAtStart {
    const char* label;
    std::vector<int> descriptors;
};

void PrintTo(const ClosedAtStart& c, std::ostream* out) {
    *out << c.label;
}

class ClosedDescriptorsTest : public testing::TestWithParam<ClosedAtStart> {};

const ClosedAtStart closedAtStart[] = {
    {"StandardOutput", {1}},
    {"OutputAndError", {1, 2}},
    {"AllThree", {0, 1, 2}},
};

} // namespace

// Without its own /dev/null in their place, the X connection would take descriptor 1 and the version line
// would go into the protocol stream, blocking the program inside the windowing library.
TEST_P(ClosedDescriptorsTest, ProgramDrawsAndEndsOnEscape) {
    SessionOptions options;
    options.closedDescriptors = GetParam().descriptors;
    ProgramSession session(options);
    session.waitUntilRunning();
    EXPECT_TRUE(session.keepsDrawing());
    EXPECT_EQ(session.quit().describe(), "exit status 0");
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedDescriptorsTest, testing::ValuesIn(closedAtStart),
                         [](const testing::TestParamInfo<ClosedAtStart>& info) { return info.param.label; });
