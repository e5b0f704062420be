// The one linked GL program built from the external shader pair, and its uniform setters.
#pragma once

#include <glad/gl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl/linear_algebra.hpp"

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

// What one step of the build reported: the stage's type word ("VERTEX", "FRAGMENT" or "PROGRAM"), whether
// it failed, and its log as the driver wrote it (or the reason a text was never handed to it).
struct BuildRecord {
    std::string stage;
    bool failed = false;
    std::string log;
};

// The log's lines, without their line ends.
std::vector<std::string> logLines(const BuildRecord& record);

// Prints a failed step's block (its heading with the stage, the log, the separator, flushed); nothing for a
// step that passed.
void printBuildRecord(const BuildRecord& record);

// A failed step whose log is a reason of the program's own.
BuildRecord refusedStep(const char* stage, const std::string& reason);

// The record of a compiled shader, or of a linked program when the stage is exactly "PROGRAM": the status
// read (the compile status, or the link status), and the log when it failed.
BuildRecord buildStatus(GLuint object, const std::string& stage);

struct CompiledStage {
    GLuint shader = 0;
    BuildRecord record;
};

// Creates a shader of the stage (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER), compiles the text as this platform
// takes it and reads its status. The caller deletes the shader (linkProgram flags both for deletion).
CompiledStage compileStage(GLenum stage, const std::string& text);

struct LinkedProgram {
    GLuint program = 0;
    BuildRecord record;
};

// Creates a program, attaches and links the two shaders, reads its status, then flags both shaders for
// deletion with the program.
LinkedProgram linkProgram(GLuint vertexShader, GLuint fragmentShader);

class ShaderProgram {
  public:
    // Reads, compiles and links, printing each step's block as it fails; the build runs to its end.
    ShaderProgram(const char* vertexPath, const char* fragmentPath);
    // Holds a program built by the steps above.
    explicit ShaderProgram(GLuint program) : programId(program) {}

    // Whether the program linked: a program that did not draws nothing.
    bool linked() const;
    void activate() const;
    GLint uniformLocation(const char* name) const;
    // The setters act on the program in use, so callers activate first.
    void setUniformInt(GLint location, int value) const;
    void setUniformVec3(GLint location, float x, float y, float z) const;
    void setUniformMat4(GLint location, const Mat4& m) const;

    const GLuint programId;
};
