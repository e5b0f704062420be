// Desktop texture uploads made valid for GL ES 3.0 and WebGL 2.
#pragma once

#include <glad/gl.h>

#include <cstddef>
#include <vector>

// ES 3.0 takes an unsized internal format only for RGB, RGBA and the legacy luminance/alpha formats, so
// GL_RED and GL_RG become their 8-bit sized formats (they sample the same: (r, 0, 0, 1) and (r, g, 0, 1));
// every other format is returned as it is.
GLint esInternalFormat(GLint internalFormat);

// WebGL 2 has no texture swizzle, so the grey-and-alpha image that the desktop uploads as GL_RG and samples
// as (r, r, r, g) through GL_TEXTURE_SWIZZLE_RGBA is uploaded instead as RGBA texels (grey, grey, grey,
// alpha). The source rows are tightly packed (an unpack alignment of 1).
std::vector<unsigned char> greyAlphaToRgba(const unsigned char* pixels, int width, int height);
