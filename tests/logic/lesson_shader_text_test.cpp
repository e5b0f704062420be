// What other code and the reader find in the fragment shader's text: each type's function introduced by the
// line "// Type N: <name>", in order, with the names the panel shows; the line "uniform int renderingType;"
// as the benchmark replaces it; and each type's entry in readsOfType listing exactly the maps that its
// function reads.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/stdout_capture.hpp"
#include "tests/support/text_file.hpp"

namespace {

// The types' names in the description that the gallery's table (docs/rendering_types.md) and the page's panel
// are made from.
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

namespace {

std::string shippedFragment() {
    return readTextFile(std::string(BRIGHTVALE_ASSETS_DIR) + "/Brightvale_Lighting_Maps_shader.fs");
}

// The body of the function `name` in `text`: from its definition's line to the first line "}" after it.
std::string functionBody(const std::string& text, const std::string& name) {
    const std::smatch none;
    std::smatch found;
    const std::regex definition("\n\\w+ " + name + "\\([^;\n]*\\)\n\\{\n");
    if (!std::regex_search(text, found, definition)) {
        return "";
    }
    const std::size_t start = static_cast<std::size_t>(found.position(0));
    const std::size_t end = text.find("\n}\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The value of a constant expression of the named bits, "a | b | 4".
int bitsOf(const std::string& expression, const std::map<std::string, int>& bits, std::string* fault) {
    int value = 0;
    const std::regex term(R"([\w]+)");
    for (auto it = std::sregex_iterator(expression.begin(), expression.end(), term);
         it != std::sregex_iterator(); ++it) {
        const std::string word = (*it)[0];
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
            value |= std::stoi(word);
        } else if (bits.count(word) != 0) {
            value |= bits.at(word);
        } else {
            *fault = "unknown bit " + word;
        }
    }
    return value;
}

// Every disagreement between the table readsOfType and the maps each type's function reads (its uses of
// texel1 and texel2 in its own body, the one place the types read them), one line each.
std::vector<std::string> readFaults(const std::string& text) {
    std::vector<std::string> faults;
    // The bits, "const int colour1 = 1;" and "const int maps1 = colour1 | ambient1 | specular1;".
    std::map<std::string, int> bits;
    const std::regex constant(R"(\nconst int (\w+) = ([\w| ]+);)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator();
         ++it) {
        std::string fault;
        bits[(*it)[1]] = bitsOf((*it)[2], bits, &fault);
    }
    // The table's entries, each on its line with its type's number in the comment after it.
    std::map<int, int> declared;
    const std::regex entry(
        R"(\n(?:const int readsOfType\[12\] = int\[12\]\()? *([\w| ]+?)\)?[,;]? +// (\d+) )");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), entry); it != std::sregex_iterator();
         ++it) {
        std::string fault;
        declared[std::stoi((*it)[2])] = bitsOf((*it)[1], bits, &fault);
        if (!fault.empty()) {
            faults.push_back("type " + std::string((*it)[2]) + ": " + fault);
        }
    }
    if (declared.size() != 12) {
        faults.push_back(std::to_string(declared.size()) + " entries in readsOfType for 12 types");
    }
    // Each type's function, as main's switch calls it (type 1 is the default).
    const std::string mainBody = functionBody(text, "main");
    std::map<int, std::string> functions;
    const std::regex typeCase(R"(case (\d+):\n +colour = (\w+)\()");
    for (auto it = std::sregex_iterator(mainBody.begin(), mainBody.end(), typeCase);
         it != std::sregex_iterator(); ++it) {
        functions[std::stoi((*it)[1])] = (*it)[2];
    }
    std::smatch defaultCase;
    if (std::regex_search(mainBody, defaultCase,
                          std::regex(R"(default:\n(?: +//.*\n)* +colour = (\w+)\()"))) {
        functions[1] = defaultCase[1];
    }
    const std::map<std::string, std::string> setOne = {{"texture", "colour1"},
                                                       {"diffuse", "colour1"},
                                                       {"ambient", "ambient1"},
                                                       {"specular", "specular1"},
                                                       {"normalMap", "normals1"}};
    const std::map<std::string, std::string> setTwo = {{"texture", "colour2"},
                                                       {"diffuse", "colour2"},
                                                       {"ambient", "ambient2"},
                                                       {"specular", "specular2"},
                                                       {"normalMap", "height2"}};
    const std::regex texelUse(R"(texel([12])\.(\w+))");
    for (int type = 1; type <= 11; ++type) {
        if (functions.count(type) == 0) {
            faults.push_back("type " + std::to_string(type) + ": no function in main's switch");
            continue;
        }
        const std::string body = functionBody(text, functions[type]);
        int used = 0;
        for (auto it = std::sregex_iterator(body.begin(), body.end(), texelUse); it != std::sregex_iterator();
             ++it) {
            const auto& set = (*it)[1] == "1" ? setOne : setTwo;
            const auto field = set.find((*it)[2]);
            used |= field == set.end() ? 0 : bits[field->second];
        }
        if (used != declared[type]) {
            faults.push_back("type " + std::to_string(type) + " (" + functions[type] + ") reads " +
                             std::to_string(used) + ", its entry lists " + std::to_string(declared[type]));
        }
    }
    if (declared[0] != 0) {
        faults.push_back("the light's marker reads no map, its entry lists " + std::to_string(declared[0]));
    }
    return faults;
}

// The cases of MarkerCase's shape: a text and the faults to find in it.
class LessonReads : public ::testing::TestWithParam<MarkerCase> {};

} // namespace

// A map a type reads but its entry leaves out reads black; one listed but not read costs a read for nothing.
// The shipped lesson has neither.
TEST(LessonShaderText, EachTypesEntryListsExactlyTheMapsItsFunctionReads) {
    const std::string fragment = shippedFragment();
    ASSERT_FALSE(fragment.empty());
    for (const std::string& fault : readFaults(fragment)) {
        ADD_FAILURE() << fault;
    }
}

// The check itself, on the shipped text with one fault each.
TEST_P(LessonReads, FindsEachFault) {
    ASSERT_NE(GetParam().text, shippedFragment());
    const std::vector<std::string> faults = readFaults(GetParam().text);
    EXPECT_EQ(faults.size(), GetParam().faults) << (faults.empty() ? "" : faults.front());
}

INSTANTIATE_TEST_SUITE_P(
    ShippedTextChanged, LessonReads,
    ::testing::Values(
        // Type 8 starts reading the normal map without its bit.
        MarkerCase{
            "ReadNotListed",
            replaced(shippedFragment(), "    vec3 Ks = texel1.specular;\n    return ambientTerm(Ka)",
                     "    vec3 Ks = texel1.specular + texel1.normalMap.rgb;\n    return ambientTerm(Ka)"),
            1},
        MarkerCase{"ListedNotRead",
                   replaced(shippedFragment(), "colour1,                             // 2",
                            "colour1 | ambient1,                  // 2"),
                   1},
        MarkerCase{
            "EntryMissing",
            replaced(
                shippedFragment(),
                "                                    0,                                   // 7 Blinn-Phong\n",
                ""),
            1},
        MarkerCase{"TypeNotInTheSwitch",
                   replaced(shippedFragment(), "        colour = decal();", "        colour = vec3(0.0);"),
                   1}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });
