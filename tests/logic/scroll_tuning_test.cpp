// The scroll callback: zoom without modifiers, lighting tuning with them, and the exact echo lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "input/program_state.hpp"
#include "input/scroll_tuning.hpp"
#include "tests/logic/global_state.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

// A tuned intensity, named in the tables below.
using Intensity = float LightingTuning::*;

// Each label ends in a space because the value's text is appended straight to it, so wording,
// commas and spacing are all part of what the tests compare.
const std::string exponentLabel = "Shift and Ctrl held, specularShiny_log ";
const std::string ambientLabel = "Shift held, ambientIntensity ";
const std::string diffuseLabel = "Alt held, diffuseIntensity ";
const std::string specularLabel = "Ctrl held, specularIntensity ";

// Takes both numbers as text, not as values, so the expected echo is spelled out by hand and the
// callback's own number formatting is tested too.
std::string exponentLine(const std::string& exponent, const std::string& shinyness) {
    return exponentLabel + exponent + ", specularShinyness " + shinyness;
}

// Ends every line with a newline, the last one included. An empty list gives an empty string,
// which is the expected output of a plain zoom.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The tests steer the callback through global state: hold() writes the modifier flags, scroll()
// runs one event, and the results are read from lightingTuning and camera.
class ScrollTuning : public GlobalStateTest {
  protected:
    // Overwrites all three flags on each call, so a modifier from an earlier table row cannot stay
    // held.
    static void hold(bool shift, bool alt, bool ctrl) {
        inputFlags.shiftHeld = shift;
        inputFlags.altHeld = alt;
        inputFlags.ctrlHeld = ctrl;
    }

    // Everything one scroll event printed.
    static std::string scroll(double y, double x = 0.0) {
        // The capture is made before the callback runs and read before it goes out of scope, so
        // the returned text belongs to this one event. Note the parameter order: scroll() takes y
        // first, handleScroll() takes x first.
        StdoutCapture capture;
        handleScroll(nullptr, x, y);
        return capture.text();
    }
};

TEST_F(ScrollTuning, ShininessExponentStartsFromTheInitialShininess) {
    // Worked out during static initialisation; every test restores it, so it is still the first value.
    EXPECT_EQ(lightingTuning.specularShiny_log, 5);
    // The two fields are a pair, shininess being two to the exponent: 2^5 = 32.
    EXPECT_EQ(lightingTuning.specularShinyness, 32.0f);
}

// One value per thing a scroll can change. Every effect except zoom also echoes a line, so the
// order within a row's list is the order of the expected lines.
enum class Effect { zoom, exponent, ambient, diffuse, specular };

// Every row of the modifier decision table, against whole-unit, fractional and purely horizontal offsets.
TEST_F(ScrollTuning, EachModifierCombinationRunsItsEffectsInOrder) {
    // Ctrl decides what Shift means: without it Shift tunes ambient, with it Shift tunes the
    // exponent instead. Alt and Ctrl add diffuse and specular in every row where they are held, so
    // all three keys give exponent, diffuse, specular.
    const struct {
        bool shift, alt, ctrl;
        std::vector<Effect> effects;
    } rows[] = {
        {false, false, false, {Effect::zoom}},
        {true, false, false, {Effect::ambient}},
        {false, true, false, {Effect::diffuse}},
        {false, false, true, {Effect::specular}},
        {true, true, false, {Effect::ambient, Effect::diffuse}},
        {true, false, true, {Effect::exponent, Effect::specular}},
        {false, true, true, {Effect::diffuse, Effect::specular}},
        {true, true, true, {Effect::exponent, Effect::diffuse, Effect::specular}},
    };
    // The outcome of each effect from the initial state, as stored and as printed.
    const struct {
        // All columns follow from the start values 5, 0.1, 1.0, 0.5 and 45. With y = 1 ambient
        // goes to 0.2, diffuse is already at its upper limit and stays 1, and zoom falls to 44,
        // since scrolling up narrows the angle.
        double y;
        int exponent;
        const char* exponentText;
        float shinyness;
        const char* shinynessText;
        float ambient;
        const char* ambientText;
        float diffuse;
        const char* diffuseText;
        float specular;
        const char* specularText;
        float zoom;
    } offsets[] = {
        {1.0, 6, "6", 64.0f, "64", 0.2f, "0.2", 1.0f, "1", 0.6f, "0.6", 44.0f},
        {-1.0, 4, "4", 16.0f, "16", 0.1f, "0.1", 0.9f, "0.9", 0.4f, "0.4", 46.0f},
        // Truncation toward zero: 5.5 keeps the exponent, 4.5 lowers it.
        {0.5, 5, "5", 32.0f, "32", 0.15f, "0.15", 1.0f, "1", 0.55f, "0.55", 44.5f},
        {-0.5, 4, "4", 16.0f, "16", 0.1f, "0.1", 0.95f, "0.95", 0.45f, "0.45", 45.5f},
        // A horizontal scroll changes nothing but still echoes.
        {0.0, 5, "5", 32.0f, "32", 0.1f, "0.1", 1.0f, "1", 0.5f, "0.5", 45.0f},
    };

    // The loops run 40 combinations inside one test, so each must be put back to this snapshot.
    // Otherwise the offsets would add up and the table's outcomes would no longer apply.
    const LightingTuning start = lightingTuning;
    const float startZoom = camera.zoom;
    // The zoom column is written for a start of 45; with another start every zoom comparison would
    // mislead, so the test stops here.
    ASSERT_EQ(startZoom, 45.0f);
    for (const auto& row : rows) {
        for (const auto& offset : offsets) {
            SCOPED_TRACE(testing::Message() << "shift " << row.shift << " alt " << row.alt << " ctrl "
                                            << row.ctrl << " y " << offset.y);
            lightingTuning = start;
            camera.zoom = startZoom;
            hold(row.shift, row.alt, row.ctrl);

            // Starting from a copy means that fields no effect in the row touches are compared
            // with their start values, which catches a modifier that changes too much.
            LightingTuning expected = start;
            float expectedZoom = startZoom;
            std::vector<std::string> lines;
            for (Effect effect : row.effects) {
                switch (effect) {
                case Effect::zoom:
                    expectedZoom = offset.zoom;
                    break;
                case Effect::exponent:
                    expected.specularShiny_log = offset.exponent;
                    expected.specularShinyness = offset.shinyness;
                    lines.push_back(exponentLine(offset.exponentText, offset.shinynessText));
                    break;
                case Effect::ambient:
                    expected.ambientIntensity = offset.ambient;
                    lines.push_back(ambientLabel + offset.ambientText);
                    break;
                case Effect::diffuse:
                    expected.diffuseIntensity = offset.diffuse;
                    lines.push_back(diffuseLabel + offset.diffuseText);
                    break;
                case Effect::specular:
                    expected.specularIntensity = offset.specular;
                    lines.push_back(specularLabel + offset.specularText);
                    break;
                }
            }

            // The horizontal offset of 2.5 goes along with every case and must have no influence.
            // This call also makes the changes that the comparisons below look at.
            EXPECT_EQ(scroll(offset.y, 2.5), joinLines(lines));
            EXPECT_EQ(camera.zoom, expectedZoom);
            EXPECT_EQ(lightingTuning.specularShiny_log, expected.specularShiny_log);
            EXPECT_EQ(lightingTuning.specularShinyness, expected.specularShinyness);
            EXPECT_EQ(lightingTuning.ambientIntensity, expected.ambientIntensity);
            EXPECT_EQ(lightingTuning.diffuseIntensity, expected.diffuseIntensity);
            EXPECT_EQ(lightingTuning.specularIntensity, expected.specularIntensity);
            EXPECT_EQ(lightingTuning.renderingType, start.renderingType);
        }
    }
}

TEST_F(ScrollTuning, ZoomStaysBetweenOneAndOneHundredTwentyDegrees) {
    hold(false, false, false);
    std::string printed;
    // 44 whole notches lead from 45 to exactly 1. Whole numbers of this size are exact in a float,
    // so equality can be asked for at each notch.
    for (int notch = 1; notch <= 44; ++notch) {
        printed += scroll(1.0);
        ASSERT_EQ(camera.zoom, 45.0f - static_cast<float>(notch)) << "notch " << notch;
    }
    // Further notches at the limit must leave the zoom where it is. The way back then starts from
    // 1, with no overshoot to undo first: 119 notches reach 120.
    for (int notch = 0; notch < 5; ++notch) {
        printed += scroll(1.0);
        EXPECT_EQ(camera.zoom, 1.0f);
    }
    for (int notch = 1; notch <= 119; ++notch) {
        printed += scroll(-1.0);
        ASSERT_EQ(camera.zoom, 1.0f + static_cast<float>(notch)) << "notch " << notch;
    }
    for (int notch = 0; notch < 5; ++notch) {
        printed += scroll(-1.0);
        EXPECT_EQ(camera.zoom, 120.0f);
    }
    // Offsets far beyond any wheel still land on the limits.
    printed += scroll(1e12);
    EXPECT_EQ(camera.zoom, 1.0f);
    printed += scroll(-1e12);
    EXPECT_EQ(camera.zoom, 120.0f);
    EXPECT_EQ(printed, "") << "zooming prints nothing";
}

TEST_F(ScrollTuning, IntensitiesStayBetweenATenthAndOne) {
    // Starting at 0.1, the ninth notch reaches 1 and the last two push against the limit; the
    // downward list mirrors this.
    const std::vector<std::string> upward = {"0.2", "0.3", "0.4", "0.5", "0.6", "0.7",
                                             "0.8", "0.9", "1",   "1",   "1"};
    const std::vector<std::string> downward = {"0.9", "0.8", "0.7", "0.6", "0.5", "0.4",
                                               "0.3", "0.2", "0.1", "0.1", "0.1"};
    const struct {
        bool shift, alt, ctrl;
        Intensity intensity;
        // A reference is enough here because the labels are namespace constants that outlive the
        // table.
        const std::string& label;
    } rows[] = {
        {true, false, false, &LightingTuning::ambientIntensity, ambientLabel},
        {false, true, false, &LightingTuning::diffuseIntensity, diffuseLabel},
        {false, false, true, &LightingTuning::specularIntensity, specularLabel},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        hold(row.shift, row.alt, row.ctrl);
        // Refers to the live global field, so it shows the new value after each scroll. Setting it
        // to 0.1 lets all three intensities share the same lists, although they start at different
        // values.
        float& intensity = lightingTuning.*row.intensity;
        intensity = 0.1f;

        std::vector<std::string> expected;
        std::string printed;
        for (const std::string& value : upward) {
            printed += scroll(1.0);
            expected.push_back(row.label + value);
        }
        EXPECT_EQ(printed, joinLines(expected));
        // Exact equality holds because the extra notches end on the limit itself, not on a sum of
        // rounded tenths.
        EXPECT_EQ(intensity, 1.0f);

        expected.clear();
        printed.clear();
        for (const std::string& value : downward) {
            printed += scroll(-1.0);
            expected.push_back(row.label + value);
        }
        EXPECT_EQ(printed, joinLines(expected));
        EXPECT_EQ(intensity, 0.1f);
    }
}

// The step is 0.1f widened to double, times the offset, added in double and narrowed once. These offsets
// land one float away from both an exact tenth and an all-single-precision step.
TEST_F(ScrollTuning, IntensityStepsAreTakenInDoublePrecision) {
    // For ambient, 0.1f is about 0.1000000015 as a double, so 0.1f + 3.5 * 0.1f is about
    // 0.4500000067. That lies past the midpoint between 0.45f (0.4499999881) and the next float
    // (0.4500000179), so it narrows to the upper one.
    const struct {
        bool shift, alt, ctrl;
        double y;
        Intensity intensity;
        float expected;
        std::string line;
    } cases[] = {
        {true, false, false, 3.5, &LightingTuning::ambientIntensity, std::nextafter(0.45f, 1.0f),
         ambientLabel + "0.45"},
        {false, true, false, -7.5, &LightingTuning::diffuseIntensity, std::nextafter(0.25f, 0.0f),
         diffuseLabel + "0.25"},
        {false, false, true, -3.5, &LightingTuning::specularIntensity, std::nextafter(0.15f, 0.0f),
         specularLabel + "0.15"},
    };
    const LightingTuning start = lightingTuning;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        lightingTuning = start;
        hold(c.shift, c.alt, c.ctrl);
        EXPECT_EQ(scroll(c.y), c.line + "\n");
        // The printed text is too coarse to tell neighbouring floats apart, so this exact
        // comparison is what pins the arithmetic.
        EXPECT_EQ(lightingTuning.*c.intensity, c.expected);
    }
}

TEST_F(ScrollTuning, ExponentStaysBetweenOneAndEight) {
    hold(true, false, true);
    // The rows are one continuous run from exponent 5, each starting where the last ended. The
    // exponent is stored whole, so half notches never add up: at 1, a step of 0.5 gives 1.5 and is
    // cut back to 1.
    const struct {
        double y;
        int exponent;
        const char* shinyness;
    } notches[] = {
        {1, 6, "64"},  {1, 7, "128"}, {1, 8, "256"}, {1, 8, "256"}, {1, 8, "256"},  {-1, 7, "128"},
        {-1, 6, "64"}, {-1, 5, "32"}, {-1, 4, "16"}, {-1, 3, "8"},  {-1, 2, "4"},   {-1, 1, "2"},
        {-1, 1, "2"},  {0.5, 1, "2"}, {1, 2, "4"},   {0.5, 2, "4"}, {-0.5, 1, "2"}, {-0.5, 1, "2"},
    };
    for (const auto& notch : notches) {
        const std::vector<std::string> lines = splitLines(scroll(notch.y));
        // Shift with Ctrl also tunes specular, hence two lines. The check must stop the test on
        // failure, since lines[0] is read next.
        ASSERT_EQ(lines.size(), 2u);
        const std::string exponent = std::to_string(notch.exponent);
        EXPECT_EQ(lines[0], exponentLine(exponent, notch.shinyness)) << "y " << notch.y;
        EXPECT_EQ(lightingTuning.specularShiny_log, notch.exponent);
        EXPECT_EQ(lightingTuning.specularShinyness, std::stof(notch.shinyness));
    }
}

TEST_F(ScrollTuning, HugeOffsetsLandOnTheLimits) {
    // 1e12 does not fit an int, and C++ leaves converting such a double undefined, so the exponent
    // has to be limited before it is narrowed.
    hold(true, true, true);
    EXPECT_EQ(scroll(1e12), joinLines({exponentLine("8", "256"), diffuseLabel + "1", specularLabel + "1"}));
    EXPECT_EQ(scroll(-1e12),
              joinLines({exponentLine("1", "2"), diffuseLabel + "0.1", specularLabel + "0.1"}));
    // With Ctrl held as well, Shift went to the exponent, so ambient still has its start value
    // after both scrolls.
    EXPECT_EQ(lightingTuning.ambientIntensity, 0.1f) << "ambient is Shift alone";
}

// Records where each flush of the stream falls, to see that every echo line reaches the console whole.
class FlushRecorder : public std::stringbuf {
  public:
    // Each entry is the length of the text written so far at the moment of a flush.
    std::vector<std::size_t> flushedAt;

  protected:
    // Flushing a stream ends up here through its buffer. The text is kept, so str() still returns
    // all of it later, and returning 0 reports success; a failure would set the stream's badbit.
    int sync() override {
        flushedAt.push_back(str().size());
        return 0;
    }
};

TEST_F(ScrollTuning, EveryEchoLineIsFlushedAtItsEnd) {
    FlushRecorder recorder;
    // std::cout does not own its buffer and would be left pointing at a dead local, so the
    // original goes back before any check that can leave the test early. The callback is called
    // directly because scroll() would set up its own capture.
    std::streambuf* const original = std::cout.rdbuf(&recorder);
    hold(true, true, false); // ambient, diffuse
    handleScroll(nullptr, 0.0, 1.0);
    hold(true, false, true); // exponent, specular
    handleScroll(nullptr, 0.0, 1.0);
    std::cout.rdbuf(original);

    const std::string text = recorder.str();
    ASSERT_EQ(splitLines(text).size(), 4u);
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
        // A flush right after a newline at index end sees end + 1 characters. Looking for that
        // length anywhere in the record allows additional flushes in between.
        EXPECT_NE(std::find(recorder.flushedAt.begin(), recorder.flushedAt.end(), end + 1),
                  recorder.flushedAt.end())
            << "no flush after the line ending at " << end;
    }
}

} // namespace
