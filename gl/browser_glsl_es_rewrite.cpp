// The desktop shader text made into GLSL ES 3.00 for WebGL 2, at load time.
#include "gl/browser_glsl_es_rewrite.hpp"

#include <algorithm>
#include <cstddef>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Reads one of the expected words at `at`, after optional blanks; advances past it on success.
bool readWord(const std::string& line, std::size_t& at, const std::string& word, bool blanksRequired) {
    std::size_t start = at;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    if (blanksRequired && start == at) {
        return false;
    }
    if (line.compare(start, word.size(), word) != 0) {
        return false;
    }
    at = start + word.size();
    return true;
}

bool isDesktopVersionLine(const std::string& line) {
    std::size_t at = 0;
    if (!readWord(line, at, "#", false) || !readWord(line, at, "version", false) ||
        !readWord(line, at, "330", true)) {
        return false;
    }
    // What follows the number, less a trailing comment and blanks, may only be the profile.
    std::string rest = line.substr(at);
    const std::size_t comment = std::min(rest.find("//"), rest.find("/*"));
    if (comment != std::string::npos) {
        rest.erase(comment);
    }
    while (!rest.empty() && isBlank(rest.back())) {
        rest.pop_back();
    }
    std::size_t first = 0;
    while (first < rest.size() && isBlank(rest[first])) {
        ++first;
    }
    return rest.empty() || (first > 0 && rest.compare(first, std::string::npos, "core") == 0);
}

} // namespace

std::string rewriteForGlslEs(const std::string& source) {
    std::size_t lineStart = 0;
    int lineNumber = 1;
    while (lineStart < source.size()) {
        std::size_t lineEnd = source.find('\n', lineStart);
        const bool lastLine = lineEnd == std::string::npos;
        if (lastLine) {
            lineEnd = source.size();
        }
        const std::string line = source.substr(lineStart, lineEnd - lineStart);
        bool blank = true;
        for (char c : line) {
            blank = blank && isBlank(c);
        }
        if (!blank) {
            if (!isDesktopVersionLine(line)) {
                return source;
            }
            const std::string header = "#version 300 es\n"
                                       "precision highp float;\n"
                                       "precision highp int;\n"
                                       "precision highp sampler2D;\n"
                                       "#line " +
                                       std::to_string(lineNumber + 1) + "\n";
            const std::string rest = lastLine ? std::string() : source.substr(lineEnd + 1);
            return source.substr(0, lineStart) + header + rest;
        }
        if (lastLine) {
            break;
        }
        lineStart = lineEnd + 1;
        ++lineNumber;
    }
    return source;
}
