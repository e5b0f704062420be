// The web tests' page only: what the harness calls once the program has started and before its first frame
// (tests/web/harness.mjs).
#include <emscripten/emscripten.h>

#include "render/scene_drawing.hpp"
#include "tools/frozen_clock.hpp"

// Shows the scene at the moment given from then on, as the desktop's tools and tests do.
extern "C" EMSCRIPTEN_KEEPALIVE void freezePageClockAt(double seconds) {
    freezeSceneClockAt(seconds);
    installSceneClock(frozenSceneClock);
}
