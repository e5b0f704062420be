// Code under test that reads files relative to the working directory runs inside one of these.
#pragma once

#include <filesystem>

class ScopedWorkingDirectory {
  public:
    // Makes directory the working directory; throws std::filesystem::filesystem_error when it cannot,
    // and then nothing has changed.
    explicit ScopedWorkingDirectory(const std::filesystem::path& directory);
    // Restores the previous working directory, however the scope is left (a failed assertion returns
    // from the test body early).
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};
