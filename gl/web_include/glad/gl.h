// The web build's stand-in for the desktop loader's header: the shared code includes <glad/gl.h>, and in
// the browser that is GLAD's GL ES 3.0 loader, through which WebGL 2 is reached.
#pragma once

#include <glad/gles2.h>
