// What start-up hands the frame loop, built in the test window from the committed shader pair and images.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "app/frame_loop.hpp"
#include "input/interaction_state.hpp"
#include "render/material_presets.hpp"
#include "render/shader_program.hpp"
#include "scene/material_textures.hpp"
#include "scene/meshes.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/stdout_capture.hpp"

class FrameFixture : public testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        frameDelta = 0.0f;
        lastFrameTime = 0.0f;
        inputFlags = InputFlags{};
        lightingTuning.renderingType = LightingTuning{}.renderingType;

        StdoutCapture shaderReport;
        program_.emplace(assetPath("Brightvale_Lighting_Maps_shader.vs").c_str(),
                         assetPath("Brightvale_Lighting_Maps_shader.fs").c_str());
        ASSERT_EQ(shaderReport.text(), "") << "the committed shader pair does not build";
        meshes_ = createMeshes();
        ready_ = true;
        // The image paths are relative to the working directory, as in a run.
        const std::filesystem::path workingDirectory = std::filesystem::current_path();
        std::filesystem::current_path(BRIGHTVALE_ASSETS_DIR);
        {
            // An image that fails to load still gives a texture name, and the frame is the same.
            StdoutCapture imageReports;
            textures_ = loadMaterialTextures(*program_);
        }
        std::filesystem::current_path(workingDirectory);
    }

    void TearDown() override {
        if (ready_) {
            deleteMeshes(meshes_);
        }
    }

    FrameResources resources() const {
        return {testWindow(), *program_, meshes_, textures_, materialPresets};
    }

    std::optional<ShaderProgram> program_;
    Meshes meshes_{};
    MaterialTextures textures_{};
    bool ready_ = false;
};
