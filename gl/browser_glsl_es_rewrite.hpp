// The desktop shader text made into GLSL ES 3.00 for WebGL 2, at load time, so that one pair of shader files
// serves both builds.
#pragma once

#include <string>
#include <vector>

// A loop that boundLoops bounded: where it is (line 1 is the text's first); its head as written, blanks run
// together ("for (int i = 0; i < 9; ++i)", "while (true)"), cut after 200 characters; and whether its text
// alone shows that it runs past the budget (an empty or true condition, or a count above the budget fixed by
// integer literals or by the text's "const int" or "#define" integers). A loop whose passes depend on
// values at run time is cut at the budget too, without that mark.
struct BoundedLoop {
    int line;
    std::string head;
    bool passesBudget;
};

// The first line that is not blank must be the desktop version line, "#version 330" with or without
// "core" (any spacing, a trailing comment allowed). It becomes "#version 300 es" followed by
//   precision highp float; precision highp int; precision highp sampler2D;
// so that the ES shader computes with the 32-bit floats and ints that desktop GL 3.3 gives, and reads its
// textures at full precision, and then by "#line N", N the number of the line after the version line, so
// that compiler messages name the lines of the file as written. Everything else is kept byte for byte.
// Text without that version line (an empty source after a failed read, say) is returned unchanged, for the
// compiler to reject as it would on the desktop.
// The rest of the text then passes through boundLoops, and the header declares the loops' counters
// ("int brightvaleLoop1 = 0; int brightvaleLoop2 = 0;", one line) before the "#line". Extension directives
// right after the version line (GLSL ES takes them only before any declaration) stay between it and the
// header's lines, and the "#line" then follows them. Where loops is given, it receives the bounded loops,
// at their lines in `source`.
std::string rewriteForGlslEs(const std::string& source, std::vector<BoundedLoop>* loops = nullptr);

// The passes that each loop of a shader may run in one invocation, all its entries together: an edited
// shader's endless or enormous loop ends there (and the frame with it) instead of hanging the browser's GPU
// process. Ordinary nested loops stay whole: 32 x 32 passes are 1024 of the inner loop's.
constexpr int glslEsLoopBudget = 4096;

// Adds its own budget test to the condition of every for, while and do-while loop of the text (comments
// stepped over): "(C) && (++brightvaleLoopK <= 4096)" for the K-th loop, or the test alone for an empty for
// condition. Adds no line, so compiler messages keep their line numbers. Appends each loop to loops.
std::string boundLoops(const std::string& text, std::vector<BoundedLoop>* loops);
