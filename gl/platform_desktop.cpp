// The desktop's GL: OpenGL 3.3 core through GLAD's GL loader.
#include "gl/platform.hpp"

#include <GLFW/glfw3.h>

int loadGlEntryPoints() {
    return gladLoadGL(glfwGetProcAddress);
}

// Mesa's shader cache knows a compiled text by its characters alone, not by its stage: a text that once
// compiled as a fragment shader and is then given as the vertex shader (the files swapped, or one copied
// over the other) is taken as compiled, and the link then crashes on it. Each stage's text ends in a line
// end of its own, so no text of one stage is ever the text of the other; a trailing line end moves no
// position in a log.
std::string shaderTextForPlatform(GLenum stage, const std::string& text) {
    return text + (stage == GL_VERTEX_SHADER ? "\n" : "\r");
}

MeshIndices fillMeshIndices(const GLuint* triangles, GLsizei count) {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLuint)) * count, triangles,
                 GL_STATIC_DRAW);
    return {count, 0};
}

void uploadTexture(const DecodedImage& image) {
    const GLenum formats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const GLenum format = image.channels >= 1 && image.channels <= 4 ? formats[image.channels - 1] : GL_RGB;
    // The decoder packs rows tightly; with the default alignment of 4, a row whose byte width is not a
    // multiple of 4 would be read skewed, so the upload reads byte-aligned rows and then restores it.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), image.width, image.height, 0, format,
                 GL_UNSIGNED_BYTE, image.pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GL_RED and GL_RG sample as (r, 0, 0, 1) and (r, g, 0, 1); the swizzle puts the grey in every colour.
    if (image.channels == 1) {
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
    } else if (image.channels == 2) {
        const GLint greyAlpha[4] = {GL_RED, GL_RED, GL_RED, GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, greyAlpha);
    }
}

void setFillMode(bool lines) {
    glPolygonMode(GL_FRONT_AND_BACK, lines ? GL_LINE : GL_FILL);
}

void drawMesh(const MeshIndices& indices) {
    glDrawElements(GL_TRIANGLES, indices.triangleCount, GL_UNSIGNED_INT, nullptr);
}
