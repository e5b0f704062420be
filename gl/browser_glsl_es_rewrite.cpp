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

// An "#extension" directive, which GLSL ES takes only before the first declaration.
bool isExtensionLine(const std::string& line) {
    std::size_t at = 0;
    return readWord(line, at, "#", false) && readWord(line, at, "extension", false);
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Steps past a comment starting at `at`, if one does; returns whether it did.
bool skipComment(const std::string& text, std::size_t& at) {
    if (text.compare(at, 2, "//") == 0) {
        const std::size_t end = text.find('\n', at);
        at = end == std::string::npos ? text.size() : end;
        return true;
    }
    if (text.compare(at, 2, "/*") == 0) {
        const std::size_t end = text.find("*/", at + 2);
        at = end == std::string::npos ? text.size() : end + 2;
        return true;
    }
    return false;
}

// The index of the ')' that closes the '(' at `open`, comments stepped over; npos if none does.
std::size_t closingParenthesis(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t at = open; at < text.size();) {
        if (skipComment(text, at)) {
            continue;
        }
        if (text[at] == '(') {
            ++depth;
        } else if (text[at] == ')' && --depth == 0) {
            return at;
        }
        ++at;
    }
    return std::string::npos;
}

const std::string loopCounter = "brightvaleLoopIterations";

std::string budgetTest() {
    return "(++" + loopCounter + " <= " + std::to_string(glslEsLoopBudget) + ")";
}

} // namespace

std::string boundLoops(const std::string& text, bool* bounded) {
    std::string out;
    out.reserve(text.size());
    *bounded = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = at;
        if (skipComment(text, at)) {
            out.append(text, start, at - start);
            continue;
        }
        if (!isNameCharacter(text[at])) {
            out.push_back(text[at++]);
            continue;
        }
        while (at < text.size() && isNameCharacter(text[at])) {
            ++at;
        }
        const std::string word = text.substr(start, at - start);
        out += word;
        if (word != "for" && word != "while") {
            continue;
        }
        std::size_t open = at;
        while (open < text.size() && (isBlank(text[open]) || text[open] == '\n')) {
            ++open;
        }
        const std::size_t close =
            open < text.size() && text[open] == '(' ? closingParenthesis(text, open) : std::string::npos;
        if (close == std::string::npos) {
            continue;
        }
        // The condition is the whole of a while's parentheses, the middle part of a for's.
        std::size_t conditionStart = open + 1;
        std::size_t conditionEnd = close;
        if (word == "for") {
            int depth = 0;
            std::size_t semicolons[2] = {std::string::npos, std::string::npos};
            int found = 0;
            for (std::size_t c = open + 1; c < close && found < 2;) {
                if (skipComment(text, c)) {
                    continue;
                }
                depth += text[c] == '(' ? 1 : text[c] == ')' ? -1 : 0;
                if (text[c] == ';' && depth == 0) {
                    semicolons[found++] = c;
                }
                ++c;
            }
            if (found < 2) {
                continue;
            }
            conditionStart = semicolons[0] + 1;
            conditionEnd = semicolons[1];
        }
        while (conditionStart < conditionEnd &&
               (isBlank(text[conditionStart]) || text[conditionStart] == '\n')) {
            ++conditionStart;
        }
        const bool empty = conditionStart == conditionEnd;
        out.append(text, at, conditionStart - at);
        if (empty) {
            out += budgetTest();
        } else {
            out += "(";
            out.append(text, conditionStart, conditionEnd - conditionStart);
            out += ") && " + budgetTest();
        }
        out.append(text, conditionEnd, close + 1 - conditionEnd);
        at = close + 1;
        *bounded = true;
    }
    return out;
}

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
            // The extension directives right after the version line (blank lines between them) stay before
            // the header's declarations.
            const std::size_t afterVersion = lastLine ? source.size() : lineEnd + 1;
            std::size_t restStart = afterVersion;
            int restLine = lineNumber + 1;
            int scannedLine = restLine;
            for (std::size_t at = afterVersion; at < source.size(); ++scannedLine) {
                std::size_t end = source.find('\n', at);
                end = end == std::string::npos ? source.size() : end + 1;
                const std::string next = source.substr(at, end - at);
                if (isExtensionLine(next)) {
                    restStart = end;
                    restLine = scannedLine + 1;
                } else if (!std::all_of(next.begin(), next.end(),
                                        [](char c) { return isBlank(c) || c == '\n'; })) {
                    break;
                }
                at = end;
            }
            // Its own step: every loop of the text gets the iteration budget, counted per invocation.
            bool bounded = false;
            const std::string rest = boundLoops(source.substr(restStart), &bounded);
            std::string directives = source.substr(afterVersion, restStart - afterVersion);
            if (!directives.empty() && directives.back() != '\n') {
                directives += '\n';
            }
            const std::string header = "#version 300 es\n" + directives +
                                       "precision highp float;\n"
                                       "precision highp int;\n"
                                       "precision highp sampler2D;\n" +
                                       (bounded ? "int " + loopCounter + " = 0;\n" : std::string()) +
                                       "#line " + std::to_string(restLine) + "\n";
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
