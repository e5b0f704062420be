// The fly camera: its starting axes, mouse look, arrow-key movement and view matrices, checked against
// double-precision geometry rather than against the camera's own formulas.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "input/program_state.hpp"
#include "tests/logic/global_state.hpp"
#include "tests/support/scene_reference.hpp"

namespace {

struct Vec3d {
    double x, y, z;
};

Vec3d widen(Vec3 v) {
    return {v.x, v.y, v.z};
}
Vec3d add(Vec3d a, Vec3d b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3d scale(Vec3d v, double s) {
    return {v.x * s, v.y * s, v.z * s};
}
double dotd(Vec3d a, Vec3d b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3d crossd(Vec3d a, Vec3d b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(Vec3d v) {
    return std::sqrt(dotd(v, v));
}
Vec3d unit(Vec3d v) {
    return scale(v, 1.0 / length(v));
}

// The viewing direction for a heading and elevation, evaluated in double.
Vec3d directionFor(double yaw, double pitch) {
    return {std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch)};
}

// A row-major 4x4 matrix applied to the point p (w = 1), in double.
Vec3d transformPoint(const Mat4& m, Vec3d p) {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}
Vec3d matrixRow(const Mat4& m, int r) {
    return {m[4 * r], m[4 * r + 1], m[4 * r + 2]};
}

void expectNear(Vec3d actual, Vec3d expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Checks that m is a right-handed rigid world-to-eye transform that puts the eye at the origin and
// the viewing direction d on the eye's -z axis.
void expectLookAt(const Mat4& m, Vec3d eye, Vec3d d, Vec3d up, double tolerance) {
    const Vec3d s = matrixRow(m, 0);
    const Vec3d t = matrixRow(m, 1);
    const Vec3d b = matrixRow(m, 2);
    EXPECT_NEAR(length(s), 1.0, tolerance);
    EXPECT_NEAR(length(t), 1.0, tolerance);
    EXPECT_NEAR(length(b), 1.0, tolerance);
    EXPECT_NEAR(dotd(s, t), 0.0, tolerance);
    EXPECT_NEAR(dotd(s, b), 0.0, tolerance);
    EXPECT_NEAR(dotd(t, b), 0.0, tolerance);
    EXPECT_NEAR(dotd(crossd(s, t), b), 1.0, tolerance) << "not right-handed";
    EXPECT_EQ(m[12], 0.0f);
    EXPECT_EQ(m[13], 0.0f);
    EXPECT_EQ(m[14], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    const double scaleOfEye = 1.0 + length(eye);
    expectNear(transformPoint(m, eye), {0, 0, 0}, tolerance * scaleOfEye);
    expectNear(transformPoint(m, add(eye, unit(d))), {0, 0, -1}, tolerance * scaleOfEye);
    // The up vector stays in the eye's upper half and has no sideways part.
    const Vec3d upInEye = add(transformPoint(m, add(eye, up)), scale(transformPoint(m, eye), -1.0));
    EXPECT_NEAR(upInEye.x, 0.0, tolerance * length(up));
    EXPECT_GT(upInEye.y, 0.0);
}

class CameraTest : public GlobalStateTest {
  protected:
    // Sends one cursor position, as the windowing library would.
    static void moveCursorTo(double x, double y) { handleCursor(nullptr, x, y); }

    // Starts mouse look from (x, y), so later moves are relative to it.
    static void startCursorAt(double x, double y) {
        moveCursorTo(x, y);
        ASSERT_FALSE(firstCursorEvent);
    }
};

TEST_F(CameraTest, StartsAtTheStatedPoseWithAxesFromTheInitialYaw) {
    EXPECT_EQ(camera.position.x, 0.0f);
    EXPECT_EQ(camera.position.y, 0.0f);
    EXPECT_EQ(camera.position.z, 5.0f);
    EXPECT_EQ(camera.yaw, 4.712f);
    EXPECT_EQ(camera.pitch, 0.0f);
    EXPECT_EQ(camera.zoom, 45.0f);

    EXPECT_NEAR(camera.front.x, -0.000389087, 5e-10);
    EXPECT_EQ(camera.front.y, 0.0f);
    EXPECT_EQ(camera.front.z, -0.99999994f);
    EXPECT_EQ(camera.right.x, 0.99999994f);
    EXPECT_EQ(camera.right.y, 0.0f);
    EXPECT_NEAR(camera.right.z, -0.000389087, 5e-10);
    EXPECT_EQ(camera.up.x, 0.0f);
    EXPECT_EQ(camera.up.y, 1.0f);
    EXPECT_EQ(camera.up.z, 0.0f);

    EXPECT_TRUE(firstCursorEvent);
    EXPECT_EQ(lastCursorX, 400.0f);
    EXPECT_EQ(lastCursorY, 300.0f);
}

TEST_F(CameraTest, FirstCursorEventTurnsNothingButRecomputesTheAxes) {
    const Camera start = camera;
    const double positions[][2] = {{400, 300}, {0, 0}, {-12345.5, 98765.25}, {1e6, -3e6}, {812.75, 0.5}};
    for (const auto& p : positions) {
        SCOPED_TRACE(testing::Message() << "first event at " << p[0] << ", " << p[1]);
        camera = start;
        firstCursorEvent = true;
        camera.front = {1.0f, 0.0f, 0.0f}; // stale axes, which the event must replace
        camera.right = {0.0f, 0.0f, 0.0f};
        camera.up = {0.0f, 0.0f, 0.0f};
        moveCursorTo(p[0], p[1]);
        EXPECT_FALSE(firstCursorEvent);
        EXPECT_EQ(lastCursorX, static_cast<float>(p[0]));
        EXPECT_EQ(lastCursorY, static_cast<float>(p[1]));
        EXPECT_EQ(camera.yaw, start.yaw);
        EXPECT_EQ(camera.pitch, start.pitch);
        EXPECT_EQ(camera.front.x, start.front.x);
        EXPECT_EQ(camera.front.z, start.front.z);
        EXPECT_EQ(camera.right.x, start.right.x);
        EXPECT_EQ(camera.up.y, start.up.y);
    }
}

TEST_F(CameraTest, NineHundredCursorUnitsMakeAQuarterTurnTowardTheMotion) {
    const Vec3d startFront = widen(camera.front);
    const Vec3d startRight = widen(camera.right);
    const struct {
        double dx;
        int events;
        double side; // +1: the view should end up along the start's right axis
    } turns[] = {{900, 1, 1}, {100, 9, 1}, {-900, 1, -1}, {-4.5, 200, -1}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(testing::Message() << turn.events << " events of " << turn.dx);
        resetProgramState();
        startCursorAt(400, 300);
        for (int event = 1; event <= turn.events; ++event) {
            moveCursorTo(400 + turn.dx * event, 300);
        }
        EXPECT_NEAR(camera.yaw, 4.712 + turn.side * pi / 2, 1e-5);
        EXPECT_EQ(camera.pitch, 0.0f);
        // Right-handed: looking down -z, a rightward move turns the view toward +x.
        expectNear(widen(camera.front), scale(startRight, turn.side), 1e-5);
        expectNear(widen(camera.right), scale(startFront, -turn.side), 1e-5);
        expectNear(widen(camera.up), {0, 1, 0}, 1e-6);
    }
}

TEST_F(CameraTest, UpwardCursorMotionRaisesTheView) {
    startCursorAt(400, 300);
    moveCursorTo(400 + 250, 300 - 300); // right and up, as the screen counts y downward
    const double yaw = 4.712 + 250 * pi / 1800;
    const double pitch = 300 * pi / 1800;
    EXPECT_NEAR(camera.yaw, yaw, 1e-6);
    EXPECT_NEAR(camera.pitch, pitch, 1e-6);
    const Vec3d front = directionFor(yaw, pitch);
    expectNear(widen(camera.front), front, 1e-6);
    expectNear(widen(camera.right), unit(crossd(front, {0, 1, 0})), 1e-6);
    expectNear(widen(camera.up), unit(crossd(unit(crossd(front, {0, 1, 0})), front)), 1e-6);
}

TEST_F(CameraTest, PitchStopsAtTheLimitWithNothingToUnwind) {
    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign > 0 ? "looking up" : "looking down");
        resetProgramState();
        startCursorAt(0, 0);
        // 889 units stay just inside the limit; one more passes it by 0.0003 radians.
        double y = -sign * 889;
        moveCursorTo(0, y);
        EXPECT_NEAR(camera.pitch, sign * 889 * pi / 1800, 1e-6);
        EXPECT_LT(std::fabs(camera.pitch), 1.553f);
        y -= sign;
        moveCursorTo(0, y);
        EXPECT_EQ(camera.pitch, sign * 1.553f);
        for (int event = 0; event < 20; ++event) {
            y -= sign * 1000; // each move alone, 1.745 radians, passes the limit
            moveCursorTo(0, y);
            ASSERT_EQ(camera.pitch, sign * 1.553f) << "event " << event;
        }
        EXPECT_NEAR(camera.front.y, sign * std::sin(1.553), 1e-6);
        EXPECT_NEAR(length(widen(camera.right)), 1.0, 1e-6);

        // The first move back takes effect at once.
        y += sign * 100;
        moveCursorTo(0, y);
        EXPECT_NEAR(camera.pitch, sign * (1.553 - 100 * pi / 1800), 1e-6);
    }
}

TEST_F(CameraTest, YawIsNeverWrapped) {
    const Vec3d startFront = widen(camera.front);
    startCursorAt(0, 0);
    for (int event = 1; event <= 36; ++event) {
        moveCursorTo(1000.0 * event, 0); // ten whole turns
    }
    EXPECT_NEAR(camera.yaw, 4.712 + 20 * pi, 1e-4);
    expectNear(widen(camera.front), startFront, 1e-4);
    for (int event = 1; event <= 72; ++event) {
        moveCursorTo(36000.0 - 1000.0 * event, 0); // twenty turns back
    }
    EXPECT_NEAR(camera.yaw, 4.712 - 20 * pi, 1e-4);
    EXPECT_LT(camera.yaw, -50.0f);
}

std::set<int> heldKeys;
std::vector<int> queriedKeys;
std::vector<GLFWwindow*> queriedWindows;

} // namespace

// The logic tests' own glfwGetKey, which the executable's definition puts in place of the library's for
// applyArrowKeys: the keys in heldKeys are down, and every query is recorded. No logic test opens a window.
extern "C" int glfwGetKey(GLFWwindow* window, int key) {
    queriedKeys.push_back(key);
    queriedWindows.push_back(window);
    return heldKeys.count(key) != 0 ? GLFW_PRESS : GLFW_RELEASE;
}

namespace {

class ArrowKeys : public CameraTest {
  protected:
    void SetUp() override {
        heldKeys.clear();
        queriedKeys.clear();
        queriedWindows.clear();
        // A pose that is turned and tilted, so every move has parts along all three axes.
        startCursorAt(0, 0);
        moveCursorTo(-400, -250);
        camera.position = {1.25f, -0.5f, 3.0f};
    }

    static void press(std::set<int> keys, float frameDelta) {
        heldKeys = std::move(keys);
        applyArrowKeys(nullptr, frameDelta);
    }
};

TEST_F(ArrowKeys, PollsTheFourKeysInOrderOnTheGivenWindow) {
    char windowStandIn = 0; // never dereferenced by the fake query
    GLFWwindow* const window = reinterpret_cast<GLFWwindow*>(&windowStandIn);
    applyArrowKeys(window, 0.25f);
    EXPECT_EQ(queriedKeys, (std::vector<int>{GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_RIGHT}));
    EXPECT_EQ(queriedWindows, std::vector<GLFWwindow*>(4, window));
}

TEST_F(ArrowKeys, EveryHeldArrowAppliesItsOwnMove) {
    const Vec3d start = widen(camera.position);
    const Vec3d front = widen(camera.front);
    const Vec3d right = widen(camera.right);
    const Camera pose = camera;
    const int arrows[] = {GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_RIGHT};
    const double frameDelta = 0.4; // 2.5 units per second: one unit per move
    for (int mask = 0; mask < 16; ++mask) {
        std::set<int> keys;
        for (int bit = 0; bit < 4; ++bit) {
            if ((mask & (1 << bit)) != 0) {
                keys.insert(arrows[bit]);
            }
        }
        const double forward = ((mask & 1) != 0 ? 1.0 : 0.0) - ((mask & 2) != 0 ? 1.0 : 0.0);
        const double sideways = ((mask & 8) != 0 ? 1.0 : 0.0) - ((mask & 4) != 0 ? 1.0 : 0.0);
        SCOPED_TRACE(testing::Message() << "arrow mask " << mask);
        camera = pose;
        press(keys, static_cast<float>(frameDelta));
        const double step = 2.5 * frameDelta;
        const Vec3d expected = add(start, add(scale(front, forward * step), scale(right, sideways * step)));
        // Up with Down, or Left with Right, return to the start up to rounding.
        expectNear(widen(camera.position), expected, 1e-6);
        EXPECT_EQ(camera.yaw, pose.yaw);
        EXPECT_EQ(camera.pitch, pose.pitch);
    }
}

TEST_F(ArrowKeys, DistanceIsProportionalToTheFrameTime) {
    const Camera pose = camera;
    const int arrows[] = {GLFW_KEY_UP, GLFW_KEY_DOWN, GLFW_KEY_LEFT, GLFW_KEY_RIGHT};
    const Vec3d axes[] = {widen(pose.front), scale(widen(pose.front), -1), scale(widen(pose.right), -1),
                          widen(pose.right)};
    for (int k = 0; k < 4; ++k) {
        for (const double frameDelta : {0.0, 0.001, 0.1, 0.75, 2.0}) {
            SCOPED_TRACE(testing::Message() << "key " << arrows[k] << " frameDelta " << frameDelta);
            camera = pose;
            // The modifiers and other keys held alongside change neither speed nor direction.
            press({arrows[k], GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_ALT, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_W},
                  static_cast<float>(frameDelta));
            const Vec3d moved = add(widen(camera.position), scale(widen(pose.position), -1));
            expectNear(moved, scale(axes[k], 2.5 * frameDelta), 1e-6);
            if (frameDelta == 0.0) {
                EXPECT_EQ(camera.position.x, pose.position.x);
                EXPECT_EQ(camera.position.y, pose.position.y);
                EXPECT_EQ(camera.position.z, pose.position.z);
            }
        }
    }
}

TEST_F(ArrowKeys, OnlyArrowKeysMove) {
    const Camera pose = camera;
    press({GLFW_KEY_W, GLFW_KEY_A, GLFW_KEY_S, GLFW_KEY_D, GLFW_KEY_P, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_SPACE,
           GLFW_KEY_KP_8, GLFW_KEY_PAGE_UP},
          1.0f);
    EXPECT_EQ(camera.position.x, pose.position.x);
    EXPECT_EQ(camera.position.y, pose.position.y);
    EXPECT_EQ(camera.position.z, pose.position.z);
}

TEST_F(ArrowKeys, AtThePitchLimitUpRisesAlmostStraightUp) {
    moveCursorTo(-400, -10000);
    ASSERT_EQ(camera.pitch, 1.553f);
    const Vec3 start = camera.position;
    press({GLFW_KEY_UP}, 1.0f);
    const Vec3d moved = add(widen(camera.position), scale(widen(start), -1));
    EXPECT_NEAR(moved.y, 2.5 * std::sin(1.553), 1e-5);
    EXPECT_LT(std::hypot(moved.x, moved.z), 2.5 * 0.02);
}

TEST_F(CameraTest, ViewMatrixLooksFromThePositionAlongFront) {
    const struct {
        Vec3 position;
        double dx, dy; // cursor motion after the first event
    } poses[] = {
        {{0, 0, 5}, 0, 0},
        {{3.5f, -2.0f, 7.25f}, 640, -180},
        {{-10, 4, -2}, -2100, 880},
        {{0.5f, 0.5f, 0.5f}, 333, 5000}, // pitched up to the limit
    };
    for (const auto& pose : poses) {
        SCOPED_TRACE(testing::Message() << "cursor moved " << pose.dx << ", " << pose.dy);
        resetProgramState();
        startCursorAt(0, 0);
        moveCursorTo(pose.dx, pose.dy);
        camera.position = pose.position;
        const Vec3d eye = widen(camera.position);
        const Mat4 view = camera.viewMatrix();
        expectLookAt(view, eye, widen(camera.front), widen(camera.up), 2e-6);
        // The camera's own axes are the eye's axes.
        expectNear(matrixRow(view, 0), widen(camera.right), 2e-6);
        expectNear(matrixRow(view, 1), widen(camera.up), 2e-6);
        expectNear(matrixRow(view, 2), scale(widen(camera.front), -1), 2e-6);
    }
}

TEST(LookAtDirection, BuildsARigidTransformForAnyUpVector) {
    const struct {
        Vec3d eye, direction, up;
    } cases[] = {
        {{0, 0, 5}, {0, 0, -1}, {0, 1, 0}},
        {{1, 2, 3}, {1, 0, 0}, {0, 1, 0}},
        {{-4, 0.5, 9}, {0.3, -0.4, -0.5}, {0, 1, 0}},
        {{2, -7, 1}, {-1, 2, -3}, {0.3, 2, 0.1}},   // up neither unit nor perpendicular
        {{0, 0, 0}, {0.2, 0.1, 0.95}, {0, 0, 1}},   // up nearly along the view
        {{50, 60, -70}, {0, -1, 0.01}, {0, 0, -1}}, // looking straight down
    };
    for (const auto& c : cases) {
        const Vec3d d = unit(c.direction);
        SCOPED_TRACE(testing::Message() << "direction " << d.x << ", " << d.y << ", " << d.z);
        const auto narrow = [](Vec3d v) {
            return Vec3{static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
        };
        const Mat4 m = lookAtDirection(narrow(c.eye), narrow(d), narrow(c.up));
        expectLookAt(m, c.eye, d, c.up, 2e-6);
        // The side axis is perpendicular to the up vector given.
        EXPECT_NEAR(dotd(matrixRow(m, 0), unit(c.up)), 0.0, 2e-6);
    }
}

} // namespace
