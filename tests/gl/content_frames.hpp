// Frames of the committed shader pair, rendered by drawScene with a frozen clock and read back whole.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "gl/shader_program.hpp"
#include "scene/meshes.hpp"
#include "tests/support/program_state.hpp"
#include "tests/support/startup_resources.hpp"

namespace frames {

constexpr int width = 800;
constexpr int height = 600;

using Rgb = std::array<int, 3>;
// The clear colour (0.2, 0.3, 0.3) in bytes; the driver may round 76.5 either way.
constexpr Rgb clearColour = {51, 77, 77};
bool isClearColour(const Rgb& c);

// One frame as glReadPixels gives it: bottom row first.
struct Frame {
    std::vector<unsigned char> bytes;

    Rgb at(int x, int y) const {
        const unsigned char* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // Pixels that differ from the clear colour.
    int coveredPixels() const;
};

// Builds what start-up builds from the committed assets; which textures the units show is the test's
// business. Holds the program-wide
// state at the program's start values for the test. Frames are drawn at frozenSceneClock's time.
class ContentShaderTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Clears, draws the scene with the program in use and the units bound by bindUnits, and reads the back
    // buffer before any swap.
    template <typename BindUnits>
    Frame render(BindUnits bindUnits) {
        clearAndActivate();
        bindUnits();
        return drawAndRead();
    }

    // Builds the resources again, with `fragment` as the fragment shader's text beside the committed vertex
    // shader and images; startup_->report() says whether it built.
    void rebuildWithFragmentShader(const std::string& fragment);

    const ShaderProgram& program() const { return startup_->program(); }
    const Meshes& meshes() const { return startup_->meshes(); }

    std::optional<StartupResources> startup_;
    bool ready_ = false;

  private:
    std::optional<ProgramStateGuard> programState_;
    void clearAndActivate();
    Frame drawAndRead();
};

} // namespace frames
