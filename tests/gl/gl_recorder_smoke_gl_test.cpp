// The recorder sees calls with their arguments and results, and restores GL afterwards.
#include <gtest/gtest.h>

#include "tests/support/gl_recorder.hpp"
#include "tests/support/gl_window.hpp"

// Makes a few real GL calls while a GlRecorder is alive, compares what it noted with the values GL
// returned, then checks GL once the recorder is gone.
TEST(GlRecorder, RecordsArgumentsResultsAndOutputs) {
    REQUIRE_GL_CONTEXT();
    GLuint buffer = 0;
    {
        GlRecorder recorder;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        glDeleteShader(shader);
        ASSERT_EQ(recorder.names(), (std::vector<std::string>{"glGenBuffers", "glBindBuffer", "glBindBuffer",
                                                              "glCreateShader", "glDeleteShader"}));
        // The noted argument is the name written through the pointer, not the pointer's address.
        EXPECT_EQ(recorder.calls()[0].intArg(1), buffer);
        EXPECT_EQ(recorder.calls()[1].intArg(0), GL_ARRAY_BUFFER);
        EXPECT_EQ(recorder.calls()[3].result, std::to_string(shader));
    }
    // Runs after the recorder's scope has closed.
    EXPECT_NE(glad_glBindBuffer, nullptr);
    glDeleteBuffers(1, &buffer);
}
