// The gallery tool writes, for every shot, exactly the frame that the program's own drawing code renders.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "app/frame_loop.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/program_state.hpp"
#include "tests/support/scratch_directory.hpp"
#include "tests/support/startup_resources.hpp"
#include "tools/gallery_shots.hpp"

namespace {

constexpr int width = 800;
constexpr int height = 600;
constexpr size_t frameBytes = static_cast<size_t>(width) * height * 3;

// Runs the tool with the given argument string; the exit status, or -1 if it did not exit normally
// (a crash).
int runGallery(const std::string& arguments, const std::filesystem::path& log) {
    const std::string command =
        "'" BRIGHTVALE_TOOLS_DIR "/render_gallery' " + arguments + " >'" + log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Top row first, as a PNG stores it; empty when the file does not decode as a w x h RGB image.
std::vector<unsigned char> readPng(const std::filesystem::path& path, int expectedWidth = width,
                                   int expectedHeight = height) {
    stbi_set_flip_vertically_on_load(0);
    int w = 0;
    int h = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load(path.string().c_str(), &w, &h, &channels, 3);
    std::vector<unsigned char> image;
    if (pixels != nullptr && w == expectedWidth && h == expectedHeight && channels == 3) {
        image.assign(pixels, pixels + static_cast<size_t>(w) * h * 3);
    }
    stbi_image_free(pixels);
    return image;
}

// The current back buffer, top row first.
std::vector<unsigned char> readFrame() {
    std::vector<unsigned char> bottomUp(frameBytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(frameBytes);
    const size_t row = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        std::copy_n(bottomUp.begin() + static_cast<long>((height - 1 - y) * row), row,
                    topDown.begin() + static_cast<long>(y * row));
    }
    return topDown;
}

size_t differingPixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    size_t count = 0;
    for (size_t i = 0; i < frameBytes; i += 3) {
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) {
            ++count;
        }
    }
    return count;
}

// Pixels of the clear colour (0.2, 0.3, 0.3), allowing for either rounding of 76.5.
size_t backgroundPixels(const std::vector<unsigned char>& image) {
    size_t count = 0;
    for (size_t i = 0; i < frameBytes; i += 3) {
        if (image[i] == 51 && (image[i + 1] == 76 || image[i + 1] == 77) && image[i + 2] == image[i + 1]) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(RenderGallery, WritesEveryShotAsTheProgramsOwnFrame) {
    REQUIRE_GL_CONTEXT();
    const ProgramStateGuard state; // the shots set the flags and the clock
    const ScratchDirectory out("render_gallery");
    ASSERT_FALSE(out.path().empty());
    const std::filesystem::path log = out.path() / "log.txt";
    ASSERT_EQ(runGallery("'" + (out.path() / "pictures").string() + "'", log), 0);

    // The same frames rendered here, from the same run directory, through the same frame function.
    std::optional<StartupResources> startup;
    ASSERT_NO_THROW(startup.emplace(BRIGHTVALE_RUN_DIR)) << "cannot enter the run directory";
    const FrameResources resources = startup->frameResources();

    std::vector<std::vector<unsigned char>> pictures;
    for (const GalleryShot& shot : galleryShots()) {
        SCOPED_TRACE(shot.file);
        const std::vector<unsigned char> picture = readPng(out.path() / "pictures" / shot.file);
        ASSERT_FALSE(picture.empty()) << "missing, or not an 800 x 600 RGB PNG";
        pictures.push_back(picture);

        // Mostly background, but not only: the scene was drawn, over the program's clear colour.
        const size_t background = backgroundPixels(picture);
        EXPECT_GT(background, frameBytes / 3 / 2);
        EXPECT_LT(background, frameBytes / 3);

        applyGalleryShot(shot);
        freezeSceneClockAt(galleryTime);
        renderFrame(resources);
        // Identical up to a few pixels: an upside-down or stale read-back differs almost everywhere.
        EXPECT_LT(differingPixels(picture, readFrame()), 100u);
    }

    // Each shot's own setting took effect: the cubes and the wireframe differ from the plain frame of
    // their rendering type. (The presets' effect depends on the shaders and is tested with them.)
    const std::vector<GalleryShot> shots = galleryShots();
    for (size_t i = 0; i < shots.size(); ++i) {
        if (shots[i].toggleS == 0 && !shots[i].wireframe) {
            continue;
        }
        for (size_t plain = 0; plain < shots.size(); ++plain) {
            if (shots[plain].renderingType == shots[i].renderingType && shots[plain].toggleS == 0 &&
                shots[plain].toggleM == 0 && !shots[plain].wireframe) {
                SCOPED_TRACE(shots[i].file + " against " + shots[plain].file);
                EXPECT_GT(differingPixels(pictures[i], pictures[plain]), 1000u);
            }
        }
    }
}

// The pictures in docs/gallery are today's frames, reduced as docs/rendering_types.md describes: a change to
// the shaders or the drawing that alters any picture fails here until the gallery is rendered again.
// Tolerance: a pixel may differ by 3 of 255 in a channel (a different llvmpipe build rounds the last bit
// differently), and a few pixels of a picture may differ more (an edge pixel whose coverage flips).
TEST(RenderGallery, CommittedPicturesAreTodaysFrames) {
    REQUIRE_GL_CONTEXT();
    const ScratchDirectory out("render_gallery");
    ASSERT_FALSE(out.path().empty());
    ASSERT_EQ(runGallery("'" + (out.path() / "pictures").string() + "'", out.path() / "log.txt"), 0);

    const std::filesystem::path committed = std::filesystem::path(BRIGHTVALE_SOURCE_DIR) / "docs" / "gallery";
    for (const GalleryShot& shot : galleryShots()) {
        SCOPED_TRACE(shot.file);
        const std::filesystem::path reduced = out.path() / ("reduced_" + shot.file);
        const std::string command = "convert '" + (out.path() / "pictures" / shot.file).string() +
                                    "' -resize 400x300 -strip -quality 95 '" + reduced.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::vector<unsigned char> expected = readPng(committed / shot.file, 400, 300);
        const std::vector<unsigned char> actual = readPng(reduced, 400, 300);
        ASSERT_FALSE(expected.empty()) << "missing, or not a 400 x 300 RGB PNG";
        ASSERT_FALSE(actual.empty());
        size_t offPixels = 0;
        for (size_t i = 0; i < expected.size(); i += 3) {
            for (size_t c = 0; c < 3; ++c) {
                if (std::abs(int{expected[i + c]} - int{actual[i + c]}) > 3) {
                    ++offPixels;
                    break;
                }
            }
        }
        EXPECT_LE(offPixels, 20u);
    }
}

// Bad arguments and unusable directories end the tool with a message and a failure status, never a crash
// and never a partial gallery.
TEST(RenderGallery, RefusesBadInvocationsCleanly) {
    const ScratchDirectory scratch("render_gallery");
    ASSERT_FALSE(scratch.path().empty());
    const std::filesystem::path emptyRunDir = scratch.path() / "empty_run_dir";
    std::filesystem::create_directory(emptyRunDir);
    const std::filesystem::path regularFile = scratch.path() / "a_file";
    std::FILE* file = std::fopen(regularFile.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const std::string out = "'" + (scratch.path() / "out").string() + "'";

    struct Case {
        const char* what;
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"no arguments", "", 2},
        {"too many arguments", out + " a b", 2},
        {"a run directory that does not exist", out + " '" + (scratch.path() / "missing").string() + "'", 1},
        {"a run directory without the shader pair", out + " '" + emptyRunDir.string() + "'", 1},
        {"an output path that is a file", "'" + regularFile.string() + "'", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path log = scratch.path() / "log.txt";
        EXPECT_EQ(runGallery(c.arguments, log), c.status);
        std::error_code ignored;
        EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "out", ignored) ||
                    !std::filesystem::exists(scratch.path() / "out"));
    }
}
