// The one linked GL program built from the external shader pair, and its uniform setters.
#pragma once

#include <glad/gl.h>

#include <string>

#include "render/linear_algebra.hpp"

class ShaderProgram {
  public:
    // Reads, compiles and links; every failure is reported on standard output and the build runs to its end.
    ShaderProgram(const char* vertexPath, const char* fragmentPath);

    void activate() const;
    GLint uniformLocation(const char* name) const;
    // The setters act on the program in use, so callers activate first.
    void setUniformInt(GLint location, int value) const;
    void setUniformVec3(GLint location, float x, float y, float z) const;
    void setUniformMat4(GLint location, const Mat4& m) const;

    GLuint programId = 0;

  private:
    static void reportBuildStatus(GLuint object, std::string type);
};
