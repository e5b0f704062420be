// Standard input, output and error on Windows, made safe to use and written as on Linux.
#include "app/standard_descriptors.hpp"

#include <fcntl.h>
#include <io.h>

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
