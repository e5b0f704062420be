// The desktop shader text made into GLSL ES 3.00 for WebGL 2, at load time, so that one pair of shader files
// serves both builds.
#pragma once

#include <string>

// The first line that is not blank must be the desktop version line, "#version 330" with or without
// "core" (any spacing, a trailing comment allowed). It becomes "#version 300 es" followed by
//   precision highp float; precision highp int; precision highp sampler2D;
// so that the ES shader computes with the 32-bit floats and ints that desktop GL 3.3 gives, and reads its
// textures at full precision, and then by "#line N", N the number of the line after the version line, so
// that compiler messages name the lines of the file as written. Everything else is kept byte for byte.
// Text without that version line (an empty source after a failed read, say) is returned unchanged, for the
// compiler to reject as it would on the desktop.
// The rest of the text then passes through boundLoops, and when a loop was bounded the header declares its
// counter, "int brightvaleLoopIterations = 0;", before the "#line". Extension directives right after the
// version line (GLSL ES takes them only before any declaration) stay between it and the header's lines,
// and the "#line" then follows them.
std::string rewriteForGlslEs(const std::string& source);

// The browser's guards for the fragment shader as shipped: each texture read made only where the type uses
// it, so that a driver that skips untaken branches (SwiftShader) pays only for the maps a type reads. On
// llvmpipe the same guards cost, so the desktop text has none. A read that they skip is one that the shipped
// text's types never use (a type's entry in its table lists every map it uses), so the frames are the same;
// an edited text may use one, so the guards apply only where `source` is `shipped` byte for byte, and only
// if every line they replace is found exactly once (otherwise `source` is returned unchanged). Each
// replacement is one line, so line numbers stay.
std::string guardShippedFragmentShader(const std::string& source, const std::string& shipped);

// The iterations that all loops of one shader invocation may run together: an edited shader's endless or
// enormous loop ends there (and the frame with it) instead of hanging the browser's GPU process.
constexpr int glslEsLoopBudget = 1024;

// Adds the budget test to the condition of every for, while and do-while loop of the text (comments
// stepped over): "(C) && (++brightvaleLoopIterations <= 1024)", or the test alone for an empty for
// condition. Adds no line, so compiler messages keep their line numbers. Sets bounded when it changed
// anything.
std::string boundLoops(const std::string& text, bool* bounded);
