// Frames of the committed shader pair, rendered by drawScene with a frozen clock and read back whole.
#include "tests/gl/content_frames.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "input/camera.hpp"
#include "input/interaction_state.hpp"
#include "render/material_presets.hpp"
#include "render/scene_drawing.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/scratch_directory.hpp"

namespace frames {

namespace {} // namespace

// Each channel may be off by one: a red of 50 to 52 passes, 49 fails. A drawn pixel this close to
// the clear colour also counts as background.
bool isClearColour(const Rgb& c) {
    for (int i = 0; i < 3; ++i) {
        if (std::abs(c[i] - clearColour[i]) > 1) {
            return false;
        }
    }
    return true;
}

// Needs bytes filled by drawAndRead, since at() indexes them without a bounds check.
int Frame::coveredPixels() const {
    int count = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            count += isClearColour(at(x, y)) ? 0 : 1;
        }
    }
    return count;
}

void ContentShaderTest::SetUp() {
    REQUIRE_GL_CONTEXT();
    programState_.emplace();
    // A wireframe frame drawn earlier in this process leaves the polygon mode behind; drawScene sets none.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    startup_.emplace();
    ASSERT_EQ(startup_->report(), "") << "the committed shader pair or an image does not load";
    // Reached only when the report is empty, because a failed ASSERT_EQ returns from SetUp.
    ready_ = true;
}

void ContentShaderTest::TearDown() {
    // Reverse of SetUp's order. Left to the destructor, programState_ would go first, as it is
    // declared after startup_.
    startup_.reset();
    programState_.reset();
}

// Lays out a directory like the assets one, with only the fragment text replaced. A failed build
// is not asserted here, so the caller checks the report.
void ContentShaderTest::rebuildWithFragmentShader(const std::string& fragment) {
    const ScratchDirectory edited("edited_fragment");
    edited.write("Brightvale_Lighting_Maps_shader.fs", fragment);
    std::filesystem::copy_file(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.vs",
                               edited.file("Brightvale_Lighting_Maps_shader.vs"));
    std::filesystem::create_directory_symlink(std::string(BRIGHTVALE_ASSETS_DIR) + "/resources",
                                              edited.file("resources"));
    startup_.reset();
    startup_.emplace(edited.path().string());
}

void ContentShaderTest::clearAndActivate() {
    // Depth left from an earlier frame could hide this one's fragments.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    program().activate();
}

Frame ContentShaderTest::drawAndRead() {
    drawScene(program(), meshes().squareMesh, meshes().cubeMesh, materialPresets);
    Frame frame;
    // Three bytes per pixel: 800 * 600 * 3 = 1440000.
    frame.bytes.resize(static_cast<std::size_t>(width) * height * 3);
    glReadBuffer(GL_BACK);
    // at() expects rows without padding. A row of 2400 bytes already fits the default alignment of
    // 4, but another width might not.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, frame.bytes.data());
    return frame;
}

} // namespace frames
