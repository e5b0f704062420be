// The shader check's limits as read from the environment and the machine: the step limit's bounds, the
// threads llvmpipe starts, the processors a cgroup allows, how many rasterisers draw at once and whether a
// task limit leaves room for the worker.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/shader_check_limits.hpp"

namespace {

struct StepLimitCase {
    const char* text;
    std::optional<long> limit;
};

TEST(ShaderCheckStepLimit, TakesOnlyAWholeNumberOfMillisecondsWithinItsBounds) {
    const StepLimitCase cases[] = {
        {"1", 1L},
        {"500", 500L},
        {"3600000", 3600000L},
        {"3600001", std::nullopt},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1e3", std::nullopt},
        {"500ms", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
        // Past every integer type: strtoll saturates, which must not read as a limit either.
        {"99999999999999999999", std::nullopt},
        {"9223372036854775807", std::nullopt},
    };
    for (const StepLimitCase& c : cases) {
        EXPECT_EQ(parseStepLimitMs(c.text), c.limit) << '"' << c.text << '"';
    }
    EXPECT_EQ(parseStepLimitMs(nullptr), std::nullopt);
    EXPECT_EQ(refusedStepLimitLine("1e3"),
              "BRIGHTVALE_SHADER_CHECK_STEP_MS: \"1e3\" is not a whole number of "
              "milliseconds from 1 to 3600000; the step limit stays 10 s");
}

struct ThreadsCase {
    const char* setting;
    long processors;
    long threads;
};

// As Mesa reads LP_NUM_THREADS: any C base, digits first, taken as unsigned and clamped to llvmpipe's 32
// (so -5 starts 32 threads); no digits keeps the default of one per usable processor.
TEST(LlvmpipeThreads, FollowMesasReadingAndClamp) {
    const ThreadsCase cases[] = {
        {nullptr, 2, 2},       {nullptr, 15, 15},
        {nullptr, 64, 32},     {"7", 2, 7},
        {"1000", 2, 32},       {"0x400", 2, 32},
        {"010", 2, 8},         {"12abc", 2, 12},
        {"abc", 3, 3},         {"", 3, 3},
        {"0", 15, 0},          {"-5", 15, 32},
        {"4294967299", 15, 3}, {"99999999999999999999", 2, 32},
    };
    for (const ThreadsCase& c : cases) {
        EXPECT_EQ(llvmpipeThreads(c.setting, c.processors), c.threads)
            << (c.setting != nullptr ? c.setting : "(unset)") << " on " << c.processors;
    }
}

TEST(CgroupCpuLimit, RoundsTheQuotaUpToWholeProcessors) {
    EXPECT_EQ(cpuLimitOfCpuMax("max 100000"), 0);
    EXPECT_EQ(cpuLimitOfCpuMax("200000 100000"), 2);
    EXPECT_EQ(cpuLimitOfCpuMax("50000 100000"), 1);
    EXPECT_EQ(cpuLimitOfCpuMax("150000 100000"), 2);
    EXPECT_EQ(cpuLimitOfCpuMax(""), 0);
    EXPECT_EQ(cpuLimitOfCpuMax("200000"), 0);
    EXPECT_EQ(cpuLimitOfCpuMax("x 100000"), 0);
    EXPECT_EQ(cpuLimitOfCpuMax("200000 0"), 0);
    EXPECT_EQ(cpuLimitOfQuota(-1, 100000), 0);
    EXPECT_EQ(cpuLimitOfQuota(300000, 100000), 3);
    EXPECT_EQ(cpuLimitOfQuota(1, 100000), 1);
    EXPECT_EQ(cpuLimitOfQuota(100000, 0), 0);
}

struct RasterisersCase {
    long threads;
    long processors;
    long cgroupLimit;
    long running;
};

TEST(ParallelRasterisers, AreTheThreadsBoundedByProcessorsAndCgroup) {
    const RasterisersCase cases[] = {
        {15, 15, 0, 15}, {32, 2, 0, 2}, {2, 15, 0, 2}, {15, 15, 4, 4},
        {0, 15, 0, 1},   {7, 0, 0, 1},  {8, 8, 16, 8},
    };
    for (const RasterisersCase& c : cases) {
        EXPECT_EQ(parallelRasterisers(c.threads, c.processors, c.cgroupLimit), c.running)
            << c.threads << " threads, " << c.processors << " processors, cgroup " << c.cgroupLimit;
    }
}

struct TaskRoomCase {
    long used;
    long driverThreads;
    long limit;
    bool room;
};

// The program needs two tasks per llvmpipe thread and four more, the worker four: 10 used with 2 threads
// fit a limit of 22 exactly.
TEST(ShaderCheckTaskRoom, CountsTwoTasksPerDriverThreadAndTheWorkersBesideTheUsed) {
    const TaskRoomCase cases[] = {
        {10, 2, 22, true},    {10, 2, 21, false}, {10, 2, 4096, true}, {0, 0, 8, true},
        {0, 0, 7, false},     {10, 32, 82, true}, {10, 32, 81, false}, {10, 32, 50, false},
        {-1, 2, 4096, false}, {22, 0, 22, false},
    };
    for (const TaskRoomCase& c : cases) {
        EXPECT_EQ(roomForShaderCheckWorker(c.used, c.driverThreads, c.limit), c.room)
            << c.used << " used, " << c.driverThreads << " driver threads, a limit of " << c.limit;
    }
}

} // namespace
