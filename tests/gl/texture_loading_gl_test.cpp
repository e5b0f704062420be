// loadTexture in a real context: formats, pixels, row order, mipmaps, parameters and every kind of bad file.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "scene/image_size_check.hpp"
#include "scene/texture_loading.hpp"
#include "tests/gl/fixture_images.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/shader_build.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

// Reads the binding of whichever texture unit is active, so it tells what a load left bound only
// while nothing has bound another texture or switched units since.
GLuint boundTexture() {
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return static_cast<GLuint>(name);
}

// Binds the texture to ask about it and leaves it bound, so a check of what loadTexture left bound
// has to come before the first call of this. A level that has no image answers 0 for its width and
// height.
GLint levelParameter(GLuint texture, GLint level, GLenum pname) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, pname, &value);
    return value;
}

// Like levelParameter, this changes the binding. It reads state that belongs to the whole texture
// object, such as wrapping and filters, rather than to one level.
GLint textureParameter(GLuint texture, GLenum pname) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, pname, &value);
    return value;
}

// Bytes per texel when read back as GL_UNSIGNED_BYTE. The default stands for GL_RGBA, so a new
// format with another channel count needs its own case, or texelBytes sizes its buffer wrongly.
int componentsOf(GLenum format) {
    switch (format) {
    case GL_RED:
        return 1;
    case GL_RG:
        return 2;
    case GL_RGB:
        return 3;
    default:
        return 4;
    }
}

// One mipmap level as GL holds it, bottom row first, rows packed tightly.
std::vector<unsigned char> texelBytes(GLuint texture, GLint level, GLenum format) {
    // The size comes from GL for the level asked, so the same code serves the smaller mipmaps.
    // These two calls also bind the texture, which glGetTexImage below relies on.
    const GLint width = levelParameter(texture, level, GL_TEXTURE_WIDTH);
    const GLint height = levelParameter(texture, level, GL_TEXTURE_HEIGHT);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width * height * componentsOf(format)));
    // With GL's default alignment of 4, a 3 texel RGB row of 9 bytes would start its successor at
    // byte 12, and three rows would run past the 27 bytes allocated here.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
}

// What the texture should hold once the decoder has flipped the file: its last row first.
std::vector<unsigned char> bottomRowFirst(const fixture::Image& image) {
    // Copies whole rows and keeps the texels within each row in order. A 5 x 2 RGB image has rows
    // of 15 bytes, so bytes 15 to 29 come out first, then 0 to 14.
    std::vector<unsigned char> rows;
    for (int row = image.height - 1; row >= 0; --row) {
        const unsigned char* begin = image.at(row, 0);
        rows.insert(rows.end(), begin, begin + image.width * image.channels);
    }
    return rows;
}

// Bytes that no compressor can shrink, so a PNG of them is long enough to truncate meaningfully.
fixture::Image noiseImage(int width, int height) {
    fixture::Image image{width, height, 3, {}};
    // The fixed seed gives the same bytes on every run. The unsigned arithmetic wraps modulo 2^32
    // by definition, and the top byte is taken because the low bits of such a generator repeat
    // after short periods.
    std::uint32_t state = 12345;
    for (int i = 0; i < width * height * 3; ++i) {
        state = state * 1664525u + 1013904223u;
        image.pixels.push_back(static_cast<unsigned char>(state >> 24));
    }
    return image;
}

// The whole of what a failed load may print: the tests compare it for equality with the captured
// text, so an extra word or a second line fails them.
std::string failureLine(const std::string& path) {
    return "Texture failed to load at path: " + path + "\n";
}

// Googletest builds a new fixture for each test, so every test starts with a scratch directory of
// its own and with a TextureMemory that no other test has spent from.
class TextureLoading : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        // A fatal failure in SetUp keeps googletest from running the test body, so no test goes on
        // to build file paths from an empty directory name.
        ASSERT_FALSE(dir.path().empty());
        // As the material sets switch it on before their first load.
        stbi_set_flip_vertically_on_load(1);
    }

    ScratchDirectory dir{"brightvale_textures"};
    TextureMemory memory;
};

// The format serves twice: as the internal format that GL should report for level 0, and as the
// format in which the texels are read back.
struct ChannelCase {
    const char* label;
    int channels;
    int width;
    int height;
    GLenum format;
};

// Googletest finds this by argument type and prints the label in its messages, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ChannelCase& c, std::ostream* out) {
    *out << c.label;
}

class TextureChannels : public TextureLoading, public testing::WithParamInterface<ChannelCase> {};

// Odd widths make rows whose byte count is not a multiple of 4, which only upload intact when the
// unpack alignment is relaxed.
const ChannelCase channelCases[] = {
    {"Grey3x3", 1, 3, 3, GL_RED},     {"GreyAlpha3x3", 2, 3, 3, GL_RG}, {"Rgb3x3", 3, 3, 3, GL_RGB},
    {"Rgba3x3", 4, 3, 3, GL_RGBA},    {"Rgb5x2", 3, 5, 2, GL_RGB},      {"Grey6x1", 1, 6, 1, GL_RED},
    {"GreyAlpha1x4", 2, 1, 4, GL_RG}, {"Rgba2x3", 4, 2, 3, GL_RGBA},
};

TEST_P(TextureChannels, UploadsTheFilesChannelsAndPixelsBottomRowFirst) {
    const ChannelCase& c = GetParam();
    const fixture::Image image = fixture::patternImage(c.width, c.height, c.channels);
    const std::string path = dir.file("image.png");
    ASSERT_TRUE(fixture::writePng(path, image));

    // The capture opens after the fixture file is written and is read straight after the load, so
    // it holds the output of loadTexture alone.
    StdoutCapture capture;
    const GLuint texture = loadTexture(path.c_str(), memory);
    EXPECT_EQ(capture.text(), "");

    EXPECT_NE(texture, 0u);
    // Has to stay ahead of the levelParameter and texelBytes calls below, which bind the texture
    // themselves and would make this check pass whatever loadTexture did.
    EXPECT_EQ(boundTexture(), texture) << "a loaded texture stays bound";
    GLint unpackAlignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    EXPECT_EQ(unpackAlignment, 4) << "the upload's alignment is put back to GL's default";

    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), static_cast<GLint>(c.format));
    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_WIDTH), c.width);
    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_HEIGHT), c.height);
    // Compares every byte, so swapped channels, a missing flip and a row skewed by padding all
    // show.
    EXPECT_EQ(texelBytes(texture, 0, c.format), bottomRowFirst(image));

    GLint swizzle[4] = {};
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    // Without a swizzle GL samples a red texture as (r, 0, 0, 1) and a red-green one as (r, g, 0,
    // 1). With the one expected for two channels, a texel of grey 90 and alpha 40 samples as (90,
    // 90, 90, 40).
    const std::vector<GLint> expectedSwizzle =
        c.channels == 1   ? std::vector<GLint>{GL_RED, GL_RED, GL_RED, GL_ONE}
        : c.channels == 2 ? std::vector<GLint>{GL_RED, GL_RED, GL_RED, GL_GREEN}
                          : std::vector<GLint>{GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4), expectedSwizzle)
        << "grey samples as (grey, grey, grey, 1), grey and alpha as (grey, grey, grey, alpha); other "
           "formats "
           "keep the identity";
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureChannels, testing::ValuesIn(channelCases), CaseLabel());

// The colour twin of a grey image: its grey in red, green and blue, its alpha (if any) kept.
fixture::Image colourTwin(const fixture::Image& grey) {
    // Expects a grey image of one or two channels, where the second is alpha. A texel (90, 40)
    // becomes (90, 90, 90, 40) in a four-channel twin, and a lone 90 becomes (90, 90, 90) in a
    // three-channel one.
    const bool alpha = grey.channels == 2;
    fixture::Image twin{grey.width, grey.height, alpha ? 4 : 3, {}};
    for (int row = 0; row < grey.height; ++row) {
        for (int column = 0; column < grey.width; ++column) {
            const unsigned char* p = grey.at(row, column);
            twin.pixels.insert(twin.pixels.end(), {p[0], p[0], p[0]});
            if (alpha) {
                twin.pixels.push_back(p[1]);
            }
        }
    }
    return twin;
}

// What a shader reads from the texture on unit 0, texel for texel, as RGBA bytes bottom row first: one
// fragment per texel, fetched at its own coordinates, so filtering plays no part.
std::vector<unsigned char> sampledTexels(GLuint texture, int width, int height) {
    // The corners come from gl_VertexID alone: 0, 1 and 2 give (-1, -1), (3, -1) and (-1, 3), one
    // triangle that covers the whole viewport without any vertex buffer.
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, R"(#version 330 core
void main() {
    vec2 corner = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(corner, 0.0, 1.0);
})");
    // The centre of the lower left pixel is (0.5, 0.5), which truncates to texel (0, 0), so pixel
    // and texel coordinates agree. Fragments beyond the image are drawn too, but they are not read
    // back.
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, R"(#version 330 core
uniform sampler2D image;
out vec4 colour;
void main() {
    colour = texelFetch(image, ivec2(gl_FragCoord.xy), 0);
})");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A core profile context refuses to draw without a vertex array bound, even when the shader
    // takes no attributes.
    GLuint vertexArray = 0;
    glGenVertexArrays(1, &vertexArray);

    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "image"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(vertexArray);
    // Neither depth values left by earlier drawing nor the triangle's winding may drop fragments
    // here. Both tests are enabled again after the draw, whatever their state was on entry.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    std::vector<unsigned char> texels(static_cast<std::size_t>(width * height * 4));
    // The pixels are read from the back buffer before any swap, since its contents are undefined
    // after one. The image has to fit within the framebuffer, as the read starts at the lower left
    // corner and takes width x height pixels.
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vertexArray);
    // A program in use is only marked for deletion, so it is released first. Deleting it detaches
    // the shaders, and their own deletion then takes effect at once.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return texels;
}

struct GreyCase {
    const char* label;
    int channels;
    int width;
    int height;
};

void PrintTo(const GreyCase& c, std::ostream* out) {
    *out << c.label;
}

class GreyImages : public TextureLoading, public testing::WithParamInterface<GreyCase> {};

// A grey material map means grey: the shader reads the same texels from it as from its colour twin.
TEST_P(GreyImages, SampleAsTheirColourTwin) {
    const GreyCase& c = GetParam();
    const fixture::Image grey = fixture::patternImage(c.width, c.height, c.channels);
    const std::string greyPath = dir.file("grey.png");
    const std::string twinPath = dir.file("twin.png");
    ASSERT_TRUE(fixture::writePng(greyPath, grey));
    ASSERT_TRUE(fixture::writePng(twinPath, colourTwin(grey)));

    const GLuint greyTexture = loadTexture(greyPath.c_str(), memory);
    const GLuint twinTexture = loadTexture(twinPath.c_str(), memory);
    // Two failed loads could read back alike and pass the comparison. A texture that never got an
    // image reports width 0, so this stops the test before that.
    ASSERT_EQ(levelParameter(greyTexture, 0, GL_TEXTURE_WIDTH), c.width) << "the grey image did not load";
    const std::vector<unsigned char> fromGrey = sampledTexels(greyTexture, c.width, c.height);
    const std::vector<unsigned char> fromTwin = sampledTexels(twinTexture, c.width, c.height);
    EXPECT_EQ(fromGrey, fromTwin);
    // Not a vacuous match: the texels carry the pattern, and a grey one is not pure red.
    EXPECT_NE(fromGrey[1], 0) << "green of the first texel";
    glDeleteTextures(1, &greyTexture);
    glDeleteTextures(1, &twinTexture);
}

INSTANTIATE_TEST_SUITE_P(Formats, GreyImages,
                         testing::Values(GreyCase{"Grey3x3", 1, 3, 3}, GreyCase{"Grey6x1", 1, 6, 1},
                                         GreyCase{"GreyAlpha3x3", 2, 3, 3},
                                         GreyCase{"GreyAlpha1x4", 2, 1, 4}),
                         CaseLabel());

TEST_F(TextureLoading, JpegDecodesToRgb) {
    const std::string path = dir.file("photo.jpg");
    ASSERT_TRUE(fixture::writeJpeg(path, fixture::solidImage(8, 8, {200, 60, 30})));
    const GLuint texture = loadTexture(path.c_str(), memory);
    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    const std::vector<unsigned char> texels = texelBytes(texture, 0, GL_RGB);
    // Checked fatally because the lines below index the vector: an image that did not load would
    // give an empty one.
    ASSERT_EQ(texels.size(), 8u * 8u * 3u);
    // Lossy, so near the colour rather than on it.
    EXPECT_NEAR(texels[0], 200, 4);
    EXPECT_NEAR(texels[1], 60, 4);
    EXPECT_NEAR(texels[2], 30, 4);
}

TEST_F(TextureLoading, BuildsTheMipmapChainAndSetsRepeatAndTrilinearFiltering) {
    const std::string path = dir.file("solid.png");
    ASSERT_TRUE(fixture::writePng(path, fixture::solidImage(4, 4, {10, 120, 240, 200})));

    // Recording starts just before the load, and the calls are copied out before the queries
    // further down, so the list describes the load and nothing else.
    GlRecorder recorder;
    const GLuint texture = loadTexture(path.c_str(), memory);
    const std::vector<GlCall> calls = recorder.calls();

    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "glGenTextures") << "the name is reserved before the file is read";
    std::vector<std::vector<long long>> set;
    // The size of the list stands for "not found". A missing upload then fails the comparison of
    // uploadAt with mipmapAt, while a missing glGenerateMipmap shows in the sizes of levels 1 and
    // 2.
    std::size_t mipmapAt = calls.size();
    std::size_t uploadAt = calls.size();
    std::size_t lastParameterAt = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].name == "glGenerateMipmap") {
            mipmapAt = i;
        } else if (calls[i].name == "glTexImage2D") {
            uploadAt = i;
        } else if (calls[i].name == "glTexParameteri") {
            lastParameterAt = i;
            set.push_back({calls[i].intArg(0), calls[i].intArg(1), calls[i].intArg(2)});
        }
    }
    // The mipmapped filter is set before the upload, so that the driver allocates the chain once rather
    // than again at glGenerateMipmap with level 0 copied across (the peak of a large map).
    EXPECT_LT(lastParameterAt, uploadAt);
    EXPECT_LT(uploadAt, mipmapAt);
    const std::vector<std::vector<long long>> expected = {
        {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT},
        {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT},
        {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR},
        {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR},
    };
    // Compares the calls in the order they were made, so a parameter set twice, left out or moved
    // fails here even if the texture ends up in the same state.
    EXPECT_EQ(set, expected);

    // The recorder shows what was asked for; these read back what the texture object really holds.
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_BASE_LEVEL), 0);
    EXPECT_EQ(textureParameter(texture, GL_TEXTURE_MAX_LEVEL), 1000) << "the chain is not cut short";

    // Each level halves the one before, so 4 x 4 gives 2 x 2 and then 1 x 1. Averaging a solid
    // colour returns that colour, which is why the last level can be compared exactly.
    EXPECT_EQ(levelParameter(texture, 1, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(texture, 1, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(levelParameter(texture, 2, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(levelParameter(texture, 2, GL_TEXTURE_HEIGHT), 1);
    // The levels are filled from the image, not merely allocated.
    EXPECT_EQ(texelBytes(texture, 2, GL_RGBA), (std::vector<unsigned char>{10, 120, 240, 200}));
}

TEST_F(TextureLoading, MissingFilePrintsTheLineAndBindsNothing) {
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(fixture::writePng(good, fixture::solidImage(2, 2, {1, 2, 3})));
    const GLuint before = loadTexture(good.c_str(), memory);

    // A bound texture of the test's own tells the outcomes apart: a load that unbinds, leaving 0,
    // and one that binds its failed name both change the binding from this one.
    GLuint sentinel = 0;
    glGenTextures(1, &sentinel);
    glBindTexture(GL_TEXTURE_2D, sentinel);

    const std::string missing = dir.file("no such image.png");
    StdoutCapture capture;
    const GLuint failed = loadTexture(missing.c_str(), memory);
    EXPECT_EQ(capture.text(), failureLine(missing));

    EXPECT_EQ(boundTexture(), sentinel) << "a failed load binds nothing";
    EXPECT_EQ(glIsTexture(failed), GL_FALSE) << "its name was reserved but never bound";
    // Loaded after the failure on purpose. GL does not hand out a name that is still reserved, so
    // the new texture must differ from the failed one; a name given back to GL could turn up again
    // here.
    const GLuint after = loadTexture(good.c_str(), memory);
    EXPECT_NE(failed, 0u);
    EXPECT_NE(failed, before);
    EXPECT_NE(failed, sentinel);
    EXPECT_NE(failed, after);
}

// The budget is the load's own: what one load has spent refuses only its own next image, so a texture set
// loaded again after the last one was deleted gets the whole budget.
TEST_F(TextureLoading, TheBudgetIsThatOfTheLoadItIsGiven) {
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(fixture::writePng(good, fixture::solidImage(4, 2, {1, 2, 3})));
    // One byte of budget is left, and the 4 x 2 RGB image has 24 bytes of pixels in level 0 alone.
    TextureMemory spent{textureMemoryBudget - 1};
    {
        // The inner scope ends this capture before the second one below begins, so each sees the
        // output of its own load.
        StdoutCapture capture;
        const GLuint refused = loadTexture(good.c_str(), spent);
        EXPECT_EQ(capture.text(), failureLine(good));
        EXPECT_EQ(glIsTexture(refused), GL_FALSE);
    }
    EXPECT_EQ(spent.held, textureMemoryBudget - 1) << "a refused image spends nothing";

    StdoutCapture capture;
    // The fixture's own record has spent nothing yet, so the very file refused above now loads,
    // and the amount held afterwards is the cost of this one image.
    const GLuint loaded = loadTexture(good.c_str(), memory);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(glIsTexture(loaded), GL_TRUE);
    EXPECT_EQ(memory.held, textureBytes(4, 2, 3));
    glDeleteTextures(1, &loaded);
}

// The path holds a "..", so a loader that tidied it or made it absolute before reporting would
// print another line and fail.
TEST_F(TextureLoading, RelativePathIsReportedAsPassed) {
    StdoutCapture capture;
    loadTexture("resources/../not-here/image.png", memory);
    EXPECT_EQ(capture.text(), failureLine("resources/../not-here/image.png"));
}

// The maker is a plain function pointer, so the lambdas in the table cannot capture anything. It
// returns void because the ASSERT macros leave a function with a bare return.
struct BadFileCase {
    const char* label;
    // Makes the bad file at the path.
    void (*make)(const std::string& path);
};

void PrintTo(const BadFileCase& c, std::ostream* out) {
    *out << c.label;
}

class TextureBadFiles : public TextureLoading, public testing::WithParamInterface<BadFileCase> {};

const BadFileCase badFileCases[] = {
    {"NotAnImage",
     [](const std::string& path) {
         const std::string text = "plain text, not pixels\n";
         fixture::writeBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
     }},
    {"TruncatedPng",
     [](const std::string& path) {
         const std::string whole = path + ".whole.png";
         ASSERT_TRUE(fixture::writePng(whole, noiseImage(16, 16)));
         std::vector<unsigned char> bytes = fixture::readBytes(whole);
         // The 16 x 16 noise image carries 768 bytes of pixels. The check makes sure that cutting
         // the file to 100 bytes really removes most of its data.
         ASSERT_GT(bytes.size(), 400u);
         // The PNG signature and header chunk take the first 33 bytes and survive the cut, so the
         // image's size can still be read and it is the pixel data that runs short.
         bytes.resize(100);
         fixture::writeBytes(path, bytes);
     }},
    {"PngWithGarbledData",
     [](const std::string& path) {
         const std::string whole = path + ".whole.png";
         ASSERT_TRUE(fixture::writePng(whole, noiseImage(16, 16)));
         std::vector<unsigned char> bytes = fixture::readBytes(whole);
         // Keep the signature and the header chunk; scramble the compressed stream after them.
         for (std::size_t i = 40; i < bytes.size(); ++i) {
             // XOR with a non-zero mask alters every byte it touches, and the file keeps its
             // length, so this is damage to the content and not another truncation.
             bytes[i] = static_cast<unsigned char>(bytes[i] ^ 0x5a);
         }
         fixture::writeBytes(path, bytes);
     }},
    {"EmptyFile", [](const std::string& path) { fixture::writeBytes(path, {}); }},
    {"DirectoryInItsPlace", [](const std::string& path) { std::filesystem::create_directory(path); }},
};

TEST_P(TextureBadFiles, PrintsTheLineAndCarriesOn) {
    const std::string path = dir.file("image_icon1.png");
    GetParam().make(path);
    // An ASSERT that fails inside the maker returns only from the maker, so the test has to ask
    // for it here, or it would go on with a file that was never made.
    ASSERT_FALSE(HasFatalFailure());

    GLuint sentinel = 0;
    glGenTextures(1, &sentinel);
    glBindTexture(GL_TEXTURE_2D, sentinel);

    StdoutCapture capture;
    const GLuint failed = loadTexture(path.c_str(), memory);
    EXPECT_EQ(capture.text(), failureLine(path));
    // Comes before the second load, which binds its own texture on success.
    EXPECT_EQ(boundTexture(), sentinel);
    EXPECT_EQ(glIsTexture(failed), GL_FALSE);
    EXPECT_NE(failed, sentinel);

    // And the next image still loads.
    const std::string good = dir.file("good.png");
    ASSERT_TRUE(fixture::writePng(good, fixture::solidImage(1, 1, {9, 8, 7, 6})));
    // Uses the same memory record as the failed load, so the failure must not have used up the
    // budget either. The single RGBA texel is lossless in PNG and can be compared exactly.
    const GLuint next = loadTexture(good.c_str(), memory);
    EXPECT_NE(next, failed);
    EXPECT_EQ(texelBytes(next, 0, GL_RGBA), (std::vector<unsigned char>{9, 8, 7, 6}));
}

INSTANTIATE_TEST_SUITE_P(Files, TextureBadFiles, testing::ValuesIn(badFileCases), CaseLabel());

} // namespace
