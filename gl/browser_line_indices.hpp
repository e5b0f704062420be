// The outline of a triangle list as GL_LINES indices: what GL_LINE polygon mode draws, for a GL that has no
// polygon mode (WebGL 2).
#pragma once

#include <cstddef>
#include <vector>

// Each distinct edge of the triangles (indices in threes) once, as a pair of vertex indices, in the order the
// edges first appear: a triangle's edges go a-b, b-c, c-a. An edge shared by two triangles, such as a
// square's diagonal, is listed once. Trailing indices that do not make a whole triangle are ignored.
std::vector<unsigned> lineIndicesFromTriangles(const unsigned* triangles, std::size_t count);
