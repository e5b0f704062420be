// The shader-file reader on files a user may leave in a shader's place: whatever is not a regular file of at
// most maxShaderFileBytes reads exactly as a missing file does, and the reader never blocks or balloons.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "gl/shader_program.hpp"
#include "tests/support/case_label.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/stream_failure.hpp"

namespace fs = std::filesystem;

namespace {

const std::string readPrefix = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
const std::string vertexText = "#version 330 core\nvoid main() {}\n";
const std::string fragmentText = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

// The standard library's description of the stream failure that a missing file raises.
std::string missingFileLine() {
    return readPrefix + streamFailureText() + "\n";
}

// Sparse, so that a file of megabytes costs nothing to make.
void makeSparse(const std::string& path, std::uintmax_t size) {
    std::ofstream(path, std::ios::binary) << vertexText;
    fs::resize_file(path, size);
}

struct Refused {
    const char* label;
    void (*make)(const std::string& path);
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.label;
}

const Refused refusedFiles[] = {
    {"Missing", [](const std::string&) {}},
    {"Directory", [](const std::string& path) { fs::create_directory(path); }},
    // No writer ever opens it: an open that waited for one would never return.
    {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    // A writer holds it open with text waiting: the open succeeds, and only the descriptor says what it is.
    {"FifoWithAWriter",
     [](const std::string& path) {
         ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
         // Left open for the test process's life: the writer must outlast the read.
         const int writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
         ASSERT_GE(writer, 0);
         ASSERT_EQ(write(writer, vertexText.data(), vertexText.size()),
                   static_cast<ssize_t>(vertexText.size()));
     }},
    // Reads without end.
    {"SymlinkToDevZero", [](const std::string& path) { fs::create_symlink("/dev/zero", path); }},
    {"SymlinkToADirectory", [](const std::string& path) { fs::create_directory_symlink("/", path); }},
    {"SymlinkLoop", [](const std::string& path) { fs::create_symlink(fs::path(path).filename(), path); }},
    {"OneByteAboveTheLimit",
     [](const std::string& path) { makeSparse(path, static_cast<std::uintmax_t>(maxShaderFileBytes) + 1); }},
    {"FourGigabytes", [](const std::string& path) { makeSparse(path, std::uintmax_t{4} << 30); }},
};

class RefusedShaderFile : public testing::TestWithParam<std::tuple<Refused, bool>> {
  protected:
    ScratchDirectory directory_{"brightvale-shader-files"};
};

TEST_P(RefusedShaderFile, ReadsAsAMissingFileWouldInEitherPlace) {
    const auto& [refused, inVertexPlace] = GetParam();
    const std::string vertexPath =
        inVertexPlace ? directory_.file("shader.vs") : directory_.write("shader.vs", vertexText);
    const std::string fragmentPath =
        inVertexPlace ? directory_.write("shader.fs", fragmentText) : directory_.file("shader.fs");
    refused.make(inVertexPlace ? vertexPath : fragmentPath);
    ASSERT_FALSE(HasFatalFailure());

    StdoutCapture capture;
    const ShaderSources sources = readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    EXPECT_EQ(capture.text(), missingFileLine());
    EXPECT_EQ(sources.vertex, "");
    EXPECT_EQ(sources.fragment, "");
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedShaderFile,
                         testing::Combine(testing::ValuesIn(refusedFiles), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Refused, bool>>& info) {
                             return std::string(std::get<0>(info.param).label) +
                                    (std::get<1>(info.param) ? "AsVertexFile" : "AsFragmentFile");
                         });

// Whether reading the pair opens the file at watched, as the kernel reports it.
bool readOpens(const std::string& vertexPath, const std::string& fragmentPath, const std::string& watched) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, watched.c_str(), IN_OPEN), 0);
    {
        StdoutCapture capture;
        readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    }
    alignas(inotify_event) char events[4096];
    const ssize_t bytes = read(watch, events, sizeof events);
    close(watch);
    return bytes > 0;
}

TEST(RefusedVertexFile, LeavesTheFragmentFileUnopened) {
    const ScratchDirectory directory("brightvale-shader-files");
    const std::string fragmentPath = directory.write("shader.fs", fragmentText);
    // The watch itself works: with a readable vertex file the fragment file is opened.
    EXPECT_TRUE(readOpens(directory.write("good.vs", vertexText), fragmentPath, fragmentPath));
    for (const Refused& refused : refusedFiles) {
        SCOPED_TRACE(refused.label);
        const std::string vertexPath = directory.file(std::string(refused.label) + ".vs");
        refused.make(vertexPath);
        EXPECT_FALSE(readOpens(vertexPath, fragmentPath, fragmentPath));
    }
}

// The whole of a file as a stream reads it, however long.
std::string streamed(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Files of /proc are regular files of size 0 that read as long as their content: a file whose size, when
// checked, says nothing of what the read meets, as with a file that grows after the check. This process's
// smaps takes about a kilobyte for each mapping, so some thousands of them make it longer than the limit.
TEST(BoundedRead, FileThatReadsLongerThanTheLimitIsRefused) {
    const long page = sysconf(_SC_PAGESIZE);
    const int mappings = 8000;
    // Alternate protections keep the kernel from merging neighbours into one mapping.
    void* region = mmap(nullptr, static_cast<std::size_t>(page) * mappings, PROT_READ,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    for (int i = 0; i < mappings; i += 2) {
        ASSERT_EQ(mprotect(static_cast<char*>(region) + i * page, static_cast<std::size_t>(page), PROT_NONE),
                  0);
    }
    const std::string longFile = "/proc/self/smaps";
    struct stat status = {};
    ASSERT_EQ(stat(longFile.c_str(), &status), 0);
    ASSERT_TRUE(S_ISREG(status.st_mode));
    ASSERT_LE(status.st_size, maxShaderFileBytes);
    ASSERT_GT(streamed(longFile).size(), static_cast<std::size_t>(maxShaderFileBytes));

    const ScratchDirectory directory("brightvale-shader-files");
    const std::string vertexPath = directory.write("shader.vs", vertexText);
    const std::string fragmentPath = directory.write("shader.fs", fragmentText);
    for (const bool inVertexPlace : {true, false}) {
        SCOPED_TRACE(inVertexPlace ? "as the vertex file" : "as the fragment file");
        StdoutCapture capture;
        const ShaderSources sources = inVertexPlace
                                          ? readShaderSources(longFile.c_str(), fragmentPath.c_str())
                                          : readShaderSources(vertexPath.c_str(), longFile.c_str());
        EXPECT_EQ(capture.text(), missingFileLine());
        EXPECT_EQ(sources.vertex, "");
        EXPECT_EQ(sources.fragment, "");
    }
    munmap(region, static_cast<std::size_t>(page) * mappings);
}

// The same kind of file within the limit is read to its end, not to the size it was checked at.
TEST(BoundedRead, FileThatReadsLongerThanItsSizeIsReadWhole) {
    const std::string shortFile = "/proc/self/cmdline";
    const std::string expected = streamed(shortFile);
    ASSERT_FALSE(expected.empty());
    const ScratchDirectory directory("brightvale-shader-files");
    const std::string fragmentPath = directory.write("shader.fs", fragmentText);

    StdoutCapture capture;
    const ShaderSources sources = readShaderSources(shortFile.c_str(), fragmentPath.c_str());
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(sources.vertex, expected);
    EXPECT_EQ(sources.fragment, fragmentText);
}

TEST(AcceptedShaderFile, EmptyFileIsAnEmptyText) {
    const ScratchDirectory directory("brightvale-shader-files");
    const std::string vertexPath = directory.write("shader.vs", "");
    const std::string fragmentPath = directory.write("shader.fs", fragmentText);

    StdoutCapture capture;
    const ShaderSources sources = readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(sources.vertex, "");
    EXPECT_EQ(sources.fragment, fragmentText);
}

TEST(AcceptedShaderFile, FileAtTheLimitIsReadWhole) {
    const ScratchDirectory directory("brightvale-shader-files");
    const std::string vertexPath = directory.file("shader.vs");
    makeSparse(vertexPath, static_cast<std::uintmax_t>(maxShaderFileBytes));
    const std::string fragmentPath = directory.write("shader.fs", fragmentText);

    StdoutCapture capture;
    const ShaderSources sources = readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    EXPECT_EQ(capture.text(), "");
    ASSERT_EQ(sources.vertex.size(), static_cast<std::size_t>(maxShaderFileBytes));
    EXPECT_EQ(sources.vertex.substr(0, vertexText.size()), vertexText);
    EXPECT_EQ(sources.fragment, fragmentText);
}

// A link to a regular file is a regular file: the check follows links, as the open does.
TEST(AcceptedShaderFile, SymlinkToARegularFileIsRead) {
    const ScratchDirectory directory("brightvale-shader-files");
    const std::string target = directory.write("real.vs", vertexText);
    const std::string vertexPath = directory.file("shader.vs");
    fs::create_symlink(target, vertexPath);
    const std::string fragmentPath = directory.write("shader.fs", fragmentText);

    StdoutCapture capture;
    const ShaderSources sources = readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(sources.vertex, vertexText);
    EXPECT_EQ(sources.fragment, fragmentText);
}

} // namespace
