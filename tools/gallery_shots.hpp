// The gallery's pictures: which settings each frame is rendered with, and the time at which they freeze the
// scene. Header-only, so that a test can render the same frames in its own process and compare.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "input/program_state.hpp"

// 0.6 s in: the light is in front of the objects and to the right, between them and the camera, so that the
// central cube turns a highlight towards the viewer and most visible faces are lit.
constexpr double galleryTime = 0.6;

struct GalleryShot {
    std::string file;
    int renderingType;
    int toggleS;
    int toggleM;
    bool wireframe;
};

inline std::vector<GalleryShot> galleryShots() {
    static const char* const typeNames[renderingTypeCount] = {
        "vertex_colour", "colour_texture", "decal",         "ambient",    "diffuse",    "phong",
        "blinn_phong",   "lighting_maps",  "normal_mapped", "cutout_lit", "full_model",
    };
    std::vector<GalleryShot> shots;
    for (int type = 1; type <= renderingTypeCount; ++type) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", type);
        shots.push_back(
            {std::string("type_") + number + "_" + typeNames[type - 1] + ".png", type, 0, 0, false});
    }
    // Flat squares rarely turn a highlight towards the camera; the cubes show every type's shading on
    // faces at many angles.
    for (int type = 1; type <= renderingTypeCount; ++type) {
        char number[16];
        std::snprintf(number, sizeof number, "%02d", type);
        shots.push_back({std::string("cubes_type_") + number + ".png", type, 1, 0, false});
    }
    shots.push_back({"presets_type_06.png", 6, 0, 1, false});
    shots.push_back({"presets_cubes_type_06.png", 6, 1, 1, false});
    shots.push_back({"wireframe_type_01.png", 1, 0, 0, true});
    shots.push_back({"wireframe_cubes_type_05.png", 5, 1, 0, true});
    return shots;
}

// Sets the interaction state that the frame reads, as the keys would have left it.
inline void applyGalleryShot(const GalleryShot& shot) {
    lightingTuning.renderingType = shot.renderingType;
    inputFlags.toggleS = shot.toggleS;
    inputFlags.toggleM = shot.toggleM;
    inputFlags.wireframeHeld = shot.wireframe;
}
