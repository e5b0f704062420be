// The desktop shader text made into GLSL ES 3.00 for WebGL 2, at load time.
#include "gl/browser_glsl_es_rewrite.hpp"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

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

std::string loopCounter(std::size_t index) {
    return "brightvaleLoop" + std::to_string(index + 1);
}

std::string budgetTest(std::size_t index) {
    return "(++" + loopCounter(index) + " <= " + std::to_string(glslEsLoopBudget) + ")";
}

// The text with its comments taken for blanks, blanks run together into one space and none at the ends.
std::string squeezed(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const bool comment = skipComment(text, at);
        const bool blank = comment || isBlank(text[at]) || text[at] == '\n';
        if (!blank) {
            out += text[at];
        } else if (!out.empty() && out.back() != ' ') {
            out += ' ';
        }
        at += comment ? 0 : 1;
    }
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// The pieces of a loop head, and the lines, that are read for a count are at most this long: a longer one
// is of no form known below. A loop head named in a record is cut there too.
constexpr std::size_t longestPiece = 200;

// Whether a condition, squeezed, always holds: empty, or true in any number of parentheses.
bool alwaysHolds(std::string condition) {
    if (condition.size() > longestPiece) {
        return false;
    }
    while (condition.size() >= 2 && condition.front() == '(' && condition.back() == ')' &&
           closingParenthesis(condition, 0) == condition.size() - 1) {
        condition = squeezed(condition.substr(1, condition.size() - 2));
    }
    return condition.empty() || condition == "true";
}

// The words of a short piece of text: names, integers of at most nine digits (a minus sign that does not
// follow a name, a number or ')' belongs to its number), and operators of one or two characters; blanks
// separate them. Empty where a piece holds anything else (a longer number, a float).
std::vector<std::string> wordsOf(const std::string& piece) {
    std::vector<std::string> words;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t at = 0; at < piece.size();) {
        const char c = piece[at];
        if (isBlank(c) || c == '\n') {
            ++at;
            continue;
        }
        const bool operand = !words.empty() && (isNameCharacter(words.back().back()) || words.back() == ")");
        std::size_t end = at + 1;
        if (isNameCharacter(c) || (c == '-' && !operand && end < piece.size() && isDigit(piece[end]))) {
            while (end < piece.size() && isNameCharacter(piece[end])) {
                ++end;
            }
            const std::string word = piece.substr(at, end - at);
            const bool number = isDigit(word[0]) || word[0] == '-';
            if (number && (word.size() > (word[0] == '-' ? 10u : 9u) ||
                           !std::all_of(word.begin() + (word[0] == '-' ? 1 : 0), word.end(), isDigit))) {
                return {};
            }
            words.push_back(word);
        } else {
            const std::string two = piece.substr(at, 2);
            const bool pair = two == "<=" || two == ">=" || two == "!=" || two == "==" || two == "++" ||
                              two == "--" || two == "+=" || two == "-=";
            end = at + (pair ? 2 : 1);
            words.push_back(piece.substr(at, end - at));
        }
        at = end;
    }
    return words;
}

bool isName(const std::string& word) {
    return !word.empty() && isNameCharacter(word[0]) && !(word[0] >= '0' && word[0] <= '9');
}

// The integer constants of a text that a loop's count may name: "const int NAME = N;" and "#define NAME N",
// each on a line of its own.
std::map<std::string, long long> integerConstants(const std::string& text) {
    std::map<std::string, long long> constants;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string> w =
            end - at <= longestPiece ? wordsOf(text.substr(at, end - at)) : std::vector<std::string>{};
        const bool declared = w.size() == 6 && w[0] == "const" && w[1] == "int" && isName(w[2]) &&
                              w[3] == "=" && !isName(w[4]) && w[5] == ";";
        const bool defined =
            w.size() == 4 && w[0] == "#" && w[1] == "define" && isName(w[2]) && !isName(w[3]);
        if (declared || defined) {
            const std::string& value = declared ? w[4] : w[3];
            if (value[0] == '-' || (value[0] >= '0' && value[0] <= '9')) {
                constants[w[2]] = std::stoll(value);
            }
        }
        at = end + 1;
    }
    return constants;
}

// The value of an integer literal or of a name among the constants; false if it is neither.
bool integerValue(const std::string& word, const std::map<std::string, long long>& constants,
                  long long* value) {
    if (!isName(word)) {
        const bool number = !word.empty() && (word[0] == '-' || (word[0] >= '0' && word[0] <= '9'));
        *value = number ? std::stoll(word) : 0;
        return number;
    }
    const auto found = constants.find(word);
    if (found != constants.end()) {
        *value = found->second;
    }
    return found != constants.end();
}

// The passes of "for (int i = a; i OP b; STEP)" with a and b integer literals or constants and a step of ++,
// --, += k or -= k (k likewise): -1 where the parts are not of that form, more than the budget where it
// never ends.
long long literalPasses(const std::string& init, const std::string& condition, const std::string& step,
                        const std::map<std::string, long long>& constants) {
    if (init.size() > longestPiece || condition.size() > longestPiece || step.size() > longestPiece) {
        return -1;
    }
    std::vector<std::string> i = wordsOf(init);
    const std::vector<std::string> c = wordsOf(condition);
    const std::vector<std::string> s = wordsOf(step);
    if (!i.empty() && i[0] == "int") {
        i.erase(i.begin());
    }
    long long from = 0;
    long long to = 0;
    long long by = 0;
    const bool relation =
        c.size() == 3 && (c[1] == "<" || c[1] == "<=" || c[1] == ">" || c[1] == ">=" || c[1] == "!=");
    if (i.size() != 3 || !isName(i[0]) || i[1] != "=" || !integerValue(i[2], constants, &from) || !relation ||
        c[0] != i[0] || !integerValue(c[2], constants, &to)) {
        return -1;
    }
    const std::string& counter = i[0];
    if (s.size() == 2 && (s[0] == "++" || s[0] == "--") && s[1] == counter) {
        by = s[0] == "++" ? 1 : -1;
    } else if (s.size() == 2 && (s[1] == "++" || s[1] == "--") && s[0] == counter) {
        by = s[1] == "++" ? 1 : -1;
    } else if (s.size() == 3 && (s[1] == "+=" || s[1] == "-=") && s[0] == counter &&
               integerValue(s[2], constants, &by)) {
        by *= s[1] == "+=" ? 1 : -1;
    } else {
        return -1;
    }
    const std::string& op = c[1];
    const long long endless = static_cast<long long>(glslEsLoopBudget) + 1;
    if (op == "!=") {
        const long long distance = to - from;
        if (distance == 0) {
            return 0;
        }
        return by != 0 && distance % by == 0 && distance / by > 0 ? distance / by : endless;
    }
    const bool upwards = op[0] == '<';
    const long long span = (upwards ? to - from : from - to) + (op.size() == 2 ? 1 : 0);
    if (span <= 0) {
        return 0;
    }
    const long long stride = upwards ? by : -by;
    return stride <= 0 ? endless : (span + stride - 1) / stride;
}

} // namespace

std::string boundLoops(const std::string& text, std::vector<BoundedLoop>* loops) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    std::size_t counted = 0; // the text up to here has had its lines counted
    int line = 1;
    std::size_t count = 0;
    const std::map<std::string, long long> constants = integerConstants(text);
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
        const std::string condition = squeezed(text.substr(conditionStart, conditionEnd - conditionStart));
        bool passesBudget = alwaysHolds(condition);
        if (!passesBudget && word == "for") {
            passesBudget =
                literalPasses(squeezed(text.substr(open + 1, conditionStart - 1 - (open + 1))), condition,
                              squeezed(text.substr(conditionEnd + 1, close - conditionEnd - 1)),
                              constants) > glslEsLoopBudget;
        }
        line += static_cast<int>(std::count(text.begin() + static_cast<std::ptrdiff_t>(counted),
                                            text.begin() + static_cast<std::ptrdiff_t>(start), '\n'));
        counted = start;
        const std::size_t index = count++;
        std::string head = squeezed(text.substr(start, close + 1 - start));
        if (head.size() > longestPiece) {
            head = head.substr(0, longestPiece) + "...";
        }
        loops->push_back({line, head, passesBudget});

        while (conditionStart < conditionEnd &&
               (isBlank(text[conditionStart]) || text[conditionStart] == '\n')) {
            ++conditionStart;
        }
        out.append(text, at, conditionStart - at);
        if (conditionStart == conditionEnd) {
            out += budgetTest(index);
        } else {
            out += "(";
            out.append(text, conditionStart, conditionEnd - conditionStart);
            out += ") && " + budgetTest(index);
        }
        out.append(text, conditionEnd, close + 1 - conditionEnd);
        at = close + 1;
    }
    return out;
}

std::string rewriteForGlslEs(const std::string& source, std::vector<BoundedLoop>* loops) {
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
            // Its own step: every loop of the text gets its budget of passes, counted per invocation.
            std::vector<BoundedLoop> bounded;
            const std::string rest = boundLoops(source.substr(restStart), &bounded);
            std::string counters;
            for (std::size_t i = 0; i < bounded.size(); ++i) {
                counters += (i == 0 ? "int " : " int ") + loopCounter(i) + " = 0;";
                bounded[i].line += restLine - 1;
            }
            if (loops != nullptr) {
                loops->insert(loops->end(), bounded.begin(), bounded.end());
            }
            std::string directives = source.substr(afterVersion, restStart - afterVersion);
            if (!directives.empty() && directives.back() != '\n') {
                directives += '\n';
            }
            const std::string header = "#version 300 es\n" + directives +
                                       "precision highp float;\n"
                                       "precision highp int;\n"
                                       "precision highp sampler2D;\n" +
                                       (counters.empty() ? std::string() : counters + "\n") + "#line " +
                                       std::to_string(restLine) + "\n";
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
