// Standard input, output and error on Windows, made safe to use and written as on Linux.
#include "app/standard_descriptors.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

void openClosedStandardDescriptors() {
    std::FILE* const streams[3] = {stdin, stdout, stderr};
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // A program started without a console or with a stream closed has no handle behind the descriptor.
        if (_get_osfhandle(descriptor) == -1 || _fileno(streams[descriptor]) < 0) {
            std::freopen("NUL", descriptor == 0 ? "rb" : "wb", streams[descriptor]);
        }
        // Binary mode: a line ends in "\n" alone, byte for byte the Linux program's output, not in "\r\n".
        _setmode(descriptor, _O_BINARY);
    }
}

// Windows has no SIGPIPE, and its GL drivers keep no cache in the user's home.
void prepareProcessForTheRun() {}

// Standard output is written directly, as before.
void startStandardOutputLines() {}

void pumpStandardOutputLines() {}

int finishStandardOutputLines(int status) {
    std::fflush(stdout);
    return status;
}

void sayWhyTheProgramCannotStart(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    // A console that lists this process alone was opened for it (a double click) and closes with it, before
    // anyone could read the line; a console of a shell or a script lists that too, and keeps the line.
    DWORD processes[2];
    if (GetConsoleWindow() != nullptr && GetConsoleProcessList(processes, 2) == 1) {
        MessageBoxA(nullptr, line.c_str(), "Brightvale_Lighting_Maps", MB_OK | MB_ICONERROR);
    }
}
