// Keeps JPEGs with over-full Huffman tables away from the packaged stb_image 2.27, which does not bound a
// table's symbol count: a table that declares more than 256 symbols overwrites the decoder's lookup data.
//
// The walk visits every marker that the decoder can act on. Like the decoder it reads bytes one at a time,
// takes a 0xFF run followed by a byte other than 0 as a marker, and steps over a segment by its length only
// where the decoder consumes exactly that length when it succeeds (on failure the decoder stops, and what
// follows no longer matters). Markers that the decoder rejects are walked past rather than skipped, so the
// walk sees a superset of what the decoder reads: a Huffman table hidden in metadata is never examined,
// since the decoder steps over metadata by its length too, while one behind any marker that might be taken
// is.
#include "scene/jpeg_huffman_guard.hpp"

namespace {

constexpr int markerSoi = 0xD8;
constexpr int markerEoi = 0xD9;
constexpr int markerDht = 0xC4;

// The decoder's byte source: past the end it reads zeros.
class ByteReader {
  public:
    explicit ByteReader(std::FILE* file) : file_(file) {}
    int next() {
        const int c = std::getc(file_);
        if (c == EOF) {
            ended_ = true;
            return 0;
        }
        return c;
    }
    int next16() {
        const int high = next();
        return high << 8 | next();
    }
    bool ended() const { return ended_; }

  private:
    std::FILE* file_;
    bool ended_ = false;
};

// Markers whose segment the decoder reads to exactly its declared length: frame and scan headers, the
// quantisation and Huffman tables, the restart interval, the line count, application data and comments.
bool hasLengthTheDecoderHonours(int marker) {
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == markerDht || marker == 0xDA ||
           marker == 0xDB || marker == 0xDC || marker == 0xDD || (marker >= 0xE0 && marker <= 0xEF) ||
           marker == 0xFE;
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
        for (int i = 0; i < symbols; ++i) {
            in.next();
        }
        remaining -= 17 + symbols;
    }
    return true;
}

bool walkFits(std::FILE* file) {
    ByteReader in(file);
    // The decoder claims a file that opens with a 0xFF run and the start-of-image code.
    int c = in.next();
    if (c != 0xFF) {
        return true;
    }
    while (c == 0xFF && !in.ended()) {
        c = in.next();
    }
    if (c != markerSoi) {
        return true;
    }
    c = in.next();
    while (!in.ended()) {
        if (c != 0xFF) {
            c = in.next();
            continue;
        }
        while (c == 0xFF && !in.ended()) {
            c = in.next();
        }
        const int marker = c;
        if (marker == markerEoi) {
            return true;
        }
        if (marker == markerDht) {
            if (!huffmanSegmentFits(in)) {
                return false;
            }
            c = in.next();
        } else if (hasLengthTheDecoderHonours(marker)) {
            const int length = in.next16();
            for (int i = 2; i < length && !in.ended(); ++i) {
                in.next();
            }
            c = in.next();
        } else {
            // 0 (a stuffed data byte), a restart marker or one the decoder rejects: walk on.
            c = in.next();
        }
    }
    return true;
}

} // namespace

bool jpegHuffmanTablesFit(std::FILE* file) {
    std::rewind(file);
    const bool fits = walkFits(file);
    std::rewind(file);
    return fits;
}
