// The decoder's allocator: what it counts as held follows every allocation, growth, shrink and release,
// and the limit refuses exactly what would pass it.
#include "scene/decoder_memory.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <ostream>
#include <vector>

#include "tests/support/case_label.hpp"

namespace {

// One step on a handful of blocks, by index: allocate (from null), resize, or free.
struct Step {
    enum Kind { Allocate, Resize, Free } kind;
    int block;
    std::size_t size;
    // Whether the allocator must grant the step under the case's limit.
    bool granted;
};

struct AccountingCase {
    const char* label;
    std::size_t limit;
    std::vector<Step> steps;
};

void PrintTo(const AccountingCase& c, std::ostream* out) {
    *out << c.label;
}

constexpr std::size_t kib = 1024;
constexpr std::size_t mib = 1024 * kib;

const AccountingCase accountingCases[] = {
    {"GrowAndShrinkInPlaceOrMoved",
     defaultDecoderByteLimit,
     {{Step::Allocate, 0, 100, true},
      {Step::Resize, 0, 5000, true},
      {Step::Resize, 0, 40, true},
      {Step::Resize, 0, 3 * mib, true},
      {Step::Resize, 0, 200 * kib, true},
      {Step::Free, 0, 0, true}}},
    {"SeveralBlocksGrowingInTurn",
     defaultDecoderByteLimit,
     {{Step::Allocate, 0, 4096, true},
      {Step::Allocate, 1, 4096, true},
      {Step::Resize, 0, 8192, true},
      {Step::Resize, 1, 16384, true},
      {Step::Resize, 0, 65536, true},
      {Step::Free, 1, 0, true},
      {Step::Resize, 0, 1 * mib, true},
      {Step::Free, 0, 0, true}}},
    // The decoder's realloc of a null block is its first allocation of that buffer.
    {"ResizeOfANullBlockAllocates",
     defaultDecoderByteLimit,
     {{Step::Resize, 0, 5000, true}, {Step::Resize, 0, 50000, true}, {Step::Free, 0, 0, true}}},
    // Growth counts what the block holds after it: once a block has grown to near the limit, a second
    // block that fitted beside the first one's old size no longer does.
    {"GrowthLeavesLessForOthers",
     1 * mib,
     {{Step::Allocate, 0, 64 * kib, true},
      {Step::Resize, 0, 900 * kib, true},
      {Step::Allocate, 1, 200 * kib, false},
      {Step::Resize, 0, 64 * kib, true},
      {Step::Allocate, 1, 200 * kib, true},
      {Step::Free, 0, 0, true},
      {Step::Free, 1, 0, true}}},
    // A refused growth keeps the block and its count; a shrink is always granted.
    {"RefusedGrowthKeepsTheBlock",
     1 * mib,
     {{Step::Allocate, 0, 600 * kib, true},
      {Step::Resize, 0, 2 * mib, false},
      {Step::Resize, 0, 1 * mib - 64 * kib, true},
      {Step::Resize, 0, 1 * kib, true},
      {Step::Allocate, 1, 900 * kib, true},
      {Step::Free, 1, 0, true},
      {Step::Free, 0, 0, true}}},
    {"AllocationAboveTheLimit", 1 * mib, {{Step::Allocate, 0, 2 * mib, false}}},
};

class DecoderAllocator : public testing::TestWithParam<AccountingCase> {
  protected:
    void TearDown() override { setDecoderByteLimit(defaultDecoderByteLimit); }
};

TEST_P(DecoderAllocator, HoldsWhatItsBlocksTake) {
    const AccountingCase& c = GetParam();
    setDecoderByteLimit(c.limit);
    ASSERT_EQ(decoderBytesHeld(), 0u);
    void* blocks[2] = {nullptr, nullptr};
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        void*& block = blocks[step.block];
        if (step.kind == Step::Free) {
            decoderFree(block);
            block = nullptr;
        } else {
            void* result = step.kind == Step::Allocate ? decoderAllocate(step.size)
                                                       : decoderReallocate(block, step.size);
            EXPECT_EQ(result != nullptr, step.granted) << "step " << i;
            if (result != nullptr) {
                block = result;
            }
        }
        // What the allocator counts is what its live blocks really take.
        std::size_t live = 0;
        for (void* b : blocks) {
            live += b == nullptr ? 0 : malloc_usable_size(b);
        }
        EXPECT_EQ(decoderBytesHeld(), live) << "after step " << i;
        EXPECT_LE(decoderBytesHeld(), c.limit + 4096) << "after step " << i;
    }
    for (void* b : blocks) {
        decoderFree(b);
    }
    EXPECT_EQ(decoderBytesHeld(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DecoderAllocator, testing::ValuesIn(accountingCases), CaseLabel());

TEST(DecoderAllocatorZeroes, FreshBlocksHoldZeros) {
    auto* block = static_cast<unsigned char*>(decoderAllocate(4096));
    ASSERT_NE(block, nullptr);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < 4096; ++i) {
        nonZero += block[i] != 0;
    }
    EXPECT_EQ(nonZero, 0u);
    decoderFree(block);
}

} // namespace
