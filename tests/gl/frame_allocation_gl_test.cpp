// Frames after the first allocate no heap memory. Counted with a replacement of the global operator new,
// which is process-wide: it counts only on the thread that switched counting on and only while it is on,
// so every other test in this executable (and the driver's own threads) allocates as usual.
//
// Only operator new is seen. malloc called by C libraries (Mesa, X11, GLFW) is not counted: the driver's
// bookkeeping for a swap or an event poll is not the frame's own allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "app/frame_loop.hpp"
#include "input/program_state.hpp"
#include "tests/gl/frame_fixture.hpp"

namespace {

thread_local bool countingHere = false;
std::atomic<long> allocationCount{0};
std::atomic<std::size_t> firstAllocationSize{0};

void noteAllocation(std::size_t size) {
    if (countingHere && allocationCount.fetch_add(1) == 0) {
        firstAllocationSize = size;
    }
}

void* allocate(std::size_t size, std::size_t alignment) {
    noteAllocation(size);
    const std::size_t bytes = size == 0 ? 1 : size;
    for (;;) {
        void* p = nullptr;
        if (alignment <= alignof(std::max_align_t)) {
            p = std::malloc(bytes);
        } else if (posix_memalign(&p, std::max(alignment, sizeof(void*)), bytes) != 0) {
            p = nullptr;
        }
        if (p != nullptr) {
            return p;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocateOrNull(std::size_t size, std::size_t alignment) noexcept {
    try {
        return allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// The operator new calls made by f.
template <typename F>
long allocationsDuring(F f) {
    allocationCount = 0;
    firstAllocationSize = 0;
    countingHere = true;
    f();
    countingHere = false;
    return allocationCount;
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size, 0);
}
void* operator new[](std::size_t size) {
    return allocate(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateOrNull(size, static_cast<std::size_t>(alignment));
}

// malloc and posix_memalign memory alike goes back through free. GCC, seeing the replaced operator new
// inlined beside it, takes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// Without this the frame test below would pass whether or not the replacement is in force.
TEST(AllocationCounter, SeesEveryFormOfOperatorNew) {
    const std::align_val_t wide{64};
    EXPECT_EQ(allocationsDuring([] { ::operator delete(::operator new(24)); }), 1);
    EXPECT_EQ(allocationsDuring([] { ::operator delete[](::operator new[](24)); }), 1);
    EXPECT_EQ(allocationsDuring([] { ::operator delete(::operator new(24, std::nothrow), std::nothrow); }),
              1);
    EXPECT_EQ(
        allocationsDuring([] { ::operator delete[](::operator new[](24, std::nothrow), std::nothrow); }), 1);
    void* aligned = nullptr;
    EXPECT_EQ(allocationsDuring([&] { aligned = ::operator new(24, wide); }), 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % 64, 0u);
    ::operator delete(aligned, wide);
    EXPECT_EQ(allocationsDuring([&] { ::operator delete[](::operator new[](24, wide), wide); }), 1);
    EXPECT_EQ(allocationsDuring([&] { ::operator delete(::operator new(24, wide, std::nothrow), wide); }), 1);
    EXPECT_EQ(allocationsDuring([&] { ::operator delete[](::operator new[](24, wide, std::nothrow), wide); }),
              1);
    EXPECT_EQ(allocationsDuring([] { std::string text(100, 'x'); }), 1);
    // Nothing is counted while counting is off.
    allocationCount = 0;
    ::operator delete(::operator new(24));
    EXPECT_EQ(allocationCount.load(), 0);
}

using FrameAllocationTest = FrameFixture;

TEST_F(FrameAllocationTest, FramesAfterTheFirstAllocateNothing) {
    struct State {
        const char* name;
        bool wireframe;
        int toggleS;
        int toggleM;
        int renderingType;
    };
    // Each state gets its own first frame: the driver may build code for state it has not drawn with yet.
    const State states[] = {
        {"squares, fixed material, type 1", false, 0, 0, 1},
        {"cubes, material presets, type 11 with the light marker", false, 1, 1, 11},
        {"wireframe squares, presets, type 4", true, 0, 1, 4},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        inputFlags.wireframeHeld = state.wireframe;
        inputFlags.toggleS = state.toggleS;
        inputFlags.toggleM = state.toggleM;
        lightingTuning.renderingType = state.renderingType;
        runFrame(resources());
        const long allocations = allocationsDuring([this] {
            for (int frame = 0; frame < 5; ++frame) {
                runFrame(resources());
            }
        });
        EXPECT_EQ(allocations, 0) << "the first allocation asked for " << firstAllocationSize << " bytes";
    }
}

} // namespace
