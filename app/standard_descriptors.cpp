// Standard input, output and error, made safe to use before the program opens anything, and kept from ever
// stopping the run.
#include "app/standard_descriptors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/line_ring.hpp"

void openClosedStandardDescriptors() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // The lower descriptors are open by now, so open returns this one.
        const int opened = open("/dev/null", O_RDWR);
        if (opened > descriptor) {
            close(opened);
        }
    }
}

std::string shaderCacheDirectory(const char* mesaDirectory, const char* xdgCacheHome, const char* home) {
    for (const char* set : {mesaDirectory, xdgCacheHome}) {
        if (set != nullptr && *set != '\0') {
            return set;
        }
    }
    return home != nullptr && *home != '\0' ? std::string(home) + "/.cache" : std::string();
}

namespace {

// Less room than this and the cache is off: Mesa's index alone takes more than a megabyte.
constexpr unsigned long long leastCacheRoom = 64ull << 20;

bool shaderCacheHasRoom() {
    // Mesa finds the home in the password database, not in HOME.
    const passwd* user = getpwuid(getuid());
    std::string directory =
        shaderCacheDirectory(std::getenv("MESA_SHADER_CACHE_DIR"), std::getenv("XDG_CACHE_HOME"),
                             user != nullptr ? user->pw_dir : std::getenv("HOME"));
    if (directory.empty()) {
        return true;
    }
    // Mesa creates what is missing of the path, on the filesystem of its nearest existing directory.
    struct statvfs filesystem = {};
    while (statvfs(directory.c_str(), &filesystem) != 0) {
        const std::size_t slash = directory.find_last_of('/');
        if (slash == std::string::npos || directory == "/") {
            return true;
        }
        directory.resize(slash == 0 ? 1 : slash);
    }
    const unsigned long long room = static_cast<unsigned long long>(filesystem.f_bavail) *
                                    static_cast<unsigned long long>(filesystem.f_frsize);
    return (filesystem.f_flag & ST_RDONLY) == 0 && access(directory.c_str(), W_OK) == 0 &&
           room >= leastCacheRoom;
}

} // namespace

void prepareProcessForTheRun() {
    signal(SIGPIPE, SIG_IGN);
    if (!shaderCacheHasRoom()) {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    }
}

namespace {

// Room for about two thousand echo lines, and for more than start-up prints at once.
constexpr std::size_t queueCapacity = 64 * 1024;
// How long the end of the run waits for a console that takes no writes at all.
constexpr int stalledConsoleMs = 1000;

// Where lines go without the writer ever waiting: a private open file description of the console marked
// non-blocking (the console's own description is shared with the shell, which must never see the flag), a
// socket written with MSG_DONTWAIT, or the descriptor itself for a regular file, whose writes do not wait
// and whose offset must stay shared.
struct Destination {
    int descriptor = -1;
    bool socket = false;
};

Destination openWithoutWaiting(int descriptor) {
    struct stat status = {};
    if (fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISSOCK(status.st_mode)) {
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
        const int reopened = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (reopened >= 0) {
            return {reopened, false};
        }
    }
    // Without /proc (or for a pipe whose reader is gone) the writes go to the descriptor as they always did.
    return {fcntl(descriptor, F_DUPFD_CLOEXEC, 3), S_ISSOCK(status.st_mode)};
}

ssize_t writeWithoutWaiting(const Destination& destination, const char* bytes, std::size_t size) {
    if (destination.socket) {
        return send(destination.descriptor, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    return write(destination.descriptor, bytes, size);
}

// A whole line or nothing; whether it was written.
bool sayWithoutWaiting(const Destination& destination, const char* line) {
    const std::size_t size = std::strlen(line);
    return writeWithoutWaiting(destination, line, size) == static_cast<ssize_t>(size);
}

// Standard output as the program writes it, a pipe of the program's own, and the console behind it.
// Everything here is touched only under the mutex.
struct OutputLines {
    int original = -1;  // standard output's description at the start, put back at the end
    int collected = -1; // the read end of the pipe that standard output now is
    Destination console;
    Destination errors;
    LineRing ring = makeLineRing(queueCapacity);
    char line[16 * 1024]; // the line being collected
    std::size_t lineLength = 0;
    bool pipeOpen = true;
    bool readerGone = false; // the console's reader went away: its lines are dropped without a word
    bool writeFailed = false;
    std::mutex mutex;
    std::thread collector;
};

OutputLines* lines = nullptr;

void queueCollectedLine(OutputLines& output) {
    // Nobody reads them any more, so nobody is told how many there were.
    if (!output.readerGone && !output.writeFailed) {
        queueLine(output.ring, output.line, output.lineLength);
    }
    output.lineLength = 0;
}

void collectWrittenBytes(OutputLines& output) {
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(output.collected, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0) {
            if (output.lineLength > 0) {
                queueCollectedLine(output);
            }
            output.pipeOpen = false;
        }
        if (count <= 0) {
            return;
        }
        for (ssize_t i = 0; i < count; ++i) {
            output.line[output.lineLength++] = chunk[i];
            // A line longer than the buffer goes on in pieces.
            if (chunk[i] == '\n' || output.lineLength == sizeof output.line) {
                queueCollectedLine(output);
            }
        }
    }
}

void writeQueuedLines(OutputLines& output) {
    while (output.ring.size > 0) {
        const auto [bytes, size] = nextQueuedBytes(output.ring);
        const ssize_t written = writeWithoutWaiting(output.console, bytes, size);
        const int error = written < 0 ? errno : EIO;
        if (written > 0) {
            releaseWrittenBytes(output.ring, static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && error == EINTR) {
            continue;
        }
        if (written < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
            return;
        }
        dropQueuedLines(output.ring);
        output.ring.droppedLines = 0;
        if (error == EPIPE) {
            output.readerGone = true;
            return;
        }
        output.writeFailed = true;
        char said[160];
        std::snprintf(said, sizeof said, "standard output could not be written (%s): its lines are lost\n",
                      std::strerror(error));
        sayWithoutWaiting(output.errors, said);
        return;
    }
    // Everything queued is out: the console takes writes again, and hears what it missed.
    if (output.ring.droppedLines > 0) {
        char said[160];
        std::snprintf(said, sizeof said, "standard output took no writes for a while: %lu %s dropped\n",
                      output.ring.droppedLines, output.ring.droppedLines == 1 ? "line was" : "lines were");
        if (sayWithoutWaiting(output.errors, said)) {
            output.ring.droppedLines = 0;
        }
    }
}

void pump(OutputLines& output) {
    collectWrittenBytes(output);
    writeQueuedLines(output);
}

// Takes what the program writes as soon as it is written, so the program's own writes into the pipe never
// wait, and writes it on whenever the console takes it.
void collectLines(OutputLines& output) {
    for (;;) {
        pollfd watched[2] = {{output.collected, POLLIN, 0}, {output.console.descriptor, POLLOUT, 0}};
        {
            std::lock_guard<std::mutex> lock(output.mutex);
            if (!output.pipeOpen) {
                return;
            }
            watched[1].fd = output.ring.size > 0 ? output.console.descriptor : -1;
        }
        if (poll(watched, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        std::lock_guard<std::mutex> lock(output.mutex);
        pump(output);
    }
}

} // namespace

void startStandardOutputLines() {
    if (lines != nullptr) {
        return;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    auto* output = new OutputLines;
    output->original = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    output->collected = ends[0];
    output->console = openWithoutWaiting(STDOUT_FILENO);
    output->errors = openWithoutWaiting(STDERR_FILENO);
    // The thread first, so that where none can be started (a browser build without them) standard output
    // is never touched.
    try {
        output->collector = std::thread(collectLines, std::ref(*output));
    } catch (...) {
        for (int descriptor :
             {ends[0], ends[1], output->original, output->console.descriptor, output->errors.descriptor}) {
            close(descriptor);
        }
        delete output;
        return;
    }
    std::fflush(stdout);
    dup2(ends[1], STDOUT_FILENO);
    close(ends[1]);
    lines = output;
}

void pumpStandardOutputLines() {
    if (lines == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(lines->mutex);
    pump(*lines);
}

int finishStandardOutputLines(int status) {
    if (lines == nullptr) {
        return status;
    }
    std::fflush(stdout);
    // The pipe's only write end closes: the collector takes what is left and stops.
    dup2(lines->original, STDOUT_FILENO);
    lines->collector.join();
    std::unique_lock<std::mutex> lock(lines->mutex);
    pump(*lines);
    // A console that takes writes, however slowly, gets every line; one that takes none gets a second.
    while (lines->ring.size > 0) {
        pollfd console = {lines->console.descriptor, POLLOUT, 0};
        if (poll(&console, 1, stalledConsoleMs) == 0) {
            break;
        }
        pump(*lines);
    }
    const bool failed = lines->writeFailed;
    lock.unlock();
    for (int descriptor :
         {lines->original, lines->collected, lines->console.descriptor, lines->errors.descriptor}) {
        close(descriptor);
    }
    delete lines;
    lines = nullptr;
    return failed && status == 0 ? 1 : status;
}

void sayWhyTheProgramCannotStart(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
