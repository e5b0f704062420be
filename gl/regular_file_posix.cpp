// Regular files on POSIX systems: open without blocking, then fstat on the same descriptor.
#include "gl/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* openRegularFile(const char* path, std::int64_t maxBytes, std::int64_t* size) {
    // O_NONBLOCK: a FIFO would block the open until a writer came; O_NOCTTY: a terminal is never adopted.
    const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maxBytes) {
        close(descriptor);
        return nullptr;
    }
    std::FILE* file = fdopen(descriptor, "rb");
    if (file == nullptr) {
        close(descriptor);
        return nullptr;
    }
    *size = static_cast<std::int64_t>(status.st_size);
    return file;
}
