// R, S and M through real X events, seen through probe shaders.
//
// What the shipped shader pair makes of the rendering type or the material is its own business; what the
// program owes is to pass them on. So these runs start the program in a directory of their own, beside a
// probe pair whose fragment colour is the very value under test: the rendering type, the material's
// diffuse colour and exponent, or the mesh's normal. The marker is painted magenta in front of everything
// and the objects all at one depth behind it, so the marker is never hidden and the object drawn first
// (object 0, at the window's centre) is the one seen there. Such pictures do not depend on the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "render/material_presets.hpp"
#include "tests/e2e/program_session.hpp"

using namespace e2e;

namespace {

const char* const probeVertexShader = R"(#version 330 core
layout (location = 0) in vec3 aPosition;
layout (location = 3) in vec3 aNormal;

uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;

out vec3 normal;

void main()
{
    normal = aNormal;
    gl_Position = projection * view * model * vec4(aPosition, 1.0);
}
)";

const char* const probeFragmentShader = R"(
struct Material {
    vec3 ambient;
    vec3 diffuse;
    vec3 specular;
    vec3 shinyNess;
};

in vec3 normal;
out vec4 fragColour;

uniform Material material;
uniform int renderingType;
uniform int objectType;

void main()
{
    if (objectType == 0) {
        fragColour = vec4(1.0, 0.0, 1.0, 1.0);
        gl_FragDepth = 0.25;
        return;
    }
    gl_FragDepth = 0.75;
#if defined(SHOW_RENDERING_TYPE)
    fragColour = vec4(float(renderingType) * 20.0 / 255.0, 0.0, 0.0, 1.0);
#elif defined(SHOW_MATERIAL)
    fragColour = vec4(material.diffuse.r, material.diffuse.g, material.shinyNess.x / 255.0, 1.0);
#else
    fragColour = vec4(normal * 0.5 + 0.5, 1.0);
#endif
}
)";

constexpr Rgb markerColour{255, 0, 255};

bool isMarker(Rgb colour) {
    return near(colour, markerColour, 1);
}

int channel(float value) {
    return static_cast<int>(std::lround(value * 255.0f));
}

Rgb renderingTypeCode(int type) {
    return {type * 20, 0, 0};
}

// The fixed material's diffuse red and green, and the exponent as the blue channel.
Rgb fixedMaterialCode(int shininess) {
    return {channel(0.99631304f), channel(0.49860096f), shininess};
}

Rgb presetCode(int row) {
    const MaterialPreset& preset = materialPresets[static_cast<std::size_t>(row)];
    return {channel(preset.diffuse.x), channel(preset.diffuse.y),
            static_cast<int>(std::lround(preset.shinyNess.x))};
}

Rgb normalCode(float x, float y, float z) {
    return {channel(x * 0.5f + 0.5f), channel(y * 0.5f + 0.5f), channel(z * 0.5f + 0.5f)};
}

const std::vector<Rgb> cubeFaceCodes = {normalCode(0, 0, 1),  normalCode(0, 0, -1), normalCode(1, 0, 0),
                                        normalCode(-1, 0, 0), normalCode(0, 1, 0),  normalCode(0, -1, 0)};

// The index of the first code near colour, or -1.
int codeIndex(Rgb colour, const std::vector<Rgb>& codes) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (near(colour, codes[i], 1)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The codes that the picture's object pixels show, or nothing if some object pixel shows none of them.
std::optional<std::set<int>> objectCodes(const Picture& picture, const std::vector<Rgb>& codes) {
    std::set<int> seen;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Rgb colour = picture.at(x, y);
            if (isBackground(colour) || isMarker(colour)) {
                continue;
            }
            const int index = codeIndex(colour, codes);
            if (index < 0) {
                return std::nullopt;
            }
            seen.insert(index);
        }
    }
    return seen;
}

Rgb centre(const Picture& picture) {
    return picture.at(picture.width() / 2, picture.height() / 2);
}

class ProbeTest : public ::testing::Test {
  protected:
    void start(const std::string& shows) {
        directory.write("Brightvale_Lighting_Maps_shader.vs", probeVertexShader);
        directory.write("Brightvale_Lighting_Maps_shader.fs",
                        "#version 330 core\n#define " + shows + "\n" + probeFragmentShader);
        SessionOptions options;
        options.workingDirectory = directory.path();
        session = std::make_unique<ProgramSession>(options);
        session->waitUntilRunning();
        ASSERT_EQ(session->startupOutput().find("ERROR::"), std::string::npos) << session->startupOutput();
    }

    void TearDown() override {
        if (session) {
            EXPECT_EQ(session->quit().describe(), "exit status 0");
        }
    }

    // Waits for a picture in which the centre shows centreCode and every object pixel one of codes.
    PictureWait waitForCodes(Rgb centreCode, const std::vector<Rgb>& codes) {
        return session->waitForPicture([&](const Picture& p) {
            return near(centre(p), centreCode, 1) && objectCodes(p, codes).has_value();
        });
    }

    ScratchDirectory directory{"brightvale-e2e"};
    std::unique_ptr<ProgramSession> session;
};

} // namespace

// R steps the type 1, 2, ..., 11 and back to 1; the marker is drawn from type 4 on, and only then.
TEST_F(ProbeTest, RStepsTheRenderingTypeAndTheMarkerShowsAboveThree) {
    ASSERT_NO_FATAL_FAILURE(start("SHOW_RENDERING_TYPE"));
    session->tapKey("s");
    for (int press = 0; press <= 11; ++press) {
        const int type = press % 11 + 1;
        const PictureWait shown = waitForCodes(renderingTypeCode(type), {renderingTypeCode(type)});
        ASSERT_TRUE(shown.matched) << "after " << press << " presses of R the centre shows "
                                   << toString(centre(shown.last)) << ", not type " << type;
        const long marker = shown.last.count(isMarker);
        if (type > 3) {
            EXPECT_GT(marker, 0) << "no marker at type " << type;
        } else {
            EXPECT_EQ(marker, 0) << "a marker at type " << type;
        }
        session->tapKey("r");
    }
    // Twelve presses in all: type 2. Holding R past the display's key-repeat delay, with the key
    // repeating, advances it once more only.
    session->holdKey("r");
    ASSERT_TRUE(waitForCodes(renderingTypeCode(3), {renderingTypeCode(3)}).matched);
    session->waitForHandledInput();
    EXPECT_EQ(centre(session->screenshot()), renderingTypeCode(3));
}

// M gives every object the fixed material, or object i preset row i; Shift+Ctrl with the wheel changes
// the fixed material's exponent and leaves the presets alone.
TEST_F(ProbeTest, MSwitchesBetweenTheFixedMaterialAndThePresets) {
    ASSERT_NO_FATAL_FAILURE(start("SHOW_MATERIAL"));
    session->tapKey("s");
    std::vector<Rgb> presets;
    for (int row = 0; row < materialPresetCount; ++row) {
        presets.push_back(presetCode(row));
    }

    PictureWait shown = waitForCodes(fixedMaterialCode(32), {fixedMaterialCode(32)});
    ASSERT_TRUE(shown.matched) << "the centre shows " << toString(centre(shown.last));

    session->tapKey("m");
    shown = waitForCodes(presets[0], presets);
    ASSERT_TRUE(shown.matched) << "the centre shows " << toString(centre(shown.last));
    // Every object in view has a row of its own.
    EXPECT_GE(objectCodes(shown.last, presets)->size(), 5u);

    session->tapKey("m");
    shown = waitForCodes(fixedMaterialCode(32), {fixedMaterialCode(32)});
    ASSERT_TRUE(shown.matched) << "the centre shows " << toString(centre(shown.last));

    session->keyDown("shift");
    session->keyDown("ctrl");
    session->click(4);
    session->keyUp("ctrl");
    session->keyUp("shift");
    shown = waitForCodes(fixedMaterialCode(64), {fixedMaterialCode(64)});
    EXPECT_TRUE(shown.matched) << "the centre shows " << toString(centre(shown.last));

    session->tapKey("m");
    shown = waitForCodes(presets[0], presets);
    EXPECT_TRUE(shown.matched) << "the centre shows " << toString(centre(shown.last));
}

// S switches the objects between squares (whose one normal is +z) and cubes (six normals).
TEST_F(ProbeTest, SSwitchesBetweenSquaresAndCubes) {
    ASSERT_NO_FATAL_FAILURE(start("SHOW_NORMAL"));
    const std::vector<Rgb> square = {normalCode(0, 0, 1)};
    const auto squaresShown = [&](const Picture& p) {
        const std::optional<std::set<int>> codes = objectCodes(p, square);
        return codes && !codes->empty();
    };
    const auto cubesShown = [&](const Picture& p) {
        const std::optional<std::set<int>> codes = objectCodes(p, cubeFaceCodes);
        return codes && codes->size() >= 3;
    };

    PictureWait shown = session->waitForPicture(squaresShown);
    ASSERT_TRUE(shown.matched) << "not only squares; coverage " << shown.last.coverage();
    session->tapKey("s");
    shown = session->waitForPicture(cubesShown);
    EXPECT_TRUE(shown.matched) << "no cubes; coverage " << shown.last.coverage();
    EXPECT_EQ(shown.last.count(isMarker), 0);
    session->tapKey("s");
    shown = session->waitForPicture(squaresShown);
    EXPECT_TRUE(shown.matched) << "not only squares; coverage " << shown.last.coverage();
}
