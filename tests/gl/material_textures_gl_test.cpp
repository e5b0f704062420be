// The two material texture sets in a real context: the eight loads, the sampler units and the per-frame
// binding, checked both through GL's own state and through what a shader samples.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gl/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "tests/gl/fixture_images.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/material_image_paths.hpp"
#include "tests/support/scoped_working_directory.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

constexpr int unitCount = 10;

// The load order (tests/support/material_image_paths.hpp) and the unit table, written out here rather than
// taken from the code under test.
const std::array<std::string, 8>& loadPaths = materialImageLoadPaths;
const std::array<const char*, unitCount> samplerNames = {
    "mtrlTex1.texture", "mtrlTex1.ambient", "mtrlTex1.diffuse", "mtrlTex1.specular", "mtrlTex1.normalMap",
    "mtrlTex2.texture", "mtrlTex2.ambient", "mtrlTex2.diffuse", "mtrlTex2.specular", "mtrlTex2.normalMap",
};
// Load number (0-based) whose texture each unit holds.
const std::array<int, unitCount> loadOfUnit = {0, 1, 0, 2, 3, 4, 5, 4, 6, 7};

// One fixture image per distinct file, each with a colour of its own. The ambient image of set 1 has two
// differently coloured rows, so that its orientation in the texture shows.
struct FixtureFile {
    std::string path;
    fixture::Image image;
    bool jpeg;
};

std::vector<FixtureFile> fixtureFiles() {
    fixture::Image twoRows = fixture::solidImage(2, 2, {30, 200, 60});
    for (int column = 0; column < 2; ++column) {
        unsigned char* bottom = &twoRows.pixels[static_cast<std::size_t>((2 + column) * 3)];
        bottom[0] = 250;
        bottom[1] = 10;
        bottom[2] = 140;
    }
    return {
        {"resources/image_icon1.jpg", fixture::solidImage(8, 8, {200, 40, 40}), true},
        {"resources/image_icon1_ambient.png", twoRows, false},
        {"resources/image_icon1_specular.png", fixture::solidImage(3, 3, {128}), false},
        {"resources/image_icon1_normals.png", fixture::solidImage(4, 4, {128, 128, 255}), false},
        {"resources/image_icon2_w_transparency.png", fixture::solidImage(5, 3, {240, 200, 20, 128}), false},
        {"resources/image_icon2_w_transparency_ambient.png", fixture::solidImage(2, 2, {20, 120, 250, 200}),
         false},
        {"resources/image_icon2_w_transparency_specular.png", fixture::solidImage(3, 1, {60}), false},
    };
}

const FixtureFile* fileFor(const std::vector<FixtureFile>& files, const std::string& path) {
    for (const FixtureFile& file : files) {
        if (file.path == path) {
            return &file;
        }
    }
    return nullptr;
}

// The colour a shader reads at t = 0.25 (the bottom row of a two-row image, since the flip puts the
// file's last row at t = 0), as (r, g, b): grey goes to all three.
std::array<int, 3> sampledColour(const fixture::Image& image) {
    const unsigned char* p = image.at(image.height - 1, 0);
    if (image.channels == 1) {
        return {p[0], p[0], p[0]};
    }
    return {p[0], p[1], p[2]};
}

GLenum formatFor(int channels) {
    switch (channels) {
    case 1:
        return GL_RED;
    case 3:
        return GL_RGB;
    default:
        return GL_RGBA;
    }
}

std::vector<unsigned char> texelBytes(GLuint texture, GLenum format) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    const int components = format == GL_RED ? 1 : format == GL_RGB ? 3 : 4;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width * height * components));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
}

// A program that declares the ten samplers as the content shaders do and shows the one that "unit"
// selects over the whole window, so each sampler's texture can be read back as a pixel.
const char* samplingVertexShader = R"(#version 330 core
void main()
{
    // One triangle that covers the whole window, counter-clockwise.
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(corner, 0.0, 1.0);
}
)";

const char* samplingFragmentShader = R"(#version 330 core
struct MaterialTextureSet {
    sampler2D texture;
    sampler2D ambient;
    sampler2D diffuse;
    sampler2D specular;
    sampler2D normalMap;
};
uniform MaterialTextureSet mtrlTex1;
uniform MaterialTextureSet mtrlTex2;
uniform int unit;
out vec4 fragColour;

void main()
{
    vec2 at = vec2(0.5, 0.25);
    vec4 c;
    if (unit == 0) c = texture(mtrlTex1.texture, at);
    else if (unit == 1) c = texture(mtrlTex1.ambient, at);
    else if (unit == 2) c = texture(mtrlTex1.diffuse, at);
    else if (unit == 3) c = texture(mtrlTex1.specular, at);
    else if (unit == 4) c = texture(mtrlTex1.normalMap, at);
    else if (unit == 5) c = texture(mtrlTex2.texture, at);
    else if (unit == 6) c = texture(mtrlTex2.ambient, at);
    else if (unit == 7) c = texture(mtrlTex2.diffuse, at);
    else if (unit == 8) c = texture(mtrlTex2.specular, at);
    else c = texture(mtrlTex2.normalMap, at);
    fragColour = vec4(c.rgb, 1.0);
}
)";

// The working directory of a started program: the test changes into it and back again.
class MaterialTextureSets : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        ASSERT_FALSE(dir.path().empty());
        // Whatever ran before, the loader itself must switch the flip on.
        stbi_set_flip_vertically_on_load(0);
        dir.write("sampling.vs", samplingVertexShader);
        dir.write("sampling.fs", samplingFragmentShader);
        StdoutCapture quiet;
        samplingProgram =
            std::make_unique<ShaderProgram>(dir.file("sampling.vs").c_str(), dir.file("sampling.fs").c_str());
        ASSERT_EQ(quiet.text(), "") << "the sampling fixture shaders build";
        committedProgram =
            std::make_unique<ShaderProgram>(assetPath("Brightvale_Lighting_Maps_shader.vs").c_str(),
                                            assetPath("Brightvale_Lighting_Maps_shader.fs").c_str());
        glGenVertexArrays(1, &emptyVertexArray);
    }

    // Without a context set-up made nothing, and no GL call may be made.
    void TearDown() override {
        workingDirectory.reset();
        if (emptyVertexArray != 0) {
            glDeleteVertexArrays(1, &emptyVertexArray);
        }
    }

    // Writes resources/ with every fixture file except those named, and makes the directory current.
    void startIn(const std::set<std::string>& leftOut = {}) {
        std::filesystem::create_directory(dir.path() / "resources");
        for (const FixtureFile& file : files) {
            if (leftOut.count(file.path) != 0) {
                continue;
            }
            const std::string path = dir.file(file.path);
            ASSERT_TRUE(file.jpeg ? fixture::writeJpeg(path, file.image)
                                  : fixture::writePng(path, file.image));
        }
        enterDirectory();
    }

    // Makes the scratch directory current until the end of the test.
    void enterDirectory() { workingDirectory.emplace(dir.path()); }

    // Loads the sets for the sampling program and binds them as a frame does; the lines printed.
    std::vector<std::string> loadAndBind(MaterialTextures& textures) {
        StdoutCapture capture;
        textures = loadMaterialTextures(*samplingProgram);
        bindMaterialTextures(textures);
        return splitLines(capture.text());
    }

    // What the loads print when the files named are missing: a line for each, in load order.
    static std::vector<std::string> failureLines(const std::set<std::string>& missing) {
        std::vector<std::string> lines;
        for (const std::string& path : loadPaths) {
            if (missing.count(path) != 0) {
                lines.push_back("Texture failed to load at path: " + path);
            }
        }
        return lines;
    }

    // What the sampling program shows for one unit, as (r, g, b).
    std::array<int, 3> sampleUnit(int unit) {
        glUseProgram(samplingProgram->programId);
        glUniform1i(glGetUniformLocation(samplingProgram->programId, "unit"), unit);
        glBindVertexArray(emptyVertexArray);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glReadBuffer(GL_BACK);
        unsigned char pixel[4] = {};
        glReadPixels(400, 300, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2]};
    }

    ScratchDirectory dir{"brightvale_textures"};
    std::optional<ScopedWorkingDirectory> workingDirectory;
    std::vector<FixtureFile> files = fixtureFiles();
    std::unique_ptr<ShaderProgram> samplingProgram;
    std::unique_ptr<ShaderProgram> committedProgram;
    GLuint emptyVertexArray = 0;
};

TEST_F(MaterialTextureSets, LoadsTheEightImagesInOrderEachIntoATextureOfItsOwn) {
    startIn();
    StdoutCapture capture;
    GlRecorder recorder;
    const MaterialTextures textures = loadMaterialTextures(*committedProgram);
    const std::vector<GlCall> calls = recorder.calls();
    EXPECT_EQ(capture.text(), "");

    // A name is reserved, bound and filled for each load before the next one starts.
    std::vector<std::string> loads;
    std::vector<GLuint> reserved;
    GLuint bound = 0;
    for (const GlCall& call : calls) {
        if (call.name == "glGenTextures") {
            loads.push_back(call.name);
            reserved.push_back(static_cast<GLuint>(call.intArg(1)));
        } else if (call.name == "glBindTexture") {
            bound = static_cast<GLuint>(call.intArg(1));
        } else if (call.name == "glTexImage2D") {
            loads.push_back(call.name);
            ASSERT_FALSE(reserved.empty());
            EXPECT_EQ(bound, reserved.back()) << "each upload goes into the name just reserved";
        }
    }
    std::vector<std::string> expectedLoads;
    for (int i = 0; i < 8; ++i) {
        expectedLoads.push_back("glGenTextures");
        expectedLoads.push_back("glTexImage2D");
    }
    EXPECT_EQ(loads, expectedLoads);
    EXPECT_EQ(std::vector<GLuint>(textures.begin(), textures.end()), reserved) << "returned in load order";
    EXPECT_EQ(std::set<GLuint>(textures.begin(), textures.end()).size(), 8u) << "eight distinct textures";

    // Each texture holds its own file, the flip applied: load i is the file of path i.
    for (std::size_t load = 0; load < loadPaths.size(); ++load) {
        SCOPED_TRACE(loadPaths[load]);
        const FixtureFile* file = fileFor(files, loadPaths[load]);
        ASSERT_NE(file, nullptr);
        const std::vector<unsigned char> texels = texelBytes(textures[load], formatFor(file->image.channels));
        ASSERT_EQ(texels.size(), file->image.pixels.size());
        const std::size_t rowBytes = static_cast<std::size_t>(file->image.width * file->image.channels);
        for (int row = 0; row < file->image.height; ++row) {
            const unsigned char* expected = file->image.at(file->image.height - 1 - row, 0);
            for (std::size_t b = 0; b < rowBytes; ++b) {
                // The JPEG is lossy; the PNGs must match exactly.
                EXPECT_NEAR(texels[row * rowBytes + b], expected[b], file->jpeg ? 4 : 0)
                    << "texture row " << row << ", byte " << b;
            }
        }
    }
    EXPECT_EQ(texelBytes(textures[4], GL_RGBA), texelBytes(textures[7], GL_RGBA))
        << "the fifth and eighth loads read the same file";
}

TEST_F(MaterialTextureSets, PointsTheTenSamplersAtUnitsZeroToNineOnceTheProgramIsInUse) {
    startIn();
    for (ShaderProgram* program : {samplingProgram.get(), committedProgram.get()}) {
        SCOPED_TRACE(program == samplingProgram.get() ? "sampling fixture program" : "committed program");
        glUseProgram(0);
        GlRecorder recorder;
        loadMaterialTextures(*program);
        std::vector<std::string> assignments;
        for (const GlCall& call : recorder.calls()) {
            if (call.name == "glUseProgram" || call.name == "glGetUniformLocation" ||
                call.name == "glUniform1i") {
                assignments.push_back(call.name + " " + call.args.back());
            }
        }
        std::vector<std::string> expected = {"glUseProgram " + std::to_string(program->programId)};
        for (int unit = 0; unit < unitCount; ++unit) {
            expected.push_back(std::string("glGetUniformLocation ") + samplerNames[unit]);
            expected.push_back("glUniform1i " + std::to_string(unit));
        }
        EXPECT_EQ(assignments, expected);

        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(static_cast<GLuint>(current), program->programId) << "returns with the program in use";
        for (int unit = 0; unit < unitCount; ++unit) {
            const GLint location = glGetUniformLocation(program->programId, samplerNames[unit]);
            ASSERT_NE(location, -1) << samplerNames[unit] << " is an active sampler";
            GLint value = -1;
            glGetUniformiv(program->programId, location, &value);
            EXPECT_EQ(value, unit) << samplerNames[unit];
        }
    }
}

TEST_F(MaterialTextureSets, BindsEachUnitToItsTextureAndLeavesUnitNineActive) {
    startIn();
    const MaterialTextures textures = loadMaterialTextures(*committedProgram);
    glActiveTexture(GL_TEXTURE3);
    GlRecorder recorder;
    bindMaterialTextures(textures);

    std::vector<std::string> binding;
    for (const GlCall& call : recorder.calls()) {
        binding.push_back(call.name + " " + call.args.back());
    }
    std::vector<std::string> expected;
    for (int unit = 0; unit < unitCount; ++unit) {
        expected.push_back("glActiveTexture " + std::to_string(GL_TEXTURE0 + unit));
        expected.push_back("glBindTexture " + std::to_string(textures[loadOfUnit[unit]]));
    }
    EXPECT_EQ(binding, expected) << "all ten units, in ascending order";

    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE9);

    std::array<GLuint, unitCount> held{};
    for (int unit = 0; unit < unitCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        GLint name = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        held[unit] = static_cast<GLuint>(name);
        EXPECT_EQ(held[unit], textures[loadOfUnit[unit]]) << "unit " << unit;
    }
    EXPECT_EQ(held[2], held[0]) << "set 1's texture and diffuse share one object";
    EXPECT_EQ(held[7], held[5]) << "set 2's texture and diffuse share one object";
    EXPECT_NE(held[9], held[5]) << "set 2's normal map is a second object made from the same file";
    EXPECT_EQ(texelBytes(held[9], GL_RGBA), texelBytes(held[5], GL_RGBA));
}

// Which of the seven files are missing; the rest are there.
struct MissingFilesCase {
    const char* label;
    std::set<std::string> missing;
};

void PrintTo(const MissingFilesCase& c, std::ostream* out) {
    *out << c.label;
}

class MaterialTextureSetsWithMissingFiles : public MaterialTextureSets,
                                            public testing::WithParamInterface<MissingFilesCase> {};

const MissingFilesCase missingFilesCases[] = {
    {"NoneMissing", {}},
    {"SetTwoColourImageMissing", {"resources/image_icon2_w_transparency.png"}},
    {"NormalsAndSetTwoAmbientMissing",
     {"resources/image_icon1_normals.png", "resources/image_icon2_w_transparency_ambient.png"}},
};

TEST_P(MaterialTextureSetsWithMissingFiles, EverySamplerReadsItsUnitsImageAndFailedLoadsReadBlack) {
    const std::set<std::string>& missing = GetParam().missing;
    startIn(missing);
    MaterialTextures textures{};
    const std::vector<std::string> lines = loadAndBind(textures);

    EXPECT_EQ(lines, failureLines(missing)) << "one line per failed load, in load order";

    for (int unit = 0; unit < unitCount; ++unit) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        const std::string& path = loadPaths[loadOfUnit[unit]];
        const FixtureFile* file = fileFor(files, path);
        ASSERT_NE(file, nullptr);
        // An incomplete (never filled) texture samples as (0, 0, 0, 1).
        const std::array<int, 3> expected =
            missing.count(path) != 0 ? std::array<int, 3>{0, 0, 0} : sampledColour(file->image);
        const std::array<int, 3> seen = sampleUnit(unit);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(seen[c], expected[c], file->jpeg ? 4 : 1) << "component " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Resources, MaterialTextureSetsWithMissingFiles, testing::ValuesIn(missingFilesCases),
                         CaseLabel());

TEST_F(MaterialTextureSets, WithoutResourcesEveryLoadFailsInOrderAndAllUnitsReadBlack) {
    // No resources/ at all in the working directory.
    enterDirectory();
    MaterialTextures textures{};
    const std::vector<std::string> lines = loadAndBind(textures);

    ASSERT_EQ(lines, failureLines({loadPaths.begin(), loadPaths.end()}));
    EXPECT_EQ(lines[4], lines[7]) << "the fifth and eighth loads name the same file";
    EXPECT_EQ(std::set<GLuint>(textures.begin(), textures.end()).size(), 8u) << "eight distinct names still";
    for (int unit = 0; unit < unitCount; ++unit) {
        EXPECT_EQ(sampleUnit(unit), (std::array<int, 3>{0, 0, 0})) << "unit " << unit;
    }
}

} // namespace
