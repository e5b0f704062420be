// The two material texture sets: eight images behind the ten sampler units.
#include "scene/material_textures.hpp"

#include <stb_image.h>

#include <iostream>
#include <utility>

#include "gl/shader_program.hpp"
#include "scene/texture_loading.hpp"

const std::array<const char*, materialTextureCount> materialTexturePaths = {
    "resources/image_icon1.jpg",
    "resources/image_icon1_ambient.png",
    "resources/image_icon1_specular.png",
    "resources/image_icon1_normals.png",
    "resources/image_icon2_w_transparency.png",
    "resources/image_icon2_w_transparency_ambient.png",
    "resources/image_icon2_w_transparency_specular.png",
    // The same file again, as a texture object of its own for set 2's normal map.
    "resources/image_icon2_w_transparency.png",
};

const std::array<MaterialUnit, materialUnitCount> materialUnits = {{
    {"mtrlTex1.texture", 0},
    {"mtrlTex1.ambient", 1},
    {"mtrlTex1.diffuse", 0},
    {"mtrlTex1.specular", 2},
    {"mtrlTex1.normalMap", 3},
    {"mtrlTex2.texture", 4},
    {"mtrlTex2.ambient", 5},
    {"mtrlTex2.diffuse", 4},
    {"mtrlTex2.specular", 6},
    {"mtrlTex2.normalMap", 7},
}};

MaterialImages loadMaterialImages() {
    // Images store their top row first; GL's t = 0 is the bottom.
    stbi_set_flip_vertically_on_load(1);
    MaterialImages images;
    TextureMemory memory;
    for (int load = 0; load < materialTextureCount; ++load) {
        TextureLoad loaded = loadTextureReported(materialTexturePaths[load], memory);
        images.textures[load] = loaded.name;
        if (!loaded.failureLine.empty()) {
            images.failureLines.push_back(std::move(loaded.failureLine));
        }
    }
    return images;
}

MaterialTextures loadMaterialTextures(const ShaderProgram& program) {
    const MaterialImages images = loadMaterialImages();
    printImageFailures(images);
    assignSamplerUnits(program);
    return images.textures;
}

void printImageFailures(const MaterialImages& images) {
    for (const std::string& line : images.failureLines) {
        std::cout << line << std::endl;
    }
}

void deleteMaterialTextures(const MaterialTextures& textures) {
    // Name 0, left by nothing, is ignored; a failed load's name was reserved and is given back with the rest.
    glDeleteTextures(materialTextureCount, textures.data());
}

void assignSamplerUnits(const ShaderProgram& program) {
    program.activate();
    for (int unit = 0; unit < materialUnitCount; ++unit) {
        program.setUniformInt(program.uniformLocation(materialUnits[unit].samplerName), unit);
    }
}

void bindMaterialTextures(const MaterialTextures& materialTextures) {
    for (int unit = 0; unit < materialUnitCount; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, materialTextures[materialUnits[unit].load]);
    }
}
