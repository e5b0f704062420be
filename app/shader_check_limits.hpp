// The shader check's limits from the environment and the machine, as plain functions of what was read.
#pragma once

#include <optional>
#include <string>

// A step limit in milliseconds as BRIGHTVALE_SHADER_CHECK_STEP_MS gives it: a whole decimal number within
// shortestShaderCheckStepMs and longestShaderCheckStepMs (app/shader_check.hpp), nothing else.
std::optional<long> parseStepLimitMs(const char* text);

// The standard-error line for a step limit that parseStepLimitMs refused.
std::string refusedStepLimitLine(const char* text);

// The rasteriser threads llvmpipe starts, from LP_NUM_THREADS as Mesa reads it (a number in any C base; a
// value without digits, or none, keeps one per processor the process may run on), as an unsigned count at
// most 32.
long llvmpipeThreads(const char* setting, long processors);

// The processors a cgroup's cpu limit allows, rounded up: from cgroup v2's cpu.max ("max 100000" or
// "QUOTA PERIOD"), or v1's quota and period in microseconds (a quota of -1: none). 0 for no limit or a
// text not understood.
long cpuLimitOfCpuMax(const std::string& text);
long cpuLimitOfQuota(long quotaMicroseconds, long periodMicroseconds);

// How many of the threads rasterise at once: at least the drawing thread (llvmpipe without threads draws
// in it), at most the processors, and at most the cgroup's limit (0: none).
long parallelRasterisers(long threads, long processors, long cgroupLimit);

// Whether the user's tasks, `usedTasks` of a limit of `taskLimit` (RLIMIT_NPROC), leave room for the
// program's (two per thread llvmpipe starts, and a few more) and for the worker's beside them: under a
// per-user limit, the worker's threads could be the very ones the program's driver then fails to start (Mesa
// waits for good on a thread that never began). A count that could not be read (negative) leaves no room.
bool roomForShaderCheckWorker(long usedTasks, long driverThreads, long taskLimit);
