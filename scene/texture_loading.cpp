// Turns one image file into a mipmapped, repeating 2D texture.
#include "scene/texture_loading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stb_image.h>

#include <iostream>

#include "app/platform.hpp"
#include "scene/decoder_memory.hpp"
#include "scene/image_size_check.hpp"
#include "scene/jpeg_huffman_guard.hpp"

namespace {

// Opens path only if it names a regular file of at most maxImageFileBytes: a FIFO would block the read (and
// its open, hence O_NONBLOCK), a device such as /dev/zero never ends. The descriptor that is judged is the
// one that is read, so the file cannot change kind in between.
std::FILE* openImageFile(const char* path) {
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxImageFileBytes) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
    }
    return file;
}

GLint maxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

} // namespace

unsigned char* decodeCheckedImage(std::FILE* file, int maxTextureSize, int* width, int* height,
                                  int* channels) {
    // The guard comes first: asking a JPEG's size already builds its Huffman tables.
    std::size_t budget = 0;
    if (!jpegHuffmanTablesFit(file) || !imageSizeFits(file, maxTextureSize, &budget)) {
        return nullptr;
    }
    setDecoderByteLimit(budget);
    unsigned char* pixels = stbi_load_from_file(file, width, height, channels, 0);
    setDecoderByteLimit(maxDecoderBytes);
    return pixels;
}

GLuint loadTexture(const char* path) {
    GLuint name = 0;
    glGenTextures(1, &name);

    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = nullptr;
    if (std::FILE* file = openImageFile(path)) {
        pixels = decodeCheckedImage(file, maxTextureSize(), &width, &height, &channels);
        std::fclose(file);
    }
    if (pixels != nullptr) {
        glBindTexture(GL_TEXTURE_2D, name);
        uploadTexture({pixels, width, height, channels});
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        std::cout << "Texture failed to load at path: " << path << std::endl;
    }
    stbi_image_free(pixels);
    return name;
}
