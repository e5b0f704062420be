// The one linked GL program built from the external shader pair, and its uniform setters.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <string>

#include "gl/linear_algebra.hpp"

struct ShaderCheckTrial;

// A shader file above this size is a read failure: the committed pair is 13 KB, so megabytes are not a shader
// but a wrong file, and its whole text would be held twice and handed to the compiler.
constexpr std::int64_t maxShaderFileBytes = std::int64_t{4} << 20;

struct ShaderSources {
    std::string vertex;
    std::string fragment;
};

// Reads the vertex file, then the fragment file, whole, each through one descriptor opened without
// blocking. A file that cannot be opened or read, names anything but a regular file of at most
// maxShaderFileBytes, or holds more than that by the time it is read, gives one line
// "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " with the text of a failed stream open, one line on standard
// error that names the file and the working directory, and both sources empty; the fragment file is then
// not opened if the vertex file failed. An empty file is an empty text; a UTF-8 byte-order mark at the start
// of a file is dropped.
ShaderSources readShaderSources(const char* vertexPath, const char* fragmentPath);

class ShaderProgram {
  public:
    // Reads, compiles and links; every failure is reported on standard output and the build runs to its end.
    // With a trial given, each text is first tried by the shader check (gl/shader_check.hpp); one that fails
    // it is reported with the check's reason and compiled as an empty text. The check's draw step is awaited
    // at the first activate(), which replaces a program that failed it with one built from empty texts; the
    // trial must live until then. Without one, every text passes.
    ShaderProgram(const char* vertexPath, const char* fragmentPath, ShaderCheckTrial* trial = nullptr);
    // Wraps a program linked elsewhere (the shader check's trial of a frame); reads and builds nothing.
    explicit ShaderProgram(GLuint linkedProgram) : programId(linkedProgram) {}

    // Whether the program linked: a program that did not draws nothing.
    bool linked() const;
    // Whether the check's verdict on the draw is still to be taken, at the first activate(): a refusal then
    // prints the pair's blocks there.
    bool awaitsDrawVerdict() const;
    void activate() const;
    GLint uniformLocation(const char* name) const;
    // The setters act on the program in use, so callers activate first.
    void setUniformInt(GLint location, int value) const;
    void setUniformVec3(GLint location, float x, float y, float z) const;
    void setUniformMat4(GLint location, const Mat4& m) const;

    // Mutable only for the replacement at the first activate().
    mutable GLuint programId = 0;

  private:
    // Compiles and links under the shader check; with a refusal given, builds from empty texts instead,
    // reporting both with that line.
    void build(const ShaderSources& sources, const std::string& pairRefusal) const;
    void settleDrawCheck() const;
    static void reportBuildStatus(GLuint object, std::string type);

    ShaderCheckTrial* check = nullptr;
    mutable bool drawCheckPending = false;
};
