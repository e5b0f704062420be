// The build reports the program prints, read back as records for the page's editor: which stage, which line,
// what the driver said.
#pragma once

#include <string>
#include <vector>

struct BuildError {
    std::string stage; // "VERTEX", "FRAGMENT" or "PROGRAM" (the link)
    int line = 0;      // 1-based in the stage's text; 0 where the driver names none (most link errors)
    std::string message;
};

// The errors of every block in the printed text, in order. WebGL's compilers write "ERROR: 0:LINE: ...",
// Mesa's "0:LINE(COLUMN): error: ..."; any other non-empty line of a block is an error without a line.
std::vector<BuildError> readBuildReport(const std::string& printed);
