// The decoder's allocations go through a budget (scene/stb_image_impl.cpp): an allocation that would take
// it above its limit fails, and the decoder reports the image as unreadable.
#pragma once

#include <cstddef>

// The most the decoder may hold at once from now on; maxDecoderBytes until it is first set.
void setDecoderByteLimit(std::size_t bytes);
