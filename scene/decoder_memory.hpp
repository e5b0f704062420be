// The decoder's allocations go through a budget (scene/stb_image_impl.cpp): an allocation that would take
// it above its limit fails, and the decoder reports the image as unreadable.
#pragma once

#include <cstddef>

// The limit outside the loader's own decoding (the tests' and tools' direct calls to the decoder).
constexpr std::size_t defaultDecoderByteLimit = std::size_t{1} << 30;

// The most the decoder may hold at once from now on; defaultDecoderByteLimit until it is first set.
void setDecoderByteLimit(std::size_t bytes);

// The bytes of the blocks that the decoder holds now, as its allocator counts them.
std::size_t decoderBytesHeld();

// The decoder's allocator (STBI_MALLOC, STBI_REALLOC, STBI_FREE): malloc, realloc and free within the
// limit. A refused allocation or growth returns null and, for a growth, leaves the block as it was.
void* decoderAllocate(std::size_t size);
void* decoderReallocate(void* block, std::size_t size);
void decoderFree(void* block);
