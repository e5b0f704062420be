// The Windows file opening that the shader reader and the image loader share: only a regular file within
// the bound is opened, whatever else a path may name on Windows, and what is read is the file's bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "gl/regular_file.hpp"
#include "gl/shader_program.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/stdout_capture.hpp"
#include "tests/support/stream_failure.hpp"

namespace {

// A named pipe's server end, listening: a client's CreateFile on its name succeeds at once.
class PipeServer {
  public:
    explicit PipeServer(const std::string& name)
        : handle_(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 4, 4096,
                                   4096, 0, nullptr)) {}
    ~PipeServer() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;
    bool listening() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

std::string pipeName() {
    return "\\\\.\\pipe\\brightvale-regular-file-" + std::to_string(GetCurrentProcessId());
}

struct Refused {
    const char* label;
    // Makes what the path names in the directory, and returns the path.
    std::function<std::string(const ScratchDirectory&)> make;
};

void PrintTo(const Refused& r, std::ostream* out) {
    *out << r.label;
}

constexpr std::int64_t bound = 8;

const Refused refusedCases[] = {
    {"Missing", [](const ScratchDirectory& d) { return d.file("missing.fs"); }},
    {"Directory",
     [](const ScratchDirectory& d) {
         std::filesystem::create_directory(d.path() / "directory.fs");
         return d.file("directory.fs");
     }},
    {"NulDevice", [](const ScratchDirectory&) { return std::string("NUL"); }},
    {"NulDeviceInADirectory", [](const ScratchDirectory& d) { return d.file("NUL"); }},
    {"OneBytePastTheBound",
     [](const ScratchDirectory& d) { return d.write("long.fs", std::string(bound + 1, 'x')); }},
};

class RefusedPathTest : public testing::TestWithParam<Refused> {
  protected:
    ScratchDirectory directory_{"brightvale-windows-file"};
};

} // namespace

TEST_P(RefusedPathTest, IsNotOpened) {
    const std::string path = GetParam().make(directory_);
    std::int64_t size = -1;
    std::FILE* file = openRegularFile(path.c_str(), bound, &size);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(size, -1);
    if (file != nullptr) {
        std::fclose(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedPathTest, testing::ValuesIn(refusedCases),
                         [](const testing::TestParamInfo<Refused>& info) { return info.param.label; });

// A listening pipe would hand its client a handle that reads block until the server writes.
TEST(RefusedPath, NamedPipeIsNotOpened) {
    const PipeServer server(pipeName());
    ASSERT_TRUE(server.listening());
    std::int64_t size = -1;
    std::FILE* file = openRegularFile(pipeName().c_str(), bound, &size);
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) {
        std::fclose(file);
    }
}

// The bytes as they are: a "\r\n" stays two bytes and a byte 0x1a (the console's end of file) ends nothing.
TEST(OpenedFile, ReadsTheFileByteForByteUpToTheBound) {
    const ScratchDirectory directory("brightvale-windows-file");
    const std::string content("a\r\nb\x1a"
                              "c\n",
                              bound);
    const std::string path = directory.write("exact.fs", content);
    std::int64_t size = -1;
    std::FILE* file = openRegularFile(path.c_str(), bound, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(size, bound);
    std::string read(16, '\0');
    read.resize(std::fread(&read[0], 1, read.size(), file));
    std::fclose(file);
    EXPECT_EQ(read, content);
}

// The shader reader over the same refusals: its one failure line, and both texts empty.
TEST(ShaderReader, RefusesADirectoryAndTheNulDeviceWithItsLine) {
    const ScratchDirectory directory("brightvale-windows-shader");
    const std::string vertex = directory.write("shader.vs", "#version 330 core\r\nvoid main() {}\r\n");
    std::filesystem::create_directory(directory.path() / "shader.fs");
    for (const std::string& fragment : {directory.file("shader.fs"), std::string("NUL")}) {
        StdoutCapture capture;
        const ShaderSources sources = readShaderSources(vertex.c_str(), fragment.c_str());
        EXPECT_EQ(capture.text(), "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " + streamFailureText() + "\n")
            << fragment;
        EXPECT_EQ(sources.vertex, "");
        EXPECT_EQ(sources.fragment, "");
    }
    StdoutCapture capture;
    const ShaderSources sources = readShaderSources(vertex.c_str(), vertex.c_str());
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(sources.fragment, "#version 330 core\r\nvoid main() {}\r\n");
}
