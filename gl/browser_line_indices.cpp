// The outline of a triangle list as GL_LINES indices.
#include "gl/browser_line_indices.hpp"

#include <algorithm>
#include <set>
#include <utility>

// Walks the triangles corner by corner and keeps a set of the edges met so far, which decides
// whether an edge reaches the output.
std::vector<unsigned> lineIndicesFromTriangles(const unsigned* triangles, std::size_t count) {
    std::vector<unsigned> lines;
    std::set<std::pair<unsigned, unsigned>> seen;
    for (std::size_t t = 0; t + 3 <= count; t += 3) {
        const unsigned corner[3] = {triangles[t], triangles[t + 1], triangles[t + 2]};
        for (int e = 0; e < 3; ++e) {
            const unsigned a = corner[e];
            const unsigned b = corner[(e + 1) % 3];
            // The key puts the lower index first, so 1-2 of triangle 0-1-2 and 2-1 of triangle
            // 2-1-3 count as one edge.
            if (seen.insert({std::min(a, b), std::max(a, b)}).second) {
                lines.push_back(a);
                lines.push_back(b);
            }
        }
    }
    return lines;
}
