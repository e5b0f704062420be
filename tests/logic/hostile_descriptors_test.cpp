// Standard descriptors closed at start are reopened on /dev/null, and open ones are left as they are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "app/standard_descriptors.hpp"

namespace {

bool isDevNull(int descriptor) {
    struct stat opened = {};
    struct stat devNull = {};
    return fstat(descriptor, &opened) == 0 && stat("/dev/null", &devNull) == 0 && S_ISCHR(opened.st_mode) &&
           opened.st_rdev == devNull.st_rdev;
}

// In a child process, since the descriptors are the process's own: closes the given ones, reopens, and
// reports in its exit status which of 0, 1, 2 end on /dev/null (bits 0 to 2), whether the kept ones still
// name the pipe they were (bit 3 clear), and whether the next file opened lands above 2 (bit 4).
int runInChild(const std::vector<int>& closed) {
    const pid_t child = fork();
    if (child == 0) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            _exit(255);
        }
        for (int descriptor = 0; descriptor <= 2; ++descriptor) {
            dup2(descriptor == 0 ? pipeEnds[0] : pipeEnds[1], descriptor);
        }
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        for (int descriptor : closed) {
            close(descriptor);
        }
        openClosedStandardDescriptors();
        int status = 0;
        for (int descriptor = 0; descriptor <= 2; ++descriptor) {
            struct stat kept = {};
            if (isDevNull(descriptor)) {
                status |= 1 << descriptor;
            } else if (fstat(descriptor, &kept) != 0 || !S_ISFIFO(kept.st_mode)) {
                status |= 1 << 3;
            }
        }
        const int next = open("/dev/null", O_RDONLY);
        status |= next > 2 ? 1 << 4 : 0;
        _exit(status);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ClosedCase {
    const char* label;
    std::vector<int> closed;
    int devNullBits;
};

void PrintTo(const ClosedCase& c, std::ostream* out) {
    *out << c.label;
}

const ClosedCase closedCases[] = {
    {"NoneClosed", {}, 0},
    {"StandardOutput", {1}, 0b010},
    {"StandardInputAndError", {0, 2}, 0b101},
    {"AllThree", {0, 1, 2}, 0b111},
};

class StandardDescriptors : public testing::TestWithParam<ClosedCase> {};

TEST_P(StandardDescriptors, ClosedOnesReopenOnDevNullAndNoFileLandsOnThem) {
    EXPECT_EQ(runInChild(GetParam().closed), GetParam().devNullBits | 1 << 4);
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardDescriptors, testing::ValuesIn(closedCases),
                         [](const testing::TestParamInfo<ClosedCase>& info) { return info.param.label; });

} // namespace
