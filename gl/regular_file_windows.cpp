// Regular files on Windows: CreateFile, then the handle's type and attributes. A directory is not opened
// without FILE_FLAG_BACKUP_SEMANTICS; a device (NUL, CON, COM1) is a character file and a named pipe a pipe
// to GetFileType, and both are closed unread.
#include "gl/regular_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

std::FILE* openRegularFile(const char* path, std::int64_t maxBytes, std::int64_t* size) {
    const HANDLE handle =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool regular = GetFileType(handle) == FILE_TYPE_DISK &&
                         GetFileInformationByHandle(handle, &information) != 0 &&
                         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const std::int64_t bytes = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    if (!regular || bytes > maxBytes) {
        CloseHandle(handle);
        return nullptr;
    }
    // The descriptor owns the handle from here, and the stream the descriptor.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "rb");
    if (file == nullptr) {
        _close(descriptor);
        return nullptr;
    }
    *size = bytes;
    return file;
}
