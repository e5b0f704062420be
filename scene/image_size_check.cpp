// How much memory an image may cost the loader, judged from its header before any pixel is decoded.
#include "scene/image_size_check.hpp"

bool decodedSizeFits(int width, int height, int channels, int maxTextureSize) {
    return width >= 1 && height >= 1 && width <= maxTextureSize && height <= maxTextureSize &&
           channels >= 1 && channels <= 4;
}

std::int64_t decodedBytes(int width, int height, int channels) {
    // Each side is below 2^31 and channels at most 4, so the product fits in 64 bits.
    return std::int64_t{width} * height * channels;
}

namespace {

int texelBytes(int channels) {
    return channels == 3 ? 4 : channels;
}

} // namespace

std::int64_t textureBytes(int width, int height, int channels) {
    return decodedBytes(width, height, texelBytes(channels)) * 4 / 3;
}

std::int64_t uploadBytes(int width, int height, int channels) {
    return decodedBytes(width, height, channels) + textureBytes(width, height, channels) +
           decodedBytes(width, height, texelBytes(channels));
}

std::int64_t decoderBudget(int width, int height, int channels) {
    return decoderAllowanceBytes + decoderBudgetFactor * decodedBytes(width, height, channels);
}
