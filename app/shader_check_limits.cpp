// The shader check's limits from the environment and the machine, as plain functions of what was read.
#include "app/shader_check_limits.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "app/shader_check.hpp"

namespace {

// llvmpipe's own bound on its threads (LP_MAX_THREADS).
constexpr long llvmpipeMostThreads = 32;

// The tasks the program starts beside its driver's threads, and the worker's.
constexpr long programSpareTasks = 4;
constexpr long workerTasks = 4;

// Ceiling division for a positive quota and period, which both callers check first: 150000 over
// 100000 gives 2, not 1.
long roundedUp(long long quota, long long period) {
    return static_cast<long>((quota + period - 1) / period);
}

} // namespace

std::optional<long> parseStepLimitMs(const char* text) {
    // strtoll would skip leading blanks and take a sign, so the first character has to be a digit;
    // this also turns away an empty text.
    if (text == nullptr || *text < '0' || *text > '9') {
        return std::nullopt;
    }
    // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < shortestShaderCheckStepMs || value > longestShaderCheckStepMs) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

// The text must not be null here, though parseStepLimitMs returns nullopt for null as well.
std::string refusedStepLimitLine(const char* text) {
    return std::string("BRIGHTVALE_SHADER_CHECK_STEP_MS: \"") + text +
           "\" is not a whole number of milliseconds from " + std::to_string(shortestShaderCheckStepMs) +
           " to " + std::to_string(longestShaderCheckStepMs) + "; the step limit stays " +
           std::to_string(shaderCheckStepSeconds) + " s";
}

long llvmpipeThreads(const char* setting, long processors) {
    long long threads = processors;
    if (setting != nullptr) {
        char* end = nullptr;
        // Base 0 reads "0x10" as 16 and "010" as 8; text after the digits is ignored.
        const long long value = std::strtoll(setting, &end, 0);
        if (end != setting) {
            threads = value;
        }
    }
    // llvmpipe keeps the count unsigned: a negative value wraps to a large one and is clamped.
    return static_cast<long>(
        std::min<unsigned long long>(static_cast<unsigned>(threads), llvmpipeMostThreads));
}

long cpuLimitOfCpuMax(const std::string& text) {
    std::istringstream fields(text);
    std::string quota;
    long long period = 0;
    // The quota is read as a word because it may be "max"; a missing period fails the extraction.
    if (!(fields >> quota >> period) || quota == "max" || period <= 0) {
        return 0;
    }
    char* end = nullptr;
    const long long microseconds = std::strtoll(quota.c_str(), &end, 10);
    return *end == '\0' && microseconds > 0 ? roundedUp(microseconds, period) : 0;
}

long cpuLimitOfQuota(long quotaMicroseconds, long periodMicroseconds) {
    return quotaMicroseconds > 0 && periodMicroseconds > 0 ? roundedUp(quotaMicroseconds, periodMicroseconds)
                                                           : 0;
}

long parallelRasterisers(long threads, long processors, long cgroupLimit) {
    long running = std::max(1L, threads);
    running = std::min(running, std::max(1L, processors));
    // Zero means no limit, so it must not reach the minimum. With 32 threads, 8 processors and a
    // limit of 2, the result is 2.
    if (cgroupLimit > 0) {
        running = std::min(running, cgroupLimit);
    }
    return running;
}

bool roomForShaderCheckWorker(long usedTasks, long driverThreads, long taskLimit) {
    // With 100 tasks used and 8 driver threads the sum is 100 + 16 + 4 + 4 = 124, so a limit of
    // 124 just suffices.
    return usedTasks >= 0 && usedTasks + 2 * driverThreads + programSpareTasks + workerTasks <= taskLimit;
}
