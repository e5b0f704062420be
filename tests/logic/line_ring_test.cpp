// The bounded queue of standard output's lines, and where Mesa keeps the shader cache that start-up probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/line_ring.hpp"
#include "app/standard_descriptors.hpp"

namespace {

// Everything queued, in order, as one write after another would take it (a write takes what does not wrap).
std::string drain(LineRing& ring, std::size_t largestWrite = 1000) {
    std::string written;
    while (ring.size > 0) {
        const auto [bytes, size] = nextQueuedBytes(ring);
        const std::size_t taken = std::min(size, largestWrite);
        written.append(bytes, taken);
        releaseWrittenBytes(ring, taken);
    }
    return written;
}

bool queue(LineRing& ring, const std::string& line) {
    return queueLine(ring, line.data(), line.size());
}

} // namespace

// Lines that wrap around the end of the buffer come out whole and in order, however the writes split them.
TEST(LineRing, KeepsLinesInOrderAcrossTheEndOfTheBuffer) {
    LineRing ring = makeLineRing(16);
    std::string queued;
    std::string written;
    unsigned long refused = 0;
    for (int round = 0; round < 40; ++round) {
        const std::string line = "line " + std::to_string(round) + "\n";
        if (!queue(ring, line)) {
            ++refused;
            written += drain(ring, 2);
            ASSERT_TRUE(queue(ring, line)) << round;
        }
        queued += line;
        // A short write each round, so the first byte walks around the buffer.
        const auto [bytes, size] = nextQueuedBytes(ring);
        const std::size_t taken = std::min<std::size_t>(3, size);
        written.append(bytes, taken);
        releaseWrittenBytes(ring, taken);
    }
    written += drain(ring, 5);
    EXPECT_EQ(written, queued);
    EXPECT_GT(refused, 0u) << "the buffer never filled";
    EXPECT_EQ(ring.droppedLines, refused);
}

// A full buffer drops the line that does not fit, whole, and counts it; a line that fits exactly is kept,
// and room made by a write is used again.
TEST(LineRing, DropsAndCountsWholeLinesThatDoNotFit) {
    LineRing ring = makeLineRing(12);
    EXPECT_TRUE(queue(ring, "12345\n"));
    EXPECT_FALSE(queue(ring, "1234567\n"));
    EXPECT_TRUE(queue(ring, "abcde\n"));
    EXPECT_FALSE(queue(ring, "x\n"));
    EXPECT_EQ(ring.droppedLines, 2u);
    releaseWrittenBytes(ring, 6);
    EXPECT_TRUE(queue(ring, "ABCDE\n"));
    EXPECT_EQ(drain(ring), "abcde\nABCDE\n");
    EXPECT_FALSE(queue(ring, std::string(13, 'y')));
    EXPECT_EQ(ring.droppedLines, 3u);
}

// A reader that is gone: the lines queued for it are dropped, a partly written one among them.
TEST(LineRing, DroppingTheQueueCountsItsLines) {
    LineRing ring = makeLineRing(64);
    queue(ring, "one\n");
    queue(ring, "two\n");
    queue(ring, "three\n");
    releaseWrittenBytes(ring, 2);
    dropQueuedLines(ring);
    EXPECT_EQ(ring.size, 0u);
    EXPECT_EQ(ring.droppedLines, 3u);
    EXPECT_TRUE(queue(ring, "four\n"));
    EXPECT_EQ(drain(ring), "four\n");
}

TEST(ShaderCacheDirectory, FollowsMesasOrderOfVariables) {
    struct Case {
        const char* mesa;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/m", "/x", "/h", "/m"},         {nullptr, "/x", "/h", "/x"},
        {"", "/x", "/h", "/x"},           {nullptr, nullptr, "/h", "/h/.cache"},
        {nullptr, "", "/h", "/h/.cache"}, {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shaderCacheDirectory(c.mesa, c.xdg, c.home), c.expected)
            << (c.mesa ? c.mesa : "null") << " " << (c.xdg ? c.xdg : "null") << " "
            << (c.home ? c.home : "null");
    }
}
