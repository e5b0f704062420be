// One pixel's working as the equations module gives it from the scene's state: what the pixel shows, the
// vectors and terms of the lit types, the texels a type reads, and the cut-out's look through the leaf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "render/pixel_equations.hpp"
#include "render/scene_drawing.hpp"
#include "tests/logic/global_state.hpp"
#include "tests/support/text_file.hpp"

namespace {

using pixel::D3;
using pixel::PixelEquation;
using pixel::PixelSubject;
using raycast::add;
using raycast::dot;
using raycast::scale;
using raycast::sub;
using raycast::widen;

// Every image the same texel, the height rising along s: enough for every type to light and bump.
pixel::MaterialSamples uniformSamples(const raycast::SurfaceHit&) {
    pixel::MaterialSamples samples;
    for (int image = 0; image < pixel::materialImageCount; ++image) {
        const double k = 0.3 + 0.08 * image;
        samples.texels[static_cast<std::size_t>(image)] = {{k, 1.0 - k, 0.5}, 0.75};
    }
    // A normal map's texel leaning along +s and +t.
    samples.texels[pixel::normals1] = {{0.7, 0.6, 0.9}, 1.0};
    samples.heightPerS = 2.0;
    samples.heightPerT = -1.0;
    return samples;
}

class PixelEquations : public GlobalStateTest {
  protected:
    pixel::PixelScene cubesAt(double seconds, int type) {
        freezeSceneClockAt(seconds);
        inputFlags.toggleS = 1;
        lightingTuning.renderingType = type;
        return pixel::currentPixelScene(frozenSceneClock);
    }

    // Every fourth pixel's working.
    static std::vector<PixelEquation> everyFourthPixel(const pixel::PixelScene& scene) {
        std::vector<PixelEquation> pixels;
        for (int y = 2; y < raycast::windowHeight; y += 4) {
            for (int x = 2; x < raycast::windowWidth; x += 4) {
                pixels.push_back(pixel::inspectPixel(x, y, scene, uniformSamples));
            }
        }
        return pixels;
    }
};

void expectUnit(const D3& v, const char* name) {
    EXPECT_NEAR(dot(v, v), 1.0, 1e-12) << name;
}

void expectNear(const D3& a, const D3& b, double tolerance, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(a[i], b[i], tolerance) << what << ", component " << i;
    }
}

// Lit cubes with their highlights in view (the light between the camera and the objects).
TEST_F(PixelEquations, ALitPixelsVectorsAndTermsMakeItsColour) {
    for (int type = 5; type <= renderingTypeCount; ++type) {
        SCOPED_TRACE("rendering type " + std::to_string(type));
        int highlit = 0;
        for (const PixelEquation& e : everyFourthPixel(cubesAt(0.5, type))) {
            if (e.subject != PixelSubject::object || !e.lightReaches) {
                continue;
            }
            expectUnit(e.normal, "N");
            expectUnit(e.mappedNormal, "mapped N");
            expectUnit(e.l, "L");
            expectUnit(e.v, "V");
            expectUnit(e.r, "R");
            expectUnit(e.h, "H");
            // V looks back at the camera, and N is turned toward it.
            const D3 toEye = sub(widen(camera.position), e.position);
            expectNear(scale(e.v, std::sqrt(dot(toEye, toEye))), toEye, 1e-9, "V");
            EXPECT_GT(dot(e.normal, e.v), 0.0);
            // R mirrors L about the lit normal: their sum lies along it, at equal angles to it.
            const D3 sum = add(e.r, e.l);
            expectNear(sum, scale(e.mappedNormal, dot(sum, e.mappedNormal)), 1e-12, "R + L along N");
            EXPECT_NEAR(dot(e.r, e.mappedNormal), dot(e.l, e.mappedNormal), 1e-12);
            // H halves the angle between L and V.
            EXPECT_NEAR(dot(e.h, e.l), dot(e.h, e.v), 1e-12);
            EXPECT_GT(dot(e.h, add(e.l, e.v)), 0.0);
            // Unmapped types light with the surface's own normal.
            if (type != 9 && type != 11) {
                expectNear(e.mappedNormal, e.normal, 0.0, "mapped N");
            }
            const double expectedSpecular = type == 6 ? std::pow(std::max(e.rDotV, 0.0), e.exponent)
                                                      : std::pow(std::max(e.nDotH, 0.0), e.exponent);
            if (type >= 6 && e.nDotL > 0.0) {
                EXPECT_NEAR(e.specularFactor, expectedSpecular, 1e-12);
                highlit += e.specularFactor > 0.05 ? 1 : 0;
            }
            EXPECT_NEAR(e.diffuseFactor, std::max(e.nDotL, 0.0), 1e-12);
            expectNear(e.colour, add(add(e.ambient, e.diffuse), e.specular), 1e-12, "colour");
        }
        if (type >= 6) {
            EXPECT_GT(highlit, 20);
        }
    }
}

TEST_F(PixelEquations, EachPixelShowsTheObjectTheMarkerOrTheBackground) {
    const pixel::PixelScene scene = cubesAt(0.5, 5);
    int markerX = 0, markerY = 0;
    ASSERT_TRUE(raycast::projectToPixel(widen(lightPosition(frozenSceneClock)), markerX, markerY));
    const PixelEquation marker = pixel::inspectPixel(markerX, markerY, scene, uniformSamples);
    EXPECT_EQ(marker.subject, PixelSubject::marker);
    expectNear(marker.colour, widen(lightSpecular), 0.0, "the marker's colour");
    EXPECT_FALSE(marker.cube);
    // The unlit types draw no marker: behind it lies an object or the background, also where the hits given
    // include the marker's.
    const std::vector<raycast::SurfaceHit> withMarker =
        raycast::castScene(raycast::pixelRay(markerX, markerY), scene.clock, scene.toggleS, true);
    for (int type = 1; type <= renderingTypeCount; ++type) {
        pixel::PixelScene s = scene;
        s.renderingType = type;
        const bool drawn = type > 3;
        EXPECT_EQ(pixel::inspectPixel(markerX, markerY, s, uniformSamples).subject == PixelSubject::marker,
                  drawn)
            << "rendering type " << type;
        EXPECT_EQ(pixel::shadeHits(withMarker, s, uniformSamples).subject == PixelSubject::marker, drawn)
            << "rendering type " << type;
    }

    int objectX = 0, objectY = 0;
    ASSERT_TRUE(raycast::projectToPixel(widen(objectPositions[0]), objectX, objectY));
    for (int toggleM : {0, 1}) {
        pixel::PixelScene s = scene;
        s.toggleM = toggleM;
        const PixelEquation object = pixel::inspectPixel(objectX, objectY, s, uniformSamples);
        ASSERT_EQ(object.subject, PixelSubject::object);
        EXPECT_EQ(object.object, 0);
        EXPECT_TRUE(object.cube);
        const D3 specular = toggleM == 0 ? widen(fixedMaterial.specular) : widen(materialPresets[0].specular);
        EXPECT_EQ(object.material.presetRow, toggleM == 0 ? -1 : 0);
        expectNear(object.material.specular, specular, 0.0, "the material");
        expectNear(object.ks, specular, 0.0, "Ks");
    }
    pixel::PixelScene squares = scene;
    squares.toggleS = 0;
    EXPECT_FALSE(pixel::inspectPixel(objectX, objectY, squares, uniformSamples).cube);

    // The top left corner looks past every object.
    const PixelEquation corner = pixel::inspectPixel(0, raycast::windowHeight - 1, scene, uniformSamples);
    EXPECT_EQ(corner.subject, PixelSubject::background);
    EXPECT_EQ(corner.object, -1);
}

// The shader's table of the images each type reads (readsOfType), evaluated from its text through its own
// constants: "const int NAME = a | b | ...;" with numbers or earlier names.
std::vector<unsigned> shadersReadsTable(std::map<std::string, unsigned>& constants) {
    std::stringstream lines(readTextFile(BRIGHTVALE_ASSETS_DIR "/Brightvale_Lighting_Maps_shader.fs"));
    std::string code; // the text without its comments
    for (std::string line; std::getline(lines, line);) {
        code += line.substr(0, line.find("//")) + " ";
    }
    auto evaluate = [&constants](const std::string& expression) {
        unsigned value = 0;
        std::stringstream terms(expression);
        for (std::string term; std::getline(terms, term, '|');) {
            std::stringstream word(term);
            word >> term;
            value |= std::isdigit(static_cast<unsigned char>(term[0]))
                         ? static_cast<unsigned>(std::stoul(term))
                         : constants.at(term);
        }
        return value;
    };
    const std::string declaration = "const int ";
    for (std::size_t at = code.find(declaration); at != std::string::npos;
         at = code.find(declaration, at + 1)) {
        const std::size_t name = at + declaration.size();
        const std::size_t equals = code.find(" = ", name);
        const std::size_t end = code.find(';', name);
        const std::string nameText = code.substr(name, equals - name);
        if (nameText.find('[') == std::string::npos) {
            constants[nameText] = evaluate(code.substr(equals + 3, end - equals - 3));
        }
    }
    const std::string tableStart = "readsOfType[12] = int[12](";
    const std::size_t start = code.find(tableStart);
    EXPECT_NE(start, std::string::npos);
    std::vector<unsigned> reads;
    if (start != std::string::npos) {
        const std::size_t first = start + tableStart.size();
        std::stringstream entries(code.substr(first, code.find(')', first) - first));
        for (std::string entry; std::getline(entries, entry, ',');) {
            reads.push_back(evaluate(entry));
        }
    }
    return reads;
}

TEST(PixelEquationsReads, EachTypeReadsTheImagesOfTheShadersTable) {
    std::map<std::string, unsigned> constants;
    const std::vector<unsigned> table = shadersReadsTable(constants);
    ASSERT_EQ(table.size(), 12u);
    for (int type = 0; type <= renderingTypeCount; ++type) {
        EXPECT_EQ(pixel::readsOfType(type), table[static_cast<std::size_t>(type)])
            << "rendering type " << type;
    }
    // The shader's bit of each image is the module's.
    const std::pair<const char*, pixel::MaterialImage> images[] = {
        {"colour1", pixel::colour1},     {"ambient1", pixel::ambient1}, {"specular1", pixel::specular1},
        {"normals1", pixel::normals1},   {"colour2", pixel::colour2},   {"ambient2", pixel::ambient2},
        {"specular2", pixel::specular2}, {"height2", pixel::height2}};
    for (const auto& [name, image] : images) {
        EXPECT_EQ(constants.at(name), 1u << image) << name;
    }
}

// Only the texels that a type reads show in its working.
TEST_F(PixelEquations, TheWorkingShowsTheTexelsOfTheTypesReadsAlone) {
    int objectX = 0, objectY = 0;
    for (int type = 1; type <= renderingTypeCount; ++type) {
        SCOPED_TRACE("rendering type " + std::to_string(type));
        const pixel::PixelScene scene = cubesAt(0.5, type);
        ASSERT_TRUE(raycast::projectToPixel(widen(objectPositions[0]), objectX, objectY));
        const PixelEquation e = pixel::inspectPixel(objectX, objectY, scene, uniformSamples);
        ASSERT_EQ(e.subject, PixelSubject::object);
        EXPECT_EQ(e.readMask, pixel::readsOfType(type));
        const pixel::MaterialSamples given = uniformSamples(e.hit);
        for (int image = 0; image < pixel::materialImageCount; ++image) {
            const bool read = pixel::reads(e.readMask, static_cast<pixel::MaterialImage>(image));
            EXPECT_EQ(e.samples.texels[static_cast<std::size_t>(image)].alpha,
                      read ? given.texels[static_cast<std::size_t>(image)].alpha : 0.0)
                << "image " << image;
        }
        EXPECT_EQ(e.samples.heightPerS, pixel::reads(e.readMask, pixel::height2) ? given.heightPerS : 0.0);
    }
}

// The cut-out discards where the leaf's alpha is below one half, and the pixel shows what lies behind.
TEST_F(PixelEquations, TheCutOutShowsWhatLiesBehindADiscardedHit) {
    const pixel::PixelScene scene = cubesAt(0.5, 10);
    // A pixel where one object hides another.
    std::vector<raycast::SurfaceHit> hits;
    for (int y = 2; y < raycast::windowHeight && hits.empty(); y += 8) {
        for (int x = 2; x < raycast::windowWidth && hits.empty(); x += 8) {
            hits = raycast::castScene(raycast::pixelRay(x, y), scene.clock, 1, true);
            if (hits.size() < 2 || hits[0].object < 0 || hits[1].object < 0 ||
                hits[0].object == hits[1].object) {
                hits.clear();
            }
        }
    }
    ASSERT_FALSE(hits.empty());
    const int nearest = hits[0].object;
    auto leafAlpha = [](double alpha, int clearObject) {
        return [alpha, clearObject](const raycast::SurfaceHit& hit) {
            pixel::MaterialSamples samples = uniformSamples(hit);
            samples.texels[pixel::colour2].alpha = hit.object == clearObject ? alpha : 1.0;
            return samples;
        };
    };
    const struct {
        const char* label;
        double alpha;
        int seenThrough;
    } cases[] = {{"opaque", 0.5, 0}, {"transparent", 0.49, 1}, {"fully transparent", 0.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const PixelEquation e = pixel::shadeHits(hits, scene, leafAlpha(c.alpha, nearest));
        EXPECT_EQ(e.seenThrough, c.seenThrough);
        if (c.seenThrough == 0) {
            EXPECT_EQ(e.object, nearest);
        } else {
            EXPECT_EQ(e.object, hits[1].object);
            EXPECT_EQ(e.hit.distance, hits[1].distance);
        }
    }
    // Cut out everywhere, the pixel is background.
    const PixelEquation none = pixel::shadeHits(hits, scene, [](const raycast::SurfaceHit& hit) {
        pixel::MaterialSamples samples = uniformSamples(hit);
        samples.texels[pixel::colour2].alpha = 0.0;
        return samples;
    });
    EXPECT_EQ(none.subject, PixelSubject::background);
    EXPECT_EQ(none.seenThrough, static_cast<int>(hits.size()));
}

} // namespace
