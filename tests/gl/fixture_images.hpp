// The image files that the texture tests write for themselves.
#pragma once

#include <string>
#include <vector>

namespace fixture {

// Pixels as an image file stores them: top row first, rows packed tightly, channels interleaved.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<unsigned char> pixels;

    const unsigned char* at(int row, int column) const {
        return &pixels[static_cast<std::size_t>((row * width + column) * channels)];
    }
};

// Every byte different from its neighbours, so a skewed row or a swapped channel shows.
Image patternImage(int width, int height, int channels);
// Every pixel the given colour (one byte per channel).
Image solidImage(int width, int height, const std::vector<unsigned char>& colour);

// True when the file was written.
bool writePng(const std::string& path, const Image& image);
bool writeJpeg(const std::string& path, const Image& image);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
std::vector<unsigned char> readBytes(const std::string& path);

} // namespace fixture
