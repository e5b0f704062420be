// Grey images as colour texels, for WebGL 2, which has no texture swizzle.
#pragma once

#include <vector>

// The desktop uploads grey as GL_RED and grey and alpha as GL_RG, and swizzles them to sample as (grey,
// grey, grey, 1) and (grey, grey, grey, alpha). Here the same texels are spelt out instead: channels 1
// gives RGB (grey, grey, grey), channels 2 gives RGBA (grey, grey, grey, alpha). The source rows are
// tightly packed (an unpack alignment of 1).
std::vector<unsigned char> greyAsColour(const unsigned char* pixels, int width, int height, int channels);
