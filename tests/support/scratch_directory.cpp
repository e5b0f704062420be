// A directory of a test's own under the system's temporary directory, for the files it writes.
#include "tests/support/scratch_directory.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

// Makes a uniquely named directory, writes test files into it and deletes the whole tree on
// destruction. path_ is set once mkdtemp has succeeded, and write builds its paths on it.
ScratchDirectory::ScratchDirectory(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a scratch directory " + pattern + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern;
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
    // Flushing first brings buffered write errors, and a failed open, into the check below.
    stream.flush();
    if (!stream) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file.string();
}
