// The browser's wheel deltas as the desktop's notches.
#pragma once

#include <cmath>

// The units of a browser wheel event (its deltaMode) that make one notch: Chromium on X reports 120 pixels,
// Firefox 3 lines (or 6, or as many as the system's setting says; see WheelNotches); a page step is taken
// as one notch.
constexpr double wheelPixelsPerNotch = 120.0;
constexpr double wheelLinesPerNotch = 3.0;

inline double wheelUnitsPerNotch(int deltaMode) {
    return deltaMode == 0 ? wheelPixelsPerNotch : deltaMode == 1 ? wheelLinesPerNotch : 1.0;
}

// The turn of the wheel in the event's units, signed as GLFW's y offset on the desktop: positive away from
// the user, where the browser's delta is positive towards the user. Browsers that turn Shift+wheel into a
// sideways scroll report it as an x delta alone, which is then taken as the wheel's turn, since the
// desktop's Shift+wheel stays vertical.
inline double desktopWheelTurn(double deltaX, double deltaY, bool shiftHeld) {
    return -(shiftHeld && deltaY == 0.0 ? deltaX : deltaY);
}

// Whole notches out of a stream of wheel events, so that each gives the desktop's one step per notch. An
// event of half a notch or more comes from a notched wheel: it is rounded to whole notches (browsers differ
// in a notch's size, 100 or 120 pixels, and merge a fast spin's notches into one event), and drops any
// smooth remainder. Smaller events come from a touchpad or a free-spinning wheel: they add up, and each
// whole notch of the sum is a step; a turn the other way starts the sum afresh.
//
// Line events come from a notched wheel alone (Firefox reports a touchpad in pixels), and Firefox's lines per
// notch follow the system's setting (3, or 6 on many X desktops): an event of up to 6 lines is one notch, and
// a larger one (a merged spin) is counted in the smallest line event seen so far.
struct WheelNotches {
    double pending = 0.0; // in the units of pendingMode, less than one notch
    int pendingMode = 0;
    double linesPerNotch = wheelLinesPerNotch;
    bool linesLearnt = false;

    // The notches of one event, positive away from the user.
    int add(double deltaX, double deltaY, int deltaMode, bool shiftHeld) {
        const double unitsPerNotch = wheelUnitsPerNotch(deltaMode);
        const double turn = desktopWheelTurn(deltaX, deltaY, shiftHeld);
        if (!std::isfinite(turn)) {
            return 0;
        }
        if (deltaMode == 1 && std::fabs(turn) >= 0.5) {
            pending = 0.0;
            const double lines = std::fabs(turn);
            if (lines <= 6.0 && (!linesLearnt || lines < linesPerNotch)) {
                linesPerNotch = lines;
                linesLearnt = true;
            }
            const double notches = lines <= 6.0 ? 1.0 : std::fmin(std::round(lines / linesPerNotch), 1e6);
            return static_cast<int>(turn > 0.0 ? notches : -notches);
        }
        if (std::fabs(turn) >= unitsPerNotch / 2) {
            pending = 0.0;
            // Far beyond any real spin; keeps the conversion within int's range.
            return static_cast<int>(std::lround(std::fmin(std::fmax(turn / unitsPerNotch, -1e6), 1e6)));
        }
        if (deltaMode != pendingMode || (pending > 0.0 && turn < 0.0) || (pending < 0.0 && turn > 0.0)) {
            pending = 0.0;
            pendingMode = deltaMode;
        }
        pending += turn;
        // Deltas such as 1/3 pixel do not add up exactly; a millionth of a notch short counts as whole.
        const double notches = std::trunc(pending / unitsPerNotch + (pending > 0.0 ? 1e-6 : -1e-6));
        pending -= notches * unitsPerNotch;
        return static_cast<int>(notches);
    }
};
