// The one linked GL program built from the external shader pair, and its uniform setters.
#include "render/shader_program.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "app/platform.hpp"

namespace {

// Opens a shader file, or fails exactly as the open of a missing file fails when the path names anything
// but a regular file of at most maxShaderFileBytes: a FIFO would block the open, /dev/zero would never end,
// and a directory would read as an empty text.
void openShaderFile(std::ifstream& file, const char* path) {
    struct stat status {};
    if (stat(path, &status) == 0 && (!S_ISREG(status.st_mode) || status.st_size > maxShaderFileBytes)) {
        // The exception mask turns this into the very failure that a failed open raises.
        file.setstate(std::ios_base::failbit);
    }
    file.open(path);
}

} // namespace

ShaderSources readShaderSources(const char* vertexPath, const char* fragmentPath) {
    ShaderSources sources;
    std::ifstream vertexFile;
    std::ifstream fragmentFile;
    vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        // A failed open throws at once, so the fragment file is not tried when the vertex file fails.
        openShaderFile(vertexFile, vertexPath);
        openShaderFile(fragmentFile, fragmentPath);
        std::stringstream vertexStream;
        std::stringstream fragmentStream;
        vertexStream << vertexFile.rdbuf();
        fragmentStream << fragmentFile.rdbuf();
        vertexFile.close();
        fragmentFile.close();
        // Nothing below can throw, so a caught failure always leaves both sources empty.
        sources.vertex = vertexStream.str();
        sources.fragment = fragmentStream.str();
    } catch (const std::ios_base::failure& failure) {
        std::cout << "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " << failure.what() << std::endl;
    }
    return sources;
}

ShaderProgram::ShaderProgram(const char* vertexPath, const char* fragmentPath) {
    const ShaderSources sources = readShaderSources(vertexPath, fragmentPath);

    const std::string vertexSource = shaderTextForPlatform(sources.vertex);
    const char* vertexText = vertexSource.c_str();
    const GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertexShader, 1, &vertexText, nullptr);
    glCompileShader(vertexShader);
    reportBuildStatus(vertexShader, "VERTEX");

    const std::string fragmentSource = shaderTextForPlatform(sources.fragment);
    const char* fragmentText = fragmentSource.c_str();
    const GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragmentShader, 1, &fragmentText, nullptr);
    glCompileShader(fragmentShader);
    reportBuildStatus(fragmentShader, "FRAGMENT");

    programId = glCreateProgram();
    glAttachShader(programId, vertexShader);
    glAttachShader(programId, fragmentShader);
    glLinkProgram(programId);
    reportBuildStatus(programId, "PROGRAM");

    // Attached shaders live on inside the program; this only flags them for deletion with it.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
}

void ShaderProgram::reportBuildStatus(GLuint object, std::string type) {
    const bool isProgram = type == "PROGRAM";
    GLint status = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_LINK_STATUS, &status);
    } else {
        glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    }
    if (status != 0) {
        return;
    }
    // Starts empty: GL writes nothing into it for a name that is not a shader or program (zero, after a
    // driver failure), and the report then carries no log rather than whatever the stack held.
    char infoLog[1024] = "";
    if (isProgram) {
        glGetProgramInfoLog(object, sizeof infoLog, nullptr, infoLog);
    } else {
        glGetShaderInfoLog(object, sizeof infoLog, nullptr, infoLog);
    }
    std::cout << (isProgram ? "ERROR::PROGRAM_LINKING_ERROR of type: "
                            : "ERROR::SHADER_COMPILATION_ERROR of type: ")
              << type << "\n"
              << infoLog << "\n -- --------------------------------------------------- -- " << std::endl;
}

void ShaderProgram::activate() const {
    glUseProgram(programId);
}

GLint ShaderProgram::uniformLocation(const char* name) const {
    return glGetUniformLocation(programId, name);
}

void ShaderProgram::setUniformInt(GLint location, int value) const {
    glUniform1i(location, value);
}

void ShaderProgram::setUniformVec3(GLint location, float x, float y, float z) const {
    glUniform3f(location, x, y, z);
}

void ShaderProgram::setUniformMat4(GLint location, const Mat4& m) const {
    // Stored row by row, so GL transposes it into its column-major layout.
    glUniformMatrix4fv(location, 1, GL_TRUE, m.data());
}
