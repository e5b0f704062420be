// The key callback: held flags, the R cycle, the S and M switches, and keys it must ignore.
//
// Escape's press closes the window, which needs a real one: it is left to the GL and end-to-end layers.
// Here every event is sent with a null window, and GLFW is never initialised, so any GLFW call that
// handleKey made would report GLFW_NOT_INITIALIZED: checking for no error after each event shows that
// no key but Escape's press reaches for the window (Escape's release and repeats included).
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "input/program_state.hpp"
#include "tests/logic/global_state.hpp"

namespace {

// Members of the input flags, named in the tables below.
using BoolFlag = bool InputFlags::*;
using IntFlag = int InputFlags::*;

struct ProgramState {
    InputFlags flags;
    LightingTuning tuning;
    Camera view;
};

ProgramState currentState() {
    return {inputFlags, lightingTuning, camera};
}

// A readable form of everything a key could touch, so a mismatch names the field.
std::string describe(const ProgramState& s) {
    std::ostringstream out;
    out.precision(9);
    out << "wireframeHeld=" << s.flags.wireframeHeld << " shiftHeld=" << s.flags.shiftHeld
        << " altHeld=" << s.flags.altHeld << " ctrlHeld=" << s.flags.ctrlHeld
        << " toggleS=" << s.flags.toggleS << " toggleM=" << s.flags.toggleM
        << " renderingType=" << s.tuning.renderingType << " ambient=" << s.tuning.ambientIntensity
        << " diffuse=" << s.tuning.diffuseIntensity << " specular=" << s.tuning.specularIntensity
        << " shinyness=" << s.tuning.specularShinyness << " shinyLog=" << s.tuning.specularShiny_log
        << " position=(" << s.view.position.x << ", " << s.view.position.y << ", " << s.view.position.z
        << ") yaw=" << s.view.yaw << " pitch=" << s.view.pitch << " zoom=" << s.view.zoom;
    return out.str();
}

class KeyBindings : public GlobalStateTest {
  protected:
    void SetUp() override {
        glfwGetError(nullptr); // start with no pending error
    }

    static void send(int key, int action, int mods = 0) {
        handleKey(nullptr, key, 0, action, mods);
        EXPECT_EQ(glfwGetError(nullptr), GLFW_NO_ERROR)
            << "key " << key << " action " << action << " made a GLFW call";
    }
};

struct HeldKey {
    int key;
    BoolFlag flag;
};

const HeldKey heldKeys[] = {
    {GLFW_KEY_P, &InputFlags::wireframeHeld},        {GLFW_KEY_LEFT_SHIFT, &InputFlags::shiftHeld},
    {GLFW_KEY_RIGHT_SHIFT, &InputFlags::shiftHeld},  {GLFW_KEY_LEFT_ALT, &InputFlags::altHeld},
    {GLFW_KEY_RIGHT_ALT, &InputFlags::altHeld},      {GLFW_KEY_LEFT_CONTROL, &InputFlags::ctrlHeld},
    {GLFW_KEY_RIGHT_CONTROL, &InputFlags::ctrlHeld},
};

TEST_F(KeyBindings, HeldKeysSetTheirFlagOnPressAndClearItOnRelease) {
    for (const HeldKey& row : heldKeys) {
        SCOPED_TRACE("key " + std::to_string(row.key));
        const ProgramState up = currentState();
        ProgramState down = up;
        down.flags.*row.flag = true;

        send(row.key, GLFW_PRESS);
        EXPECT_EQ(describe(currentState()), describe(down));
        send(row.key, GLFW_REPEAT); // a held key keeps repeating: the flag stays set
        send(row.key, GLFW_REPEAT);
        EXPECT_EQ(describe(currentState()), describe(down));
        send(row.key, GLFW_RELEASE);
        EXPECT_EQ(describe(currentState()), describe(up));
        send(row.key, GLFW_REPEAT);
        EXPECT_EQ(describe(currentState()), describe(up));
    }
}

TEST_F(KeyBindings, BothKeysOfAModifierPairShareOneFlag) {
    const struct {
        int left;
        int right;
        BoolFlag flag;
    } pairs[] = {
        {GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT, &InputFlags::shiftHeld},
        {GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT, &InputFlags::altHeld},
        {GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL, &InputFlags::ctrlHeld},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE("keys " + std::to_string(pair.left) + " and " + std::to_string(pair.right));
        bool& flag = inputFlags.*pair.flag;
        send(pair.left, GLFW_PRESS);
        send(pair.right, GLFW_PRESS);
        EXPECT_TRUE(flag);
        send(pair.right, GLFW_RELEASE); // left still down, yet the shared flag clears
        EXPECT_FALSE(flag);
        send(pair.right, GLFW_PRESS);
        EXPECT_TRUE(flag);
        send(pair.left, GLFW_RELEASE);
        EXPECT_FALSE(flag);
        send(pair.right, GLFW_RELEASE);
        EXPECT_FALSE(flag);
        send(pair.right, GLFW_PRESS);
        EXPECT_TRUE(flag);
        send(pair.left, GLFW_RELEASE); // the other key's release clears it too
        EXPECT_FALSE(flag);
    }
}

TEST_F(KeyBindings, RStepsTheRenderingTypeThroughElevenAndWraps) {
    ASSERT_EQ(lightingTuning.renderingType, 1);
    ProgramState expected = currentState();
    for (int press = 1; press <= 11; ++press) {
        send(GLFW_KEY_R, GLFW_PRESS);
        send(GLFW_KEY_R, GLFW_RELEASE);
        expected.tuning.renderingType = press == 11 ? 1 : 1 + press;
        EXPECT_EQ(describe(currentState()), describe(expected)) << "after press " << press;
    }

    // Held down with the key repeating, R advances only once.
    send(GLFW_KEY_R, GLFW_PRESS);
    for (int repeat = 0; repeat < 5; ++repeat) {
        send(GLFW_KEY_R, GLFW_REPEAT);
    }
    send(GLFW_KEY_R, GLFW_RELEASE);
    EXPECT_EQ(lightingTuning.renderingType, 2);
}

TEST_F(KeyBindings, SAndMFlipTheirSwitchOnEveryPress) {
    const struct {
        int key;
        IntFlag toggle;
    } switches[] = {{GLFW_KEY_S, &InputFlags::toggleS}, {GLFW_KEY_M, &InputFlags::toggleM}};
    for (const auto& row : switches) {
        SCOPED_TRACE("key " + std::to_string(row.key));
        ProgramState expected = currentState();
        ASSERT_EQ(expected.flags.*row.toggle, 0);
        expected.flags.*row.toggle = 1;
        send(row.key, GLFW_PRESS);
        send(row.key, GLFW_REPEAT);
        send(row.key, GLFW_REPEAT);
        send(row.key, GLFW_RELEASE);
        EXPECT_EQ(describe(currentState()), describe(expected));
        expected.flags.*row.toggle = 0;
        send(row.key, GLFW_PRESS);
        send(row.key, GLFW_RELEASE);
        EXPECT_EQ(describe(currentState()), describe(expected));
    }
}

TEST_F(KeyBindings, KeysOutsideTheTableChangeNothing) {
    // A state away from the start, so a stray clear shows as well as a stray set.
    send(GLFW_KEY_P, GLFW_PRESS);
    send(GLFW_KEY_LEFT_SHIFT, GLFW_PRESS);
    send(GLFW_KEY_S, GLFW_PRESS);
    for (int i = 0; i < 6; ++i) {
        send(GLFW_KEY_R, GLFW_PRESS);
    }
    const ProgramState before = currentState();
    ASSERT_EQ(before.tuning.renderingType, 7);

    const int allMods = GLFW_MOD_SHIFT | GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER;
    const int untouchedKeys[] = {
        GLFW_KEY_UP,
        GLFW_KEY_DOWN,
        GLFW_KEY_LEFT,
        GLFW_KEY_RIGHT,
        GLFW_KEY_A,
        GLFW_KEY_D,
        GLFW_KEY_Q,
        GLFW_KEY_W,
        GLFW_KEY_SPACE,
        GLFW_KEY_ENTER,
        GLFW_KEY_TAB,
        GLFW_KEY_CAPS_LOCK,
        GLFW_KEY_F1,
        GLFW_KEY_KP_ADD,
        GLFW_KEY_LEFT_SUPER,
        GLFW_KEY_RIGHT_SUPER,
        GLFW_KEY_MENU,
        GLFW_KEY_UNKNOWN,
        0,
        100000,
    };
    for (int key : untouchedKeys) {
        for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE}) {
            // The mods bits are ignored: only the modifier keys' own events move the flags.
            send(key, action, allMods);
            EXPECT_EQ(describe(currentState()), describe(before)) << "key " << key << " action " << action;
        }
    }

    // Escape acts on its press only; keys of the table ignore actions other than press and release.
    const struct {
        int key;
        int action;
    } ignoredEvents[] = {
        {GLFW_KEY_ESCAPE, GLFW_RELEASE},
        {GLFW_KEY_ESCAPE, GLFW_REPEAT},
        {GLFW_KEY_P, 3},
        {GLFW_KEY_LEFT_SHIFT, -1},
        {GLFW_KEY_R, 3},
        {GLFW_KEY_S, -1},
        {GLFW_KEY_M, 3},
    };
    for (const auto& event : ignoredEvents) {
        send(event.key, event.action);
        EXPECT_EQ(describe(currentState()), describe(before))
            << "key " << event.key << " action " << event.action;
    }
}

} // namespace
