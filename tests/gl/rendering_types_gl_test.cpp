// The eleven rendering types with the committed images, frame against frame: each shows something of its
// own, the unlit ones show no marker, the material switch and the tuned exponent reach the types that read
// them, and the leaf's transparent texels let the background through in type 10.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "input/program_state.hpp"
#include "render/scene_drawing.hpp"
#include "render/scene_raycast.hpp"
#include "scene/material_textures.hpp"
#include "tests/gl/content_frames.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/text_file.hpp"

namespace {

using frames::Frame;
using frames::Rgb;

// Pixels where the two frames differ by more than a just noticeable step in some channel.
int visiblyDifferentPixels(const Frame& a, const Frame& b) {
    int count = 0;
    for (int y = 0; y < frames::height; ++y) {
        for (int x = 0; x < frames::width; ++x) {
            const Rgb p = a.at(x, y);
            const Rgb q = b.at(x, y);
            bool differs = false;
            for (int c = 0; c < 3; ++c) {
                differs = differs || std::abs(p[c] - q[c]) > 8;
            }
            count += differs ? 1 : 0;
        }
    }
    return count;
}

std::string describe(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

class ShadedTypes : public frames::ContentShaderTest {
  protected:
    void SetUp() override {
        frames::ContentShaderTest::SetUp();
        if (!ready_) {
            return;
        }
        ASSERT_EQ(startup_->report(), "") << "the committed images do not all load";
    }

    Frame renderType(int type) {
        lightingTuning.renderingType = type;
        return render([this] { bindMaterialTextures(startup_->textures()); });
    }
};

struct SceneCase {
    const char* label;
    double seconds;
    int toggleS;
};

void PrintTo(const SceneCase& c, std::ostream* out) {
    *out << c.label;
}

// Cubes, whose camera-facing sides the light reaches and which throw highlights back at the camera. (With
// the initial camera, no square ever shows a highlight, so squares cannot tell the specular types apart.)
const SceneCase sceneCases[] = {
    {"CubesAtHalfASecond", 0.5, 1},
    {"CubesLaterInTheOrbit", 5.2, 1},
};

class ShadedTypesByScene : public ShadedTypes, public testing::WithParamInterface<SceneCase> {};

TEST_P(ShadedTypesByScene, ElevenTypesGiveElevenVisiblyDifferentFramesNoneBlank) {
    const SceneCase& c = GetParam();
    freezeSceneClockAt(c.seconds);
    inputFlags.toggleS = c.toggleS;
    std::vector<Frame> shown;
    for (int type = 1; type <= renderingTypeCount; ++type) {
        shown.push_back(renderType(type));
        EXPECT_GT(shown.back().coveredPixels(), 2000) << "type " << type << " is (nearly) blank";
    }
    for (int a = 0; a < renderingTypeCount; ++a) {
        for (int b = a + 1; b < renderingTypeCount; ++b) {
            EXPECT_GT(visiblyDifferentPixels(shown[static_cast<std::size_t>(a)],
                                             shown[static_cast<std::size_t>(b)]),
                      300)
                << "types " << a + 1 << " and " << b + 1 << " look alike";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShadedTypesByScene, testing::ValuesIn(sceneCases), CaseLabel());

// At t = 0.9 the light hangs in front of the camera with nothing around it: only its marker can cover the
// pixel it projects to.
TEST_F(ShadedTypes, OnlyTheLitTypesShowTheMarkerInTheLightsColour) {
    const double t = 0.9;
    freezeSceneClockAt(t);
    int x = 0;
    int y = 0;
    const raycast::D3 light = raycast::widen(lightPosition(frozenSceneClock));
    ASSERT_TRUE(raycast::projectToPixel(light, x, y));
    ASSERT_TRUE(x >= 0 && x < frames::width && y >= 0 && y < frames::height);
    ASSERT_TRUE(raycast::castScene(raycast::pixelRay(x, y), frozenSceneClock, 0, false).empty());
    for (int type = 1; type <= renderingTypeCount; ++type) {
        const Rgb seen = renderType(type).at(x, y);
        // The marker is unlit, in light.specular: white.
        const bool white = seen == Rgb{255, 255, 255};
        EXPECT_EQ(white, type > 3) << "type " << type << " at (" << x << ", " << y << ") shows "
                                   << describe(seen);
        EXPECT_EQ(frames::isClearColour(seen), type <= 3) << "type " << type;
    }
}

TEST_F(ShadedTypes, MaterialSwitchAndTunedExponentReachOnlyTheTypesThatReadThem) {
    freezeSceneClockAt(0.5);
    inputFlags.toggleS = 1;
    for (int type = 1; type <= 7; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        inputFlags.toggleM = 0;
        lightingTuning.specularShinyness = 32.0f;
        const Frame fixed = renderType(type);
        inputFlags.toggleM = 1;
        const Frame presets = renderType(type);
        inputFlags.toggleM = 0;
        lightingTuning.specularShinyness = 4.0f;
        const Frame broad = renderType(type);

        // The unlit types ignore the material; types 4 to 7 take their colours from it.
        const int byMaterial = visiblyDifferentPixels(fixed, presets);
        if (type <= 3) {
            EXPECT_EQ(byMaterial, 0);
        } else {
            EXPECT_GT(byMaterial, 10000);
        }
        // Only the specular types read the exponent.
        const int byExponent = visiblyDifferentPixels(fixed, broad);
        if (type == 6 || type == 7) {
            EXPECT_GT(byExponent, 2000);
        } else {
            EXPECT_EQ(byExponent, 0);
        }
    }
}

// The leaf's alpha as its texture holds it: bottom row first, so that row r lies at t = (r + 0.5) / height.
struct AlphaImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> alpha;

    // Whether every texel within radius texels of (s, t), repeated, has this alpha.
    bool uniformAround(double s, double t, int radius, unsigned char value) const {
        const int cx = static_cast<int>(std::floor(s * width));
        const int cy = static_cast<int>(std::floor(t * height));
        for (int y = cy - radius; y <= cy + radius; ++y) {
            for (int x = cx - radius; x <= cx + radius; ++x) {
                const int wx = ((x % width) + width) % width;
                const int wy = ((y % height) + height) % height;
                if (alpha[static_cast<std::size_t>(wy) * width + wx] != value) {
                    return false;
                }
            }
        }
        return true;
    }
};

AlphaImage leafAlpha() {
    AlphaImage image;
    stbi_set_flip_vertically_on_load(1);
    int channels = 0;
    const std::string path = std::string(BRIGHTVALE_ASSETS_DIR) + "/" + materialTexturePaths[4];
    unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 0);
    if (pixels != nullptr && channels == 4) {
        const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
        for (std::size_t i = 0; i < count; ++i) {
            image.alpha.push_back(pixels[4 * i + 3]);
        }
    }
    stbi_image_free(pixels);
    return image;
}

TEST_P(ShadedTypesByScene, TypeTenShowsTheBackgroundThroughTheLeafsTransparentTexels) {
    const SceneCase& c = GetParam();
    const AlphaImage leaf = leafAlpha();
    ASSERT_FALSE(leaf.alpha.empty()) << "set 2's colour image has no alpha channel";
    freezeSceneClockAt(c.seconds);
    inputFlags.toggleS = c.toggleS;
    const Frame frame = renderType(10);

    int transparent = 0;
    int opaque = 0;
    for (int y = 1; y < frames::height - 1; y += 3) {
        for (int x = 1; x < frames::width - 1; x += 3) {
            const auto hits = raycast::castScene(raycast::pixelRay(x, y), frozenSceneClock, c.toggleS, true);
            if (hits.empty() || hits[0].object == raycast::markerObject) {
                continue;
            }
            // The texture's footprint in texels per pixel, from the neighbours' texture coordinates; the
            // mipmapped sample reads within a few footprints of the centre.
            double footprint = 0.0;
            bool sameFace = true;
            for (const auto& [dx, dy] : {std::pair<int, int>{1, 0}, std::pair<int, int>{0, 1}}) {
                const auto next =
                    raycast::castScene(raycast::pixelRay(x + dx, y + dy), frozenSceneClock, c.toggleS, true);
                sameFace = sameFace && !next.empty() && next[0].object == hits[0].object &&
                           next[0].triangle == hits[0].triangle;
                if (sameFace) {
                    footprint = std::max({footprint, std::fabs(next[0].s - hits[0].s) * leaf.width,
                                          std::fabs(next[0].t - hits[0].t) * leaf.height});
                }
            }
            if (!sameFace || footprint > 4.0) {
                continue;
            }
            const int radius = static_cast<int>(std::ceil(4.0 * footprint)) + 2;
            const Rgb seen = frame.at(x, y);
            if (leaf.uniformAround(hits[0].s, hits[0].t, radius, 0) && hits.size() == 1) {
                ++transparent;
                EXPECT_TRUE(frames::isClearColour(seen))
                    << "at (" << x << ", " << y << ") " << describe(seen);
            } else if (leaf.uniformAround(hits[0].s, hits[0].t, radius, 255)) {
                ++opaque;
                EXPECT_FALSE(frames::isClearColour(seen)) << "at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_GT(transparent, 100);
    EXPECT_GT(opaque, 100);
}

// The lesson's own edit: type 5 turned into half-Lambert, D = light.diffuse * Kd * (0.5 * N.L + 0.5), in
// its function alone. The faces that the light does not reach, which show the ambient term alone (type 4's
// colour) as shipped, then brighten too: nothing after the type's function cuts the light off.
TEST_P(ShadedTypesByScene, AHalfLambertEditOfTypeFiveWrapsIntoTheShadow) {
    const SceneCase& c = GetParam();
    freezeSceneClockAt(c.seconds);
    inputFlags.toggleS = c.toggleS;
    const Frame ambient = renderType(4);
    const Frame lambert = renderType(5);

    std::string fragment =
        readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.fs");
    const std::size_t marker = fragment.find("// Type 5: diffuse\n");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t line = fragment.find("    return ", marker);
    ASSERT_NE(line, std::string::npos);
    fragment.replace(line, fragment.find('\n', line) - line,
                     "    return ambientTerm(material.ambient) + "
                     "light.diffuse * material.diffuse * (0.5 * dot(s.N, s.L) + 0.5);");
    rebuildWithFragmentShader(fragment);
    ASSERT_EQ(startup_->report(), "") << "the edited shader does not build";
    const Frame halfLambert = renderType(5);

    int shadowed = 0;
    int brightened = 0;
    for (int y = 0; y < frames::height; ++y) {
        for (int x = 0; x < frames::width; ++x) {
            const Rgb seen = ambient.at(x, y);
            if (frames::isClearColour(seen) || seen == Rgb{255, 255, 255} || lambert.at(x, y) != seen) {
                continue;
            }
            ++shadowed;
            const Rgb wrapped = halfLambert.at(x, y);
            brightened += wrapped[0] + wrapped[1] + wrapped[2] > seen[0] + seen[1] + seen[2] + 3 ? 1 : 0;
        }
    }
    EXPECT_GT(shadowed, 1000) << "no face in the shadow to show the wrap";
    EXPECT_GT(brightened, shadowed * 9 / 10) << shadowed << " pixels in the shadow";
}

} // namespace
