// How large an image the loader hands to the decoder, judged from its header before any pixel is decoded.
#include "scene/image_size_check.hpp"

#include <stb_image.h>

bool decodedSizeFits(int width, int height, int channels, int maxTextureSize) {
    if (width < 1 || height < 1 || width > maxTextureSize || height > maxTextureSize) {
        return false;
    }
    if (channels < 1 || channels > 4) {
        return false;
    }
    // Both sides are below 2^31, so the product of three fits in 64 bits.
    return std::int64_t{width} * height * channels <= maxDecodedImageBytes;
}

std::size_t decoderBudget(int width, int height, int channels) {
    const std::int64_t decoded = std::int64_t{width} * height * channels;
    const std::size_t budget = decoderAllowanceBytes + 5 * static_cast<std::size_t>(decoded);
    return budget < maxDecoderBytes ? budget : maxDecoderBytes;
}

bool imageSizeFits(std::FILE* file, int maxTextureSize, std::size_t* budget) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_file(file, &width, &height, &channels) == 0) {
        return false;
    }
    if (!decodedSizeFits(width, height, channels, maxTextureSize)) {
        return false;
    }
    if (budget != nullptr) {
        *budget = decoderBudget(width, height, channels);
    }
    return true;
}
