// ScratchDirectory on Windows, which has no mkdtemp: a name of the prefix, the process and a counter,
// created with create_directory, which fails rather than reuse a directory that exists.
#include "tests/support/scratch_directory.hpp"

#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    static unsigned made = 0;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::filesystem::path candidate =
            base / (prefix + "_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(made++));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory under " + base.string());
}

ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path file = path_ / relative;
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    std::ofstream stream(file, std::ios::binary);
    stream << content;
    stream.flush();
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file.string();
}
