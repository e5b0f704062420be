// The benchmark's finder of the rendering type's declaration: what GLSL reads as the declaration counts,
// however it is written, and nothing else does.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "bench/uniform_declaration.hpp"
#include "tests/support/case_label.hpp"

namespace {

// One shader text and the declarations that the finder must report in it, in order.
struct DeclarationCase {
    const char* label;
    std::string text;
    // The declarations found, as the text they span.
    std::vector<std::string> found;
};

void PrintTo(const DeclarationCase& c, std::ostream* out) {
    *out << c.label;
}

// In the first row the wanted declaration starts at byte 22, after the first line and its newline,
// and is 26 bytes long, so its span is 22 to 48 with the semicolon included and the newline left
// out.
const DeclarationCase declarationCases[] = {
    {"AsTheLessonWritesIt",
     "uniform vec3 viewPos;\nuniform int renderingType;\nvoid main() {}\n",
     {"uniform int renderingType;"}},
    {"SpacedOut", "uniform   int\trenderingType ;", {"uniform   int\trenderingType ;"}},
    {"OverTwoLines", "uniform int\n    renderingType; // the type", {"uniform int\n    renderingType;"}},
    {"WithAPrecision", "uniform highp int renderingType;", {"uniform highp int renderingType;"}},
    {"CommentedOutByLine", "// uniform int renderingType;\n", {}},
    {"CommentedOutByBlock", "/* uniform int renderingType; */", {}},
    {"ALongerName", "uniform int renderingTypes;", {}},
    {"AnotherType", "uniform float renderingType;", {}},
    {"ALocalOfThatName", "void main() { int renderingType = 1; }", {}},
    {"Twice",
     "uniform int renderingType;\nuniform int renderingType;",
     {"uniform int renderingType;", "uniform int renderingType;"}},
    {"CutOffBeforeItsSemicolon", "uniform int renderingType", {}},
    {"AnUnendedComment", "uniform int renderingType; /* ...", {"uniform int renderingType;"}},
    {"Empty", "", {}},
};

class UniformDeclarations : public testing::TestWithParam<DeclarationCase> {};

TEST_P(UniformDeclarations, FindsWhatTheCompilerReadsAsTheDeclaration) {
    const DeclarationCase& c = GetParam();
    std::vector<std::string> found;
    // Type and name are the same for every row, so the rows with a float or a longer name test
    // that both are matched whole.
    for (const DeclarationSpan& span : uniformDeclarations(c.text, "int", "renderingType")) {
        // substr quietly shortens a count that runs past the end, so an end beyond the text would
        // go unnoticed without this check.
        ASSERT_LE(span.end, c.text.size());
        found.push_back(c.text.substr(span.begin, span.end - span.begin));
    }
    // Comparing whole vectors checks the number and order of the declarations too, and an empty
    // list means that nothing may be found.
    EXPECT_EQ(found, c.found);
}

INSTANTIATE_TEST_SUITE_P(Texts, UniformDeclarations, testing::ValuesIn(declarationCases), CaseLabel());

} // namespace
