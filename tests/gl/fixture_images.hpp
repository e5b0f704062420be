// Scratch directories and the image files that the texture tests write for themselves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

// A fresh directory under the system's temporary directory, removed with its contents at the end.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& relative) const { return (path_ / relative).string(); }

  private:
    std::filesystem::path path_;
};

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
