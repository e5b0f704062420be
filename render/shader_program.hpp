// The one linked GL program built from the external shader pair, and its uniform setters.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <string>

#include "render/linear_algebra.hpp"

// A shader file above this size is a read failure: the committed pair is 13 KB, so megabytes are not a shader
// but a wrong file, and its whole text would be held twice and handed to the compiler.
constexpr std::int64_t maxShaderFileBytes = std::int64_t{4} << 20;

struct ShaderSources {
    std::string vertex;
    std::string fragment;
};

// Reads the vertex file, then the fragment file, whole. A file that cannot be opened, or names anything but
// a regular file of at most maxShaderFileBytes, gives one line "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: "
// with the stream failure's text, and both sources empty; the fragment file is then not opened if the
// vertex file failed.
ShaderSources readShaderSources(const char* vertexPath, const char* fragmentPath);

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
