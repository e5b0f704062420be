// Opening a file that the program reads by name (the shader pair, the images), where the platforms differ.
// The build compiles exactly one implementation: regular_file_posix.cpp (the desktop on Linux, and the
// browser's emscripten file system) or regular_file_windows.cpp.
#pragma once

#include <cstdint>
#include <cstdio>

// Opens path for binary reading only if it names a regular file of at most maxBytes, and sets *size to the
// size it had then; null otherwise. The handle that is judged is the one that is read, so the file cannot
// change kind in between, and the open never waits for a writer or a device.
std::FILE* openRegularFile(const char* path, std::int64_t maxBytes, std::int64_t* size);
