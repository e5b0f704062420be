// The image files that the texture tests write for themselves.
#include "tests/gl/fixture_images.hpp"

#include <stb_image_write.h>

#include <fstream>
#include <iterator>

namespace fixture {

Image patternImage(int width, int height, int channels) {
    Image image{width, height, channels, {}};
    const int count = width * height * channels;
    // The sequence starts 11, 48, 85 and repeats after 256 bytes, so rows of 64 pixels with 4
    // channels all come out alike.
    for (int i = 0; i < count; ++i) {
        // 37 is prime to 256, so the first 256 bytes are all distinct.
        image.pixels.push_back(static_cast<unsigned char>((37 * i + 11) % 256));
    }
    return image;
}

Image solidImage(int width, int height, const std::vector<unsigned char>& colour) {
    // The channel count is the length of the colour: three bytes make an RGB image, and 2 by 2
    // pixels then hold 12 bytes.
    Image image{width, height, static_cast<int>(colour.size()), {}};
    for (int i = 0; i < width * height; ++i) {
        image.pixels.insert(image.pixels.end(), colour.begin(), colour.end());
    }
    return image;
}

bool writePng(const std::string& path, const Image& image) {
    // The flip setting is global to stb_image_write, so it is reset before each write to keep the
    // top row first.
    stbi_flip_vertically_on_write(0);
    return stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                          image.width * image.channels) != 0;
}

bool writeJpeg(const std::string& path, const Image& image) {
    stbi_flip_vertically_on_write(0);
    // Even at quality 100 JPEG is lossy, so decoded pixels may differ slightly from these.
    return stbi_write_jpg(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                          100) != 0;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators keep whitespace bytes; a file that can't be opened gives an empty
    // vector, just as an empty one does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace fixture
