// The build's records as the page's editor marks them: the one place that knows the drivers' log formats.
#include "app/browser_build_report.hpp"

namespace {

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// "0:LINE" at `at` followed by `after`; the line, or 0 when the text is not of that form.
int lineAt(const std::string& text, std::size_t at, std::size_t& end) {
    if (text.compare(at, 2, "0:") != 0) {
        return 0;
    }
    std::size_t digit = at + 2;
    int line = 0;
    while (digit < text.size() && text[digit] >= '0' && text[digit] <= '9' && line < 100000000) {
        line = line * 10 + (text[digit] - '0');
        ++digit;
    }
    end = digit;
    return digit > at + 2 ? line : 0;
}

BuildError errorOfLine(const std::string& stage, const std::string& text) {
    std::size_t end = 0;
    // WebGL (ANGLE): "ERROR: 0:12: 'x' : undeclared identifier"
    if (startsWith(text, "ERROR: ")) {
        const int line = lineAt(text, 7, end);
        if (line > 0 && text.compare(end, 2, ": ") == 0) {
            return {stage, line, text.substr(end + 2)};
        }
        return {stage, 0, text.substr(7)};
    }
    // Mesa: "0:12(5): error: `x' undeclared"
    const int line = lineAt(text, 0, end);
    if (line > 0 && end < text.size() && text[end] == '(') {
        const std::size_t close = text.find("): ", end);
        if (close != std::string::npos) {
            std::string message = text.substr(close + 3);
            if (startsWith(message, "error: ")) {
                message = message.substr(7);
            }
            return {stage, line, message};
        }
    }
    return {stage, 0, text};
}

} // namespace

std::vector<BuildError> buildErrors(const std::vector<BuildRecord>& records) {
    std::vector<BuildError> errors;
    for (const BuildRecord& record : records) {
        if (!record.failed) {
            continue;
        }
        for (std::string text : logLines(record)) {
            if (!text.empty() && text.back() == '\r') {
                text.pop_back();
            }
            if (text.find_first_not_of(" \t") != std::string::npos && !startsWith(text, "WARNING: ") &&
                text.find(": warning: ") == std::string::npos) {
                errors.push_back(errorOfLine(record.stage, text));
            }
        }
    }
    return errors;
}
