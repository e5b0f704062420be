// Fuzz target: a file's bytes through the loader's image path (the Huffman guard, the size check, the
// decoder), from a real file as loadTexture reads it.
#include <stb_image.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scene/image_size_check.hpp"
#include "scene/texture_loading.hpp"

namespace {

// GL_MAX_TEXTURE_SIZE of the Mesa driver that the program runs on here.
constexpr int maxTextureSize = 16384;

// A share of the texture budget, as a load after a few large ones would have: the checks and the decoder's
// limit are the same at any size, and inputs stay quick enough to fuzz (and within the replay's bound).
constexpr std::int64_t available = std::int64_t{320} << 20;

const std::string& scratchFile() {
    static const std::string path = [] {
        const char* directory = std::getenv("TMPDIR");
        return std::string(directory != nullptr ? directory : "/tmp") + "/brightvale-image-fuzz-" +
               std::to_string(getpid());
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* out = std::fopen(scratchFile().c_str(), "wb");
    if (out == nullptr) {
        std::abort();
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    std::FILE* file = std::fopen(scratchFile().c_str(), "rb");
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = decodeCheckedImage(file, maxTextureSize, available, &width, &height, &channels);
    std::fclose(file);
    std::remove(scratchFile().c_str());
    // What the decoder hands over is what the checks allowed.
    if (pixels != nullptr && (!decodedSizeFits(width, height, channels, maxTextureSize) ||
                              uploadBytes(width, height, channels) > available)) {
        std::abort();
    }
    stbi_image_free(pixels);
    return 0;
}
