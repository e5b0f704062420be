// Shaders compiled straight through GL, to set the driver's own verdict beside what the code under test
// reports.
#pragma once

#include <glad/gl.h>

#include <string>

// Creates and compiles a shader of the stage from the source text; the caller deletes it.
GLuint compileShader(GLenum stage, const std::string& source);

// The info logs, without the terminating null; empty when the driver has nothing to say.
std::string shaderInfoLog(GLuint shader);
std::string programInfoLog(GLuint program);
