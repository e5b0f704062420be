// Consoles that stop the program no longer: a reader that went away, a pipe nobody reads, a terminal stopped
// with Ctrl+S, a full disk; and the surroundings that once took it down: a shader cache on a full or
// read-only filesystem, a window resized by another program.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/support/stdout_capture.hpp"

using namespace e2e;
namespace fs = std::filesystem;

namespace {

// A descriptor of ours that a test closes when it is done with it. Moved above the numbers the harness gives
// the program's own pipes, which would otherwise replace it in the program before it is passed on.
class Descriptor {
  public:
    explicit Descriptor(int descriptor = -1)
        : descriptor_(descriptor < 0 ? -1 : fcntl(descriptor, F_DUPFD_CLOEXEC, 100)) {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    void reset() {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        descriptor_ = -1;
    }

  private:
    int descriptor_;
};

int* madePipe() {
    static int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw HarnessError("pipe failed");
    }
    return ends;
}

struct Pipe {
    Pipe() : Pipe(madePipe()) {}
    explicit Pipe(const int* ends) : readEnd(ends[0]), writeEnd(ends[1]) {}
    Descriptor readEnd;
    Descriptor writeEnd;
};

// Sends notches of the wheel with Shift held as fast as the display takes them: one echo line each, far
// more lines than a pipe, a terminal and the program's queue hold together.
void flood(ProgramSession& session, int notches) {
    session.keyDown("shift");
    const CommandResult sent =
        runCommand({"xdotool", "click", "--repeat", std::to_string(notches), "--delay", "0", "4"},
                   session.displayEnvironment(), milliseconds(120000));
    ASSERT_TRUE(sent.termination.exited && sent.termination.exitStatus == 0) << sent.errors;
    session.keyUp("shift");
}

constexpr int floodNotches = 8000;

std::vector<std::string> errorLines(ChildProcess& program) {
    return splitLines(program.errors());
}

} // namespace

// A reader that went away before the first line (`| head -n 0`): every line is dropped and the program
// runs as ever, where SIGPIPE once ended it at the version line.
TEST(Console, AReaderThatIsGoneDropsTheLinesAndTheRunGoesOn) {
    Pipe output;
    output.readEnd.reset();
    SessionOptions options;
    options.passedDescriptors = {{output.writeEnd.get(), 1}};
    ProgramSession session(options);
    session.waitUntilRunning();
    session.click(4, 3);
    EXPECT_TRUE(session.keepsDrawing());
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    EXPECT_EQ(session.program().errors(), "");
}

// A pipe that is never read fills after a few thousand lines; the frames go on, the rest of the lines are
// dropped, and Escape still ends the run.
TEST(Console, APipeNobodyReadsNeverStopsTheFrames) {
    Pipe output;
    SessionOptions options;
    options.passedDescriptors = {{output.writeEnd.get(), 1}};
    ProgramSession session(options);
    session.waitUntilRunning();
    flood(session, floodNotches);
    EXPECT_TRUE(session.keepsDrawing()) << "the frames stopped behind a full pipe";
    EXPECT_EQ(session.quit().describe(), "exit status 0");
}

// A terminal stopped with Ctrl+S takes no writes until Ctrl+Q. Meanwhile the frames go on and the lines
// that do not fit are dropped; once the terminal runs again it gets the lines kept and standard error the
// count of those dropped; stopped again, it holds up neither the frames nor Escape.
TEST(Console, ATerminalStoppedWithCtrlSNeverStopsTheFrames) {
    int master = -1;
    int terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    const Descriptor masterEnd(master);
    const Descriptor terminalEnd(terminal);
    master = masterEnd.get();
    terminal = terminalEnd.get();
    termios settings{};
    ASSERT_EQ(tcgetattr(terminal, &settings), 0);
    settings.c_iflag |= IXON;
    settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &settings), 0);
    const auto type = [&](char key) { ASSERT_EQ(write(master, &key, 1), 1); };
    type('\x13'); // Ctrl+S

    SessionOptions options;
    options.passedDescriptors = {{terminal, 1}};
    ProgramSession session(options);
    session.waitUntilRunning();
    flood(session, floodNotches);
    EXPECT_TRUE(session.keepsDrawing()) << "the frames stopped behind a stopped terminal";

    // Ctrl+Q, and a reader on the terminal from then on.
    std::atomic<bool> reading{true};
    std::atomic<long> shown{0};
    std::thread reader([&] {
        char chunk[4096];
        while (reading) {
            pollfd readable = {master, POLLIN, 0};
            if (poll(&readable, 1, 50) == 1) {
                const ssize_t count = read(master, chunk, sizeof chunk);
                if (count <= 0) {
                    break;
                }
                shown += count;
            }
        }
    });
    type('\x11');
    const bool told = session.program().waitForCaptured(
        2,
        [](const std::string& errors) {
            return errors.find("standard output took no writes for a while: ") != std::string::npos;
        },
        pictureTimeout);
    EXPECT_TRUE(told) << "standard error: " << session.program().errors();
    type('\x13');
    session.click(4, 3);
    EXPECT_TRUE(session.keepsDrawing());
    const Termination termination = session.quit();
    reading = false;
    reader.join();
    EXPECT_EQ(termination.describe(), "exit status 0");
    EXPECT_GT(shown.load(), 0);
    const std::vector<std::string> errors = errorLines(session.program());
    ASSERT_EQ(errors.size(), 1u) << session.program().errors();
    EXPECT_TRUE(startsWith(errors[0], "standard output took no writes for a while: ")) << errors[0];
    EXPECT_NE(errors[0].find(" lines were dropped"), std::string::npos) << errors[0];
}

// Standard output on a full disk: the lines are lost, which standard error says once, and the run ends with
// status 1 instead of a 0 that would claim they were written.
TEST(Console, AWriteErrorIsSaidOnceAndTheStatusIsOne) {
    const Descriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_GE(full.get(), 0);
    SessionOptions options;
    options.passedDescriptors = {{full.get(), 1}};
    ProgramSession session(options);
    session.waitUntilRunning();
    session.click(4, 5);
    EXPECT_TRUE(session.keepsDrawing());
    EXPECT_EQ(session.quit().describe(), "exit status 1");
    EXPECT_EQ(errorLines(session.program()),
              std::vector<std::string>{
                  "standard output could not be written (No space left on device): its lines are lost"});
}

namespace {

// A small tmpfs of the test's own, filled to the last block or mounted read-only, for the shader cache.
class CacheFilesystem {
  public:
    CacheFilesystem(const fs::path& mountPoint, bool readOnly) : mountPoint_(mountPoint) {
        fs::create_directories(mountPoint_);
        if (geteuid() != 0 || mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            return;
        }
        mounted_ = true;
        std::ofstream filler(mountPoint_ / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
        filler.close();
        if (readOnly) {
            mount(nullptr, mountPoint_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
        }
    }
    ~CacheFilesystem() {
        if (mounted_) {
            umount2(mountPoint_.c_str(), MNT_DETACH);
        }
    }
    CacheFilesystem(const CacheFilesystem&) = delete;
    CacheFilesystem& operator=(const CacheFilesystem&) = delete;
    bool mounted() const { return mounted_; }

  private:
    fs::path mountPoint_;
    bool mounted_ = false;
};

struct CachePlace {
    const char* name;
    const char* variable; // where the cache directory is named
    bool readOnly;
};

void PrintTo(const CachePlace& place, std::ostream* out) {
    *out << place.name;
}

class ShaderCacheTest : public ::testing::TestWithParam<CachePlace> {};

} // namespace

// Mesa maps its cache index into the cache directory; on a full filesystem the first page it touches was a
// SIGBUS right after the version line. The program now starts without the cache, and its shader check too.
TEST_P(ShaderCacheTest, ACacheThatCannotBeWrittenIsNeverFatal) {
    const CachePlace& place = GetParam();
    const ScratchDirectory scratch("brightvale-e2e-cache");
    const fs::path mountPoint = fs::path(scratch.path()) / "filesystem";
    const CacheFilesystem filesystem(mountPoint, place.readOnly);
    if (!filesystem.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    Environment environment = inheritedEnvironment();
    unsetVariable(environment, "MESA_SHADER_CACHE_DIR");
    unsetVariable(environment, "MESA_SHADER_CACHE_DISABLE");
    unsetVariable(environment, "XDG_CACHE_HOME");
    setVariable(environment, place.variable, (mountPoint / "cache").string());
    SessionOptions options;
    options.environment = environment;
    ProgramSession session(options);
    session.waitUntilRunning();
    const std::vector<std::string> lines = splitLines(session.startupOutput());
    EXPECT_EQ(lines.size(), 1u) << session.startupOutput();
    EXPECT_TRUE(session.keepsDrawing());
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    EXPECT_EQ(session.program().errors(), "");
}

INSTANTIATE_TEST_SUITE_P(Console, ShaderCacheTest,
                         ::testing::Values(CachePlace{"FullXdgCacheHome", "XDG_CACHE_HOME", false},
                                           CachePlace{"FullMesaShaderCacheDir", "MESA_SHADER_CACHE_DIR",
                                                      false},
                                           CachePlace{"ReadOnlyXdgCacheHome", "XDG_CACHE_HOME", true}),
                         [](const ::testing::TestParamInfo<CachePlace>& info) { return info.param.name; });

// Another program resizing the window far beyond the screen (the harness runs no window manager): the
// window keeps a size within the screen, the frames go on, and the driver never allocates a framebuffer of
// that size (2 GiB at 16384 x 16384; at 32767 x 32767 llvmpipe crashed).
TEST(Console, AWindowResizedByAnotherProgramStaysWithinTheScreen) {
    ProgramSession session;
    session.waitUntilRunning();
    const long before = processPeakResidentKib(session.program().pid());
    for (const char* side : {"16384", "32767"}) {
        const CommandResult resized = runCommand(
            {"xdotool", "windowsize", session.programWindow(), side, side}, session.displayEnvironment());
        ASSERT_TRUE(resized.termination.exited && resized.termination.exitStatus == 0) << resized.errors;
        EXPECT_TRUE(session.keepsDrawing()) << "after a resize to " << side;
        // The harness's screen is 1024 x 768.
        WindowGeometry geometry = session.windowGeometry();
        const auto deadline = std::chrono::steady_clock::now() + pictureTimeout;
        while ((geometry.width > 1024 || geometry.height > 768) &&
               std::chrono::steady_clock::now() < deadline) {
            session.waitForHandledInput();
            geometry = session.windowGeometry();
        }
        EXPECT_LE(geometry.width, 1024) << side;
        EXPECT_LE(geometry.height, 768) << side;
    }
    const long growth = processPeakResidentKib(session.program().pid()) - before;
    EXPECT_LT(growth, 256 * 1024) << "the peak resident size grew by " << growth << " KiB";
    EXPECT_EQ(session.quit().describe(), "exit status 0");
}
