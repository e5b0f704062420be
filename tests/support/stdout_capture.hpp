// Captures what the code under test writes to standard output, as whole lines.
#pragma once

#include <string>
#include <vector>

class StdoutCapture {
  public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Ends the capture and returns everything written since it began.
    std::string text();

  private:
    bool capturing_ = true;
};

std::vector<std::string> splitLines(const std::string& text);
