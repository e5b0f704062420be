// Grey images as colour texels, for WebGL 2, which has no texture swizzle.
#include "gl/browser_texels.hpp"

#include <cstddef>

// Spreads each grey value over three colour bytes in a single pass, stepping source and result by
// strides chosen from the channel count.
std::vector<unsigned char> greyAsColour(const unsigned char* pixels, int width, int height, int channels) {
    // A zero or negative side gives an empty result and pixels is never read; the cast makes the
    // product size_t, not int.
    const std::size_t texels = width > 0 && height > 0 ? static_cast<std::size_t>(width) * height : 0;
    const bool alpha = channels == 2;
    const std::size_t in = alpha ? 2 : 1;
    const std::size_t out = alpha ? 4 : 3;
    std::vector<unsigned char> colour(texels * out);
    for (std::size_t i = 0; i < texels; ++i) {
        const unsigned char grey = pixels[in * i];
        colour[out * i] = grey;
        colour[out * i + 1] = grey;
        colour[out * i + 2] = grey;
        if (alpha) {
            // With two channels, texel 1 reads bytes 2 and 3 and fills bytes 4 to 7.
            colour[out * i + 3] = pixels[in * i + 1];
        }
    }
    return colour;
}
