// A learner's edit that makes a type read a map its entry in readsOfType leaves out: the map reads black,
// so the mistake shows, until the entry lists it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input/program_state.hpp"
#include "scene/material_textures.hpp"
#include "tests/gl/content_frames.hpp"
#include "tests/support/text_file.hpp"

namespace {

using frames::Frame;
using frames::Rgb;

std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

struct ReadCase {
    const char* name;
    // Type 2's entry in readsOfType as edited.
    const char* entry;
    bool black;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class UndeclaredReads : public frames::ContentShaderTest, public ::testing::WithParamInterface<ReadCase> {};

} // namespace

// Type 2 edited to show set 1's specular map in place of its colour image: black everywhere until its
// entry lists the specular map; then the map itself, which is not black.
TEST_P(UndeclaredReads, ReadBlackUntilTheTypesEntryListsThem) {
    if (!ready_) {
        return;
    }
    std::string fragment =
        readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.fs");
    fragment = replacedOnce(fragment, "    return texel1.texture.rgb;", "    return texel1.specular;");
    fragment = replacedOnce(fragment, "colour1,                             // 2",
                            std::string(GetParam().entry) + ",                             // 2");
    rebuildWithFragmentShader(fragment);
    ASSERT_EQ(startup_->report(), "") << "the edited shader does not build";

    lightingTuning.renderingType = 2;
    const Frame frame = render([this] { bindMaterialTextures(startup_->textures()); });
    int covered = 0;
    int black = 0;
    for (int y = 0; y < frames::height; ++y) {
        for (int x = 0; x < frames::width; ++x) {
            const Rgb seen = frame.at(x, y);
            if (frames::isClearColour(seen)) {
                continue;
            }
            ++covered;
            black += seen == Rgb{0, 0, 0} ? 1 : 0;
        }
    }
    ASSERT_GT(covered, 10000);
    if (GetParam().black) {
        EXPECT_EQ(black, covered);
    } else {
        EXPECT_LT(black, covered / 10);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, UndeclaredReads,
                         ::testing::Values(ReadCase{"Unlisted", "colour1", true},
                                           ReadCase{"Listed", "specular1", false}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });
