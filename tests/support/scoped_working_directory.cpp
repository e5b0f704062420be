// Code under test that reads files relative to the working directory runs inside one of these.
#include "tests/support/scoped_working_directory.hpp"

#include <system_error>

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    // A destructor must not throw; the previous directory exists unless a test removed it.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}
