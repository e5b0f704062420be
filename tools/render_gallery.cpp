// render_gallery OUTDIR [RUNDIR]: renders the program's frame, with the clock frozen, once for each rendering
// type and for the cubes, the material presets and the wireframe, and writes each as an 800 x 600 PNG.
// RUNDIR holds the shader pair and resources/; it defaults to the build's run directory.
#include <GLFW/glfw3.h>
#include <glad/gl.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/frame_loop.hpp"
#include "tools/gallery_shots.hpp"
#include "tools/program_harness.hpp"

namespace {

// Reads the frame just drawn from the back buffer: a hidden window's front buffer is never presented, and
// nothing is swapped here.
bool writeFrame(const std::filesystem::path& path) {
    std::vector<unsigned char> pixels(static_cast<size_t>(frameWidth) * frameHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, frameWidth, frameHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // GL's first row is the bottom one; PNG's is the top.
    stbi_flip_vertically_on_write(1);
    return stbi_write_png(path.string().c_str(), frameWidth, frameHeight, 3, pixels.data(), frameWidth * 3) !=
           0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUTDIR [RUNDIR]\n", argv[0]);
        return 2;
    }
    // Resolved before the harness changes into the run directory.
    std::error_code failure;
    const std::filesystem::path outDir = std::filesystem::absolute(argv[1], failure);
    if (!failure) {
        std::filesystem::create_directories(outDir, failure);
    }
    if (failure) {
        std::fprintf(stderr, "render_gallery: cannot create %s: %s\n", argv[1], failure.message().c_str());
        return 1;
    }
    const std::string runDir = argc == 3 ? argv[2] : BRIGHTVALE_RUN_DIR;

    ProgramHarness harness(runDir, false);
    if (!harness.ready()) {
        std::fprintf(stderr, "render_gallery: %s\n", harness.error().c_str());
        return 1;
    }
    const FrameResources resources = harness.resources();
    for (const GalleryShot& shot : galleryShots()) {
        applyGalleryShot(shot);
        freezeSceneClockAt(galleryTime);
        renderFrame(resources);
        const std::filesystem::path path = outDir / shot.file;
        if (!writeFrame(path)) {
            std::fprintf(stderr, "render_gallery: cannot write %s\n", path.string().c_str());
            return 1;
        }
        std::printf("%s\n", path.string().c_str());
    }
    return 0;
}
