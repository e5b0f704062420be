// The browser's wheel deltas in the desktop's units.
#pragma once

// The units of a browser wheel event (its deltaMode) that make one notch: Chromium reports 100 pixels,
// Firefox 3 lines; a page step is taken as one notch.
constexpr double wheelPixelsPerNotch = 100.0;
constexpr double wheelLinesPerNotch = 3.0;

inline double wheelUnitsPerNotch(int deltaMode) {
    return deltaMode == 0 ? wheelPixelsPerNotch : deltaMode == 1 ? wheelLinesPerNotch : 1.0;
}

// The y offset that GLFW on the desktop reports for the same turn of the wheel: positive away from the user,
// where the browser's delta is positive towards the user; smooth-scrolling devices give fractions on both.
// Browsers that turn Shift+wheel into a sideways scroll report it as an x delta alone, which is then taken
// as the wheel's turn, since the desktop's Shift+wheel stays vertical.
inline double desktopWheelOffset(double deltaX, double deltaY, bool shiftHeld, double unitsPerNotch) {
    const double turn = shiftHeld && deltaY == 0.0 ? deltaX : deltaY;
    return -turn / unitsPerNotch;
}
