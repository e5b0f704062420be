// A bounded queue of whole lines in one buffer allocated up front, for output that must never wait.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// The lines queued for a slow or stalled reader. A line that does not fit is dropped whole and counted,
// never split, so what reaches the reader is always a sequence of whole lines in their order.
struct LineRing {
    std::vector<char> bytes;
    std::size_t start = 0; // the first queued byte not yet written
    std::size_t size = 0;
    unsigned long droppedLines = 0;
};

LineRing makeLineRing(std::size_t capacity);

// Queues one line, its end of line included; false, and counted as dropped, when there is no room for all of
// it.
bool queueLine(LineRing& ring, const char* line, std::size_t length);

// The queued bytes that follow the first one without wrapping: what one write can take.
std::pair<const char*, std::size_t> nextQueuedBytes(const LineRing& ring);

// Forgets the first count queued bytes, once written.
void releaseWrittenBytes(LineRing& ring, std::size_t count);

// Drops every queued line (a reader that is gone), counting them.
void dropQueuedLines(LineRing& ring);
