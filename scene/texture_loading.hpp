// Turns one image file into a mipmapped, repeating 2D texture.
#pragma once

#include <glad/gl.h>

// Returns a fresh texture name on success and failure alike. On success the texture is left bound to
// GL_TEXTURE_2D of the active unit; on failure a line is printed and nothing is bound.
GLuint loadTexture(const char* path);
