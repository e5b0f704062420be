// A bounded queue of whole lines in one buffer allocated up front, for output that must never wait.
#include "app/line_ring.hpp"

#include <algorithm>

LineRing makeLineRing(std::size_t capacity) {
    LineRing ring;
    ring.bytes.resize(capacity);
    return ring;
}

bool queueLine(LineRing& ring, const char* line, std::size_t length) {
    const std::size_t capacity = ring.bytes.size();
    if (length > capacity - ring.size) {
        ++ring.droppedLines;
        return false;
    }
    const std::size_t end = (ring.start + ring.size) % capacity;
    const std::size_t first = std::min(length, capacity - end);
    std::copy(line, line + first, ring.bytes.begin() + static_cast<std::ptrdiff_t>(end));
    std::copy(line + first, line + length, ring.bytes.begin());
    ring.size += length;
    return true;
}

std::pair<const char*, std::size_t> nextQueuedBytes(const LineRing& ring) {
    const std::size_t contiguous = std::min(ring.size, ring.bytes.size() - ring.start);
    return {ring.bytes.data() + ring.start, contiguous};
}

void releaseWrittenBytes(LineRing& ring, std::size_t count) {
    count = std::min(count, ring.size);
    ring.size -= count;
    ring.start = ring.size == 0 ? 0 : (ring.start + count) % ring.bytes.size();
}

void dropQueuedLines(LineRing& ring) {
    // A line partly written already counts as dropped too: its reader never got its end.
    unsigned long lines = 0;
    for (std::size_t i = 0; i < ring.size; ++i) {
        lines += ring.bytes[(ring.start + i) % ring.bytes.size()] == '\n' ? 1 : 0;
    }
    ring.droppedLines += lines;
    ring.start = 0;
    ring.size = 0;
}
