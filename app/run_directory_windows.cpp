// The run directory on Windows: the working directory, or the executable's folder when only that holds
// the shader pair. Wide-character calls, so that a folder of any name is found.
#include "app/run_directory.hpp"

#include <windows.h>

#include <cstring>
#include <string>

#include "app/shader_files.hpp"

namespace {

bool holdsShaderPair(const std::wstring& folder) {
    for (const char* name : {vertexShaderFile, fragmentShaderFile}) {
        const std::wstring path = folder + std::wstring(name, name + std::strlen(name));
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return false;
        }
    }
    return true;
}

// The executable's folder with its final separator; empty if it cannot be had.
std::wstring executableFolder() {
    // Long paths (up to 32767 characters) need a larger buffer than MAX_PATH; the call truncates otherwise.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L"";
        }
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        if (path.size() > 32768) {
            return L"";
        }
        path.resize(path.size() * 2);
    }
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? L"" : path.substr(0, separator + 1);
}

} // namespace

void chooseRunDirectory() {
    if (holdsShaderPair(L"")) {
        return;
    }
    const std::wstring folder = executableFolder();
    if (!folder.empty() && holdsShaderPair(folder)) {
        SetCurrentDirectoryW(folder.c_str());
    }
}
