// texture_load_bench [--runs=N]
//
// The start-up's image work on its own, phase by phase: decoding the eight material images (the program's
// checked decoder), uploading them (the platform's uploadTexture) and glGenerateMipmap, each phase ended by
// glFinish and timed on the wall clock, summed over the eight images; the first glGenerateMipmap of a
// process also on its own, since Mesa compiles its own mipmap shaders there. Every run is a fresh process
// with a hidden 3.3 core window, so each pays what the program's start-up pays; Mesa's shader cache cold
// (MESA_SHADER_CACHE_DISABLE=true) and warm (a private cache, primed by one run) alternate.
#include <GLFW/glfw3.h>
#include <glad/gl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "gl/platform.hpp"
#include "scene/image_size_check.hpp"
#include "scene/material_textures.hpp"
#include "scene/texture_loading.hpp"
#include "stb_image.h"

namespace {

double wallSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds of each phase: decode, upload, mipmap, and the first mipmap alone (within mipmap).
using Phases = std::array<double, 4>;

// In the child: the eight images as the program loads them, phase by phase. Exit status 0 on success.
int timePhases(int out) {
    if (chdir(BRIGHTVALE_RUN_DIR) != 0 || glfwInit() != GLFW_TRUE) {
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(800, 600, "texture_load_bench", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    int status = gladLoadGL(glfwGetProcAddress) != 0 ? 0 : 1;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    Phases phases{};
    std::array<GLuint, materialTextureCount> names{};
    glGenTextures(materialTextureCount, names.data());
    for (int i = 0; i < materialTextureCount && status == 0; ++i) {
        double start = wallSeconds();
        std::FILE* file = std::fopen(materialTexturePaths[i], "rb");
        int width = 0;
        int height = 0;
        int channels = 0;
        unsigned char* pixels = file != nullptr ? decodeCheckedImage(file, maxSize, textureMemoryBudget,
                                                                     &width, &height, &channels)
                                                : nullptr;
        if (file != nullptr) {
            std::fclose(file);
        }
        if (pixels == nullptr) {
            status = 1;
            break;
        }
        phases[0] += wallSeconds() - start;
        start = wallSeconds();
        glBindTexture(GL_TEXTURE_2D, names[i]);
        // The loader's parameters, set before the upload as it sets them.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        uploadTexture({pixels, width, height, channels});
        glFinish();
        phases[1] += wallSeconds() - start;
        start = wallSeconds();
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        const double mipmap = wallSeconds() - start;
        phases[2] += mipmap;
        phases[3] = i == 0 ? mipmap : phases[3];
        stbi_image_free(pixels);
    }
    glDeleteTextures(materialTextureCount, names.data());
    glfwDestroyWindow(window);
    glfwTerminate();
    if (status == 0 && write(out, phases.data(), sizeof phases) != static_cast<ssize_t>(sizeof phases)) {
        status = 1;
    }
    return status;
}

// One run in a fresh process; false when it failed.
bool run(bool cold, const std::string& cacheDir, Phases& phases) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        if (cold) {
            setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        } else {
            unsetenv("MESA_SHADER_CACHE_DISABLE");
            setenv("MESA_SHADER_CACHE_DIR", cacheDir.c_str(), 1);
        }
        _exit(timePhases(pipeEnds[1]));
    }
    close(pipeEnds[1]);
    const bool read_ = pid > 0 && read(pipeEnds[0], phases.data(), sizeof phases) == sizeof phases;
    close(pipeEnds[0]);
    int status = 1;
    if (pid > 0) {
        waitpid(pid, &status, 0);
    }
    return read_ && status == 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long value = std::strncmp(argv[i], "--runs=", 7) == 0 ? std::strtol(argv[i] + 7, &end, 10) : 0;
        if (end == nullptr || *end != '\0' || value < 1 || value > 1000) {
            std::fprintf(stderr, "usage: %s [--runs=N]\n", argv[0]);
            return 2;
        }
        runs = static_cast<int>(value);
    }
    char scratch[] = "/tmp/texture_load_bench.XXXXXX";
    if (mkdtemp(scratch) == nullptr) {
        std::fprintf(stderr, "texture_load_bench: cannot make a scratch directory\n");
        return 1;
    }
    Phases phases{};
    if (!run(false, scratch, phases)) {
        std::fprintf(stderr, "texture_load_bench: the images did not load (is there a display?)\n");
        return 1;
    }
    std::array<std::vector<double>, 4> cold;
    std::array<std::vector<double>, 4> warm;
    for (int r = 0; r < runs; ++r) {
        for (const bool isCold : {true, false}) {
            if (!run(isCold, scratch, phases)) {
                std::fprintf(stderr, "texture_load_bench: a run failed\n");
                return 1;
            }
            for (size_t p = 0; p < phases.size(); ++p) {
                (isCold ? cold : warm)[p].push_back(phases[p]);
            }
        }
    }
    const std::string command = std::string("rm -rf '") + scratch + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "texture_load_bench: %s left behind\n", scratch);
    }
    std::printf("The start-up's image work, eight images: median of %d runs, each a fresh process, ms\n\n",
                runs);
    std::printf("| phase | cache cold | cache warm |\n|---|---:|---:|\n");
    const char* names[4] = {"decode (checked decoder)", "upload (glTexImage2D)", "glGenerateMipmap",
                            "of which the first glGenerateMipmap"};
    for (size_t p = 0; p < 4; ++p) {
        std::printf("| %s | %.1f | %.1f |\n", names[p], 1000.0 * median(cold[p]), 1000.0 * median(warm[p]));
    }
    return 0;
}
