// The material images read on the CPU as the GPU reads its textures: the mipmap chain, the bilinear and
// trilinear reads with repeat, the level of detail of a footprint, and a surface point that stays the
// object's as the scene turns.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "render/material_sampling.hpp"
#include "render/pixel_equations.hpp"
#include "render/scene_drawing.hpp"
#include "tests/logic/global_state.hpp"
#include "tests/support/material_image_paths.hpp"
#include "tests/support/scoped_working_directory.hpp"
#include "tests/support/scratch_directory.hpp"

namespace {

using pixel::MipmappedImage;

// A w x h RGBA image whose texel (i, j) holds (i * 16, j * 16, (i + j) * 8, 255 - i).
MipmappedImage rampImage(int w, int h) {
    std::vector<unsigned char> pixels;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            pixels.insert(pixels.end(),
                          {static_cast<unsigned char>(i * 16), static_cast<unsigned char>(j * 16),
                           static_cast<unsigned char>((i + j) * 8), static_cast<unsigned char>(255 - i)});
        }
    }
    return pixel::mipmapped(pixels.data(), w, h, 4);
}

double byteOf(const pixel::TexelRead& t, int channel) {
    return (channel < 3 ? t.rgb[static_cast<std::size_t>(channel)] : t.alpha) * 255.0;
}

TEST(MaterialSampling, EachLevelIsTheRoundedBoxAverageOfTheOneAboveDownToOneTexel) {
    const MipmappedImage image = rampImage(8, 4);
    ASSERT_EQ(image.levels.size(), 4u); // 8 x 4, 4 x 2, 2 x 1, 1 x 1
    EXPECT_EQ(image.levels[1].width, 4);
    EXPECT_EQ(image.levels[1].height, 2);
    EXPECT_EQ(image.levels[3].width, 1);
    EXPECT_EQ(image.levels[3].height, 1);
    // Level 1's texel (1, 0) covers level 0's texels 2 and 3 of rows 0 and 1: red (32 + 48 + 32 + 48) / 4,
    // blue (16 + 24 + 24 + 32) / 4, alpha (253 + 252 + 253 + 252 + 2) / 4 rounded down.
    const std::vector<unsigned char>& level1 = image.levels[1].rgba;
    EXPECT_EQ(level1[4 + 0], 40);
    EXPECT_EQ(level1[4 + 1], 8);
    EXPECT_EQ(level1[4 + 2], 24);
    EXPECT_EQ(level1[4 + 3], 253);
    EXPECT_EQ(pixel::heldBytes({image}), (32u + 8u + 2u + 1u) * 4u);
}

TEST(MaterialSampling, GreyAndColourImagesSpreadAsGlsFormatsDo) {
    const unsigned char grey[2] = {10, 200};
    const unsigned char rgb[3] = {1, 2, 3};
    const pixel::TexelRead g = pixel::sampleImage(pixel::mipmapped(grey, 1, 1, 2), 0.5, 0.5, 0.0);
    const pixel::TexelRead c = pixel::sampleImage(pixel::mipmapped(rgb, 1, 1, 3), 0.5, 0.5, 0.0);
    EXPECT_DOUBLE_EQ(byteOf(g, 0), 10.0);
    EXPECT_DOUBLE_EQ(byteOf(g, 2), 10.0);
    EXPECT_DOUBLE_EQ(byteOf(g, 3), 200.0);
    EXPECT_DOUBLE_EQ(byteOf(c, 2), 3.0);
    EXPECT_DOUBLE_EQ(byteOf(c, 3), 255.0);
    // No image, as a texture that failed to load reads.
    const pixel::TexelRead none = pixel::sampleImage(MipmappedImage{}, 0.3, 0.3, 2.0);
    EXPECT_EQ(none.rgb, (pixel::D3{0.0, 0.0, 0.0}));
    EXPECT_EQ(none.alpha, 1.0);
    EXPECT_TRUE(pixel::mipmapped(nullptr, 4, 4, 3).levels.empty());
}

struct ReadCase {
    const char* label;
    double s, t, lod;
    double red; // the expected red byte
};

// On the 8 x 4 ramp, red is 16 per texel along s; level 1's reds are 8, 40, 72, 104; level 2's 24 and 88.
const ReadCase readCases[] = {
    {"texel centre", 2.5 / 8, 0.5 / 4, 0.0, 32.0},
    {"half way between two centres", 3.0 / 8, 0.5 / 4, 0.0, 40.0},
    {"magnified below lod 0", 3.0 / 8, 0.5 / 4, -3.0, 40.0},
    {"repeat: the first and last texels meet at s = 0", 0.0, 0.5 / 4, 0.0, (0.0 + 112.0) / 2},
    {"repeat: s past 1 is s - 1", 1.0 + 2.5 / 8, 0.5 / 4, 0.0, 32.0},
    {"level 1's texel centre", 1.5 / 4, 0.5 / 2, 1.0, 40.0},
    // Level 2's read at s = 1 / 8 wraps: a quarter of its second texel and three quarters of its first.
    {"half way between level 1 and level 2", 0.5 / 4, 0.5 / 2, 1.5, (8.0 + (88.0 * 0.25 + 24.0 * 0.75)) / 2},
    {"beyond the deepest level", 0.5, 0.5, 12.0, (0.0 + 16.0 * 7) / 2},
};

TEST(MaterialSampling, ReadsAreBilinearWithinALevelAndLinearBetweenLevels) {
    const MipmappedImage image = rampImage(8, 4);
    for (const ReadCase& c : readCases) {
        SCOPED_TRACE(c.label);
        const double red = byteOf(pixel::sampleImage(image, c.s, c.t, c.lod), 0);
        if (std::string(c.label) == "beyond the deepest level") {
            // The 1 x 1 level: the average of all, rounded at each halving.
            EXPECT_NEAR(red, image.levels.back().rgba[0], 1e-9);
        } else {
            EXPECT_NEAR(red, c.red, 1e-9);
        }
    }
}

TEST(MaterialSampling, TheLevelOfDetailIsLog2OfTheLongerStepInTexels) {
    const MipmappedImage image = rampImage(8, 4);
    // One pixel step spans two texels along s, and one along t.
    EXPECT_NEAR(pixel::levelOfDetail(image, 2.0 / 8, 0.0, 0.0, 1.0 / 4), 1.0, 1e-12);
    EXPECT_NEAR(pixel::levelOfDetail(image, 0.0, 0.0, 0.0, 4.0 / 4), 2.0, 1e-12);
    EXPECT_NEAR(pixel::levelOfDetail(image, 3.0 / 8, 4.0 / 4, 0.0, 0.0), std::log2(5.0), 1e-12);
    EXPECT_LT(pixel::levelOfDetail(image, 0.5 / 8, 0.0, 0.0, 0.5 / 4), 0.0);
}

// The shipped images decoded again, as the page's inspector holds them: every one 512 x 512 with its ten
// levels below, flipped as the textures are (the file's top row at t = 1).
TEST(MaterialSampling, TheShippedImagesDecodeWithTheirChains) {
    const ScopedWorkingDirectory inside(BRIGHTVALE_ASSETS_DIR);
    const pixel::MaterialImageCopies images = pixel::decodeMaterialImages(16384);
    for (const MipmappedImage& image : images) {
        ASSERT_EQ(image.levels.size(), 10u);
        EXPECT_EQ(image.levels[0].width, 512);
        EXPECT_EQ(image.levels[9].width, 1);
    }
    // Four bytes a texel over each chain: the copies' whole cost.
    EXPECT_EQ(pixel::heldBytes(images), 8u * 349525u * 4u);
    // Set 2's leaf: transparent somewhere and opaque elsewhere, in its colour image and in its height alike.
    const std::vector<unsigned char>& leaf = images[pixel::colour2].levels[0].rgba;
    EXPECT_EQ(leaf, images[pixel::height2].levels[0].rgba);
    bool clear = false;
    bool opaque = false;
    for (std::size_t i = 3; i < leaf.size(); i += 4) {
        clear = clear || leaf[i] == 0;
        opaque = opaque || leaf[i] == 255;
    }
    EXPECT_TRUE(clear && opaque);
}

// A missing, an empty and a corrupt image: each is left empty and reads as an incomplete texture, black; the
// others load.
TEST(MaterialSampling, ImagesThatFailToDecodeReadBlackAndTheRestLoad) {
    const ScratchDirectory scratch("material-sampling");
    namespace fs = std::filesystem;
    fs::create_directories(scratch.path() / "resources");
    for (const std::string& path : materialImageLoadPaths) {
        fs::copy_file(fs::path(BRIGHTVALE_ASSETS_DIR) / path, scratch.path() / path,
                      fs::copy_options::overwrite_existing);
    }
    fs::remove(scratch.path() / materialImageLoadPaths[1]);
    scratch.write(materialImageLoadPaths[2], "");
    scratch.write(materialImageLoadPaths[3], std::string("\x89PNG\r\n\x1a\n") + std::string(40, 'x'));
    const ScopedWorkingDirectory inside(scratch.path());
    const pixel::MaterialImageCopies images = pixel::decodeMaterialImages(16384);
    for (int image = 0; image < pixel::materialImageCount; ++image) {
        SCOPED_TRACE(materialImageLoadPaths[static_cast<std::size_t>(image)]);
        const bool failed = image >= 1 && image <= 3;
        EXPECT_EQ(images[static_cast<std::size_t>(image)].levels.empty(), failed);
    }
    const pixel::TexelRead read = pixel::sampleImage(images[pixel::ambient1], 0.25, 0.25, 1.0);
    EXPECT_EQ(read.rgb, (pixel::D3{0.0, 0.0, 0.0}));
}

class SurfacePoints : public GlobalStateTest {};

// A point taken from a pixel's hit gives that hit back at the same moment, and later lies where the object
// has carried it: its own pixel's ray meets the same object and triangle there, at the point.
TEST_F(SurfacePoints, APointStaysTheObjectsAsTheSceneTurns) {
    for (int toggleS : {0, 1}) {
        SCOPED_TRACE(toggleS == 0 ? "squares" : "cubes");
        freezeSceneClockAt(0.6);
        int followed = 0;
        for (int y = 20; y < raycast::windowHeight; y += 40) {
            for (int x = 20; x < raycast::windowWidth; x += 40) {
                const std::vector<raycast::SurfaceHit> hits =
                    raycast::castScene(raycast::pixelRay(x, y), frozenSceneClock, toggleS, true);
                if (hits.empty()) {
                    continue;
                }
                const raycast::SurfaceHit& hit = hits.front();
                const raycast::SurfacePoint point{hit.object, hit.triangle, hit.b1, hit.b2};
                const raycast::SurfaceHit again = raycast::surfaceAt(point, frozenSceneClock, toggleS);
                for (int i = 0; i < 3; ++i) {
                    EXPECT_NEAR(again.position[i], hit.position[i], 1e-9);
                    EXPECT_NEAR(again.normal[i], hit.normal[i], 1e-12);
                }
                EXPECT_NEAR(again.s, hit.s, 1e-12);
                EXPECT_NEAR(again.t, hit.t, 1e-12);

                // Well inside its triangle, so that the ray through the centre of the pixel it moves into
                // meets the same triangle.
                if (hit.b1 < 0.05 || hit.b2 < 0.05 || hit.b1 + hit.b2 > 0.95) {
                    continue;
                }
                freezeSceneClockAt(0.75);
                const raycast::SurfaceHit later = raycast::surfaceAt(point, frozenSceneClock, toggleS);
                int px = 0;
                int py = 0;
                if (raycast::projectToPixel(later.position, px, py) &&
                    raycast::dot(later.geometricNormal, raycast::pixelRay(px, py).direction) < -0.1) {
                    bool met = false;
                    for (const raycast::SurfaceHit& s :
                         raycast::castScene(raycast::pixelRay(px, py), frozenSceneClock, toggleS, true)) {
                        met = met || (s.object == point.object && s.triangle == point.triangle);
                    }
                    EXPECT_TRUE(met) << "object " << point.object << " triangle " << point.triangle
                                     << " from (" << x << ", " << y << ") to (" << px << ", " << py << ")";
                    ++followed;
                }
                freezeSceneClockAt(0.6);
            }
        }
        EXPECT_GT(followed, 20);
    }
}

} // namespace
