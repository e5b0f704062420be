// A directory of a test's own under the system's temporary directory, for the files it writes.
#pragma once

#include <filesystem>
#include <string>

class ScratchDirectory {
  public:
    // Creates a fresh directory whose name starts with prefix, so a directory left behind by a crash
    // says which tests made it. Throws std::runtime_error when no directory can be made.
    explicit ScratchDirectory(const std::string& prefix = "brightvale");
    // Removes the directory with everything in it.
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of a file in the directory (relative may name subdirectories).
    std::string file(const std::string& relative) const { return (path_ / relative).string(); }
    // Writes content to a file in the directory, creating the directories on the way, and returns the
    // file's path. Throws std::runtime_error when the file cannot be written.
    std::string write(const std::string& relative, const std::string& content) const;

  private:
    std::filesystem::path path_;
};
