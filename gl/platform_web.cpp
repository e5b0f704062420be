// The browser's GL: WebGL 2 through GLAD's GL ES 3.0 loader. Each operation does the desktop's job
// (gl/platform_desktop.cpp, in the same order) with what WebGL 2 has: GLSL ES 3.00, no polygon mode and no
// texture swizzle.
#include "gl/platform.hpp"

#include <GLFW/glfw3.h>
#include <emscripten.h>

#include <vector>

#include "gl/browser_glsl_es_rewrite.hpp"
#include "gl/browser_line_indices.hpp"
#include "gl/browser_texels.hpp"

namespace {

bool outlinesInsteadOfFaces = false;

} // namespace

// The browser's library has one platform, and a page that cannot make a context says so itself.
void chooseWindowingPlatform() {}

std::string windowingFailureReason() {
    return "";
}

// The canvas's size is the page's, never another program's.
void boundWindowSize(GLFWwindow* /*window*/, int /*leastWidth*/, int /*leastHeight*/) {}

int loadGlEntryPoints() {
    return gladLoadGLES2(glfwGetProcAddress);
}

// A loop that the page's loop budget will cut: Module.loopLimits, which the page empties before a build.
EM_JS(void, tellLoopLimit, (int line, const char* head, int limit), {
    Module['loopLimits'] = Module['loopLimits'] || [];
    Module['loopLimits'].push({line, loop : UTF8ToString(head), limit});
});

std::string shaderTextForPlatform(GLenum /*stage*/, const std::string& text) {
    std::vector<BoundedLoop> loops;
    std::string rewritten = rewriteForGlslEs(text, &loops);
    for (const BoundedLoop& loop : loops) {
        if (loop.passesBudget) {
            tellLoopLimit(loop.line, loop.head.c_str(), glslEsLoopBudget);
        }
    }
    return rewritten;
}

MeshIndices fillMeshIndices(const GLuint* triangles, GLsizei count) {
    // The outline that drawMesh draws in place of the faces follows the triangles in the same buffer.
    std::vector<GLuint> indices(triangles, triangles + count);
    const std::vector<unsigned> outline =
        lineIndicesFromTriangles(triangles, static_cast<std::size_t>(count));
    indices.insert(indices.end(), outline.begin(), outline.end());
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint) * indices.size()),
                 indices.data(), GL_STATIC_DRAW);
    return {count, static_cast<GLsizei>(outline.size())};
}

void uploadTexture(const DecodedImage& image) {
    // Grey goes up as the texels that the desktop's swizzle samples.
    const bool grey = image.channels == 1 || image.channels == 2;
    const std::vector<unsigned char> colour =
        grey ? greyAsColour(image.pixels, image.width, image.height, image.channels)
             : std::vector<unsigned char>{};
    const unsigned char* pixels = grey ? colour.data() : image.pixels;
    const GLenum format = image.channels == 2 || image.channels == 4 ? GL_RGBA : GL_RGB;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void setFillMode(bool lines) {
    outlinesInsteadOfFaces = lines;
}

void drawMesh(const MeshIndices& indices) {
    if (outlinesInsteadOfFaces) {
        const auto outlineStart = reinterpret_cast<const void*>(sizeof(GLuint) * indices.triangleCount);
        glDrawElements(GL_LINES, indices.outlineCount, GL_UNSIGNED_INT, outlineStart);
        return;
    }
    glDrawElements(GL_TRIANGLES, indices.triangleCount, GL_UNSIGNED_INT, nullptr);
}
