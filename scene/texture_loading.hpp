// Turns one image file into a mipmapped, repeating 2D texture.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <cstdio>
#include <string>

// What the textures of one load of a texture set keep in GL's memory, against textureMemoryBudget. Each
// load starts from a fresh one, so what a deleted set held is not counted again.
struct TextureMemory {
    std::int64_t held = 0;
};

// One load: the texture's name, and on failure the line that reports it ("Texture failed to load at path: "
// and the path); empty on success.
struct TextureLoad {
    GLuint name = 0;
    std::string failureLine;
};

// Returns a fresh texture name on success and failure alike. On success the texture is left bound to
// GL_TEXTURE_2D of the active unit and counted in memory; on failure its line is printed, flushed, and
// nothing is bound. Only a regular file of at most maxImageFileBytes is read (a FIFO, a device or a directory
// fails as a missing file does), and only an image that passes decodeCheckedImage within what memory leaves
// of textureMemoryBudget is uploaded.
GLuint loadTexture(const char* path, TextureMemory& memory);
// The same, with the failure line returned instead of printed.
TextureLoad loadTextureReported(const char* path, TextureMemory& memory);

// The sampling of every material texture, on the texture bound to GL_TEXTURE_2D: repeating in both
// directions, trilinear minification, linear magnification.
void setTextureSampling();

// The checks and the decoding of loadTexture, on an open file: the pixels as stbi_load returns them (free
// them with stbi_image_free), or null when the file is refused or does not decode. The file is read whole
// and judged before decoding (judgeJpeg, holdsDeclaredPixels, mendPng); then the image's declared size
// must fit maxTextureSize, its upload (uploadBytes) must fit in available bytes,
// and the decoder may hold at most its own decoderBudget, or what available leaves beside the file.
unsigned char* decodeCheckedImage(std::FILE* file, int maxTextureSize, std::int64_t available, int* width,
                                  int* height, int* channels);
