// Turns one image file into a mipmapped, repeating 2D texture.
#include "scene/texture_loading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stb_image.h>

#include <iostream>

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
        // Two channels (grey and alpha) upload as GL_RG; the swizzle below makes them sample as
        // (grey, grey, grey, alpha), as a grey image with transparency should.
        GLenum format = GL_RGB;
        switch (channels) {
        case 1:
            format = GL_RED;
            break;
        case 2:
            format = GL_RG;
            break;
        case 3:
            format = GL_RGB;
            break;
        case 4:
            format = GL_RGBA;
            break;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        // The decoder packs rows tightly; with the default alignment of 4, a row whose byte width is not a
        // multiple of 4 would be read skewed, so the upload reads byte-aligned rows and then restores it.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     pixels);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (channels == 2) {
            const GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
        }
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
