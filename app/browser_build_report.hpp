// The build's records as the page's editor marks them: which stage, which line, what the driver said.
#pragma once

#include <string>
#include <vector>

#include "gl/shader_program.hpp"

struct BuildError {
    std::string stage; // "VERTEX", "FRAGMENT" or "PROGRAM" (the link)
    int line = 0;      // 1-based in the stage's text; 0 where the driver names none (most link errors)
    std::string message;
};

// The errors of every failed step, in order. WebGL's compilers write "ERROR: 0:LINE: ...", Mesa's
// "0:LINE(COLUMN): error: ..."; any other non-blank line of a log, but a warning, is an error without a line.
std::vector<BuildError> buildErrors(const std::vector<BuildRecord>& records);
