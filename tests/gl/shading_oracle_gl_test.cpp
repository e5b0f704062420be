// Every rendering type against the lighting equations written in the fragment shader, evaluated here in
// double precision at the points where pixel rays meet the scene. The textures are made for the test and
// bound as the program binds its own (one texture object behind a set's texture and diffuse units). Every
// texel of every image has a colour of its own, sampled nearest, so that the expected sample is exact
// whatever the footprint, and a shader that reads the wrong map, or a map at a fixed texel instead of the
// fragment's, fails. The leaf's height is filtered linearly and rises and falls along s, so that its rim
// bump tilts every normal of the full model.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "input/program_state.hpp"
#include "render/pixel_equations.hpp"
#include "render/scene_drawing.hpp"
#include "scene/material_textures.hpp"
#include "tests/gl/content_frames.hpp"
#include "tests/support/case_label.hpp"

namespace {

using namespace raycast;

struct Texel {
    unsigned char r, g, b, a;
};

// A test image of w x h texels: texel (i, j) covers s in [i / w, (i + 1) / w) and t in [j / h, (j + 1) / h),
// repeated. Sampled nearest, or linearly along s (one row high).
struct TestTexture {
    int w, h;
    bool linear;
    std::vector<Texel> texels; // row by row, t = 0 first

    static int wrap(int i, int n) { return ((i % n) + n) % n; }
    int column(double s) const { return wrap(static_cast<int>(std::floor(s * w)), w); }
    int row(double t) const { return wrap(static_cast<int>(std::floor(t * h)), h); }
    Texel at(double s, double t) const { return texels[static_cast<std::size_t>(row(t) * w + column(s))]; }
    // The linear filter's segment along s, between the centres of texels segment and segment + 1: the alpha
    // there is a straight line in s, with alphaSlope's slope per unit of s.
    int segment(double s) const { return wrap(static_cast<int>(std::floor(s * w - 0.5)), w); }
    double alphaSlope(double s) const {
        const int i = segment(s);
        return (texels[static_cast<std::size_t>(wrap(i + 1, w))].a - texels[static_cast<std::size_t>(i)].a) *
               w / 255.0;
    }
};

D3 rgb(Texel t) {
    return {t.r / 255.0, t.g / 255.0, t.b / 255.0};
}
double alpha(Texel t) {
    return t.a / 255.0;
}

// What the shader reads at (s, t): the texel there, or for the linear image the blend of its segment's ends.
pixel::TexelRead readTexel(const TestTexture& image, double s, double t) {
    if (!image.linear) {
        const Texel texel = image.at(s, t);
        return {rgb(texel), alpha(texel)};
    }
    const int i = image.segment(s);
    const double f = s * image.w - 0.5 - std::floor(s * image.w - 0.5);
    const Texel a = image.texels[static_cast<std::size_t>(i)];
    const Texel b = image.texels[static_cast<std::size_t>(TestTexture::wrap(i + 1, image.w))];
    return {mix(rgb(a), rgb(b), f), alpha(a) + (alpha(b) - alpha(a)) * f};
}

// The eight images in load order, as the program loads its own.
static_assert(pixel::materialImageCount == materialTextureCount);
using pixel::ambient1;
using pixel::ambient2;
using pixel::colour1;
using pixel::colour2;
using pixel::height2;
using pixel::normals1;
using pixel::specular1;
using pixel::specular2;

constexpr int grid = 4;         // texels a side of every nearest-sampled image
constexpr int heightTexels = 4; // along s, of the height, which is one texel high

// A deterministic spread of byte values, different for every image and texel.
unsigned char spread(int image, int texel, int channel) {
    unsigned value = static_cast<unsigned>(image * 131 + texel * 37 + channel * 71 + 17);
    value = (value ^ (value >> 3)) * 2654435761u;
    return static_cast<unsigned char>(30 + (value >> 24) % 200);
}

TestTexture nearestImage(int image) {
    TestTexture t{grid, grid, false, {}};
    for (int texel = 0; texel < grid * grid; ++texel) {
        Texel c{spread(image, texel, 0), spread(image, texel, 1), spread(image, texel, 2), 255};
        if (image == normals1) {
            // Tilted up to about 45 degrees every way, so that a frame turned or mirrored the wrong way
            // shows.
            const double x = (spread(image, texel, 0) - 130.0) / 200.0;
            const double y = (spread(image, texel, 1) - 130.0) / 200.0;
            const double z = std::sqrt(1.0 - x * x - y * y);
            c = {static_cast<unsigned char>(std::lround(128.0 + 127.0 * x)),
                 static_cast<unsigned char>(std::lround(128.0 + 127.0 * y)),
                 static_cast<unsigned char>(std::lround(128.0 + 127.0 * z)), 255};
        }
        if (image == colour2) {
            // Transparent, below the cut-out's 0.5, and partly to fully opaque: every way the leaf's alpha
            // is used.
            static const unsigned char alphas[] = {0, 60, 153, 200, 255};
            c.a = alphas[texel % 5];
        }
        t.texels.push_back(c);
    }
    return t;
}

TestTexture heightImage() {
    // Alpha up and down along s, steeply: the rim bump then tilts the normal by up to about 0.04 rad.
    TestTexture t{heightTexels, 1, true, {}};
    static const unsigned char alphas[heightTexels] = {0, 255, 40, 220};
    for (unsigned char a : alphas) {
        t.texels.push_back({200, 100, 50, a});
    }
    return t;
}

const std::array<TestTexture, materialTextureCount> testImages = {
    nearestImage(colour1), nearestImage(ambient1), nearestImage(specular1), nearestImage(normals1),
    nearestImage(colour2), nearestImage(ambient2), nearestImage(specular2), heightImage()};

// What the shader's reads return at a hit, and the height's slope that its derivatives follow (the height is
// one texel high, so it does not change along t).
pixel::MaterialSamples samplesAt(const SurfaceHit& hit) {
    pixel::MaterialSamples samples;
    for (int image = 0; image < materialTextureCount; ++image) {
        samples.texels[static_cast<std::size_t>(image)] =
            readTexel(testImages[static_cast<std::size_t>(image)], hit.s, hit.t);
    }
    samples.heightPerS = testImages[height2].alphaSlope(hit.s);
    return samples;
}

using frames::Rgb;

Rgb toBytes(const D3& c) {
    Rgb out{};
    for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<int>(std::lround(std::clamp(c[i], 0.0, 1.0) * 255.0));
    }
    return out;
}

std::string describe(const Rgb& c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// One sampled pixel: what its ray meets, kept only where the whole 5 x 5 neighbourhood meets the same
// triangles and texels in the same order, and the surfaces lie well apart in depth. The expected colour then
// depends on no rasterisation or depth-precision detail.
struct Sample {
    int x, y;
    std::vector<SurfaceHit> hits;
};

struct HitKey {
    int object, triangle, column, row, heightSegment;
    bool operator==(const HitKey& o) const {
        return object == o.object && triangle == o.triangle && column == o.column && row == o.row &&
               heightSegment == o.heightSegment;
    }
};

std::vector<HitKey> keysOf(const std::vector<SurfaceHit>& hits) {
    std::vector<HitKey> keys;
    const TestTexture& image = testImages[colour1];
    for (const SurfaceHit& h : hits) {
        keys.push_back(
            {h.object, h.triangle, image.column(h.s), image.row(h.t), testImages[height2].segment(h.s)});
    }
    return keys;
}

std::vector<Sample> sampleScene(int toggleS, bool withMarker, int step) {
    std::vector<Sample> samples;
    for (int y = 2 + step / 2; y < frames::height - 2; y += step) {
        for (int x = 2 + step / 2; x < frames::width - 2; x += step) {
            std::vector<SurfaceHit> hits = castScene(pixelRay(x, y), frozenSceneClock, toggleS, withMarker);
            if (hits.empty()) {
                continue;
            }
            bool apart = true;
            for (std::size_t i = 1; i < hits.size(); ++i) {
                apart = apart && hits[i].distance - hits[i - 1].distance > 0.01;
            }
            if (!apart) {
                continue;
            }
            const std::vector<HitKey> keys = keysOf(hits);
            bool uniform = true;
            for (int dy = -2; dy <= 2 && uniform; dy += 2) {
                for (int dx = -2; dx <= 2 && uniform; dx += 2) {
                    if (dx != 0 || dy != 0) {
                        uniform = keysOf(castScene(pixelRay(x + dx, y + dy), frozenSceneClock, toggleS,
                                                   withMarker)) == keys;
                    }
                }
            }
            if (uniform) {
                samples.push_back({x, y, std::move(hits)});
            }
        }
    }
    return samples;
}

struct OracleCase {
    const char* label;
    double seconds;
    int toggleS;
    int toggleM;
    float shininess;
    bool objectZeroShows;
    // Sampled pixels of the lit types where the Phong term, and where the Blinn-Phong term, is at least 0.05
    // with the exponent 32: a floor that keeps the highlights under test.
    int minHighlights;
};

void PrintTo(const OracleCase& c, std::ostream* out) {
    *out << c.label;
}

// At t = 3.1 and 3.5 object 0's square shows its -z side to the camera (its normal's z is about 0.2) and
// the light is behind the objects; at t = 0.5 the light is between the camera and the objects, lighting
// their camera-facing sides and throwing highlights back at the camera, while object 0's square is turned
// away. Cubes show at any angle.
const OracleCase oracleCases[] = {
    {"SquaresObjectZeroFacing", 3.1, 0, 0, 32.0f, true, 0},
    {"SquaresLitFromTheFront", 0.5, 0, 0, 32.0f, false, 0},
    {"SquaresWithPresets", 3.5, 0, 1, 32.0f, true, 0},
    {"CubesLitFromTheFront", 0.5, 1, 0, 32.0f, true, 200},
    {"CubesWithPresets", 5.2, 1, 1, 32.0f, true, 200},
    {"CubesWithATunedExponent", 0.5, 1, 0, 4.0f, true, 200},
};

class ShadingOracle : public frames::ContentShaderTest, public testing::WithParamInterface<OracleCase> {
  protected:
    void SetUp() override {
        frames::ContentShaderTest::SetUp();
        if (!ready_) {
            return;
        }
        glGenTextures(materialTextureCount, textures_.data());
        for (int load = 0; load < materialTextureCount; ++load) {
            const TestTexture& t = testImages[static_cast<std::size_t>(load)];
            const GLint filter = t.linear ? GL_LINEAR : GL_NEAREST;
            glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(load)]);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            if (t.linear) {
                // Filtered in single precision: an 8-bit result would round the height's steps between
                // neighbouring pixels, and with them its gradient, by more than the tolerance allows.
                std::vector<float> texels;
                for (const Texel& c : t.texels) {
                    texels.insert(texels.end(), {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
                }
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, t.w, t.h, 0, GL_RGBA, GL_FLOAT, texels.data());
            } else {
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.w, t.h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             t.texels.data());
            }
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
        program().activate();
        for (int unit = 0; unit < materialUnitCount; ++unit) {
            program().setUniformInt(
                program().uniformLocation(materialUnits[static_cast<std::size_t>(unit)].samplerName), unit);
        }
    }

    void TearDown() override {
        if (ready_) {
            glDeleteTextures(materialTextureCount, textures_.data());
        }
        frames::ContentShaderTest::TearDown();
    }

    frames::Frame renderType(int type) {
        lightingTuning.renderingType = type;
        // As the program binds its images: through its unit table.
        return render([this] { bindMaterialTextures(textures_); });
    }

    MaterialTextures textures_{};
};

// Within this many bytes per channel: the shader works in single precision and the framebuffer rounds.
constexpr int tolerance = 2;

TEST_P(ShadingOracle, EveryTypeMatchesItsEquationAtEverySampledPixel) {
    const OracleCase& c = GetParam();
    freezeSceneClockAt(c.seconds);
    inputFlags.toggleS = c.toggleS;
    inputFlags.toggleM = c.toggleM;
    lightingTuning.specularShinyness = c.shininess;

    const int step = 4;
    const std::vector<Sample> unlitSamples = sampleScene(c.toggleS, false, step);
    const std::vector<Sample> litSamples = sampleScene(c.toggleS, true, step);

    for (int type = 1; type <= renderingTypeCount; ++type) {
        SCOPED_TRACE("rendering type " + std::to_string(type));
        const frames::Frame frame = renderType(type);
        const pixel::PixelScene scene = pixel::currentPixelScene(frozenSceneClock);
        const std::vector<Sample>& samples = type > 3 ? litSamples : unlitSamples;
        int compared = 0;
        int onObjectZero = 0;
        int onMarker = 0;
        int lit = 0;
        int phongHighlit = 0;
        int blinnHighlit = 0;
        int worst = 0;
        std::string worstAt;
        for (const Sample& sample : samples) {
            const pixel::PixelEquation e = pixel::shadeHits(sample.hits, scene, samplesAt);
            const Rgb expected =
                e.subject == pixel::PixelSubject::background ? frames::clearColour : toBytes(e.colour);
            onObjectZero += e.object == 0 ? 1 : 0;
            onMarker += e.subject == pixel::PixelSubject::marker ? 1 : 0;
            if (e.subject == pixel::PixelSubject::object) {
                lit += e.lightReaches ? 1 : 0;
                // The Phong or the Blinn-Phong term with the exponent 32, to tell where highlights lie.
                phongHighlit += pixel::phongFactor(e.normal, e.l, e.v, 32.0) > 0.05 ? 1 : 0;
                blinnHighlit += pixel::blinnPhongFactor(e.normal, e.l, e.v, 32.0) > 0.05 ? 1 : 0;
            }
            const Rgb seen = frame.at(sample.x, sample.y);
            int error = 0;
            for (int ch = 0; ch < 3; ++ch) {
                error = std::max(error, std::abs(seen[ch] - expected[ch]));
            }
            if (error > worst) {
                worst = error;
                worstAt = "(" + std::to_string(sample.x) + ", " + std::to_string(sample.y) + "): read " +
                          describe(seen) + ", expected " + describe(expected);
            }
            ++compared;
        }
        EXPECT_LE(worst, tolerance) << "worst pixel " << worstAt << " of " << compared;
        // Enough of the scene is checked to mean something: object 0 in every case, the marker where it is
        // drawn, and surfaces that the light reaches.
        EXPECT_GE(compared, 200);
        if (c.objectZeroShows) {
            EXPECT_GT(onObjectZero, 0);
        }
        if (type > 3) {
            EXPECT_GT(onMarker, 0);
            EXPECT_GT(lit, 0);
            EXPECT_GE(phongHighlit, c.minHighlights);
            EXPECT_GE(blinnHighlit, c.minHighlights);
        }
        std::printf("[ oracle   ] type %2d: %d pixels, %d on object 0, %d on the marker, %d lit, highlights "
                    "%d Phong and %d Blinn; worst %d\n",
                    type, compared, onObjectZero, onMarker, lit, phongHighlit, blinnHighlit, worst);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShadingOracle, testing::ValuesIn(oracleCases), CaseLabel());

} // namespace
