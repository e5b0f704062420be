// The seven material images: generate_images reproduces the committed copies byte for byte, and the
// copies have the properties the shaders rely on (channel counts, the normal map's encoding and
// orientation, occlusion in the recesses, shine on the metals, and set 2's transparent texels carrying
// their neighbours' colour so that mipmapping leaves no dark halo).
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.hpp"

namespace {

namespace fs = std::filesystem;

const char* const kImageNames[] = {
    "image_icon1.jpg",
    "image_icon1_ambient.png",
    "image_icon1_specular.png",
    "image_icon1_normals.png",
    "image_icon2_w_transparency.png",
    "image_icon2_w_transparency_ambient.png",
    "image_icon2_w_transparency_specular.png",
};

std::string committed(const std::string& name) {
    return std::string(BRIGHTVALE_ASSETS_DIR) + "/resources/" + name;
}

std::vector<char> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the tool with the given argument string and returns its exit status, or -1 if it did not exit
// normally (a crash).
int runTool(const std::string& arguments) {
    const int status = std::system(("'" BRIGHTVALE_TOOLS_DIR "/generate_images' " + arguments).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A decoded image with rows in file order: row 0 is the top of the picture, which the program's flip on
// load puts at t = 1.
struct Decoded {
    int width = 0, height = 0, channels = 0;
    std::vector<unsigned char> pixels;

    const unsigned char* at(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * channels];
    }
};

Decoded decode(const std::string& name) {
    Decoded image;
    stbi_set_flip_vertically_on_load(0);
    unsigned char* data = stbi_load(committed(name).c_str(), &image.width, &image.height, &image.channels, 0);
    if (data != nullptr) {
        image.pixels.assign(data, data + static_cast<size_t>(image.width) * image.height * image.channels);
    }
    stbi_image_free(data);
    return image;
}

// The normal map's component encoding: round(128 + 127 n).
float decodeComponent(unsigned char c) {
    return (c - 128.0f) / 127.0f;
}

int channelSpread(const unsigned char* a, const unsigned char* b, int channels) {
    int spread = 0;
    for (int c = 0; c < channels; ++c) {
        spread = std::max(spread, std::abs(a[c] - b[c]));
    }
    return spread;
}

TEST(GeneratedImages, ToolReproducesTheCommittedImagesByteForByte) {
    const ScratchDirectory scratch("generate_images_test");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path out = scratch.path() / "resources";
    ASSERT_EQ(runTool("'" + out.string() + "'"), 0);
    for (const char* name : kImageNames) {
        SCOPED_TRACE(name);
        const std::vector<char> fresh = readBytes(out / name);
        ASSERT_FALSE(fresh.empty());
        EXPECT_TRUE(fresh == readBytes(committed(name)))
            << "assets/resources/" << name << " is not the tool's output: regenerate with generate_images";
    }
}

TEST(GeneratedImages, ToolReportsBadArgumentsWithoutCrashing) {
    const ScratchDirectory scratch("generate_images_test");
    ASSERT_FALSE(scratch.path().empty());
    const fs::path blocker = scratch.path() / "a_file";
    std::ofstream(blocker) << "not a directory";

    EXPECT_EQ(runTool(""), 2) << "no output directory";
    EXPECT_EQ(runTool("one two"), 2) << "two output directories";
    EXPECT_EQ(runTool("'" + (blocker / "sub").string() + "'"), 1) << "output under a regular file";
}

TEST(GeneratedImages, EveryImageDecodesWithChannelsTheLoaderUploads) {
    struct Expectation {
        const char* name;
        int channels;
        int set;
    };
    const Expectation table[] = {
        {"image_icon1.jpg", 3, 1},
        {"image_icon1_ambient.png", 3, 1},
        {"image_icon1_specular.png", 3, 1},
        {"image_icon1_normals.png", 3, 1},
        {"image_icon2_w_transparency.png", 4, 2},
        {"image_icon2_w_transparency_ambient.png", 3, 2},
        {"image_icon2_w_transparency_specular.png", 3, 2},
    };
    // The maps of one set are sampled with the same texture coordinates, so they align texel for texel.
    int setWidth[3] = {0, 0, 0}, setHeight[3] = {0, 0, 0};
    for (const Expectation& e : table) {
        SCOPED_TRACE(e.name);
        const Decoded image = decode(e.name);
        ASSERT_FALSE(image.pixels.empty());
        EXPECT_EQ(image.channels, e.channels);
        EXPECT_GE(image.width, 256);
        EXPECT_LE(image.width, 1024);
        if (setWidth[e.set] == 0) {
            setWidth[e.set] = image.width;
            setHeight[e.set] = image.height;
        }
        EXPECT_EQ(image.width, setWidth[e.set]);
        EXPECT_EQ(image.height, setHeight[e.set]);
    }
}

TEST(GeneratedImages, AmbientMapsAreGrey) {
    for (const char* name : {"image_icon1_ambient.png", "image_icon2_w_transparency_ambient.png"}) {
        SCOPED_TRACE(name);
        const Decoded image = decode(name);
        ASSERT_EQ(image.channels, 3);
        for (size_t i = 0; i < image.pixels.size(); i += 3) {
            ASSERT_EQ(image.pixels[i], image.pixels[i + 1]) << "texel " << i / 3;
            ASSERT_EQ(image.pixels[i], image.pixels[i + 2]) << "texel " << i / 3;
        }
    }
}

// ---------------------------------------------------------------------------------------------------------
// Set 1. Landmarks of its design, in texels from the top-left corner of the 512 x 512 picture: an 8 x 8
// floor of 64-texel tiles (grooves on the multiples of 64), and centred on (256, 256) a ring of radius
// 170 to 210 inside a circular groove, blue enamel, and a faceted star of radius 130 whose summit is the
// centre, with one point straight up.

TEST(GeneratedImages, NormalMapHoldsUnitNormalsFacingOutOfTheSurface) {
    const Decoded normals = decode("image_icon1_normals.png");
    ASSERT_EQ(normals.channels, 3);
    for (int y = 0; y < normals.height; ++y) {
        for (int x = 0; x < normals.width; ++x) {
            const unsigned char* t = normals.at(x, y);
            const float nx = decodeComponent(t[0]), ny = decodeComponent(t[1]), nz = decodeComponent(t[2]);
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            ASSERT_NEAR(length, 1.0f, 0.015f) << "at " << x << ", " << y;
            ASSERT_GT(nz, 0.3f) << "at " << x << ", " << y;
        }
    }
}

TEST(GeneratedImages, NormalMapFlatRegionsDecodeToExactlyTheUnperturbedNormal) {
    const Decoded normals = decode("image_icon1_normals.png");
    ASSERT_EQ(normals.channels, 3);
    struct Place {
        const char* what;
        int x, y;
    };
    const Place flat[] = {
        {"corner tile, top left", 32, 32},
        {"corner tile, bottom right", 480, 480},
        {"edge tile", 288, 32},
        {"enamel above the star", 256, 106},
        {"enamel left of the star", 90, 256},
        {"tile in the left column", 20, 100},
    };
    for (const Place& p : flat) {
        SCOPED_TRACE(p.what);
        const unsigned char* t = normals.at(p.x, p.y);
        EXPECT_EQ(t[0], 128);
        EXPECT_EQ(t[1], 128);
        EXPECT_EQ(t[2], 255);
        EXPECT_EQ(decodeComponent(t[0]), 0.0f);
        EXPECT_EQ(decodeComponent(t[1]), 0.0f);
        EXPECT_EQ(decodeComponent(t[2]), 1.0f);
    }
    // Most of the floor and the enamel is flat: the flat code is by far the commonest texel.
    size_t flatCount = 0;
    for (size_t i = 0; i < normals.pixels.size(); i += 3) {
        flatCount += normals.pixels[i] == 128 && normals.pixels[i + 1] == 128 && normals.pixels[i + 2] == 255;
    }
    EXPECT_GT(flatCount, normals.pixels.size() / 3 / 4);
}

// +x (red) points towards increasing s (picture right), +y (green) towards increasing t (picture top):
// a normal tilts away from the direction in which the height rises.
TEST(GeneratedImages, NormalMapTiltsAwayFromRisingHeightWithGreenTowardsTheTop) {
    const Decoded normals = decode("image_icon1_normals.png");
    ASSERT_EQ(normals.channels, 3);
    enum Tilt { Less = -1, Flat = 0, More = 1, Any = 2 };
    struct Flank {
        const char* what;
        int x, y;
        Tilt red, green;
    };
    const Flank flanks[] = {
        {"left bevel of a tile, rising to the right", 5, 32, Less, Flat},
        {"right bevel of a tile, rising to the left", 58, 32, More, Flat},
        {"bottom bevel of a tile, rising towards the top", 32, 58, Flat, Less},
        {"top bevel of a tile, rising towards the bottom", 32, 5, Flat, More},
        {"ring's outer flank at the left, rising to the right", 56, 256, Less, Any},
        {"ring's outer flank at the right, rising to the left", 456, 256, More, Any},
        {"ring's outer flank at the bottom, rising towards the top", 256, 456, Any, Less},
        {"ring's outer flank at the top, rising towards the bottom", 256, 56, Any, More},
        {"star left of its summit, rising to the right", 226, 256, Less, Any},
        {"star right of its summit, rising to the left", 286, 256, More, Any},
    };
    auto check = [](int code, Tilt tilt) {
        switch (tilt) {
        case Less:
            return code < 128 - 20;
        case More:
            return code > 128 + 20;
        case Flat:
            return code == 128;
        case Any:
            return true;
        }
        return false;
    };
    for (const Flank& f : flanks) {
        SCOPED_TRACE(f.what);
        const unsigned char* t = normals.at(f.x, f.y);
        EXPECT_TRUE(check(t[0], f.red)) << "red " << int(t[0]);
        EXPECT_TRUE(check(t[1], f.green)) << "green " << int(t[1]);
    }
}

TEST(GeneratedImages, AmbientMapDarkensRecessesAndLeavesOpenGroundUnoccluded) {
    const Decoded ambient = decode("image_icon1_ambient.png");
    ASSERT_EQ(ambient.channels, 3);
    struct Pair {
        const char* what;
        int recessX, recessY, openX, openY;
    };
    const Pair pairs[] = {
        {"groove between tiles against the tile beside it", 64, 96, 96, 96},
        {"circular groove round the ring against a tile", 256, 43, 32, 32},
        {"enamel at the foot of the ring against open enamel", 256, 87, 256, 106},
        {"valley between the star's lower points against open enamel", 256, 300, 256, 106},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        EXPECT_LT(ambient.at(p.recessX, p.recessY)[0] + 30, ambient.at(p.openX, p.openY)[0]);
    }
    EXPECT_EQ(ambient.at(96, 96)[0], 255) << "an open tile top is unoccluded";
}

TEST(GeneratedImages, SpecularMapShinesOnTheMetalsOnly) {
    const Decoded specular = decode("image_icon1_specular.png");
    ASSERT_EQ(specular.channels, 3);
    struct Place {
        const char* what;
        int x, y;
        int least, most; // bounds on the brightest channel
    };
    const Place places[] = {
        {"gold star", 256, 200, 230, 255},       {"brass ring", 256, 66, 150, 255},
        {"slate tile", 96, 96, 10, 100},         {"enamel", 256, 106, 100, 180},
        {"groove between tiles", 64, 96, 0, 12},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.what);
        const unsigned char* t = specular.at(p.x, p.y);
        const int brightest = std::max({t[0], t[1], t[2]});
        EXPECT_GE(brightest, p.least);
        EXPECT_LE(brightest, p.most);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Set 2.

TEST(GeneratedImages, IconHasOpaqueAndFullyTransparentRegions) {
    const Decoded icon = decode("image_icon2_w_transparency.png");
    ASSERT_EQ(icon.channels, 4);
    size_t transparent = 0, opaque = 0;
    for (size_t i = 3; i < icon.pixels.size(); i += 4) {
        transparent += icon.pixels[i] == 0;
        opaque += icon.pixels[i] == 255;
    }
    const size_t texels = icon.pixels.size() / 4;
    EXPECT_GT(transparent, texels / 5);
    EXPECT_GT(opaque, texels / 5);
    EXPECT_EQ(icon.at(0, 0)[3], 0) << "the corners are background";
}

// Every map of set 2 is filtered with the icon's alpha test or blend applied afterwards, so each of them
// must carry, just outside the leaf, the values just inside it.
TEST(GeneratedImages, TransparentTexelsAtTheEdgeCarryTheirVisibleNeighboursValues) {
    const Decoded icon = decode("image_icon2_w_transparency.png");
    ASSERT_EQ(icon.channels, 4);
    struct Map {
        const char* name;
        bool colour; // a colour must also not fade to black
    };
    for (const Map& m :
         {Map{"image_icon2_w_transparency.png", true}, Map{"image_icon2_w_transparency_ambient.png", false},
          Map{"image_icon2_w_transparency_specular.png", false}}) {
        SCOPED_TRACE(m.name);
        const Decoded map = decode(m.name);
        ASSERT_EQ(map.width, icon.width);
        ASSERT_EQ(map.height, icon.height);
        size_t edgeTexels = 0;
        for (int y = 1; y + 1 < icon.height; ++y) {
            for (int x = 1; x + 1 < icon.width; ++x) {
                if (icon.at(x, y)[3] != 0) {
                    continue;
                }
                int sum[3] = {0, 0, 0}, count = 0;
                for (int j = -1; j <= 1; ++j) {
                    for (int i = -1; i <= 1; ++i) {
                        if (icon.at(x + i, y + j)[3] != 0) {
                            for (int c = 0; c < 3; ++c) {
                                sum[c] += map.at(x + i, y + j)[c];
                            }
                            ++count;
                        }
                    }
                }
                if (count == 0) {
                    continue;
                }
                ++edgeTexels;
                const unsigned char* t = map.at(x, y);
                const unsigned char mean[3] = {static_cast<unsigned char>(sum[0] / count),
                                               static_cast<unsigned char>(sum[1] / count),
                                               static_cast<unsigned char>(sum[2] / count)};
                ASSERT_LE(channelSpread(t, mean, 3), 24) << "at " << x << ", " << y;
                if (m.colour) {
                    ASSERT_GT(std::max({t[0], t[1], t[2]}), 40) << "black at " << x << ", " << y;
                }
            }
        }
        EXPECT_GT(edgeTexels, 500u);
    }
}

// glGenerateMipmap averages straight-alpha texels colour and alpha alike. Where a coarse texel mixes
// visible and transparent texels, its brightness must still be that of its visible part; transparent
// texels left black would darken it into a halo (by 75 levels or more on this leaf).
TEST(GeneratedImages, MipmapLevelsKeepTheVisibleColourAtTheEdges) {
    const Decoded icon = decode("image_icon2_w_transparency.png");
    ASSERT_EQ(icon.channels, 4);
    size_t mixedBlocks = 0;
    for (int block = 2; block <= 16; block *= 2) {
        for (int by = 0; by + block <= icon.height; by += block) {
            for (int bx = 0; bx + block <= icon.width; bx += block) {
                double plain[3] = {0, 0, 0}, weighted[3] = {0, 0, 0}, alpha = 0;
                bool anyTransparent = false;
                for (int y = by; y < by + block; ++y) {
                    for (int x = bx; x < bx + block; ++x) {
                        const unsigned char* t = icon.at(x, y);
                        anyTransparent = anyTransparent || t[3] == 0;
                        for (int c = 0; c < 3; ++c) {
                            plain[c] += t[c];
                            weighted[c] += t[c] * t[3];
                        }
                        alpha += t[3];
                    }
                }
                const double meanAlpha = alpha / (block * block * 255.0);
                if (!anyTransparent || meanAlpha < 0.25) {
                    continue;
                }
                ++mixedBlocks;
                const double mipBrightness = (plain[0] + plain[1] + plain[2]) / (3.0 * block * block);
                const double visibleBrightness = (weighted[0] + weighted[1] + weighted[2]) / (3.0 * alpha);
                ASSERT_NEAR(mipBrightness, visibleBrightness, 28.0)
                    << "block of " << block << " at " << bx << ", " << by;
            }
        }
    }
    EXPECT_GT(mixedBlocks, 100u);
}

// The leaf's ambient and specular maps have their structure (veins, hole rims) on the leaf and are a
// smooth fill away from it: a map shifted or drawn for another shape would put edges in the open.
TEST(GeneratedImages, IconMapsHaveTheirDetailOnTheLeafOnly) {
    const Decoded icon = decode("image_icon2_w_transparency.png");
    ASSERT_EQ(icon.channels, 4);
    const int w = icon.width, h = icon.height;
    // Texels within 12 of a visible texel count as near the leaf.
    std::vector<bool> near(static_cast<size_t>(w) * h, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (icon.at(x, y)[3] == 0) {
                continue;
            }
            for (int j = std::max(0, y - 12); j <= std::min(h - 1, y + 12); ++j) {
                for (int i = std::max(0, x - 12); i <= std::min(w - 1, x + 12); ++i) {
                    near[static_cast<size_t>(j) * w + i] = true;
                }
            }
        }
    }
    for (const char* name :
         {"image_icon2_w_transparency_ambient.png", "image_icon2_w_transparency_specular.png"}) {
        SCOPED_TRACE(name);
        const Decoded map = decode(name);
        ASSERT_EQ(map.width, w);
        ASSERT_EQ(map.height, h);
        int stepOnLeaf = 0, stepInTheOpen = 0;
        for (int y = 0; y + 1 < h; ++y) {
            for (int x = 0; x + 1 < w; ++x) {
                const int step = std::max(channelSpread(map.at(x, y), map.at(x + 1, y), map.channels),
                                          channelSpread(map.at(x, y), map.at(x, y + 1), map.channels));
                if (icon.at(x, y)[3] == 255) {
                    stepOnLeaf = std::max(stepOnLeaf, step);
                } else if (!near[static_cast<size_t>(y) * w + x]) {
                    stepInTheOpen = std::max(stepInTheOpen, step);
                }
            }
        }
        EXPECT_GE(stepOnLeaf, 40);
        EXPECT_LE(stepInTheOpen, 6);
    }
}

} // namespace
