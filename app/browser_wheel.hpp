// The browser's wheel deltas in the desktop's units.
#pragma once

// A browser reports one wheel notch as 100 pixels, positive when the wheel turns towards the user; GLFW on
// the desktop reports it as an offset of 1, positive away from the user. Smooth-scrolling devices give
// fractions of a notch on both.
constexpr double browserPixelsPerNotch = 100.0;

inline double desktopWheelOffset(double browserDelta) {
    return -browserDelta / browserPixelsPerNotch;
}
