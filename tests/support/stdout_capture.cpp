// Captures what the code under test writes to standard output, as whole lines.
#include "tests/support/stdout_capture.hpp"

#include <gtest/gtest.h>

#include <sstream>

StdoutCapture::StdoutCapture() {
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture() {
    if (capturing_) {
        testing::internal::GetCapturedStdout();
    }
}

std::string StdoutCapture::text() {
    capturing_ = false;
    return testing::internal::GetCapturedStdout();
}

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}
