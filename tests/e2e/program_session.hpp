// Runs the real program as a child process under a private X server and drives it the way a user does:
// keys and the mouse through XTEST (xdotool), the picture through screenshots, the console through pipes.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/clear_colour_bytes.hpp"
#include "tests/support/scratch_directory.hpp"

namespace e2e {

using std::chrono::milliseconds;

// Every wait is bounded. The sanitizer build is several times slower, so the limits are generous; the
// normal path never waits for them, since it polls.
constexpr milliseconds startTimeout{30000};
constexpr milliseconds exitTimeout{30000};
constexpr milliseconds pictureTimeout{15000};
constexpr milliseconds commandTimeout{20000};

// Raised when the harness itself cannot go on (a tool missing, a timeout); the test fails with its text.
class HarnessError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The process's own environment, as NAME=value strings, with one variable set or removed.
using Environment = std::vector<std::string>;
Environment inheritedEnvironment();
// The variable's value; empty when it is unset.
std::string variableValue(const Environment& environment, const std::string& name);
void setVariable(Environment& environment, const std::string& name, const std::string& value);
void unsetVariable(Environment& environment, const std::string& name);

// How a child process ended.
struct Termination {
    bool exited = false; // ended through exit(); otherwise killed by signalNumber
    int exitStatus = -1;
    int signalNumber = 0;
    std::string describe() const;
};

struct SpawnOptions {
    std::vector<std::string> arguments; // arguments[0] is looked up on PATH unless it holds a '/'
    Environment environment = inheritedEnvironment();
    std::string workingDirectory; // empty: the test's own
    // Descriptors of this process handed to the child under another number: (ours, the child's).
    std::vector<std::pair<int, int>> passedDescriptors;
    // Descriptors of the child, besides its standard output and error, whose writes are collected too.
    std::vector<int> capturedDescriptors;
    // Descriptors of the child closed before it starts (standard output, say, for a console closed at start).
    std::vector<int> closedDescriptors = {};
};

// A child process whose standard output and standard error are drained by a thread of ours, so it never
// blocks on a full pipe. The destructor kills it if it still runs.
class ChildProcess {
  public:
    explicit ChildProcess(const SpawnOptions& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    std::string output() const;
    std::string errors() const;
    // What the child wrote to one of SpawnOptions::capturedDescriptors.
    std::string captured(int childDescriptor) const;
    // Waits until what the child wrote to childDescriptor satisfies wanted, or the timeout passes, or the
    // child has ended and everything it wrote has been read. Returns whether wanted held.
    bool waitForCaptured(int childDescriptor, const std::function<bool(const std::string&)>& wanted,
                         milliseconds timeout);

    // The termination once the child has ended, or nothing if it is still running after the timeout.
    std::optional<Termination> waitForExit(milliseconds timeout);
    bool hasEnded();
    // SIGTERM, then SIGKILL after the grace period.
    Termination stop(milliseconds grace);

  private:
    void drain(std::vector<int> descriptors);
    bool reap(bool block);

    pid_t pid_ = -1;
    std::optional<Termination> termination_;
    std::thread reader_;
    std::atomic<bool> stopReading_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Standard output, standard error, then the captured descriptors in their order.
    std::vector<int> childDescriptors_;
    std::vector<std::string> streams_;
    bool drained_ = false;
};

struct CommandResult {
    Termination termination;
    std::string output;
    std::string errors;
};

// Runs a command to its end; kills it and raises HarnessError if it outlives the timeout.
CommandResult runCommand(const std::vector<std::string>& arguments, const Environment& environment,
                         milliseconds timeout = commandTimeout);

// A private Xvfb with one 1024 x 768 x 24 screen. -displayfd lets the server pick a free display number,
// so any number of tests can run side by side.
class VirtualDisplay {
  public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    const std::string& name() const { return name_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
};

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
    bool operator!=(const Rgb& other) const { return !(*this == other); }
};
std::string toString(Rgb colour);
// Every channel within tolerance.
bool near(Rgb a, Rgb b, int tolerance);

// The clear colour in 8 bits.
constexpr Rgb backgroundColour{clearColourBytes[0], clearColourBytes[1], clearColourBytes[2]};
bool isBackground(Rgb colour);

// An RGB picture of the program's window, row 0 at the top.
class Picture {
  public:
    Picture(int width, int height, std::vector<std::uint8_t> rgb);
    int width() const { return width_; }
    int height() const { return height_; }
    Rgb at(int x, int y) const;
    // Fraction of the pixels that are not the clear colour.
    double coverage() const;
    // Mean position of the pixels that are not the clear colour; (-1, -1) when there are none.
    std::pair<double, double> coverageCentroid() const;
    // Number of pixels for which wanted holds.
    long count(const std::function<bool(Rgb)>& wanted) const;

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> rgb_;
};

struct WindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct PictureWait {
    bool matched = false;
    Picture last{0, 0, {}};
};

struct SessionOptions {
    std::string workingDirectory; // empty: the run directory beside the executable
    Environment environment = inheritedEnvironment();
    // The frame probe's call trace (see tools/frame_probe.cpp) of start-up, this many frames and shut-down.
    bool traceCalls = false;
    int tracedFrames = 2;
    // As SpawnOptions::closedDescriptors.
    std::vector<int> closedDescriptors = {};
    // As SpawnOptions::passedDescriptors: (ours, 1) makes one of ours the program's standard output.
    std::vector<std::pair<int, int>> passedDescriptors = {};
    // A command that runs the program (one that ends by executing it, such as setpriv or prlimit).
    std::vector<std::string> commandPrefix = {};
    // Where the executable and the frame probe are taken from: empty, the build tree; otherwise a copy made
    // by copyRunDirectory.
    std::string programDirectory = {};
};

// One run of the program on a display of its own, and the user's hands on it.
class ProgramSession {
  public:
    explicit ProgramSession(SessionOptions options = {});
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    ChildProcess& program() { return *program_; }
    Environment displayEnvironment() const;

    // Waits for the first presented frame and the window showing it (the clear colour in its corners):
    // from then on the callbacks are installed and input reaches the program.
    void waitUntilRunning();
    // Waits until the program has finished two event polls and then presented a frame: whatever input
    // reached the display before the call has been handled by then, and the frame shows its effect.
    void waitForHandledInput();
    // Waits for handled input twice; whether frames were presented meanwhile: the program draws on.
    bool keepsDrawing();
    // Frames presented so far.
    long presentedFrames() const;
    // The call trace so far, one call per line (SessionOptions::traceCalls).
    std::vector<std::string> callTrace() const;
    // Everything printed up to the first frame.
    const std::string& startupOutput() const { return startupOutput_; }
    // What was printed since the first frame.
    std::string outputSinceStartup() const;

    // The ids of the windows titled exactly "Brightvale_Lighting_Maps".
    std::vector<std::string> programWindows();
    // The one program window, searched for again while a search misses it; throws after the start-up timeout.
    std::string programWindow();
    WindowGeometry windowGeometry();
    std::string windowName();

    Picture screenshot();
    // Takes screenshots until wanted holds for one, or the timeout passes.
    PictureWait waitForPicture(const std::function<bool(const Picture&)>& wanted,
                               milliseconds timeout = pictureTimeout);

    // Input, through XTEST. Each step waits until the program has handled it (waitForHandledInput), so
    // the program sees the steps in order and in separate frames.
    void keyDown(const std::string& key);
    void keyUp(const std::string& key);
    void tapKey(const std::string& key);
    // Wheel button 4 scrolls up (y offset +1), 5 down.
    void click(int button, int repeat = 1);
    // Holds a key until the display's key repeat has set in and the program has had a repeat (the frame
    // probe marks it), then releases it; throws if no repeat arrives.
    void holdKey(const std::string& key);
    // Turns the view by the given cursor distances (rightward and downward positive). The program
    // centres the captured cursor after every event poll, so the distance is sent in steps that each
    // start from the centre.
    void turnView(int dx, int dy);
    // The first cursor event only sets the reference point; this spends it.
    void primeMouseLook();

    // Presses Escape and waits for the program to end; kills it after the timeout.
    Termination quit();
    // Waits for the program to end by itself.
    Termination waitForExit();

  private:
    void xdotool(const std::vector<std::string>& arguments);
    void requireRunning(const char* during);
    std::pair<int, int> pointerPosition();
    void waitForPointerAt(int x, int y);

    VirtualDisplay display_;
    ScratchDirectory scratch_{"brightvale-e2e"};
    std::unique_ptr<ChildProcess> program_;
    std::string startupOutput_;
    std::optional<WindowGeometry> geometry_;
    int screenshotCount_ = 0;
};

// The run directory: the executable beside its shader pair and resources/.
std::string runDirectory();
std::string programPath();
// The library that the sessions preload into the program to see its frames and calls.
std::string frameProbePath();
// Copies the run directory (its links followed) and the frame probe into the directory, every file readable
// and the programs runnable by every user, for a run as a user who cannot reach the build tree (a clone in
// root's home, mode 700). Throws HarnessError when a copy fails.
void copyRunDirectory(const std::filesystem::path& to);
// The program's descriptors for the probe's frame marks and call trace.
constexpr int frameProbeDescriptor = 3;
constexpr int callTraceDescriptor = 4;

bool startsWith(const std::string& text, const std::string& prefix);

// The peak resident size (VmHWM) of a running process, in KiB; -1 if it cannot be read.
long processPeakResidentKib(pid_t pid);
// The largest peak resident size, in KiB, among the children of this process that have ended and been
// collected, each counted with the descendants it collected itself (a program's forked worker, say).
long collectedChildrenPeakResidentKib();

} // namespace e2e
