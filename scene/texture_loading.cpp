// Turns one image file into a mipmapped, repeating 2D texture.
#include "scene/texture_loading.hpp"

#include <stb_image.h>

#include <iostream>

#include "gl/platform.hpp"
#include "gl/regular_file.hpp"
#include "scene/decoder_memory.hpp"
#include "scene/image_bytes.hpp"
#include "scene/image_size_check.hpp"
#include "scene/jpeg_huffman_guard.hpp"

namespace {

// Opens path only if it names a regular file of at most maxImageFileBytes: a FIFO would block the read (and
// its open), a device such as /dev/zero never ends.
std::FILE* openImageFile(const char* path) {
    std::int64_t size = 0;
    return openRegularFile(path, maxImageFileBytes, &size);
}

GLint maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

} // namespace

unsigned char* decodeCheckedImage(std::FILE* file, int maxTextureSize, std::int64_t available, int* width,
                                  int* height, int* channels) {
    ImageBytes bytes;
    if (!readImageBytes(file, static_cast<std::size_t>(maxImageFileBytes), &bytes) ||
        judgeJpeg(bytes.data(), bytes.size()) != JpegVerdict::Decodable || !holdsDeclaredPixels(bytes)) {
        return nullptr;
    }
    const PngFacts png = mendPng(&bytes);
    const int size = static_cast<int>(bytes.size());
    int declaredWidth = 0;
    int declaredHeight = 0;
    int declaredChannels = 0;
    if (stbi_info_from_memory(bytes.data(), size, &declaredWidth, &declaredHeight, &declaredChannels) == 0) {
        return nullptr;
    }
    // The header's channel count leaves out the one that a PNG's tRNS chunk adds.
    if (png.isPng && png.channels > declaredChannels) {
        declaredChannels = png.channels;
    }
    // A BMP stored top-down declares a negative height, which the decoder's info passes on as it is.
    const bool bmp = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (bmp && declaredHeight < 0 && declaredHeight > -65536) {
        declaredHeight = -declaredHeight;
    }
    if (!decodedSizeFits(declaredWidth, declaredHeight, declaredChannels, maxTextureSize)) {
        return nullptr;
    }
    // The decoder holds the file beside its own blocks.
    const std::int64_t forDecoder = available - static_cast<std::int64_t>(bytes.size());
    if (uploadBytes(declaredWidth, declaredHeight, declaredChannels) > available || forDecoder <= 0) {
        return nullptr;
    }
    const std::int64_t ownBudget = decoderBudget(declaredWidth, declaredHeight, declaredChannels);
    const std::int64_t decoderLimit = ownBudget < forDecoder ? ownBudget : forDecoder;
    // A PNG whose decoding must pass the limit (a 16-bit 8192 x 8192 one) is refused before it starts.
    if (pngDecodingBytes(png, declaredWidth, declaredHeight) > decoderLimit) {
        return nullptr;
    }
    setDecoderByteLimit(static_cast<std::size_t>(decoderLimit));
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), size, width, height, channels, 0);
    setDecoderByteLimit(defaultDecoderByteLimit);
    if (pixels != nullptr &&
        (*width != declaredWidth || *height != declaredHeight || *channels > declaredChannels)) {
        // Never seen; what was budgeted for is what may be uploaded.
        stbi_image_free(pixels);
        return nullptr;
    }
    return pixels;
}

void setTextureSampling() {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

GLuint loadTexture(const char* path, TextureMemory& memory) {
    const TextureLoad load = loadTextureReported(path, memory);
    if (!load.failureLine.empty()) {
        std::cout << load.failureLine << std::endl;
    }
    return load.name;
}

TextureLoad loadTextureReported(const char* path, TextureMemory& memory) {
    TextureLoad load;
    glGenTextures(1, &load.name);

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = nullptr;
    if (std::FILE* file = openImageFile(path)) {
        pixels = decodeCheckedImage(file, maxTextureSize(), textureMemoryBudget - memory.held, &width,
                                    &height, &channels);
        std::fclose(file);
    }
    if (pixels != nullptr) {
        memory.held += textureBytes(width, height, channels);
        glBindTexture(GL_TEXTURE_2D, load.name);
        // The mipmapped filter before the upload: Mesa then allocates the whole chain at once. Under the
        // default filter it allocates level 0 alone, and glGenerateMipmap allocates the chain again and
        // copies level 0 across while the first is still held (64 MiB more at the peak of an 8192 x 8192
        // map).
        setTextureSampling();
        uploadTexture({pixels, width, height, channels});
        // The texture holds its own copy now; the mipmaps are made without the decoded image beside them.
        stbi_image_free(pixels);
        pixels = nullptr;
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        load.failureLine = std::string("Texture failed to load at path: ") + path;
    }
    stbi_image_free(pixels);
    return load;
}
