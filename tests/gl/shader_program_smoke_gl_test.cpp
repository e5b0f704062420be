// The committed shader pair builds in a real context.
#include <gtest/gtest.h>

#include "render/shader_program.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/stdout_capture.hpp"

// Builds the shader pair found through assetPath in a live GL context and requires two signs of
// success: nothing printed to stdout, and a program whose GL_LINK_STATUS reads GL_TRUE.
TEST(ShaderPairSmoke, CommittedPairLinksSilently) {
    REQUIRE_GL_CONTEXT();
    StdoutCapture capture;
    const ShaderProgram program(assetPath("Brightvale_Lighting_Maps_shader.vs").c_str(),
                                assetPath("Brightvale_Lighting_Maps_shader.fs").c_str());
    EXPECT_EQ(capture.text(), "");
    GLint linked = 0;
    glGetProgramiv(program.programId, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
}
