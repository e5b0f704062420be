// The program's start state: the default-constructed records equal it, and the tests' guard starts every
// test from it and leaves no trace behind.
#include <gtest/gtest.h>

#include "input/program_state.hpp"
#include "tests/support/program_state.hpp"

namespace {

void expectStartValues(const InputFlags& flags, const LightingTuning& tuning) {
    EXPECT_FALSE(flags.wireframeHeld);
    EXPECT_FALSE(flags.shiftHeld);
    EXPECT_FALSE(flags.altHeld);
    EXPECT_FALSE(flags.ctrlHeld);
    EXPECT_EQ(flags.toggleS, 0);
    EXPECT_EQ(flags.toggleM, 0);
    EXPECT_EQ(tuning.renderingType, 1);
    EXPECT_EQ(tuning.ambientIntensity, 0.1f);
    EXPECT_EQ(tuning.diffuseIntensity, 1.0f);
    EXPECT_EQ(tuning.specularIntensity, 0.5f);
    EXPECT_EQ(tuning.specularShinyness, 32.0f);
    // log2 of the shininess, worked out when the record is made.
    EXPECT_EQ(tuning.specularShiny_log, 5);
}

// The globals as static initialisation left them: no guard has run in this test yet, and every test that
// changes them puts them back.
TEST(ProgramStartState, GlobalsStartAsTheDefaultRecords) {
    expectStartValues(inputFlags, lightingTuning);
    expectStartValues(InputFlags{}, LightingTuning{});
    EXPECT_EQ(camera.yaw, Camera{}.yaw);
    EXPECT_EQ(camera.front.x, Camera{}.front.x);
    EXPECT_EQ(camera.position.z, 5.0f);
    EXPECT_TRUE(firstCursorEvent);
    EXPECT_EQ(lastCursorX, 400.0f);
    EXPECT_EQ(lastCursorY, 300.0f);
    EXPECT_EQ(frameDelta, 0.0f);
    EXPECT_EQ(lastFrameTime, 0.0f);
}

TEST(ProgramStateGuard, StartsFromTheStartValuesAndPutsBackWhatItFound) {
    ProgramStateGuard outer;
    inputFlags.toggleS = 1;
    lightingTuning.specularShiny_log = 8;
    lightingTuning.specularShinyness = 256.0f;
    camera.zoom = 12.0f;
    firstCursorEvent = false;
    lastCursorX = -7.0f;
    frameDelta = 0.25f;
    lastFrameTime = 99.0f;
    {
        ProgramStateGuard inner;
        expectStartValues(inputFlags, lightingTuning);
        EXPECT_EQ(camera.zoom, 45.0f);
        EXPECT_TRUE(firstCursorEvent);
        EXPECT_EQ(lastCursorX, 400.0f);
        EXPECT_EQ(frameDelta, 0.0f);
        EXPECT_EQ(lastFrameTime, 0.0f);
        inputFlags.toggleM = 1;
        camera.zoom = 90.0f;
    }
    EXPECT_EQ(inputFlags.toggleS, 1);
    EXPECT_EQ(inputFlags.toggleM, 0);
    EXPECT_EQ(lightingTuning.specularShiny_log, 8);
    EXPECT_EQ(camera.zoom, 12.0f);
    EXPECT_FALSE(firstCursorEvent);
    EXPECT_EQ(lastCursorX, -7.0f);
    EXPECT_EQ(frameDelta, 0.25f);
    EXPECT_EQ(lastFrameTime, 99.0f);
}

// The names the callbacks and the frames use are the record's members, not globals of their own: a value
// written through a name is in the record, so one assignment of the record reaches every one of them.
TEST(ProgramState, TheNamesAreTheRecordsMembers) {
    ProgramStateGuard guard;
    inputFlags.toggleS = 1;
    lightingTuning.renderingType = 9;
    camera.zoom = 30.0f;
    firstCursorEvent = false;
    lastCursorX = 1.0f;
    lastCursorY = 2.0f;
    frameDelta = 0.5f;
    lastFrameTime = 3.0f;
    const ProgramState written = programState;
    EXPECT_EQ(written.inputFlags.toggleS, 1);
    EXPECT_EQ(written.lightingTuning.renderingType, 9);
    EXPECT_EQ(written.camera.zoom, 30.0f);
    EXPECT_FALSE(written.firstCursorEvent);
    EXPECT_EQ(written.lastCursorX, 1.0f);
    EXPECT_EQ(written.lastCursorY, 2.0f);
    EXPECT_EQ(written.frameDelta, 0.5f);
    EXPECT_EQ(written.lastFrameTime, 3.0f);

    programState = ProgramState{};
    expectStartValues(inputFlags, lightingTuning);
    EXPECT_EQ(camera.zoom, 45.0f);
    EXPECT_TRUE(firstCursorEvent);
    EXPECT_EQ(lastCursorX, 400.0f);
    EXPECT_EQ(lastCursorY, 300.0f);
    EXPECT_EQ(frameDelta, 0.0f);
    EXPECT_EQ(lastFrameTime, 0.0f);
}

} // namespace
