// The desktop shader text made into GLSL ES 3.00 for WebGL 2, at load time.
#include "gl/browser_glsl_es_rewrite.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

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

namespace {

// Each line of the shipped fragment shader that the browser's guards replace, and its replacement.
const std::array<std::pair<const char*, const char*>, 2> shippedFragmentGuards = {{
    {"    return texture(map, used ? texCoord : unused);",
     "    if (used) { return texture(map, texCoord); } return vec4(0.0);"},
    {"    return texture(map, used ? texCoord : unused, rimBlur);",
     "    if (used) { return texture(map, texCoord, rimBlur); } return vec4(0.0);"},
}};

// Where `line` stands alone in `text` (a whole line, once), or npos.
std::size_t onlyLine(const std::string& text, const std::string& line) {
    std::size_t found = std::string::npos;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const bool starts = at == 0 || text[at - 1] == '\n';
        const std::size_t end = at + line.size();
        const bool ends = end == text.size() || text[end] == '\n' || text[end] == '\r';
        if (starts && ends) {
            if (found != std::string::npos) {
                return std::string::npos;
            }
            found = at;
        }
    }
    return found;
}

} // namespace

std::string guardShippedFragmentShader(const std::string& source, const std::string& shipped) {
    if (source != shipped) {
        return source;
    }
    std::string guarded = source;
    for (const auto& [line, replacement] : shippedFragmentGuards) {
        const std::size_t at = onlyLine(guarded, line);
        if (at == std::string::npos) {
            return source;
        }
        guarded.replace(at, std::string(line).size(), replacement);
    }
    return guarded;
}
