// The start-up steps that print: the driver's version line, also when the driver has none to give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/startup.hpp"
#include "tests/support/gl_window.hpp"
#include "tests/support/scoped_working_directory.hpp"
#include "tests/support/stdout_capture.hpp"

namespace {

TEST(PrintGlVersion, PrintsTheContextsVersionStringOnALine) {
    REQUIRE_GL_CONTEXT();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    StdoutCapture capture;
    printGlVersion();
    EXPECT_EQ(capture.text(), std::string(version) + "\n");
}

const GLubyte* GLAD_API_PTR noString(GLenum) {
    return nullptr;
}

// A driver in trouble may answer null; the line is then empty rather than undefined.
TEST(PrintGlVersion, PrintsAnEmptyLineWhenTheDriverGivesNoString) {
    REQUIRE_GL_CONTEXT();
    const PFNGLGETSTRINGPROC real = glad_glGetString;
    glad_glGetString = noString;
    StdoutCapture capture;
    printGlVersion();
    const std::string printed = capture.text();
    glad_glGetString = real;
    EXPECT_EQ(printed, "\n");
}

// What start-up made is given back with the record, so that a run started again in the same context (the
// page's Run again) finds GL as the first run found it.
TEST(ProgramResourcesLifetime, DeletesTheProgramTheTexturesAndTheMeshesItMade) {
    REQUIRE_GL_CONTEXT();
    GLuint program = 0;
    MaterialTextures textures{};
    Meshes meshes{};
    {
        const ScopedWorkingDirectory inAssets(BRIGHTVALE_ASSETS_DIR);
        StdoutCapture capture;
        const ProgramResources resources;
        ASSERT_EQ(capture.text(), "") << "every image loads and the pair links";
        program = resources.program->programId;
        textures = resources.materialTextures;
        meshes = resources.meshes;
        ASSERT_EQ(glIsProgram(program), GL_TRUE);
        for (const GLuint texture : textures) {
            ASSERT_EQ(glIsTexture(texture), GL_TRUE);
        }
    }
    // A deleted program lives on while it is in use.
    glUseProgram(0);
    EXPECT_EQ(glIsProgram(program), GL_FALSE);
    for (const GLuint texture : textures) {
        EXPECT_EQ(glIsTexture(texture), GL_FALSE) << "texture " << texture;
    }
    for (const GLuint vertexArray : {meshes.squareMesh.vertexArray, meshes.cubeMesh.vertexArray}) {
        EXPECT_EQ(glIsVertexArray(vertexArray), GL_FALSE);
    }
    for (const GLuint buffer : {meshes.squareMesh.positionBuffer, meshes.squareMesh.indexBuffer,
                                meshes.cubeMesh.vertexBuffer, meshes.cubeMesh.indexBuffer}) {
        EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    }
}

} // namespace
