// Every rendering type against the lighting equations written at the top of the fragment shader, evaluated
// here in double precision at the points where pixel rays meet the scene. The textures are made for the
// test: one or two texels each, sampled nearest, so that the expected sample is exact whatever the
// footprint, and each unit holds a colour of its own, so that a shader reading the wrong map fails.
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
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "scene/material_textures.hpp"
#include "tests/gl/content_frames.hpp"
#include "tests/gl/scene_raycast.hpp"
#include "tests/support/case_label.hpp"

namespace {

using namespace raycast;

struct Texel {
    unsigned char r, g, b, a;
};

// A texture one texel high and one or two wide: texel i covers s in [i / n, (i + 1) / n), repeated.
struct TestTexture {
    std::vector<Texel> texels;

    int index(double s) const {
        const double f = s - std::floor(s);
        return std::min(static_cast<int>(f * static_cast<double>(texels.size())),
                        static_cast<int>(texels.size()) - 1);
    }
    Texel at(double s) const { return texels[static_cast<std::size_t>(index(s))]; }
};

D3 rgb(Texel t) {
    return {t.r / 255.0, t.g / 255.0, t.b / 255.0};
}
double alpha(Texel t) {
    return t.a / 255.0;
}

// Unit by unit, in the order of materialUnits: texture, ambient, diffuse, specular, normalMap of set 1, then
// of set 2. Set 2's colour units are transparent on their left half and partly opaque on their right.
const std::array<TestTexture, materialUnitCount> unitTextures = {{
    {{{200, 60, 40, 255}}},
    {{{180, 200, 220, 255}}},
    {{{90, 160, 230, 255}}},
    {{{250, 210, 120, 255}}},
    // Tilted toward +s and -t, so that a frame turned or mirrored the wrong way shows.
    {{{190, 90, 230, 255}}},
    {{{10, 250, 10, 0}, {240, 30, 200, 153}}},
    {{{130, 150, 170, 255}}},
    {{{60, 20, 250, 0}, {220, 180, 40, 200}}},
    {{{100, 220, 160, 255}}},
    // The leaf's height for the full model's rim: flat, so the rim adds nothing.
    {{{255, 255, 255, 255}}},
}};

enum Unit {
    colour1,
    ambient1,
    diffuse1,
    specular1,
    normals1,
    colour2,
    ambient2,
    diffuse2,
    specular2,
    normals2
};

struct SceneLight {
    D3 position, ambient, diffuse, specular;
};

struct SurfaceMaterial {
    D3 ambient, diffuse, specular;
    double shininess;
};

D3 multiply(const D3& a, const D3& b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

double shininessOf(const SurfaceMaterial& m) {
    return std::max(m.shininess, 1.0);
}

double phongTerm(const D3& n, const D3& l, const D3& v, double s) {
    const double nDotL = dot(n, l);
    if (nDotL <= 0.0) {
        return 0.0;
    }
    const D3 r = sub(scale(n, 2.0 * nDotL), l);
    return std::pow(std::max(dot(r, v), 0.0), s);
}

double blinnTerm(const D3& n, const D3& l, const D3& v, double s) {
    if (dot(n, l) <= 0.0) {
        return 0.0;
    }
    return std::pow(std::max(dot(n, normalised(add(l, v))), 0.0), s);
}

D3 decodeNormal(Texel t) {
    return {(t.r - 128.0) / 127.0, (t.g - 128.0) / 127.0, (t.b - 128.0) / 127.0};
}

// Tangent-space n to world space: x along the surface's +s, y along +t, z along ng.
D3 fromTangentSpace(const SurfaceHit& hit, const D3& ng, const D3& n) {
    const D3 t = normalised(sub(hit.sGradient, scale(ng, dot(ng, hit.sGradient))));
    const D3 b = normalised(sub(hit.tGradient, scale(ng, dot(ng, hit.tGradient))));
    return normalised(add(add(scale(t, n[0]), scale(b, n[1])), scale(ng, n[2])));
}

// The documented model: ambient from the occlusion map times the albedo; Lambert diffuse and Blinn-Phong
// specular only on the side of the surface that the light is on.
D3 shadeWithMaps(const SceneLight& light, const D3& kd, const D3& occlusion, const D3& ks, double s,
                 const D3& n, const D3& ng, const D3& v, const D3& l) {
    D3 c = multiply(light.ambient, multiply(occlusion, kd));
    if (dot(ng, l) > 0.0) {
        c = add(c, scale(multiply(light.diffuse, kd), std::max(dot(n, l), 0.0)));
        c = add(c, scale(multiply(light.specular, ks), blinnTerm(n, l, v, s)));
    }
    return c;
}

// The colour the fragment shader should give this hit, or nothing where it discards the fragment.
std::optional<D3> expectedShade(int type, const SurfaceHit& hit, const SceneLight& light, const D3& eye,
                                const SurfaceMaterial& material) {
    if (hit.object == markerObject) {
        return light.specular;
    }
    auto sample = [&](Unit unit) { return unitTextures[unit].at(hit.s); };
    const D3 v = normalised(sub(eye, hit.position));
    const D3 l = normalised(sub(light.position, hit.position));
    // Turned toward the viewer.
    const D3 n = dot(hit.normal, v) < 0.0 ? scale(hit.normal, -1.0) : hit.normal;
    const double s = shininessOf(material);
    switch (type) {
    case 1:
        return hit.colour;
    case 2:
        return rgb(sample(colour1));
    case 3:
        return mix(rgb(sample(colour1)), rgb(sample(colour2)), alpha(sample(colour2)));
    case 4:
    case 5:
    case 6:
    case 7: {
        D3 c = multiply(light.ambient, material.ambient);
        if (type >= 5) {
            c = add(c, scale(multiply(light.diffuse, material.diffuse), std::max(dot(n, l), 0.0)));
        }
        if (type == 6) {
            c = add(c, scale(multiply(light.specular, material.specular), phongTerm(n, l, v, s)));
        }
        if (type == 7) {
            c = add(c, scale(multiply(light.specular, material.specular), blinnTerm(n, l, v, s)));
        }
        return c;
    }
    case 8:
    case 9: {
        const D3 mapped = type == 9 ? fromTangentSpace(hit, n, decodeNormal(sample(normals1))) : n;
        return shadeWithMaps(light, rgb(sample(diffuse1)), rgb(sample(ambient1)), rgb(sample(specular1)), s,
                             mapped, n, v, l);
    }
    case 10: {
        const Texel leaf = sample(diffuse2);
        if (alpha(leaf) < 0.5) {
            return std::nullopt;
        }
        return shadeWithMaps(light, rgb(leaf), rgb(sample(ambient2)), rgb(sample(specular2)), s, n, n, v, l);
    }
    case 11: {
        const Texel leaf = sample(diffuse2);
        const double a = alpha(leaf);
        const D3 kd = mix(rgb(sample(diffuse1)), rgb(leaf), a);
        const D3 occlusion = mix(rgb(sample(ambient1)), rgb(sample(ambient2)), a);
        const D3 ks = mix(rgb(sample(specular1)), rgb(sample(specular2)), a);
        const D3 tangentNormal = mix(decodeNormal(sample(normals1)), {0.0, 0.0, 1.0}, a);
        return shadeWithMaps(light, kd, occlusion, ks, s, fromTangentSpace(hit, n, tangentNormal), n, v, l);
    }
    }
    return std::nullopt;
}

// Whether the light falls on the side of the surface that the camera sees.
bool facesTheLight(const SurfaceHit& hit, const SceneLight& light, const D3& eye) {
    return dot(sub(light.position, hit.position), hit.normal) * dot(sub(eye, hit.position), hit.normal) > 0.0;
}

// The Phong or the Blinn-Phong term with the exponent 32, to tell where highlights lie.
double highlightOf(const SurfaceHit& hit, const SceneLight& light, const D3& eye, bool blinn) {
    const D3 v = normalised(sub(eye, hit.position));
    const D3 n = dot(hit.normal, v) < 0.0 ? scale(hit.normal, -1.0) : hit.normal;
    const D3 l = normalised(sub(light.position, hit.position));
    return blinn ? blinnTerm(n, l, v, 32.0) : phongTerm(n, l, v, 32.0);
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
    int object, triangle, texel;
    bool operator==(const HitKey& o) const {
        return object == o.object && triangle == o.triangle && texel == o.texel;
    }
};

std::vector<HitKey> keysOf(const std::vector<SurfaceHit>& hits) {
    std::vector<HitKey> keys;
    for (const SurfaceHit& h : hits) {
        keys.push_back({h.object, h.triangle, unitTextures[diffuse2].index(h.s)});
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
        glGenTextures(materialUnitCount, textures_.data());
        for (int unit = 0; unit < materialUnitCount; ++unit) {
            const TestTexture& t = unitTextures[static_cast<std::size_t>(unit)];
            glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(unit)]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, static_cast<GLsizei>(t.texels.size()), 1, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, t.texels.data());
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        program().activate();
        for (int unit = 0; unit < materialUnitCount; ++unit) {
            program().setUniformInt(
                program().uniformLocation(materialUnits[static_cast<std::size_t>(unit)].samplerName), unit);
        }
    }

    void TearDown() override {
        if (ready_) {
            glDeleteTextures(materialUnitCount, textures_.data());
        }
        frames::ContentShaderTest::TearDown();
    }

    frames::Frame renderType(int type) {
        lightingTuning.renderingType = type;
        return render([this] {
            for (int unit = 0; unit < materialUnitCount; ++unit) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, textures_[static_cast<std::size_t>(unit)]);
            }
        });
    }

    std::array<GLuint, materialUnitCount> textures_{};
};

// Within this many bytes per channel: the shader works in single precision and the framebuffer rounds.
constexpr int tolerance = 2;

TEST_P(ShadingOracle, EveryTypeMatchesItsEquationAtEverySampledPixel) {
    const OracleCase& c = GetParam();
    freezeSceneClockAt(c.seconds);
    inputFlags.toggleS = c.toggleS;
    inputFlags.toggleM = c.toggleM;
    lightingTuning.specularShinyness = c.shininess;

    const SceneLight light = {widen(lightPosition(frozenSceneClock)), widen(lightAmbient),
                              widen(lightDiffuse), widen(lightSpecular)};
    const D3 eye = widen(camera.position);
    auto materialOf = [&](int object) {
        if (object == markerObject) {
            return SurfaceMaterial{};
        }
        if (c.toggleM == 0) {
            return SurfaceMaterial{widen(fixedMaterial.ambient), widen(fixedMaterial.diffuse),
                                   widen(fixedMaterial.specular), c.shininess};
        }
        const MaterialPreset& p = materialPresets[static_cast<std::size_t>(object)];
        return SurfaceMaterial{widen(p.ambient), widen(p.diffuse), widen(p.specular), p.shinyNess.x};
    };

    const int step = 5;
    const std::vector<Sample> unlitSamples = sampleScene(c.toggleS, false, step);
    const std::vector<Sample> litSamples = sampleScene(c.toggleS, true, step);

    for (int type = 1; type <= renderingTypeCount; ++type) {
        SCOPED_TRACE("rendering type " + std::to_string(type));
        const frames::Frame frame = renderType(type);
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
            Rgb expected = frames::clearColour;
            for (const SurfaceHit& hit : sample.hits) {
                const std::optional<D3> shade = expectedShade(type, hit, light, eye, materialOf(hit.object));
                if (shade) {
                    expected = toBytes(*shade);
                    onObjectZero += hit.object == 0 ? 1 : 0;
                    onMarker += hit.object == markerObject ? 1 : 0;
                    lit += hit.object != markerObject && facesTheLight(hit, light, eye) ? 1 : 0;
                    if (hit.object != markerObject) {
                        phongHighlit += highlightOf(hit, light, eye, false) > 0.05 ? 1 : 0;
                        blinnHighlit += highlightOf(hit, light, eye, true) > 0.05 ? 1 : 0;
                    }
                    break;
                }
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
