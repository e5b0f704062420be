// Runs a fuzz target over the files named on the command line, one call each, as the sanitizer build's
// tests do with the committed corpus. Each input must also stay under a bound on the heap it makes the
// process hold, so that a file which balloons is caught as surely as one which crashes.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator interface; GCC ships the runtime but not this header.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, std::size_t),
                                              void (*onFree)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// Every allocation starts filled with AddressSanitizer's garbage byte, not just its first 4 KiB, so that a
// read of memory the decoder never wrote gives the same wrong value on every run.
extern "C" const char* __asan_default_options() {
    return "max_malloc_fill_size=2147483647";
}
#endif

namespace {

// The image target gives the decoder at most 320 MiB of the texture budget; the rest is the test's own.
constexpr std::size_t heapBound = std::size_t{512} << 20;

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the resident size includes its quarantine of freed blocks, so the live heap is
// tracked through its allocation hooks instead.
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;
void onAllocate(const volatile void*, std::size_t size) {
    liveBytes += size;
    peakBytes = liveBytes > peakBytes ? liveBytes : peakBytes;
}
void onFree(const volatile void* block) {
    liveBytes -= __sanitizer_get_allocated_size(block);
}
std::size_t peakSince(std::size_t& mark) {
    const std::size_t peak = peakBytes - mark;
    peakBytes = liveBytes;
    mark = liveBytes;
    return peak;
}
#else
std::size_t peakSince(std::size_t&) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::size_t>(usage.ru_maxrss) * 1024;
}
#endif

} // namespace

int main(int argc, char** argv) {
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
#endif
    std::size_t mark = 0;
    peakSince(mark);
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::printf("cannot read %s\n", argv[i]);
            ++failures;
            continue;
        }
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const std::size_t peak = peakSince(mark);
        if (peak > heapBound) {
            std::printf("%s: the heap reached %zu MiB, above the bound of %zu MiB\n", argv[i], peak >> 20,
                        heapBound >> 20);
            ++failures;
        }
    }
    std::printf("%d inputs, %d failed\n", argc - 1, failures);
    return failures == 0 ? 0 : 1;
}
