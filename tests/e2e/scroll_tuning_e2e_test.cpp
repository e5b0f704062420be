// The scroll wheel with Shift, Alt and Control held, through real X events: the echoed lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/support/stdout_capture.hpp"

using namespace e2e;

namespace {

// One user action: "down KEY", "up KEY", or "wheel BUTTON [TIMES]" (button 4 scrolls up, 5 down).
using Step = std::string;

// One row of the table. `name` doubles as the test's name suffix, so it must be unique and made of
// letters, digits and underscores. `expectedLines` is the complete output in order, not a
// selection from it.
struct ScrollCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expectedLines;
};

// Splits at the first space: "wheel 4 10" gives the verb "wheel" and the rest "4 10". A step must
// contain a space, because without one `npos + 1` wraps to 0 and the rest becomes the whole step
// again.
void perform(ProgramSession& session, const Step& step) {
    const std::size_t space = step.find(' ');
    const std::string verb = step.substr(0, space);
    const std::string rest = step.substr(space + 1);
    if (verb == "down") {
        session.keyDown(rest);
    } else if (verb == "up") {
        session.keyUp(rest);
    } else if (verb == "wheel") {
        const std::size_t times = rest.find(' ');
        // With no second number `times` is `npos`, so `substr(0, npos)` takes all of "4" and the
        // count defaults to 1. "4 10" yields button 4 clicked 10 times.
        session.click(std::stoi(rest.substr(0, times)),
                      times == std::string::npos ? 1 : std::stoi(rest.substr(times + 1)));
    } else {
        // `FAIL()` returns from this function only, which is why it must return void. The test is
        // marked failed, but the loop that called it carries on with the next step.
        FAIL() << "unknown step '" << step << "'";
    }
}

// The value is passed as text because the echoed line is compared character by character: full
// intensity is expected as "1", not "1.0".
std::string ambient(const char* value) {
    return std::string("Shift held, ambientIntensity ") + value;
}
std::string diffuse(const char* value) {
    return std::string("Alt held, diffuseIntensity ") + value;
}
std::string specular(const char* value) {
    return std::string("Ctrl held, specularIntensity ") + value;
}
// Both numbers come from the caller and nothing here ties them together. In the cases below the
// second is two to the power of the first, such as 6 and 64 or 8 and 256.
std::string exponent(int log, int shininess) {
    return "Shift and Ctrl held, specularShiny_log " + std::to_string(log) + ", specularShinyness " +
           std::to_string(shininess);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// `ScrollCase`. Failure messages then show the case's name.
void PrintTo(const ScrollCase& scroll, std::ostream* out) {
    *out << scroll.name;
}

class ScrollTuningTest : public ::testing::TestWithParam<ScrollCase> {};

} // namespace

// Each case starts from the initial values; the lines printed after start-up are exactly the expected ones.
TEST_P(ScrollTuningTest, PrintsTheTunedValues) {
    const ScrollCase& scroll = GetParam();
    ProgramSession session;
    session.waitUntilRunning();
    for (const Step& step : scroll.steps) {
        perform(session, step);
    }
    // Escape comes after every step's events, so once the program has ended it has printed everything.
    EXPECT_EQ(session.quit().describe(), "exit status 0");
    // Whole lists are compared, so a surplus, absent or reordered line fails, and an empty
    // expected list demands silence.
    EXPECT_EQ(splitLines(session.outputSinceStartup()), scroll.expectedLines);
}

// The expectations imply starting values of 0.1 ambient, 1 diffuse, 0.5 specular and exponent 5
// (32). A notch that hits a limit still echoes: of ten ambient notches the ninth reaches 1 and the
// tenth prints 1 again. Shift with Ctrl tunes the exponent in place of ambient, while specular
// still moves, and the exponent line comes first. In the two-Shift case, releasing the right key
// silences the first notch although the left is still down; pressing it again makes the second
// notch print 0.2.
INSTANTIATE_TEST_SUITE_P(
    Wheel, ScrollTuningTest,
    ::testing::Values(
        ScrollCase{"ShiftUp", {"down shift", "wheel 4", "up shift"}, {ambient("0.2")}},
        ScrollCase{"ShiftDownStaysAtFloor", {"down shift", "wheel 5", "up shift"}, {ambient("0.1")}},
        ScrollCase{"ShiftUpTenTimesStopsAtOne",
                   {"down shift", "wheel 4 10", "up shift"},
                   {ambient("0.2"), ambient("0.3"), ambient("0.4"), ambient("0.5"), ambient("0.6"),
                    ambient("0.7"), ambient("0.8"), ambient("0.9"), ambient("1"), ambient("1")}},
        ScrollCase{"AltDown", {"down alt", "wheel 5", "up alt"}, {diffuse("0.9")}},
        ScrollCase{"AltUpStaysAtCeiling", {"down alt", "wheel 4", "up alt"}, {diffuse("1")}},
        ScrollCase{"CtrlUp", {"down ctrl", "wheel 4", "up ctrl"}, {specular("0.6")}},
        ScrollCase{"CtrlDown", {"down ctrl", "wheel 5", "up ctrl"}, {specular("0.4")}},
        ScrollCase{"ShiftCtrlUp",
                   {"down shift", "down ctrl", "wheel 4", "up ctrl", "up shift"},
                   {exponent(6, 64), specular("0.6")}},
        ScrollCase{"ShiftCtrlDown",
                   {"down shift", "down ctrl", "wheel 5", "up ctrl", "up shift"},
                   {exponent(4, 16), specular("0.4")}},
        ScrollCase{"ShiftCtrlExponentStopsAtEight",
                   {"down ctrl", "down shift", "wheel 4 4", "up shift", "up ctrl"},
                   {exponent(6, 64), specular("0.6"), exponent(7, 128), specular("0.7"), exponent(8, 256),
                    specular("0.8"), exponent(8, 256), specular("0.9")}},
        ScrollCase{"ShiftAltUp",
                   {"down shift", "down alt", "wheel 4", "up alt", "up shift"},
                   {ambient("0.2"), diffuse("1")}},
        ScrollCase{"AltCtrlDown",
                   {"down alt", "down ctrl", "wheel 5", "up ctrl", "up alt"},
                   {diffuse("0.9"), specular("0.4")}},
        ScrollCase{"AllThreeUp",
                   {"down shift", "down alt", "down ctrl", "wheel 4", "up ctrl", "up alt", "up shift"},
                   {exponent(6, 64), diffuse("1"), specular("0.6")}},
        ScrollCase{"RightShift", {"down Shift_R", "wheel 4", "up Shift_R"}, {ambient("0.2")}},
        ScrollCase{"RightAlt", {"down Alt_R", "wheel 5", "up Alt_R"}, {diffuse("0.9")}},
        ScrollCase{"RightCtrl", {"down Control_R", "wheel 4", "up Control_R"}, {specular("0.6")}},
        // Released, the modifier no longer steers the wheel: the later notches zoom silently.
        ScrollCase{"AfterReleaseTheWheelZooms",
                   {"down shift", "wheel 4", "up shift", "wheel 4 3", "wheel 5 3"},
                   {ambient("0.2")}},
        // Either key of a pair clears the shared flag.
        ScrollCase{"ReleasingOneOfTwoShiftKeysClearsTheFlag",
                   {"down Shift_L", "down Shift_R", "up Shift_R", "wheel 4", "down Shift_R", "wheel 4",
                    "up Shift_R", "up Shift_L"},
                   {ambient("0.2")}},
        ScrollCase{"PlainWheelPrintsNothing", {"wheel 4 5", "wheel 5 5"}, {}}),
    [](const ::testing::TestParamInfo<ScrollCase>& info) { return info.param.name; });
