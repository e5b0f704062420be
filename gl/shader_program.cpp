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
#include "gl/shader_check.hpp"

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

// The check's verdict on the step; without a trial every text passes.
std::string awaitVerdict(ShaderCheckTrial* check, ShaderCheckStep step) {
    return check != nullptr ? awaitShaderCheck(*check, step) : "";
}

// The block a failed compile or link prints: its heading with the stage, then the log.
void reportBuildBlock(bool link, const std::string& type, const char* log) {
    std::cout << (link ? "ERROR::PROGRAM_LINKING_ERROR of type: "
                       : "ERROR::SHADER_COMPILATION_ERROR of type: ")
              << type << "\n"
              << log << "\n -- --------------------------------------------------- -- " << std::endl;
}

// The block of a compile failure, for a text the driver never saw: the log is the check's reason.
void reportRefusal(const char* type, const std::string& reason) {
    reportBuildBlock(false, type, reason.c_str());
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

ShaderProgram::ShaderProgram(const char* vertexPath, const char* fragmentPath, ShaderCheckTrial* trial)
    : check(trial) {
    const ShaderSources sources = readShaderSources(vertexPath, fragmentPath);
    if (check != nullptr) {
        submitShaderPair(*check, sources.vertex, sources.fragment);
    }
    build(sources, "");
}

// Each step waits only for the check's verdict on that step, so the program's own compile of a text
// overlaps the check of the next.
void ShaderProgram::build(const ShaderSources& sources, const std::string& pairRefusal) const {
    const bool checked = pairRefusal.empty();
    const std::string vertexRefusal = checked ? awaitVerdict(check, ShaderCheckStep::vertex) : pairRefusal;
    // A refused text is replaced by an empty one, so the build runs on as after any failed compile.
    const std::string vertexSource = shaderTextForPlatform(vertexRefusal.empty() ? sources.vertex : "");
    const char* vertexText = vertexSource.c_str();
    const GLuint vertexShader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertexShader, 1, &vertexText, nullptr);
    glCompileShader(vertexShader);
    if (vertexRefusal.empty()) {
        reportBuildStatus(vertexShader, "VERTEX");
    } else {
        reportRefusal("VERTEX", vertexRefusal);
    }

    const std::string fragmentRefusal = !checked ? pairRefusal
                                        : vertexRefusal.empty()
                                            ? awaitVerdict(check, ShaderCheckStep::fragment)
                                            : "not checked: the check of the vertex shader failed";
    const std::string fragmentSource = shaderTextForPlatform(fragmentRefusal.empty() ? sources.fragment : "");
    const char* fragmentText = fragmentSource.c_str();
    const GLuint fragmentShader = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragmentShader, 1, &fragmentText, nullptr);
    glCompileShader(fragmentShader);
    if (fragmentRefusal.empty()) {
        reportBuildStatus(fragmentShader, "FRAGMENT");
    } else {
        reportRefusal("FRAGMENT", fragmentRefusal);
    }

    const bool bothPassed = checked && vertexRefusal.empty() && fragmentRefusal.empty();
    const std::string linkRefusal = bothPassed ? awaitVerdict(check, ShaderCheckStep::link) : "";
    if (!linkRefusal.empty()) {
        // The link is the pair's: neither compiled text may reach it, so the build starts over from empty
        // texts, reporting both.
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
        build({}, linkRefusal);
        return;
    }
    programId = glCreateProgram();
    glAttachShader(programId, vertexShader);
    glAttachShader(programId, fragmentShader);
    glLinkProgram(programId);
    reportBuildStatus(programId, "PROGRAM");
    drawCheckPending = bothPassed;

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
    reportBuildBlock(isProgram, type, infoLog);
}

bool ShaderProgram::linked() const {
    GLint status = GL_FALSE;
    glGetProgramiv(programId, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

bool ShaderProgram::awaitsDrawVerdict() const {
    return drawCheckPending && check != nullptr;
}

void ShaderProgram::activate() const {
    if (drawCheckPending) {
        settleDrawCheck();
    }
    glUseProgram(programId);
}

void ShaderProgram::settleDrawCheck() const {
    drawCheckPending = false;
    const std::string refusal = awaitVerdict(check, ShaderCheckStep::draw);
    if (refusal.empty()) {
        return;
    }
    // The texts crash or stall the driver at their first draw: the linked program must never draw, and is
    // replaced by one built as from refused texts.
    glDeleteProgram(programId);
    build({}, refusal);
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
