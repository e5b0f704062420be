// The eight loads of the material images in their order, written out for the tests rather than taken from
// the code under test: set 1's colour, occlusion, specular and normal maps, set 2's colour, occlusion and
// specular maps, and set 2's colour image again as its normal map.
#pragma once

#include <array>
#include <string>

inline const std::array<std::string, 8> materialImageLoadPaths = {
    "resources/image_icon1.jpg",
    "resources/image_icon1_ambient.png",
    "resources/image_icon1_specular.png",
    "resources/image_icon1_normals.png",
    "resources/image_icon2_w_transparency.png",
    "resources/image_icon2_w_transparency_ambient.png",
    "resources/image_icon2_w_transparency_specular.png",
    "resources/image_icon2_w_transparency.png",
};
