// A scene clock that stands still at the time last given, for frames drawn outside the program's run (the
// tests, the gallery, the benchmark): installed with installSceneClock, it shows the scene at a chosen
// moment.
#pragma once

inline double frozenSeconds = 0.0;

inline void freezeSceneClockAt(double seconds) {
    frozenSeconds = seconds;
}

inline double frozenSceneClock() {
    return frozenSeconds;
}
