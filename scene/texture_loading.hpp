// Turns one image file into a mipmapped, repeating 2D texture.
#pragma once

#include <glad/gl.h>

#include <cstdio>

// Returns a fresh texture name on success and failure alike. On success the texture is left bound to
// GL_TEXTURE_2D of the active unit; on failure a line is printed and nothing is bound. Only a regular file
// of at most maxImageFileBytes is read (a FIFO, a device or a directory fails as a missing file does), and
// only an image that passes jpegHuffmanTablesFit and imageSizeFits is decoded, within the decoder budget of
// its declared size.
GLuint loadTexture(const char* path);

// The checks and the decoding of loadTexture, on a file open at its start: the pixels as stbi_load returns
// them (free them with stbi_image_free), or null when the file is refused or does not decode.
unsigned char* decodeCheckedImage(std::FILE* file, int maxTextureSize, int* width, int* height,
                                  int* channels);
