// The camera controls through real X events: wheel zoom, mouse look, arrow keys, and P for wireframe.
//
// The objects spin with the clock, so no two screenshots are alike. The checks therefore use properties of
// the picture that the spinning barely moves and that the control changes by far more: how much of the
// window the objects cover, and where their centre of mass lies. The objects are switched to cubes first
// (S): a cube covers about the same area from every side, while a square can vanish edge-on or culled.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/e2e/program_session.hpp"

using namespace e2e;

namespace {

std::string describe(const Picture& picture) {
    const auto [x, y] = picture.coverageCentroid();
    std::ostringstream text;
    text << "coverage " << picture.coverage() << ", centre of mass " << x << ", " << y;
    return text.str();
}

// A running program showing cubes, with the first cursor event spent.
class ViewControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        session.waitUntilRunning();
        session.tapKey("s");
        // The ten cubes cover about two fifths of the window at the initial zoom, the squares a tenth at
        // most.
        const PictureWait cubes =
            session.waitForPicture([](const Picture& p) { return p.coverage() > 0.25; });
        ASSERT_TRUE(cubes.matched) << describe(cubes.last);
        session.primeMouseLook();
        before = session.screenshot();
    }

    void TearDown() override { EXPECT_EQ(session.quit().describe(), "exit status 0"); }

    ProgramSession session;
    Picture before{0, 0, {}};
};

} // namespace

// No modifier held: the wheel zooms and prints nothing. At zoom 105 the scene shrinks to a small part of
// the window (about a ninth of what it covers at 45); at zoom 5 the cube at the origin fills all of it.
TEST_F(ViewControlsTest, WheelZoomsOutAndIn) {
    session.click(5, 60);
    const PictureWait wide = session.waitForPicture([&](const Picture& p) { return p.coverage() < 0.1; });
    EXPECT_TRUE(wide.matched) << "zoom 105: " << describe(wide.last) << "; before: " << describe(before);

    session.click(4, 100);
    const PictureWait narrow = session.waitForPicture([](const Picture& p) { return p.coverage() > 0.99; });
    EXPECT_TRUE(narrow.matched) << "zoom 5: " << describe(narrow.last);
    EXPECT_EQ(session.outputSinceStartup(), "");
}

namespace {

struct Turn {
    const char* name;
    int dx;
    int dy;
    // The shift of the objects' centre of mass in the picture, in pixels, that the turn must at least
    // produce along each axis (with its sign); 0 leaves an axis unchecked.
    double shiftX;
    double shiftY;
};

void PrintTo(const Turn& turn, std::ostream* out) {
    *out << turn.name;
}

class MouseLookTest : public ViewControlsTest, public ::testing::WithParamInterface<Turn> {};

} // namespace

// A tenth of a degree per cursor unit: 100 units turn the view by 10 degrees, which moves the scene by
// about a fifth of the window the other way.
TEST_P(MouseLookTest, TurnsTheView) {
    const Turn& turn = GetParam();
    const auto [x0, y0] = before.coverageCentroid();
    session.turnView(turn.dx, turn.dy);
    const PictureWait turned = session.waitForPicture([&](const Picture& p) {
        const auto [x, y] = p.coverageCentroid();
        return x >= 0 && (turn.shiftX == 0 || (x - x0) / turn.shiftX >= 1.0) &&
               (turn.shiftY == 0 || (y - y0) / turn.shiftY >= 1.0);
    });
    EXPECT_TRUE(turned.matched) << "after: " << describe(turned.last) << "; before: " << describe(before);
}

INSTANTIATE_TEST_SUITE_P(Mouse, MouseLookTest,
                         ::testing::Values(Turn{"Right", 100, 0, -60, 0}, Turn{"Left", -100, 0, 60, 0},
                                           Turn{"Up", 0, -100, 0, 60}, Turn{"Down", 0, 100, 0, -60}),
                         [](const ::testing::TestParamInfo<Turn>& info) { return info.param.name; });

// 900 units are a quarter turn: looking along +x from (0, 0, 5), no object is in view.
TEST_F(ViewControlsTest, QuarterTurnLeavesOnlyTheBackground) {
    session.turnView(900, 0);
    const PictureWait away = session.waitForPicture([](const Picture& p) { return p.coverage() < 0.001; });
    EXPECT_TRUE(away.matched) << "after: " << describe(away.last) << "; before: " << describe(before);
}

namespace {

struct Move {
    const char* name;
    const char* key;
    // Bounds on the coverage after the move relative to before (0: unchecked), and the least shift of the
    // centre of mass along x (with its sign; 0: unchecked).
    double minCoverageRatio;
    double maxCoverageRatio;
    double shiftX;
};

void PrintTo(const Move& move, std::ostream* out) {
    *out << move.name;
}

class ArrowKeyTest : public ViewControlsTest, public ::testing::WithParamInterface<Move> {};

} // namespace

// While an arrow key is held the camera flies on: forward the scene grows, backward it shrinks, sideways it
// shifts the other way. The key is held until the picture shows the move (how far per second is the
// logic tests' business), then released.
TEST_P(ArrowKeyTest, MovesTheCamera) {
    const Move& move = GetParam();
    const double coverage0 = before.coverage();
    const auto [x0, y0] = before.coverageCentroid();
    static_cast<void>(y0);
    session.keyDown(move.key);
    const PictureWait moved = session.waitForPicture([&](const Picture& p) {
        const double ratio = p.coverage() / coverage0;
        const double x = p.coverageCentroid().first;
        return (move.minCoverageRatio == 0 || ratio >= move.minCoverageRatio) &&
               (move.maxCoverageRatio == 0 || ratio <= move.maxCoverageRatio) &&
               (move.shiftX == 0 || (x >= 0 && (x - x0) / move.shiftX >= 1.0));
    });
    session.keyUp(move.key);
    EXPECT_TRUE(moved.matched) << "after: " << describe(moved.last) << "; before: " << describe(before);
}

INSTANTIATE_TEST_SUITE_P(Arrows, ArrowKeyTest,
                         ::testing::Values(Move{"Up", "Up", 1.25, 0, 0}, Move{"Down", "Down", 0, 0.8, 0},
                                           Move{"Left", "Left", 0, 0, 60}, Move{"Right", "Right", 0, 0, -60}),
                         [](const ::testing::TestParamInfo<Move>& info) { return info.param.name; });

// While P is down the cubes are drawn as outlines, which cover a twentieth of what the faces cover; once
// P is up the faces return.
TEST_F(ViewControlsTest, WireframeWhileP) {
    const double filled = before.coverage();
    session.keyDown("p");
    const PictureWait lines =
        session.waitForPicture([&](const Picture& p) { return p.coverage() < 0.2 * filled; });
    EXPECT_TRUE(lines.matched) << "P held: " << describe(lines.last) << "; before: " << describe(before);
    session.keyUp("p");
    const PictureWait faces =
        session.waitForPicture([&](const Picture& p) { return p.coverage() > 0.7 * filled; });
    EXPECT_TRUE(faces.matched) << "P released: " << describe(faces.last) << "; before: " << describe(before);
}
