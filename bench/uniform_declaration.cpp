// Finds a uniform's declaration in a GLSL text as the compiler reads it.
#include "bench/uniform_declaration.hpp"

#include <cctype>

namespace {

// A half-open range [begin, end) of offsets into the scanned text, not a copy, so a match can be
// reported as a place in the original.
struct Token {
    std::size_t begin;
    std::size_t end;
};

// The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte may be.
bool isNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Names, numbers and single punctuation characters, with comments and white space left out.
std::vector<Token> tokens(const std::string& text) {
    std::vector<Token> found;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
            ++i;
        } else if (text.compare(i, 2, "//") == 0) {
            const std::size_t lineEnd = text.find('\n', i);
            i = lineEnd == std::string::npos ? text.size() : lineEnd;
        } else if (text.compare(i, 2, "/*") == 0) {
            const std::size_t commentEnd = text.find("*/", i + 2);
            i = commentEnd == std::string::npos ? text.size() : commentEnd + 2;
        } else if (isNameCharacter(text[i])) {
            const std::size_t begin = i;
            while (i < text.size() && isNameCharacter(text[i])) {
                ++i;
            }
            found.push_back({begin, i});
        } else {
            found.push_back({i, i + 1});
            ++i;
        }
    }
    return found;
}

} // namespace

std::vector<DeclarationSpan> uniformDeclarations(const std::string& text, const std::string& type,
                                                 const std::string& name) {
    const std::vector<Token> all = tokens(text);
    // Compares the whole token, so "uniforms" is not "uniform"; an index past the last token gives
    // false, which lets the look-ahead below go unchecked.
    const auto is = [&](std::size_t k, const std::string& word) {
        return k < all.size() && text.compare(all[k].begin, all[k].end - all[k].begin, word) == 0;
    };
    std::vector<DeclarationSpan> declarations;
    for (std::size_t k = 0; k < all.size(); ++k) {
        if (!is(k, "uniform")) {
            continue;
        }
        std::size_t next = k + 1;
        if (is(next, "lowp") || is(next, "mediump") || is(next, "highp")) {
            ++next;
        }
        // The ';' must follow the name directly, so an array, an initialiser or a list of names
        // does not match. "uniform int a;" at the start of the text gives {0, 14}.
        if (is(next, type) && is(next + 1, name) && is(next + 2, ";")) {
            declarations.push_back({all[k].begin, all[next + 2].end});
        }
    }
    return declarations;
}
