// How large an image the loader hands to the decoder, judged from its header before any pixel is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Files above this size are not read at all: the largest image the loader accepts, 4096 x 4096 RGBA at 16
// bits per channel and stored without compression, is 128 MiB; a larger file can only be padding or junk.
constexpr std::int64_t maxImageFileBytes = std::int64_t{128} << 20;

// The decoded image as the loader receives it (8 bits per channel): 4096 x 4096 RGBA, the largest texture
// of common material sets, is 64 MiB. Eight of them stay in GL's memory for the whole run.
constexpr std::int64_t maxDecodedImageBytes = std::int64_t{64} << 20;

// What the decoder may hold at once while it works on one image: a working allowance beside five times the
// image's decoded size. A 16-bit PNG holds its inflated rows and its 16-bit image together (4 times its
// 8-bit size), a progressive JPEG its coefficients, planes and result (about 4 times), a GIF three frames of
// four channels. An image whose decoding wants more (a 1 x 1 header over a stream that inflates to
// gigabytes) fails as an unreadable one, as soon as it passes its budget.
constexpr std::size_t decoderAllowanceBytes = std::size_t{16} << 20;
constexpr std::size_t maxDecoderBytes =
    decoderAllowanceBytes + 5 * static_cast<std::size_t>(maxDecodedImageBytes);

// Whether an image of these dimensions and channels may be decoded and uploaded: each side within 1 and
// maxTextureSize (GL_MAX_TEXTURE_SIZE; a larger upload fails and leaves the texture black), 1 to 4
// channels, and at most maxDecodedImageBytes once decoded.
bool decodedSizeFits(int width, int height, int channels, int maxTextureSize);

// The decoder's budget for an image of these dimensions and channels (one that decodedSizeFits allows):
// decoderAllowanceBytes plus five times its decoded size, at most maxDecoderBytes.
std::size_t decoderBudget(int width, int height, int channels);

// Asks the decoder for the size that the image at the file's current position declares, and checks it with
// decodedSizeFits. An image whose size the decoder cannot tell is refused. The file's position is kept.
// When the image fits and budget is given, it receives decoderBudget of the declared size.
bool imageSizeFits(std::FILE* file, int maxTextureSize, std::size_t* budget = nullptr);
