// Runs the real program as a child process under a private X server and drives it the way a user does.
#include "tests/e2e/program_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tests/support/stdout_capture.hpp"

// Starts child processes, collects what they write, and steers a graphical program through a
// virtual display. A ChildProcess gives the read ends of its pipes to a reader thread, which fills
// the streams under a mutex and signals a condition variable that the waiting methods sleep on.
// ProgramSession preloads a probe into the program and reads its marks: 'S' for a presented frame,
// 'P' for a finished event poll, 'R' for a key repeat. Input goes in through xdotool and pictures
// come back through import. Call waitUntilRunning before sending input, since it records the
// start-up output and the window geometry that later calls rely on.
extern char** environ;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

void sleepFor(milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// Joins with single spaces and no quoting, so {"a b"} and {"a", "b"} look the same. That is good
// enough for messages; nothing is executed from the result.
std::string commandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        line += (line.empty() ? "" : " ") + argument;
    }
    return line;
}

// The result points into the given strings, so they must outlive it and stay unchanged while it is
// in use. The closing null is how the spawn functions find the end of an argument or environment
// list.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        result.push_back(const_cast<char*>(text.c_str()));
    }
    result.push_back(nullptr);
    return result;
}

// Setting the number to -1 makes a second call harmless and lets drain recognise a stream that has
// ended.
void closeDescriptor(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// Both ends close on exec: a child gets only what the spawn's file actions give it.
void openPipe(int (&descriptors)[2]) {
    // pipe2 sets the flag in the same step that creates the pipe. With a separate fcntl, a spawn
    // on another thread could inherit a write end in between, and the reader would then not see
    // end of file.
    if (pipe2(descriptors, O_CLOEXEC) != 0) {
        throw HarnessError(std::string("pipe2: ") + std::strerror(errno));
    }
}

// Finds the first line that begins with the name and "=", so "X" matches "X=12" but not "MAX=12".
// A value that is not a number leaves as the exception of std::stoi, not as a HarnessError.
int parseShellValue(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (startsWith(line, name + "=")) {
            return std::stoi(line.substr(name.size() + 1));
        }
    }
    throw HarnessError("no " + name + " in: " + text);
}

} // namespace

// --- Environment -------------------------------------------------------------------------------------

Environment inheritedEnvironment() {
    // This is a copy: changing it affects the children it is given to, not the test process
    // itself.
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment.emplace_back(*entry);
    }
    return environment;
}

void unsetVariable(Environment& environment, const std::string& name) {
    // The "=" belongs to the prefix so that removing "DISPLAY" leaves a variable such as
    // "DISPLAY_MODE=1" alone. Repeated entries of the same name all go.
    const std::string prefix = name + "=";
    environment.erase(std::remove_if(environment.begin(), environment.end(),
                                     [&](const std::string& entry) { return startsWith(entry, prefix); }),
                      environment.end());
}

// An unset variable and one set to nothing both give the empty string, so callers cannot tell them
// apart.
std::string variableValue(const Environment& environment, const std::string& name) {
    const std::string prefix = name + "=";
    for (const std::string& entry : environment) {
        if (startsWith(entry, prefix)) {
            return entry.substr(prefix.size());
        }
    }
    return "";
}

void setVariable(Environment& environment, const std::string& name, const std::string& value) {
    // Dropping the old entry first keeps the name unique; with two entries, the child's getenv
    // could return the older one.
    unsetVariable(environment, name);
    environment.push_back(name + "=" + value);
}

std::string Termination::describe() const {
    // The two numbers are exclusive: exitStatus has a meaning only if exited is true, signalNumber
    // only if it is false.
    if (exited) {
        return "exit status " + std::to_string(exitStatus);
    }
    return "killed by signal " + std::to_string(signalNumber) + " (" + strsignal(signalNumber) + ")";
}

// --- ChildProcess ------------------------------------------------------------------------------------

ChildProcess::ChildProcess(const SpawnOptions& options) {
    // Checked before a pipe is opened, so there is nothing to close yet, and arguments[0] can be
    // used further down.
    if (options.arguments.empty()) {
        throw HarnessError("no command given");
    }
    // One pipe for each collected descriptor of the child: standard output, standard error, the rest.
    childDescriptors_ = {1, 2};
    // The same index k stands for one descriptor in childDescriptors_, pipes and streams_: 0 is
    // standard output, 1 is standard error, and the extra ones begin at 2. captured relies on that
    // order.
    childDescriptors_.insert(childDescriptors_.end(), options.capturedDescriptors.begin(),
                             options.capturedDescriptors.end());
    // Sized before the reader thread exists and not resized later, so the mutex has to guard just
    // the text in the streams.
    streams_.resize(childDescriptors_.size());
    std::vector<std::array<int, 2>> pipes(childDescriptors_.size());
    for (auto& ends : pipes) {
        int descriptors[2];
        openPipe(descriptors);
        ends = {descriptors[0], descriptors[1]};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Reading standard input gives end of file at once, so a child cannot wait for the terminal of
    // the test run or take its input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    for (std::size_t k = 0; k < pipes.size(); ++k) {
        // The copy made by dup2 does not close on exec, while the pipe's original number does, so
        // the child keeps just the wanted number.
        posix_spawn_file_actions_adddup2(&actions, pipes[k][1], childDescriptors_[k]);
    }
    // dup2 onto the same number would leave close-on-exec set, so such a descriptor goes through a copy.
    std::vector<int> copies;
    for (const auto& [ours, theirs] : options.passedDescriptors) {
        int source = ours;
        if (source == theirs) {
            // Takes the lowest free number from 100 up, clear of low targets such as the 3 that
            // VirtualDisplay uses.
            source = fcntl(ours, F_DUPFD_CLOEXEC, 100);
            copies.push_back(source);
        }
        posix_spawn_file_actions_adddup2(&actions, source, theirs);
    }
    // File actions run in the order they were added, so closing comes after the copies. Listing 1
    // here, for example, takes away the standard output just set up, and the reader sees that
    // stream end.
    for (int closed : options.closedDescriptors) {
        posix_spawn_file_actions_addclose(&actions, closed);
    }
    if (!options.workingDirectory.empty()) {
        // The change of directory happens in the child before the program is executed; the test
        // process stays where it is.
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    }

    // The child starts with no blocked signals and the default handling of the ones we send or cause.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signalNumber : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD}) {
        // An ignored signal stays ignored across exec, unlike one with a handler. Without this a
        // test process that ignores SIGPIPE would pass that on to the child.
        sigaddset(&defaults, signalNumber);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the default set take effect only when their flags are given.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv = pointers(options.arguments);
    std::vector<char*> envp = pointers(options.environment);
    // A bare name such as "Xvfb" is looked up on PATH; a name with a slash is taken as a path.
    const bool searchPath = options.arguments[0].find('/') == std::string::npos;
    const int result = searchPath
                           ? posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data())
                           : posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int copy : copies) {
        // The child has its own duplicates by now. The descriptors the caller passed in remain
        // open and remain the caller's to close.
        close(copy);
    }
    std::vector<int> readEnds;
    for (const auto& ends : pipes) {
        // The parent must not hold a write end: the read end reports end of file only when the
        // last writer is gone, and drained_ depends on that.
        close(ends[1]);
        readEnds.push_back(ends[0]);
    }
    if (result != 0) {
        // No reader thread has been started on this path, so the read ends have to be closed here.
        for (int descriptor : readEnds) {
            close(descriptor);
        }
        pid_ = -1;
        // The spawn functions return the error number instead of setting errno, hence
        // strerror(result).
        throw HarnessError("cannot start " + options.arguments[0] + ": " + std::strerror(result));
    }
    // Started last, when childDescriptors_ and streams_ are complete. From here on the thread owns
    // the read ends and closes them.
    reader_ = std::thread(&ChildProcess::drain, this, std::move(readEnds));
}

ChildProcess::~ChildProcess() {
    // A child that was already collected must not be signalled, because the system may have given
    // its pid to another process. The blocking reap keeps a killed child from staying behind as a
    // zombie.
    if (pid_ > 0 && !termination_) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    {
        // A grandchild could keep a pipe open; the reader is not waited for beyond a moment.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(2), [this] { return drained_; });
    }
    // The reader looks at this flag at least after each 50 ms poll, so the join is short even if a
    // pipe is still held open.
    stopReading_ = true;
    if (reader_.joinable()) {
        reader_.join();
    }
}

// Runs on the reader thread. It reads each pipe until its end, so a child that writes a lot does
// not block on a full pipe while the test is busy elsewhere. An ended pipe becomes -1 in the list
// instead of being removed, which keeps k equal to the stream's index.
void ChildProcess::drain(std::vector<int> descriptors) {
    char buffer[4096];
    const auto open = [&] {
        return std::any_of(descriptors.begin(), descriptors.end(), [](int d) { return d >= 0; });
    };
    while (!stopReading_ && open()) {
        std::vector<pollfd> watched;
        // Maps a position in the poll list back to the stream. If stream 0 has ended and 1 and 2
        // are open, watched has two entries and which is {1, 2}.
        std::vector<std::size_t> which;
        for (std::size_t k = 0; k < descriptors.size(); ++k) {
            if (descriptors[k] >= 0) {
                watched.push_back({descriptors[k], POLLIN, 0});
                which.push_back(k);
            }
        }
        // Both a timeout and an interrupted poll return to the loop condition, which is where
        // stopReading_ is noticed.
        if (poll(watched.data(), watched.size(), 50) <= 0) {
            continue;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // POLLHUP can come without POLLIN once the writers are gone. It still has to lead to a
            // read, whose result of 0 closes the descriptor; otherwise the loop would spin on it.
            if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const std::size_t k = which[i];
            const ssize_t got = read(descriptors[k], buffer, sizeof buffer);
            if (got > 0) {
                // The lock is held just for the append, not during poll or read, so output() and
                // the waiting methods are not held up by a silent child.
                std::lock_guard<std::mutex> lock(mutex_);
                streams_[k].append(buffer, static_cast<std::size_t>(got));
                changed_.notify_all();
            } else if (got == 0 || errno != EINTR) {
                // An interrupted read is tried again on the next round; end of file and other
                // errors end the stream.
                closeDescriptor(descriptors[k]);
            }
        }
    }
    // Closes what is still open when stopReading_ ended the loop early. drained_ is set in that
    // case too, so it means that no more text will come, not that each pipe reached its end.
    for (int& descriptor : descriptors) {
        closeDescriptor(descriptor);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    drained_ = true;
    changed_.notify_all();
}

// Returns a copy made under the lock, because the reader may still be appending. While the child
// runs, this is what has arrived so far.
std::string ChildProcess::output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_[0];
}

std::string ChildProcess::errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_[1];
}

std::string ChildProcess::captured(int childDescriptor) const {
    const auto found = std::find(childDescriptors_.begin(), childDescriptors_.end(), childDescriptor);
    // Positions 0 and 1 are standard output and standard error, which have their own methods;
    // asking for them here is refused like an unknown descriptor.
    if (found == childDescriptors_.end() || found - childDescriptors_.begin() < 2) {
        throw HarnessError("descriptor " + std::to_string(childDescriptor) + " is not collected");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return streams_[static_cast<std::size_t>(found - childDescriptors_.begin())];
}

// The condition is given the whole stream from its beginning, not just the new part. It runs with
// mutex_ held, so it must not call output, errors or captured on the same child: that would lock
// the mutex twice.
bool ChildProcess::waitForCaptured(int childDescriptor, const std::function<bool(const std::string&)>& wanted,
                                   milliseconds timeout) {
    const auto found = std::find(childDescriptors_.begin(), childDescriptors_.end(), childDescriptor);
    if (found == childDescriptors_.end()) {
        throw HarnessError("descriptor " + std::to_string(childDescriptor) + " is not collected");
    }
    const std::size_t k = static_cast<std::size_t>(found - childDescriptors_.begin());
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait also ends when the reader is done, since no further text can satisfy the condition.
    // Testing the condition again then makes the answer false for a child that ended without
    // writing the wanted text.
    return changed_.wait_for(lock, timeout, [&] { return wanted(streams_[k]) || drained_; }) &&
           wanted(streams_[k]);
}

bool ChildProcess::reap(bool block) {
    // A child can be collected with waitpid just once, so the result is kept and later calls
    // answer from it.
    if (termination_) {
        return true;
    }
    int status = 0;
    pid_t result;
    do {
        result = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (result < 0 && errno == EINTR);
    // Without blocking, 0 means that the child is still running; a failed waitpid also gives
    // false.
    if (result != pid_) {
        return false;
    }
    Termination termination;
    termination.exited = WIFEXITED(status);
    // The field that does not apply gets a neutral value: status -1 for a child killed by a
    // signal, signal 0 for one that exited.
    termination.exitStatus = termination.exited ? WEXITSTATUS(status) : -1;
    termination.signalNumber = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    termination_ = termination;
    return true;
}

bool ChildProcess::hasEnded() {
    // Also collects the child if it has just ended. The reader may still be behind at that moment;
    // waitForExit is the call that lets it catch up.
    return reap(false);
}

std::optional<Termination> ChildProcess::waitForExit(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // The child is checked before the clock, so a timeout of zero still reports one that has
    // already ended.
    while (!reap(false)) {
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        sleepFor(milliseconds(10));
    }
    // Whatever the child wrote before it ended is still in the pipes; let the reader finish it.
    std::unique_lock<std::mutex> lock(mutex_);
    // These up to 5 seconds come on top of the timeout. They are limited because a grandchild may
    // hold a pipe open, and the termination is returned even if the reader is not done.
    changed_.wait_for(lock, std::chrono::seconds(5), [this] { return drained_; });
    return termination_;
}

// Asks with SIGTERM first, and uses SIGKILL if the child is still there after the grace period. A
// child that had ended before keeps its original termination, and one that handles SIGTERM may
// report an ordinary exit status.
Termination ChildProcess::stop(milliseconds grace) {
    if (!reap(false)) {
        kill(pid_, SIGTERM);
        if (!waitForExit(grace)) {
            kill(pid_, SIGKILL);
            reap(true);
        }
    }
    return *termination_;
}

// A non-zero status or a death by signal is returned, not thrown, so the caller has to look at the
// termination. Failing to start and running out of time are thrown.
CommandResult runCommand(const std::vector<std::string>& arguments, const Environment& environment,
                         milliseconds timeout) {
    SpawnOptions options;
    options.arguments = arguments;
    options.environment = environment;
    ChildProcess child(options);
    const std::optional<Termination> termination = child.waitForExit(timeout);
    if (!termination) {
        child.stop(milliseconds(1000));
        throw HarnessError("'" + commandLine(arguments) + "' did not finish within " +
                           std::to_string(timeout.count()) + " ms");
    }
    // Read after waitForExit, which gave the reader time to take in what the command wrote last.
    return {*termination, child.output(), child.errors()};
}

// --- VirtualDisplay ----------------------------------------------------------------------------------

VirtualDisplay::VirtualDisplay() {
    int ready[2];
    openPipe(ready);
    SpawnOptions options;
    // With -displayfd the server picks a free display number itself and writes it to descriptor 3,
    // so parallel runs do not collide. -noreset keeps it from resetting when the last client
    // leaves, which matters because xdotool and import connect only briefly.
    options.arguments = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                         "1024x768x24", "-nolisten",  "tcp", "-noreset"};
    options.passedDescriptors = {{ready[1], 3}};
    try {
        server_ = std::make_unique<ChildProcess>(options);
    } catch (...) {
        close(ready[0]);
        close(ready[1]);
        throw;
    }
    // With our write end closed, a server that dies makes the read return 0 instead of leaving the
    // pipe open with nobody writing.
    close(ready[1]);

    // The server writes its display number once it accepts connections.
    std::string number;
    const auto deadline = Clock::now() + startTimeout;
    // The number may arrive in pieces, so reading goes on until its newline. The 100 ms poll lets
    // the loop also notice the deadline or a server that has ended.
    while (number.find('\n') == std::string::npos) {
        pollfd watched = {ready[0], POLLIN, 0};
        if (poll(&watched, 1, 100) > 0) {
            char buffer[32];
            const ssize_t got = read(ready[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            number.append(buffer, static_cast<std::size_t>(got));
        }
        if (Clock::now() > deadline || server_->hasEnded()) {
            break;
        }
    }
    close(ready[0]);
    // Keeps just the digits: "99\n" becomes "99", and the display name ":99".
    number.erase(std::remove_if(number.begin(), number.end(), [](char c) { return c < '0' || c > '9'; }),
                 number.end());
    if (number.empty()) {
        server_->stop(milliseconds(2000));
        throw HarnessError("Xvfb did not report a display: " + server_->errors());
    }
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    // The SIGTERM that stop sends first lets the server remove its lock file and socket; the
    // destructor of ChildProcess would kill it outright.
    server_->stop(milliseconds(5000));
}

// --- Pictures ----------------------------------------------------------------------------------------

std::string toString(Rgb colour) {
    return "(" + std::to_string(colour.r) + ", " + std::to_string(colour.g) + ", " +
           std::to_string(colour.b) + ")";
}

// Compares each channel by itself, with the tolerance included: (10, 20, 30) and (12, 20, 30) are
// near at tolerance 2 but not at 1.
bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

bool isBackground(Rgb colour) {
    // One step of difference per channel is allowed, so a clear colour that was rounded the other
    // way still counts as background.
    return near(colour, backgroundColour, 1);
}

// The bytes must be 3 * width * height, row by row from the top; the size is not checked here, and
// at depends on it.
Picture::Picture(int width, int height, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb)) {}

// Coordinates are not checked, so callers keep 0 <= x < width and 0 <= y < height. In a picture 10
// pixels wide, (2, 1) starts at byte 3 * (1 * 10 + 2) = 36.
Rgb Picture::at(int x, int y) const {
    const std::size_t i =
        3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x));
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

long Picture::count(const std::function<bool(Rgb)>& wanted) const {
    long n = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            n += wanted(at(x, y)) ? 1 : 0;
        }
    }
    return n;
}

// The share of pixels that are not background, from 0 to 1: 5000 such pixels in a 200 x 100
// picture give 0.25. An empty picture gives 0 instead of dividing by zero.
double Picture::coverage() const {
    if (width_ == 0 || height_ == 0) {
        return 0.0;
    }
    const long covered = count([](Rgb colour) { return !isBackground(colour); });
    return static_cast<double>(covered) / (static_cast<double>(width_) * height_);
}

// The mean position of the pixels that are not background, in pixels with y growing downwards: (2,
// 4) and (4, 4) alone give (3, 4). With none it returns (-1, -1), which no real pixel position can
// produce.
std::pair<double, double> Picture::coverageCentroid() const {
    double sumX = 0.0;
    double sumY = 0.0;
    long n = 0;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            if (!isBackground(at(x, y))) {
                sumX += x;
                sumY += y;
                ++n;
            }
        }
    }
    if (n == 0) {
        return {-1.0, -1.0};
    }
    return {sumX / static_cast<double>(n), sumY / static_cast<double>(n)};
}

// --- ProgramSession ----------------------------------------------------------------------------------

std::string runDirectory() {
    return BRIGHTVALE_RUN_DIR;
}

std::string programPath() {
    return runDirectory() + "/Brightvale_Lighting_Maps";
}

std::string frameProbePath() {
    return std::string(BRIGHTVALE_TOOLS_DIR) + "/libframe_probe.so";
}

// The target directory must exist already. The probe is put beside the program, where
// ProgramSession looks for it when programDirectory is set. The first failure skips the steps
// after it and ends in the one HarnessError at the bottom.
void copyRunDirectory(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(runDirectory(), error)) {
        fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive, error);
        if (error) {
            break;
        }
    }
    if (!error) {
        fs::copy(frameProbePath(), to, error);
    }
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms runnable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    for (auto entry = fs::recursive_directory_iterator(to, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        // Directories need the execute bit to be entered, and files get it only if their owner
        // could already run them. Bits are added, not replaced: 0700 becomes 0755 and 0600 becomes
        // 0644.
        const bool program = entry->is_directory() ||
                             (entry->status().permissions() & fs::perms::owner_exec) != fs::perms::none;
        fs::permissions(entry->path(), program ? readable | runnable : readable, fs::perm_options::add,
                        error);
    }
    if (!error) {
        // The recursive iterator visits what is inside the directory but not the directory itself.
        fs::permissions(to, readable | runnable, fs::perm_options::add, error);
    }
    if (error) {
        throw HarnessError("cannot copy the run directory to " + to.string() + ": " + error.message());
    }
}

bool startsWith(const std::string& text, const std::string& prefix) {
    // compare cuts the range at the end of the text, so a text shorter than the prefix is simply
    // no match, and an empty prefix matches everything.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Launches the program and returns without waiting for a window or frame; waitUntilRunning does
// that. A command prefix comes before the program's path, so the prefix command is the direct
// child that gets signalled and collected.
ProgramSession::ProgramSession(SessionOptions options) {
    SpawnOptions spawn;
    spawn.arguments = options.commandPrefix;
    const std::string& copy = options.programDirectory;
    spawn.arguments.push_back(copy.empty() ? programPath() : copy + "/Brightvale_Lighting_Maps");
    spawn.environment = std::move(options.environment);
    setVariable(spawn.environment, "DISPLAY", display_.name());
    // Without a Wayland display to find, a windowing library that supports both systems has to use
    // the X server set above.
    unsetVariable(spawn.environment, "WAYLAND_DISPLAY");
    spawn.workingDirectory = !options.workingDirectory.empty() ? options.workingDirectory
                             : !copy.empty()                   ? copy
                                                               : runDirectory();
    // LD_PRELOAD splits its list at spaces, LD_LIBRARY_PATH only at colons: the probe is preloaded by name
    // from its directory, so that a build tree in a path with spaces works.
    const std::string libraryPath = variableValue(spawn.environment, "LD_LIBRARY_PATH");
    // Our directory goes first so that its probe is found before another of the same name. The
    // colon is added only if a list follows, because an empty element would mean the current
    // directory.
    setVariable(spawn.environment, "LD_LIBRARY_PATH",
                (copy.empty() ? std::string(BRIGHTVALE_TOOLS_DIR) : copy) +
                    (libraryPath.empty() ? "" : ":" + libraryPath));
    // Replaces an inherited preload list. A command prefix gets this environment too, so the probe
    // is also loaded into a dynamically linked prefix command.
    setVariable(spawn.environment, "LD_PRELOAD", "libframe_probe.so");
    setVariable(spawn.environment, "BRIGHTVALE_FRAME_PROBE_FD", std::to_string(frameProbeDescriptor));
    spawn.capturedDescriptors = {frameProbeDescriptor};
    spawn.closedDescriptors = options.closedDescriptors;
    spawn.passedDescriptors = options.passedDescriptors;
    // Without tracing, the descriptor is not collected and callTrace throws.
    if (options.traceCalls) {
        setVariable(spawn.environment, "BRIGHTVALE_CALL_TRACE_FD", std::to_string(callTraceDescriptor));
        setVariable(spawn.environment, "BRIGHTVALE_CALL_TRACE_FRAMES", std::to_string(options.tracedFrames));
        spawn.capturedDescriptors.push_back(callTraceDescriptor);
    }
    // The probe carries no sanitizer runtime and is loaded before the sanitized program's own.
    const std::string sanitizerOptions = variableValue(spawn.environment, "ASAN_OPTIONS");
    // Appended to options already set: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0".
    setVariable(spawn.environment, "ASAN_OPTIONS",
                (sanitizerOptions.empty() ? "" : sanitizerOptions + ":") + "verify_asan_link_order=0");
    program_ = std::make_unique<ChildProcess>(spawn);
}

ProgramSession::~ProgramSession() {
    if (program_ && !program_->hasEnded()) {
        program_->stop(milliseconds(2000));
    }
}

// Built from the test's own environment, not the program's, so the tools do not load the probe
// that the session preloads.
Environment ProgramSession::displayEnvironment() const {
    Environment environment = inheritedEnvironment();
    setVariable(environment, "DISPLAY", display_.name());
    return environment;
}

// Returns when xdotool has finished, which says nothing about whether the program has seen the
// input. Callers that need this follow up with waitForHandledInput.
void ProgramSession::xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {"xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CommandResult result = runCommand(command, displayEnvironment());
    if (!result.termination.exited || result.termination.exitStatus != 0) {
        throw HarnessError("'" + commandLine(command) + "' failed (" + result.termination.describe() +
                           "): " + result.errors);
    }
}

// The text completes "the program ended while ...", so pass a phrase such as "holding a key".
void ProgramSession::requireRunning(const char* during) {
    if (program_->hasEnded()) {
        // The child was collected just above, so a zero timeout suffices. The call still matters,
        // as it lets the reader finish before the output goes into the message.
        const Termination termination = *program_->waitForExit(milliseconds(0));
        throw HarnessError(std::string("the program ended while ") + during + " (" + termination.describe() +
                           ")\nstandard output:\n" + program_->output() + "\nstandard error:\n" +
                           program_->errors());
    }
}

std::vector<std::string> ProgramSession::programWindows() {
    const CommandResult result =
        runCommand({"xdotool", "search", "--name", "^Brightvale_Lighting_Maps$"}, displayEnvironment());
    // Status 1 means that no window matched.
    if (!result.termination.exited || result.termination.exitStatus > 1) {
        throw HarnessError("xdotool search failed: " + result.errors);
    }
    return ::splitLines(result.output);
}

std::string ProgramSession::programWindow() {
    // A search that meets a window being destroyed (the shader check's worker ends about when the first frame
    // is up) can miss the others, so a miss is searched again until the start-up timeout.
    const auto searchStarted = std::chrono::steady_clock::now();
    for (;;) {
        const std::vector<std::string> windows = programWindows();
        // None and several are both treated as a passing state and searched again; the count of
        // the last search goes into the error.
        if (windows.size() == 1) {
            return windows[0];
        }
        if (std::chrono::steady_clock::now() - searchStarted > startTimeout) {
            throw HarnessError("expected one program window, found " + std::to_string(windows.size()));
        }
        sleepFor(milliseconds(20));
    }
}

WindowGeometry ProgramSession::windowGeometry() {
    // With --shell, xdotool prints lines such as "WIDTH=800". The position is relative to the root
    // window, which is what screenshot and turnView need.
    const CommandResult result =
        runCommand({"xdotool", "getwindowgeometry", "--shell", programWindow()}, displayEnvironment());
    WindowGeometry geometry;
    geometry.x = parseShellValue(result.output, "X");
    geometry.y = parseShellValue(result.output, "Y");
    geometry.width = parseShellValue(result.output, "WIDTH");
    geometry.height = parseShellValue(result.output, "HEIGHT");
    return geometry;
}

std::string ProgramSession::windowName() {
    const CommandResult result =
        runCommand({"xdotool", "getwindowname", programWindow()}, displayEnvironment());
    std::string name = result.output;
    // Takes off the one newline that xdotool adds and leaves other white space in the title alone.
    if (!name.empty() && name.back() == '\n') {
        name.pop_back();
    }
    return name;
}

// Waits in three steps: a presented frame, the window's geometry, then the picture on the display.
// A frame presented before the call counts, because the marks are searched from the beginning.
void ProgramSession::waitUntilRunning() {
    const auto presented = [](const std::string& marks) { return marks.find('S') != std::string::npos; };
    if (!program_->waitForCaptured(frameProbeDescriptor, presented, startTimeout)) {
        // Its pipes close as it ends, a moment before it can be collected.
        program_->waitForExit(milliseconds(5000));
        requireRunning("waiting for its first frame");
        throw HarnessError("no frame was presented within " + std::to_string(startTimeout.count()) + " ms");
    }
    // The frame is up: start-up printed all it has to say, the callbacks are installed.
    startupOutput_ = program_->output();
    // Must come before waitForPicture: screenshot cuts out this area, and the corners tested below
    // would otherwise be those of the whole screen.
    geometry_ = windowGeometry();
    // What the display shows of it: the clear colour in the corners.
    const auto shown = [](const Picture& picture) {
        // Looks two pixels in from opposite corners. Sizes above 4 keep both points inside the
        // picture: at width 5, both 2 and w - 3 are column 2.
        const int w = picture.width();
        const int h = picture.height();
        return w > 4 && h > 4 && isBackground(picture.at(2, 2)) && isBackground(picture.at(w - 3, h - 3));
    };
    if (!waitForPicture(shown).matched) {
        throw HarnessError("the window never showed the clear colour");
    }
}

void ProgramSession::waitForHandledInput() {
    requireRunning("handling input");
    // Marks up to here are older than the call and do not count, so call this after the input has
    // been sent.
    const std::size_t from = program_->captured(frameProbeDescriptor).size();
    // The first poll to finish may have started before the input arrived; the second cannot have.
    const auto handled = [from](const std::string& marks) {
        const std::size_t first = marks.find('P', from);
        // The test for npos is needed because npos + 1 wraps to 0 and would restart the search at
        // the beginning. As an example, new marks "SPSPS" satisfy the condition through their last
        // 'S', while "SPSP" still lacks the frame after the second poll.
        const std::size_t second = first == std::string::npos ? first : marks.find('P', first + 1);
        return second != std::string::npos && marks.find('S', second + 1) != std::string::npos;
    };
    if (!program_->waitForCaptured(frameProbeDescriptor, handled, pictureTimeout)) {
        requireRunning("handling input");
        throw HarnessError("the program presented no frame after the input within " +
                           std::to_string(pictureTimeout.count()) + " ms");
    }
}

// A program that stalls or ends makes one of the waits throw, so failure normally shows up as a
// HarnessError rather than as false.
bool ProgramSession::keepsDrawing() {
    const long before = presentedFrames();
    waitForHandledInput();
    waitForHandledInput();
    return presentedFrames() > before;
}

long ProgramSession::presentedFrames() const {
    const std::string marks = program_->captured(frameProbeDescriptor);
    return static_cast<long>(std::count(marks.begin(), marks.end(), 'S'));
}

std::vector<std::string> ProgramSession::callTrace() const {
    return ::splitLines(program_->captured(callTraceDescriptor));
}

std::string ProgramSession::outputSinceStartup() const {
    const std::string everything = program_->output();
    // Before waitUntilRunning the start-up text is empty and the whole output is returned. The min
    // keeps the start within the string, as substr throws beyond its end.
    return everything.substr(std::min(startupOutput_.size(), everything.size()));
}

namespace {

// The binary PPM that ImageMagick's import writes at depth 8: "P6", width, height and 255, each after white
// space (or a comment), one byte of white space, then the RGB rows. False for anything else.
bool readPpm(const std::string& path, int& width, int& height, std::vector<unsigned char>& rgb) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    file >> magic;
    int values[3] = {0, 0, 0};
    for (int& value : values) {
        // White space and comment lines may stand before each of the three numbers, so they are
        // skipped each time.
        while (file >> std::ws && file.peek() == '#') {
            file.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        file >> value;
    }
    width = values[0];
    height = values[1];
    // The size is tested before it is used to allocate the pixel buffer.
    if (!file || magic != "P6" || width <= 0 || height <= 0 || values[2] != 255) {
        return false;
    }
    // Skips exactly one byte. Skipping white space in general could swallow pixel bytes that
    // happen to have such a value.
    file.get();
    rgb.resize(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    file.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // A file that ends early sets the stream's fail state, so a truncated picture gives false.
    return static_cast<bool>(file);
}

} // namespace

// Captures the root window, so the result shows what is really on the display, and then cuts out
// the program's window. Before the geometry is known, it returns the whole screen.
Picture ProgramSession::screenshot() {
    // Uncompressed 8-bit PPM: about twice as fast to write as PNG, and read here in a few lines.
    const std::string file = scratch_.file("screenshot-" + std::to_string(screenshotCount_++) + ".ppm");
    const CommandResult result =
        runCommand({"import", "-window", "root", "-depth", "8", "ppm:" + file}, displayEnvironment());
    if (!result.termination.exited || result.termination.exitStatus != 0) {
        throw HarnessError("import failed: " + result.errors);
    }
    int width = 0;
    int height = 0;
    std::vector<unsigned char> screen;
    const bool read = readPpm(file, width, height, screen);
    // Removed before the result is examined, so an unreadable screenshot does not stay behind
    // either.
    std::filesystem::remove(file);
    if (!read) {
        throw HarnessError("cannot read the screenshot " + file);
    }
    const unsigned char* data = screen.data();
    // Only the program's window is of interest.
    WindowGeometry area = geometry_.value_or(WindowGeometry{0, 0, width, height});
    // Cuts off what hangs over the right or bottom edge: on a screen 1024 wide, a window at x =
    // 300 with width 800 yields 724 columns.
    area.width = std::min(area.width, width - area.x);
    area.height = std::min(area.height, height - area.y);
    std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(area.width) *
                                  static_cast<std::size_t>(area.height));
    for (int y = 0; y < area.height; ++y) {
        // The source row is found with the screen's width, the target row with the window's;
        // mixing them up would shear the picture.
        const unsigned char* row =
            data + 3 * (static_cast<std::size_t>(y + area.y) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(area.x));
        std::copy(row, row + 3 * area.width, rgb.begin() + 3 * static_cast<std::ptrdiff_t>(y) * area.width);
    }
    return Picture(area.width, area.height, std::move(rgb));
}

// Takes at least one screenshot, even with a timeout of zero. Running out of time is not thrown:
// the caller must check matched, and finds the final picture in last for its message. A program
// that ends meanwhile does throw.
PictureWait ProgramSession::waitForPicture(const std::function<bool(const Picture&)>& wanted,
                                           milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    PictureWait wait;
    for (;;) {
        requireRunning("waiting for a picture");
        wait.last = screenshot();
        if (wanted(wait.last)) {
            wait.matched = true;
            return wait;
        }
        if (Clock::now() > deadline) {
            return wait;
        }
        sleepFor(milliseconds(20));
    }
}

// The key stays down on the display after this returns, until keyUp releases it.
void ProgramSession::keyDown(const std::string& key) {
    xdotool({"keydown", key});
    waitForHandledInput();
}

void ProgramSession::keyUp(const std::string& key) {
    xdotool({"keyup", key});
    waitForHandledInput();
}

void ProgramSession::tapKey(const std::string& key) {
    xdotool({"key", key});
    waitForHandledInput();
}

// One wait covers the whole series, because xdotool returns after the last click. On X, buttons 4
// and 5 are the scroll wheel.
void ProgramSession::click(int button, int repeat) {
    xdotool({"click", "--repeat", std::to_string(repeat), "--delay", "10", std::to_string(button)});
    waitForHandledInput();
}

void ProgramSession::holdKey(const std::string& key) {
    requireRunning("holding a key");
    // Taken before the key goes down, so that a repeat arriving while xdotool is still finishing
    // is not missed.
    const std::size_t from = program_->captured(frameProbeDescriptor).size();
    xdotool({"keydown", key});
    const auto repeated = [from](const std::string& marks) {
        return marks.find('R', from) != std::string::npos;
    };
    const bool arrived = program_->waitForCaptured(frameProbeDescriptor, repeated, pictureTimeout);
    // Released before the result is examined, so a missing repeat does not leave the key held
    // down.
    xdotool({"keyup", key});
    if (!arrived) {
        requireRunning("holding a key");
        throw HarnessError("no key repeat of " + key + " reached the program within " +
                           std::to_string(pictureTimeout.count()) + " ms");
    }
    waitForHandledInput();
}

std::pair<int, int> ProgramSession::pointerPosition() {
    const CommandResult result = runCommand({"xdotool", "getmouselocation", "--shell"}, displayEnvironment());
    return {parseShellValue(result.output, "X"), parseShellValue(result.output, "Y")};
}

// Polls the pointer every 10 ms, and relies on the program moving it back to the centre itself.
void ProgramSession::waitForPointerAt(int x, int y) {
    const auto deadline = Clock::now() + pictureTimeout;
    while (pointerPosition() != std::make_pair(x, y)) {
        requireRunning("waiting for the cursor to be centred");
        if (Clock::now() > deadline) {
            throw HarnessError("the program did not centre the cursor at " + std::to_string(x) + ", " +
                               std::to_string(y));
        }
        sleepFor(milliseconds(10));
    }
}

// Moves the pointer away from the window's centre by the wanted amount and waits for the program
// to put it back, as often as needed.
void ProgramSession::turnView(int dx, int dy) {
    const WindowGeometry area = geometry_.value_or(windowGeometry());
    // The windowing library centres the disabled cursor at half the window size.
    const int centreX = area.x + area.width / 2;
    const int centreY = area.y + area.height / 2;
    constexpr int longestStep = 250;
    // Rounds up, so no step exceeds 250 pixels on either axis: 600 gives (600 + 249) / 250 = 3
    // steps, and 250 gives 1. The max keeps a turn of zero from dividing by zero below.
    const int steps = std::max(1, (std::max(std::abs(dx), std::abs(dy)) + longestStep - 1) / longestStep);
    int doneX = 0;
    int doneY = 0;
    for (int step = 1; step <= steps; ++step) {
        // Each step is the difference between running totals, so rounding does not add up: 700 in
        // 3 steps gives 233, 233 and 234.
        const int stepX = dx * step / steps - doneX;
        const int stepY = dy * step / steps - doneY;
        doneX += stepX;
        doneY += stepY;
        if (stepX == 0 && stepY == 0) {
            continue;
        }
        // The offset is meant from the centre, so the pointer has to be there before it is moved.
        waitForPointerAt(centreX, centreY);
        xdotool({"mousemove", std::to_string(centreX + stepX), std::to_string(centreY + stepY)});
        // Back at the centre means that the event poll which delivered the motion has run.
        waitForPointerAt(centreX, centreY);
    }
    waitForHandledInput();
}

void ProgramSession::primeMouseLook() {
    // One pixel is the smallest turn that sends a motion; turnView(0, 0) moves nothing.
    turnView(1, 0);
}

// Does not ask the program to end, just waits for it. One that outlasts the timeout is stopped
// before the error is thrown.
Termination ProgramSession::waitForExit() {
    const std::optional<Termination> termination = program_->waitForExit(exitTimeout);
    if (!termination) {
        program_->stop(milliseconds(2000));
        throw HarnessError("the program did not end within " + std::to_string(exitTimeout.count()) + " ms");
    }
    return *termination;
}

Termination ProgramSession::quit() {
    requireRunning("about to press Escape");
    // Sent directly and not through tapKey, which would wait for a further frame that an ending
    // program need not present.
    xdotool({"key", "Escape"});
    return waitForExit();
}

long processPeakResidentKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (startsWith(line, "VmHWM:")) {
            // The number follows the six characters of "VmHWM:"; stol skips the blanks and stops
            // before the unit, so "VmHWM:  5120 kB" gives 5120. A process that no longer exists
            // has no such file, and the result is -1.
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

long collectedChildrenPeakResidentKib() {
    rusage usage{};
    // On Linux this is the peak, in KiB, of the largest single child collected so far, not a sum.
    // It covers helpers such as xdotool and import as well, and does not fall again during the
    // test process.
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? usage.ru_maxrss : -1;
}

} // namespace e2e
