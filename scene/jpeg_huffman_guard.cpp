// Keeps from the packaged stb_image 2.27 the JPEGs that would overrun its tables or keep it decoding far
// longer, or hold far more memory, than the image's pixels need.
//
// The walk visits every marker that the decoder can act on. Like the decoder it takes a 0xFF run followed
// by a byte other than 0 as a marker, reads zeros past the end of the file, and steps over a segment by its
// length only where the decoder consumes exactly that length when it succeeds (on failure the decoder
// stops, and what follows no longer matters). Markers that the decoder rejects are walked past rather than
// skipped, so the walk sees a superset of what the decoder reads: a Huffman table hidden in metadata is
// never examined, since the decoder steps over metadata by its length too, while one behind any marker
// that might be taken is. Segments are stepped over by their length, not read, so a large metadata
// segment costs nothing.
//
// The frame (the first SOF0, SOF1 or SOF2, as the decoder takes it) gives the blocks that each scan covers,
// the way the decoder iterates them: a scan of one component its own blocks, an interleaved scan whole
// MCUs. Every scan costs the decoder a pass over those blocks whatever data it holds, and the bytes up to
// the scan's closing marker must hold the least that its blocks take to code.
#include "scene/jpeg_huffman_guard.hpp"

#include <cstdint>

namespace {

constexpr int markerSoi = 0xD8;
constexpr int markerEoi = 0xD9;
constexpr int markerDht = 0xC4;
constexpr int markerSos = 0xDA;

// The decoder's byte source: past the end it reads zeros.
class ByteReader {
  public:
    ByteReader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    int next() {
        if (position_ >= size_) {
            ended_ = true;
            return 0;
        }
        return bytes_[position_++];
    }
    int next16() {
        const int high = next();
        return high << 8 | next();
    }
    void skip(std::size_t count) {
        if (count > size_ - position_) {
            position_ = size_;
            ended_ = true;
        } else {
            position_ += count;
        }
    }
    bool ended() const { return ended_; }

  private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool ended_ = false;
};

bool isFrame(int marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
}

// Markers whose segment the decoder reads to exactly its declared length: frame and scan headers, the
// quantisation and Huffman tables, the restart interval, the line count, application data and comments.
bool hasLengthTheDecoderHonours(int marker) {
    return isFrame(marker) || marker == markerDht || marker == markerSos || marker == 0xDB ||
           marker == 0xDC || marker == 0xDD || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
}

bool isRestart(int marker) {
    return marker >= 0xD0 && marker <= 0xD7;
}

// Reads one Huffman table segment, after its marker, as the decoder does. False if a table in it declares
// more symbols than the decoder's arrays hold.
bool huffmanSegmentFits(ByteReader& in) {
    int remaining = in.next16() - 2;
    while (remaining > 0 && !in.ended()) {
        const int classAndSlot = in.next();
        if ((classAndSlot >> 4) > 1 || (classAndSlot & 15) > 3) {
            // The decoder fails here; the walk goes on from the next byte.
            return true;
        }
        int symbols = 0;
        for (int length = 0; length < 16; ++length) {
            symbols += in.next();
        }
        if (symbols > 256) {
            return false;
        }
        in.skip(static_cast<std::size_t>(symbols));
        remaining -= 17 + symbols;
    }
    return true;
}

struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    std::int64_t blocks = 0;
};

// The frame as the decoder reads it; valid is false when the decoder would refuse it.
struct Frame {
    bool seen = false;
    bool valid = false;
    bool progressive = false;
    int componentCount = 0;
    Component components[4];
    std::int64_t mcus = 0;
    // One pass over the image: every MCU's blocks of every component.
    std::int64_t passBlocks = 0;
};

Frame readFrame(ByteReader& in, int marker) {
    Frame frame;
    frame.seen = true;
    frame.progressive = marker == 0xC2;
    const int length = in.next16();
    const int precision = in.next();
    const int height = in.next16();
    const int width = in.next16();
    const int count = in.next();
    if (precision != 8 || width == 0 || height == 0 || (count != 1 && count != 3 && count != 4) ||
        length != 8 + 3 * count) {
        in.skip(length > 8 ? static_cast<std::size_t>(length - 8) : 0);
        return frame;
    }
    frame.componentCount = count;
    int hMax = 1;
    int vMax = 1;
    bool samplingValid = true;
    for (int i = 0; i < count; ++i) {
        Component& c = frame.components[i];
        c.id = in.next();
        const int sampling = in.next();
        c.h = sampling >> 4;
        c.v = sampling & 15;
        in.next();
        samplingValid = samplingValid && c.h >= 1 && c.h <= 4 && c.v >= 1 && c.v <= 4;
        hMax = c.h > hMax ? c.h : hMax;
        vMax = c.v > vMax ? c.v : vMax;
    }
    if (!samplingValid) {
        return frame;
    }
    const std::int64_t mcusAcross = (width + 8 * hMax - 1) / (8 * hMax);
    const std::int64_t mcusDown = (height + 8 * vMax - 1) / (8 * vMax);
    frame.mcus = mcusAcross * mcusDown;
    for (int i = 0; i < count; ++i) {
        Component& c = frame.components[i];
        if (hMax % c.h != 0 || vMax % c.v != 0) {
            return frame;
        }
        const std::int64_t across = (std::int64_t{width} * c.h + hMax - 1) / hMax;
        const std::int64_t down = (std::int64_t{height} * c.v + vMax - 1) / vMax;
        c.blocks = ((across + 7) / 8) * ((down + 7) / 8);
        frame.passBlocks += frame.mcus * c.h * c.v;
    }
    frame.valid = true;
    return frame;
}

// One scan: the blocks the decoder iterates and the least number of bits that codes them.
struct Scan {
    std::int64_t blocks = 0;
    std::int64_t minimumBits = 0;
};

Scan readScan(ByteReader& in, const Frame& frame) {
    const int length = in.next16();
    const int count = in.next();
    Scan scan;
    if (!frame.valid || count < 1 || count > frame.componentCount || length != 6 + 2 * count) {
        // The decoder fails on this scan header (or had no frame to decode into).
        in.skip(length > 3 ? static_cast<std::size_t>(length - 3) : 0);
        return scan;
    }
    std::int64_t interleavedBlocks = 0;
    const Component* single = nullptr;
    for (int i = 0; i < count; ++i) {
        const int id = in.next();
        in.next();
        // The decoder takes the first component of that id.
        for (int which = 0; which < frame.componentCount; ++which) {
            if (frame.components[which].id == id) {
                single = &frame.components[which];
                interleavedBlocks += frame.mcus * single->h * single->v;
                break;
            }
        }
    }
    const int spectralStart = in.next();
    in.next();
    in.next();
    scan.blocks = count == 1 ? (single != nullptr ? single->blocks : 0) : interleavedBlocks;
    if (!frame.progressive) {
        // A DC code and an end-of-block code, each at least one bit.
        scan.minimumBits = 2 * scan.blocks;
    } else if (spectralStart == 0) {
        // A DC code, or one refinement bit, per block. AC scans can code thousands of empty blocks in a
        // few bits, so they have no least size.
        scan.minimumBits = scan.blocks;
    }
    return scan;
}

JpegVerdict walk(const unsigned char* bytes, std::size_t size) {
    ByteReader in(bytes, size);
    // The decoder claims a file that opens with a 0xFF run and the start-of-image code.
    int c = in.next();
    if (c != 0xFF) {
        return JpegVerdict::Decodable;
    }
    while (c == 0xFF && !in.ended()) {
        c = in.next();
    }
    if (c != markerSoi) {
        return JpegVerdict::Decodable;
    }
    Frame frame;
    bool inScan = false;
    Scan scan;
    std::int64_t scanBytes = 0;
    std::int64_t scannedBlocks = 0;
    // Closes the open scan at a marker that ends its entropy-coded data.
    auto scanHoldsItsBlocks = [&]() {
        const bool holds = !inScan || scanBytes * 8 >= scan.minimumBits;
        inScan = false;
        return holds;
    };
    c = in.next();
    while (!in.ended()) {
        if (c != 0xFF) {
            ++scanBytes;
            c = in.next();
            continue;
        }
        while (c == 0xFF && !in.ended()) {
            c = in.next();
        }
        const int marker = c;
        if (marker == 0 || isRestart(marker)) {
            // A stuffed data byte or a restart marker: the scan goes on.
            ++scanBytes;
            c = in.next();
            continue;
        }
        if (!scanHoldsItsBlocks()) {
            return JpegVerdict::ScanShorterThanItsBlocks;
        }
        if (marker == markerEoi) {
            return JpegVerdict::Decodable;
        }
        if (marker == markerDht) {
            if (!huffmanSegmentFits(in)) {
                return JpegVerdict::OverfullHuffmanTable;
            }
        } else if (isFrame(marker) && !frame.seen) {
            frame = readFrame(in, marker);
        } else if (marker == markerSos) {
            scan = readScan(in, frame);
            scannedBlocks += scan.blocks;
            const int passes = frame.progressive ? maxScanPasses : 2;
            if (frame.valid && scannedBlocks > passes * frame.passBlocks) {
                return JpegVerdict::TooManyScanPasses;
            }
            inScan = true;
            scanBytes = 0;
        } else if (hasLengthTheDecoderHonours(marker)) {
            const int length = in.next16();
            in.skip(length > 2 ? static_cast<std::size_t>(length - 2) : 0);
        }
        // Anything else is one the decoder rejects: walk on.
        c = in.next();
    }
    return JpegVerdict::NoEndOfImage;
}

} // namespace

JpegVerdict judgeJpeg(const unsigned char* bytes, std::size_t size) {
    return walk(bytes, size);
}
