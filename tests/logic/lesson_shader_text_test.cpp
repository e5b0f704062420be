// What other code and the reader find in the fragment shader's text: each type's function introduced by the
// line "// Type N: <name>", in order, with the names the panel shows; and the line
// "uniform int renderingType;" as the benchmark replaces it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/stdout_capture.hpp"
#include "tests/support/text_file.hpp"

namespace {

// The types' names in the description that the README's table and the page's panel are made from.
std::vector<std::string> typeNames() {
    const std::string json = readTextFile(std::string(BRIGHTVALE_SOURCE_DIR) + "/docs/rendering_types.json");
    const std::regex name("\"name\": \"([^\"]*)\"");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(json.begin(), json.end(), name); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// Every fault of the markers in `text`, one line each; empty when the markers are as the editor needs them:
// the lines starting "// Type " are exactly "// Type N: <names[N - 1]>" for N = 1, 2, ... in order, and each
// is followed, after further comment lines, by the definition of its type's function.
std::vector<std::string> markerFaults(const std::string& text, const std::vector<std::string>& names) {
    std::vector<std::string> faults;
    const std::vector<std::string> lines = splitLines(text);
    const std::regex definition(R"(^\w+ \w+\([^;]*\)$)");
    std::size_t found = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("// Type ", 0) != 0) {
            continue;
        }
        ++found;
        const std::string expected =
            found <= names.size() ? "// Type " + std::to_string(found) + ": " + names[found - 1] : "(none)";
        if (lines[i] != expected) {
            faults.push_back("line " + std::to_string(i + 1) + " is \"" + lines[i] + "\", expected \"" +
                             expected + "\"");
            continue;
        }
        std::size_t next = i + 1;
        while (next < lines.size() && lines[next].rfind("//", 0) == 0) {
            ++next;
        }
        if (next == lines.size() || !std::regex_match(lines[next], definition)) {
            faults.push_back("line " + std::to_string(i + 1) + " is followed by no function definition");
        }
    }
    if (found != names.size()) {
        faults.push_back(std::to_string(found) + " markers for " + std::to_string(names.size()) + " types");
    }
    return faults;
}

const std::vector<std::string> threeNames = {"vertex colour", "colour texture", "decal"};

std::string threeTypes() {
    return "#version 330 core\n"
           "// Type 1: vertex colour\nvec3 vertexColourType()\n{\n}\n"
           "// Type 2: colour texture\n// C1, unlit.\nvec3 colourTexture()\n{\n}\n"
           "// Type 3: decal\nvec3 decal()\n{\n}\n";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct MarkerCase {
    const char* name;
    std::string text;
    std::size_t faults;
};

void PrintTo(const MarkerCase& markerCase, std::ostream* out) {
    *out << markerCase.name;
}

class LessonMarkers : public ::testing::TestWithParam<MarkerCase> {};

} // namespace

TEST(LessonShaderText, EveryTypeHasItsMarkerOnceAndInOrder) {
    const std::string fragment =
        readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.fs");
    ASSERT_FALSE(fragment.empty());
    const std::vector<std::string> names = typeNames();
    ASSERT_EQ(names.size(), 11u);
    const std::vector<std::string> faults = markerFaults(fragment, names);
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
}

// The benchmark builds the fixed-type column by replacing this exact line.
TEST(LessonShaderText, DeclaresTheRenderingTypeOnItsOwnLineOnce) {
    const std::vector<std::string> lines =
        splitLines(readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.fs"));
    std::size_t count = 0;
    for (const std::string& line : lines) {
        count += line == "uniform int renderingType;" ? 1 : 0;
    }
    EXPECT_EQ(count, 1u);
}

// The check itself, on small texts with one fault each.
TEST_P(LessonMarkers, FindsEachFault) {
    EXPECT_EQ(markerFaults(GetParam().text, threeNames).size(), GetParam().faults);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LessonMarkers,
    ::testing::Values(
        MarkerCase{"AsTheEditorNeedsThem", threeTypes(), 0},
        MarkerCase{"OneMissing", replaced(threeTypes(), "// Type 2: colour texture\n", ""), 2},
        MarkerCase{"OutOfOrder",
                   replaced(replaced(threeTypes(), "// Type 2: colour texture", "// Type 3: decal"),
                            "// Type 3: decal\nvec3 decal", "// Type 2: colour texture\nvec3 decal"),
                   2},
        MarkerCase{"Twice", replaced(threeTypes(), "// Type 3: decal", "// Type 2: colour texture"), 1},
        MarkerCase{"OtherName", replaced(threeTypes(), "// Type 3: decal", "// Type 3: blend"), 1},
        MarkerCase{"AnotherCommentStartsTheSameWay",
                   replaced(threeTypes(), "// C1, unlit.", "// Type 1 with a texture."), 3},
        MarkerCase{"NoFunctionAfterIt", replaced(threeTypes(), "vec3 decal()", "const int decal = 3;"), 1},
        MarkerCase{"NoTextAfterIt", "// Type 1: vertex colour\n// Type 2: colour texture\n// Type 3: decal\n",
                   3},
        MarkerCase{"NoMarkers", "#version 330 core\nvoid main()\n{\n}\n", 1}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });
