// The 8-bit value GL stores for the program's clear colour: what a frame's background reads back as.
#pragma once

#include <array>

#include "app/startup.hpp"

// round(c * 255), so 0.3 (76.5) is 77.
constexpr std::array<int, 3> clearColourBytes = {
    static_cast<int>(clearColour[0] * 255.0f + 0.5f),
    static_cast<int>(clearColour[1] * 255.0f + 0.5f),
    static_cast<int>(clearColour[2] * 255.0f + 0.5f),
};
