// Finds a uniform's declaration in a GLSL text as the compiler reads it, so that the benchmark can make the
// rendering type a constant without the shader keeping one spelling of the line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where a declaration stands in the text: from its "uniform" to its ';' inclusive.
struct DeclarationSpan {
    std::size_t begin;
    std::size_t end;
};

// Every declaration "uniform [precision] type name;" of the text, however it is spaced or broken over
// lines, outside comments, in the order they stand.
std::vector<DeclarationSpan> uniformDeclarations(const std::string& text, const std::string& type,
                                                 const std::string& name);
