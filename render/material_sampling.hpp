// The material images as the shader reads them, on the CPU: the decoded images with the mipmap chain that
// glGenerateMipmap makes, read with the textures' sampling (repeating, trilinear minification, linear
// magnification) at the level of detail a pixel's footprint gives.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "render/pixel_equations.hpp"

namespace pixel {

// One mipmap level: width x height texels of four bytes, row by row from t = 0.
struct MipLevel {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
};

// Level 0 and each level below it, every texel the 2 x 2 box average of the level above, rounded, down to
// 1 x 1. Empty for an image that did not load, which reads (0, 0, 0, 1) as an incomplete texture does.
struct MipmappedImage {
    std::vector<MipLevel> levels;
};
using MaterialImageCopies = std::array<MipmappedImage, materialImageCount>;

// From pixels as the decoder gives them (1 to 4 channels); grey and grey-alpha spread as GL's luminance
// formats do, alpha 255 where there is none.
MipmappedImage mipmapped(const unsigned char* pixels, int width, int height, int channels);

// The eight images of materialTexturePaths decoded again, through the checks of the texture loads and
// flipped as they are; an image that fails is left empty.
MaterialImageCopies decodeMaterialImages(int maxTextureSize);

// The bytes that the copies hold.
std::size_t heldBytes(const MaterialImageCopies& images);

// GL's level of detail for a footprint of (dsdx, dtdx) and (dsdy, dtdy) per pixel step on level 0: log2 of
// the longer of the two steps in texels.
double levelOfDetail(const MipmappedImage& image, double dsdx, double dtdx, double dsdy, double dtdy);

// The texture's read at (s, t) and the level of detail: bilinear on level 0 at or below 0, else between the
// two levels around it.
TexelRead sampleImage(const MipmappedImage& image, double s, double t, double lod);

// What the images give a hit seen through window pixel (x, y) (x from the left, y from the bottom): each
// read at the lod of the pixel's 2 x 2 quad, as the GPU takes its derivatives, the height two levels
// blurrier, and the height's slopes per unit of s and t from its differences across the quad.
MaterialSamples sampleMaterials(const MaterialImageCopies& images, const SurfaceHit& hit, int x, int y);

} // namespace pixel
