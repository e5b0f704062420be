// The one linked GL program built from the external shader pair, and its uniform setters.
#include "gl/shader_program.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "gl/platform.hpp"
#include "gl/regular_file.hpp"

namespace {

// Raises the failure that a failed open of a file stream with exceptions raises, with its very text: the
// one line the reader prints is the same for every way a file can fail.
[[noreturn]] void failRead() {
    std::ifstream failed;
    failed.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    failed.setstate(std::ios_base::failbit);
    // setstate has thrown; this only tells the compiler so.
    throw std::ios_base::failure("");
}

// Reads a whole shader file through one handle, so that what is checked is what is read: it must name a
// regular file of at most maxShaderFileBytes (a FIFO is refused without waiting for a writer), and the read
// stops one byte past the limit, so a file that grows after the check (still being written, or on purpose)
// fails rather than filling memory.
std::string readShaderFile(const char* path) {
    std::int64_t size = 0;
    std::FILE* file = openRegularFile(path, maxShaderFileBytes, &size);
    if (file == nullptr) {
        failRead();
    }
    const std::size_t limit = static_cast<std::size_t>(maxShaderFileBytes);
    // Sized by the file as it was checked, plus the one byte that tells a longer file.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t length = 0;
    for (;;) {
        if (length == text.size()) {
            if (length > limit) {
                break;
            }
            text.resize(std::min(limit + 1, text.size() * 2));
        }
        const std::size_t got = std::fread(&text[length], 1, text.size() - length, file);
        length += got;
        if (got == 0) {
            break;
        }
    }
    const bool failed = std::ferror(file) != 0 || length > limit;
    std::fclose(file);
    if (failed) {
        failRead();
    }
    text.resize(length);
    // Windows editors may start a UTF-8 file with a byte-order mark, which no GLSL compiler takes.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.erase(0, 3);
    }
    return text;
}

} // namespace

ShaderSources readShaderSources(const char* vertexPath, const char* fragmentPath) {
    ShaderSources sources;
    const char* reading = vertexPath;
    try {
        // A failure throws at once, so the fragment file is not opened when the vertex file fails.
        std::string vertex = readShaderFile(vertexPath);
        reading = fragmentPath;
        std::string fragment = readShaderFile(fragmentPath);
        // Nothing below can throw, so a caught failure always leaves both sources empty.
        sources.vertex.swap(vertex);
        sources.fragment.swap(fragment);
    } catch (const std::ios_base::failure& failure) {
        std::cout << "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: " << failure.what() << std::endl;
        // The line above names neither the file nor the folder; started from the wrong folder, a user
        // sees only an empty window.
        std::error_code unknown;
        const std::string directory = std::filesystem::current_path(unknown).u8string();
        std::cerr << "Brightvale_Lighting_Maps: cannot read the shader file \"" << reading
                  << "\" in the working directory \"" << directory
                  << "\": start the program from the folder that holds its shader pair and resources/"
                  << std::endl;
    }
    return sources;
}

namespace {

// At most 1023 characters and the terminating NUL, as the driver writes them.
constexpr GLsizei infoLogSize = 1024;

} // namespace

std::vector<std::string> logLines(const BuildRecord& record) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < record.log.size()) {
        std::size_t end = record.log.find('\n', start);
        if (end == std::string::npos) {
            end = record.log.size();
        }
        lines.push_back(record.log.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void printBuildRecord(const BuildRecord& record) {
    if (!record.failed) {
        return;
    }
    std::cout << (record.stage == "PROGRAM" ? "ERROR::PROGRAM_LINKING_ERROR of type: "
                                            : "ERROR::SHADER_COMPILATION_ERROR of type: ")
              << record.stage << "\n"
              << record.log << "\n -- --------------------------------------------------- -- " << std::endl;
}

BuildRecord refusedStep(const char* stage, const std::string& reason) {
    return {stage, true, reason};
}

BuildRecord buildStatus(GLuint object, const std::string& stage) {
    const bool isProgram = stage == "PROGRAM";
    BuildRecord record{stage, false, ""};
    GLint status = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_LINK_STATUS, &status);
    } else {
        glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    }
    if (status != 0) {
        return record;
    }
    // Starts empty: GL writes nothing into it for a name that is not a shader or program (zero, after a
    // driver failure), and the record then carries no log rather than whatever the stack held.
    char infoLog[infoLogSize] = "";
    if (isProgram) {
        glGetProgramInfoLog(object, infoLogSize, nullptr, infoLog);
    } else {
        glGetShaderInfoLog(object, infoLogSize, nullptr, infoLog);
    }
    record.failed = true;
    record.log = infoLog;
    return record;
}

CompiledStage compileStage(GLenum stage, const std::string& text) {
    const std::string source = shaderTextForPlatform(stage, text);
    const char* sourceText = source.c_str();
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &sourceText, nullptr);
    glCompileShader(shader);
    return {shader, buildStatus(shader, stage == GL_VERTEX_SHADER ? "VERTEX" : "FRAGMENT")};
}

LinkedProgram linkProgram(GLuint vertexShader, GLuint fragmentShader) {
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertexShader);
    glAttachShader(program, fragmentShader);
    glLinkProgram(program);
    LinkedProgram linked{program, buildStatus(program, "PROGRAM")};
    // Attached shaders live on inside the program; this only flags them for deletion with it.
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    return linked;
}

namespace {

// Each step's block is printed as the step ends, before the next one runs.
GLuint buildFromFiles(const char* vertexPath, const char* fragmentPath) {
    const ShaderSources sources = readShaderSources(vertexPath, fragmentPath);
    const CompiledStage vertex = compileStage(GL_VERTEX_SHADER, sources.vertex);
    printBuildRecord(vertex.record);
    const CompiledStage fragment = compileStage(GL_FRAGMENT_SHADER, sources.fragment);
    printBuildRecord(fragment.record);
    const LinkedProgram linked = linkProgram(vertex.shader, fragment.shader);
    printBuildRecord(linked.record);
    return linked.program;
}

} // namespace

ShaderProgram::ShaderProgram(const char* vertexPath, const char* fragmentPath)
    : programId(buildFromFiles(vertexPath, fragmentPath)) {}

bool ShaderProgram::linked() const {
    GLint status = GL_FALSE;
    glGetProgramiv(programId, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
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
