// Desktop texture uploads made valid for GL ES 3.0 and WebGL 2.
#include "render/es_texture_formats.hpp"

// Prepares the two arguments of an upload that ES treats differently, the internal format and the
// pixel data.
GLint esInternalFormat(GLint internalFormat) {
    switch (internalFormat) {
    case GL_RED:
        return GL_R8;
    case GL_RG:
        return GL_RG8;
    default:
        return internalFormat;
    }
}

std::vector<unsigned char> greyAlphaToRgba(const unsigned char* pixels, int width, int height) {
    // A zero or negative size yields an empty result without reading pixels; widening width first
    // keeps the product from overflowing int.
    const std::size_t texels = width > 0 && height > 0 ? static_cast<std::size_t>(width) * height : 0;
    std::vector<unsigned char> rgba(texels * 4);
    for (std::size_t i = 0; i < texels; ++i) {
        const unsigned char grey = pixels[2 * i];
        rgba[4 * i] = grey;
        rgba[4 * i + 1] = grey;
        rgba[4 * i + 2] = grey;
        rgba[4 * i + 3] = pixels[2 * i + 1];
    }
    return rgba;
}
