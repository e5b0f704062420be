// How much memory an image may cost the loader, judged from its header before any pixel is decoded.
#pragma once

#include <cstddef>
#include <cstdint>

// Files above this size are not read at all: the largest image the loader can accept in a slot of its own,
// 8192 x 8192 RGB stored without compression (a BMP), is 192 MiB; a larger file can only be padding or junk.
constexpr std::int64_t maxImageFileBytes = std::int64_t{256} << 20;

// What the eight textures together may hold: the textures already in GL's memory, plus, for the image
// being loaded, its file and what its decoder holds, and then the upload (uploadBytes). Measured with
// Mesa's llvmpipe (see the README), the program peaks at 906 MiB with a full set of eight 4096 x 4096 RGBA
// maps, and at 868 MiB (RGB) or 931 MiB (RGBA) with one 8192 x 8192 map beside seven small ones; a second
// 8192 x 8192 map does not fit.
constexpr std::int64_t textureMemoryBudget = std::int64_t{1} << 30;

// What the decoder may hold at once while it works on one image: a working allowance beside eight times
// the image's decoded size. A 16-bit interlaced PNG holds its inflated rows while they grow, its 16-bit
// image and a pass at a time (7 times its 8-bit size at most); a progressive JPEG its coefficients, planes
// and result (about 4 times). An image whose decoding wants more (a 1 x 1 header over a stream that
// inflates to gigabytes) fails as an unreadable one, as soon as it passes its budget.
constexpr std::int64_t decoderAllowanceBytes = std::int64_t{16} << 20;
constexpr int decoderBudgetFactor = 8;

// Whether an image of these dimensions and channels can be decoded and uploaded at all: each side within 1
// and maxTextureSize (GL_MAX_TEXTURE_SIZE; a larger upload fails and leaves the texture black), and 1 to 4
// channels.
bool decodedSizeFits(int width, int height, int channels, int maxTextureSize);

// The decoded image as the decoder returns it: 8 bits per channel.
std::int64_t decodedBytes(int width, int height, int channels);

// What a texture of this image keeps in GL's memory for the rest of the run: its texels (the driver keeps
// three channels as four) and its mipmap chain, a third more.
std::int64_t textureBytes(int width, int height, int channels);

// What uploading the image holds at its peak: its pixels, the new texture, and the driver's copy of the
// pixels in the texture's own layout while it fills the texture (measured: about one texture level).
std::int64_t uploadBytes(int width, int height, int channels);

// The decoder's own budget for an image of these dimensions and channels: decoderAllowanceBytes plus
// decoderBudgetFactor times its decoded size.
std::int64_t decoderBudget(int width, int height, int channels);
