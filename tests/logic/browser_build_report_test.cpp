// The build's records as the page's editor marks them: each stage's errors at their lines, in both drivers'
// formats, with link errors named, warnings left out and steps that passed ignored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/browser_build_report.hpp"

namespace {

// The `true` marks the step as failed, which is what lets its log be read for errors. Cases that
// need a passed step write the record out with `false`.
BuildRecord failed(const std::string& stage, const std::string& log) {
    return {stage, true, log};
}

// One build and the errors expected from it, in order. An expected line of 0 stands for an error
// whose log text gives no usable line number.
struct ReportCase {
    // Becomes the suffix of the generated test's name, so it must be unique in the suite and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<BuildRecord> records;
    std::vector<BuildError> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReportCase; without it a failing case would print as raw bytes.
void PrintTo(const ReportCase& report, std::ostream* out) {
    *out << report.name;
}

class BuildReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(BuildReport, ReadsEachErrorWithItsStageAndLine) {
    const std::vector<BuildError> read = buildErrors(GetParam().records);
    // Fatal on purpose: with differing counts the loop below could index past the end of
    // `expected`.
    ASSERT_EQ(read.size(), GetParam().expected.size());
    // Compares by position, so the order of the errors is checked as well as their content.
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].stage, GetParam().expected[i].stage) << i;
        EXPECT_EQ(read[i].line, GetParam().expected[i].line) << i;
        EXPECT_EQ(read[i].message, GetParam().expected[i].message) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, BuildReport,
    ::testing::Values(
        ReportCase{"WebGl",
                   {failed("FRAGMENT", "ERROR: 0:12: 'x' : undeclared identifier\n"
                                       "ERROR: 0:130: '=' : dimension mismatch\n"
                                       "ERROR: 2 compilation errors.  No code generated.\n")},
                   {{"FRAGMENT", 12, "'x' : undeclared identifier"},
                    {"FRAGMENT", 130, "'=' : dimension mismatch"},
                    {"FRAGMENT", 0, "2 compilation errors.  No code generated."}}},
        ReportCase{"Mesa",
                   {failed("VERTEX", "0:7(14): error: `colour' undeclared\n"
                                     "0:9(1): warning: unused\n")},
                   {{"VERTEX", 7, "`colour' undeclared"}}},
        ReportCase{"BothStagesInOrderWithPassedStepsIgnored",
                   {failed("VERTEX", "ERROR: 0:3: 'a' : syntax error\n"),
                    {"FRAGMENT", false, "0:5(1): warning: a log of a compile that passed\nERROR: 0:9: 'c'"},
                    failed("FRAGMENT", "ERROR: 0:44: 'b' : syntax error\r\n")},
                   {{"VERTEX", 3, "'a' : syntax error"}, {"FRAGMENT", 44, "'b' : syntax error"}}},
        ReportCase{"LinkErrorNamedWithoutLine",
                   {failed("PROGRAM", "Interpolation qualifiers for worldNormal differ between shaders\n")},
                   {{"PROGRAM", 0, "Interpolation qualifiers for worldNormal differ between shaders"}}},
        ReportCase{"CheckRefusalIsAnErrorOfItsStage",
                   {failed("FRAGMENT", "the driver's compiler did not finish within 10 s")},
                   {{"FRAGMENT", 0, "the driver's compiler did not finish within 10 s"}}},
        ReportCase{"PairRefusedAtItsDrawIsTheLinksError",
                   {{"VERTEX", false, ""},
                    {"FRAGMENT", false, ""},
                    failed("PROGRAM", "a frame of this shader pair would take the driver more than 1 s")},
                   {{"PROGRAM", 0, "a frame of this shader pair would take the driver more than 1 s"}}},
        ReportCase{"OddLinesAreNotLines",
                   {failed("FRAGMENT", "ERROR: 0:: odd\n0:x(1): error: odd\n0:99999999999999(1): error: "
                                       "far\n\n   \nWARNING: 0:3: unused\n")},
                   {{"FRAGMENT", 0, "0:: odd"},
                    {"FRAGMENT", 0, "0:x(1): error: odd"},
                    {"FRAGMENT", 0, "0:99999999999999(1): error: far"}}},
        ReportCase{"NothingFromStepsThatPassed", {{"VERTEX", false, ""}, {"PROGRAM", false, ""}}, {}}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

} // namespace
