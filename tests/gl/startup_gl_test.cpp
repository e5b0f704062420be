// The start-up steps that print: the driver's version line, also when the driver has none to give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/startup.hpp"
#include "tests/support/gl_window.hpp"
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

} // namespace
