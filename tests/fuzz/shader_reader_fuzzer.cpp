// Fuzz target: the shader-file reader over a vertex and a fragment file of every kind it may meet. The first
// byte picks the two kinds, the rest is the files' text; the reader must end, print the read-failure line
// exactly when a file is refused, and hand over the texts only when both are read.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "gl/shader_program.hpp"

namespace fs = std::filesystem;

namespace {

enum class Kind {
    text,
    missing,
    directory,
    fifo,
    deviceLink,
    oversize,
    largestAccepted,
    loop,
    dangling,
    count
};

// Whether the reader must read a file of this kind.
bool readable(Kind kind) {
    return kind == Kind::text || kind == Kind::largestAccepted;
}

const fs::path& scratchDirectory() {
    static const fs::path path = [] {
        const char* directory = std::getenv("TMPDIR");
        fs::path made = fs::path(directory != nullptr ? directory : "/tmp") /
                        ("brightvale-shader-fuzz-" + std::to_string(getpid()));
        fs::create_directories(made);
        return made;
    }();
    return path;
}

void make(const fs::path& path, Kind kind, const std::string& text) {
    std::error_code ignored;
    fs::remove_all(path, ignored);
    switch (kind) {
    case Kind::text:
        std::ofstream(path, std::ios::binary) << text;
        break;
    case Kind::missing:
    case Kind::count:
        break;
    case Kind::directory:
        fs::create_directory(path);
        break;
    case Kind::fifo:
        mkfifo(path.c_str(), 0600);
        break;
    case Kind::deviceLink:
        fs::create_symlink("/dev/zero", path);
        break;
    case Kind::oversize:
    case Kind::largestAccepted: {
        // Sparse, so that the size costs nothing to make.
        std::ofstream(path, std::ios::binary) << text;
        fs::resize_file(path, static_cast<std::uintmax_t>(maxShaderFileBytes) + (kind == Kind::oversize));
        break;
    }
    case Kind::loop:
        fs::create_symlink(path.filename(), path);
        break;
    case Kind::dangling:
        fs::create_symlink("no-such-file", path);
        break;
    }
}

// What the reader hands over for a file of this kind made from the text: the file's bytes, less a UTF-8
// byte-order mark at their start.
std::string expectedText(Kind kind, const std::string& text) {
    std::string bytes = text;
    if (kind == Kind::largestAccepted) {
        bytes = text.substr(0, static_cast<std::size_t>(maxShaderFileBytes));
        bytes.resize(static_cast<std::size_t>(maxShaderFileBytes), '\0');
    }
    const std::string byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.compare(0, byteOrderMark.size(), byteOrderMark) == 0) {
        bytes.erase(0, byteOrderMark.size());
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const int kinds = static_cast<int>(Kind::count);
    const Kind vertexKind = static_cast<Kind>(data[0] % kinds);
    const Kind fragmentKind = static_cast<Kind>(data[0] / kinds % kinds);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // The vertex text is the part before the first NUL, the fragment text the rest.
    const std::size_t split = std::min(text.find('\0'), text.size());
    const std::string vertexText = text.substr(0, split);
    const std::string fragmentText = text.substr(std::min(split + 1, text.size()));

    const fs::path vertexPath = scratchDirectory() / "shader.vs";
    const fs::path fragmentPath = scratchDirectory() / "shader.fs";
    make(vertexPath, vertexKind, vertexText);
    make(fragmentPath, fragmentKind, fragmentText);

    std::ostringstream printed;
    std::streambuf* const console = std::cout.rdbuf(printed.rdbuf());
    const ShaderSources sources = readShaderSources(vertexPath.c_str(), fragmentPath.c_str());
    std::cout.rdbuf(console);

    const bool read = readable(vertexKind) && readable(fragmentKind);
    const std::string prefix = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
    if (read) {
        if (!printed.str().empty() || sources.vertex != expectedText(vertexKind, vertexText) ||
            sources.fragment != expectedText(fragmentKind, fragmentText)) {
            std::abort();
        }
    } else {
        const std::string line = printed.str();
        if (line.rfind(prefix, 0) != 0 || line.find('\n') != line.size() - 1 || !sources.vertex.empty() ||
            !sources.fragment.empty()) {
            std::abort();
        }
    }
    return 0;
}
