// The material images as the shader reads them, on the CPU.
#include "render/material_sampling.hpp"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gl/regular_file.hpp"
#include "scene/image_size_check.hpp"
#include "scene/material_textures.hpp"
#include "scene/texture_loading.hpp"

namespace pixel {

using namespace raycast;

namespace {

// Added to the level of detail, so 2.0 reads the height from a level with a quarter of the
// resolution each way.
constexpr double heightBlur = 2.0; // the shader's rimBlur

// Builds the next level down. Sizes round down, so a 5 x 3 level gives 2 x 1, and its fifth column
// and third row enter no average.
MipLevel halved(const MipLevel& above) {
    MipLevel level;
    level.width = std::max(above.width / 2, 1);
    level.height = std::max(above.height / 2, 1);
    level.rgba.resize(static_cast<std::size_t>(level.width) * static_cast<std::size_t>(level.height) * 4);
    for (int j = 0; j < level.height; ++j) {
        for (int i = 0; i < level.width; ++i) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                // k walks the 2 x 2 block: k % 2 picks the column and k / 2 the row.
                for (int k = 0; k < 4; ++k) {
                    // The clamp matters only where the level above is one texel wide or high: 2 *
                    // 0 + 1 falls back to 0, the texel counts twice, and dividing by 4 still
                    // holds.
                    const int x = std::min(2 * i + k % 2, above.width - 1);
                    const int y = std::min(2 * j + k / 2, above.height - 1);
                    sum += above.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(above.width) +
                                       static_cast<std::size_t>(x)) *
                                          4 +
                                      static_cast<std::size_t>(c)];
                }
                // Adding 2 rounds to nearest: a sum of 6 gives 2, where plain division gives 1.
                // Four texels of 255 give 1022 / 4 = 255, so the result fits a byte.
                level.rgba[(static_cast<std::size_t>(j) * static_cast<std::size_t>(level.width) +
                            static_cast<std::size_t>(i)) *
                               4 +
                           static_cast<std::size_t>(c)] = static_cast<unsigned char>((sum + 2) / 4);
            }
        }
    }
    return level;
}

// Repeats an index over n texels, n being positive. The % operator keeps the sign, so for n = 8 an
// index of -1 gives -1, then 7, then 7 % 8 = 7.
int wrap(int i, int n) {
    return ((i % n) + n) % n;
}

std::array<double, 4> texel(const MipLevel& level, int i, int j) {
    const std::size_t at =
        (static_cast<std::size_t>(wrap(j, level.height)) * static_cast<std::size_t>(level.width) +
         static_cast<std::size_t>(wrap(i, level.width))) *
        4;
    return {level.rgba[at] / 255.0, level.rgba[at + 1] / 255.0, level.rgba[at + 2] / 255.0,
            level.rgba[at + 3] / 255.0};
}

std::array<double, 4> bilinear(const MipLevel& level, double s, double t) {
    // Texel centres lie at half-integers, hence the 0.5. With a width of 4, s = 0.125 gives u = 0,
    // texel 0 alone; s = 0 gives u = -0.5, an even blend of texel -1, wrapped to 3, and texel 0.
    const double u = s * level.width - 0.5;
    const double v = t * level.height - 0.5;
    // A bare cast would turn -0.5 into 0 and leave a negative weight; floor keeps fu and fv in [0,
    // 1).
    const int i = static_cast<int>(std::floor(u));
    const int j = static_cast<int>(std::floor(v));
    const double fu = u - i;
    const double fv = v - j;
    const std::array<double, 4> a = texel(level, i, j), b = texel(level, i + 1, j);
    const std::array<double, 4> c = texel(level, i, j + 1), d = texel(level, i + 1, j + 1);
    std::array<double, 4> out{};
    for (int k = 0; k < 4; ++k) {
        out[k] = (a[k] * (1.0 - fu) + b[k] * fu) * (1.0 - fv) + (c[k] * (1.0 - fu) + d[k] * fu) * fv;
    }
    return out;
}

// The texture coordinate at a point of the hit's plane.
void coordinateAt(const SurfaceHit& hit, const D3& point, double& s, double& t) {
    // The gradients are constant over the plane, so this linear step also serves points that lie
    // beyond the surface's edge.
    const D3 step = sub(point, hit.position);
    s = hit.s + dot(hit.sGradient, step);
    t = hit.t + dot(hit.tGradient, step);
}

} // namespace

MipmappedImage mipmapped(const unsigned char* pixels, int width, int height, int channels) {
    MipmappedImage image;
    if (pixels == nullptr || width <= 0 || height <= 0 || channels < 1 || channels > 4) {
        return image;
    }
    MipLevel base;
    base.width = width;
    base.height = height;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    base.rgba.resize(count * 4);
    for (std::size_t p = 0; p < count; ++p) {
        const unsigned char* in = pixels + p * static_cast<std::size_t>(channels);
        unsigned char* out = &base.rgba[p * 4];
        const bool grey = channels <= 2;
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        // Two channels carry alpha in the second byte, four in the fourth; one and three have none
        // and become opaque.
        out[3] = channels == 2 ? in[1] : channels == 4 ? in[3] : 255;
    }
    image.levels.push_back(std::move(base));
    // Halving stops at 1 on each side, so the loop ends: 8 x 2 gives 4 x 1, 2 x 1 and 1 x 1. The
    // new level is complete before push_back can move the vector's storage.
    while (image.levels.back().width > 1 || image.levels.back().height > 1) {
        image.levels.push_back(halved(image.levels.back()));
    }
    return image;
}

MaterialImageCopies decodeMaterialImages(int maxTextureSize) {
    MaterialImageCopies images;
    // As the texture loads read them: GL's t = 0 is the image's bottom row.
    stbi_set_flip_vertically_on_load(1);
    // Running total of the images decoded so far; each decode is given only what remains of the
    // budget.
    std::int64_t held = 0;
    for (int load = 0; load < materialImageCount; ++load) {
        std::int64_t size = 0;
        std::FILE* file =
            openRegularFile(materialTexturePaths[static_cast<std::size_t>(load)], maxImageFileBytes, &size);
        if (file == nullptr) {
            // The slot stays empty and the loop goes on, so every later image keeps the index of
            // its path.
            continue;
        }
        int width = 0;
        int height = 0;
        int channels = 0;
        unsigned char* pixels =
            decodeCheckedImage(file, maxTextureSize, textureMemoryBudget - held, &width, &height, &channels);
        std::fclose(file);
        if (pixels != nullptr) {
            held += textureBytes(width, height, channels);
            images[static_cast<std::size_t>(load)] = mipmapped(pixels, width, height, channels);
        }
        // mipmapped has copied the texels, so the decoder's buffer can go. Freeing null does
        // nothing, which covers a failed decode.
        stbi_image_free(pixels);
    }
    return images;
}

std::size_t heldBytes(const MaterialImageCopies& images) {
    std::size_t bytes = 0;
    for (const MipmappedImage& image : images) {
        for (const MipLevel& level : image.levels) {
            bytes += level.rgba.size();
        }
    }
    return bytes;
}

double levelOfDetail(const MipmappedImage& image, double dsdx, double dtdx, double dsdy, double dtdy) {
    if (image.levels.empty()) {
        return 0.0;
    }
    const double w = image.levels[0].width;
    const double h = image.levels[0].height;
    // Coordinate steps become texel steps on level 0: dsdx = 1/128 on a width of 512 is 4 texels,
    // which alone gives a level of detail of 2.
    const double alongX = std::hypot(dsdx * w, dtdx * h);
    const double alongY = std::hypot(dsdy * w, dtdy * h);
    const double rho = std::max(alongX, alongY);
    // The logarithm of zero would be infinite. The finite -1000 stays below zero even after
    // heightBlur is added, so sampleImage reads level 0.
    return rho > 0.0 ? std::log2(rho) : -1000.0;
}

TexelRead sampleImage(const MipmappedImage& image, double s, double t, double lod) {
    if (image.levels.empty()) {
        return {{0.0, 0.0, 0.0}, 1.0};
    }
    const double deepest = static_cast<double>(image.levels.size() - 1);
    std::array<double, 4> c{};
    if (lod <= 0.0) {
        c = bilinear(image.levels[0], s, t);
    } else {
        // Capping at the last level keeps both indices inside the chain. At 2.25 the read takes
        // levels 2 and 3 with a weight of 0.25 on level 3; at the cap both indices coincide and f
        // is 0.
        const double at = std::min(lod, deepest);
        const int upper = static_cast<int>(std::floor(at));
        const int lower = std::min(upper + 1, static_cast<int>(deepest));
        const double f = at - upper;
        const std::array<double, 4> a = bilinear(image.levels[static_cast<std::size_t>(upper)], s, t);
        const std::array<double, 4> b = bilinear(image.levels[static_cast<std::size_t>(lower)], s, t);
        for (int k = 0; k < 4; ++k) {
            c[k] = a[k] + (b[k] - a[k]) * f;
        }
    }
    return {{c[0], c[1], c[2]}, c[3]};
}

MaterialSamples sampleMaterials(const MaterialImageCopies& images, const SurfaceHit& hit, int x, int y) {
    // The quad's corner and its neighbours along x and y, on the hit's plane.
    const int x0 = x - (x & 1);
    // Clearing the low bit finds the quad's corner: rows 6 and 7 both give 6, so the pixels of a
    // quad share one footprint if they see the same plane.
    const int y0 = y - (y & 1);
    double s[3] = {hit.s, hit.s, hit.s};
    double t[3] = {hit.t, hit.t, hit.t};
    const int corners[3][2] = {{x0, y0}, {x0 + 1, y0}, {x0, y0 + 1}};
    for (int k = 0; k < 3; ++k) {
        D3 point{};
        // A corner with no point on the plane keeps the hit's own coordinates, set above.
        if (onPixelPlane(hit, corners[k][0], corners[k][1], point)) {
            coordinateAt(hit, point, s[k], t[k]);
        }
    }
    const double dsdx = s[1] - s[0], dtdx = t[1] - t[0];
    const double dsdy = s[2] - s[0], dtdy = t[2] - t[0];
    MaterialSamples samples;
    for (int image = 0; image < materialImageCount; ++image) {
        const MipmappedImage& m = images[static_cast<std::size_t>(image)];
        const double blur = image == height2 ? heightBlur : 0.0;
        // The colour is read at the hit itself; the quad's corners supply only the level of
        // detail.
        samples.texels[static_cast<std::size_t>(image)] =
            sampleImage(m, hit.s, hit.t, levelOfDetail(m, dsdx, dtdx, dsdy, dtdy) + blur);
    }
    // The height's differences across the quad, as the shader's dFdx and dFdy take them, turned into its
    // slopes per unit of s and t.
    const MipmappedImage& heights = images[height2];
    const double lod = levelOfDetail(heights, dsdx, dtdx, dsdy, dtdy) + heightBlur;
    double h[3] = {};
    for (int k = 0; k < 3; ++k) {
        // All three heights use one level of detail, so their differences come from position
        // alone. The height is stored in the image's alpha.
        h[k] = sampleImage(heights, s[k], t[k], lod).alpha;
    }
    // Solves dhdx = S * dsdx + T * dtdx and dhdy = S * dsdy + T * dtdy for the slopes S and T by
    // Cramer's rule. With dsdx = 0.01, dtdy = 0.02, no cross terms and dhdx = 0.001, S is 0.1. A
    // zero determinant means the steps do not span the s, t plane, and the slopes keep their
    // initial values.
    const double det = dsdx * dtdy - dtdx * dsdy;
    if (det != 0.0) {
        const double dhdx = h[1] - h[0], dhdy = h[2] - h[0];
        samples.heightPerS = (dhdx * dtdy - dtdx * dhdy) / det;
        samples.heightPerT = (dsdx * dhdy - dhdx * dsdy) / det;
    }
    return samples;
}

} // namespace pixel
