// The web build's stand-in for the desktop loader's header: GLAD's GL ES 3.0 loader, through which WebGL 2
// is reached, plus the few desktop GL names that the shared code uses and ES 3.0 lacks. What they stand for
// is supplied by app/platform_web.cpp.
#pragma once

#include <glad/gles2.h>

#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46

#ifdef __cplusplus
extern "C" {
#endif
typedef void(GLAD_API_PTR* PFNGLPOLYGONMODEPROC)(GLenum face, GLenum mode);
extern PFNGLPOLYGONMODEPROC glad_glPolygonMode;
#define glPolygonMode glad_glPolygonMode
#ifdef __cplusplus
}
#endif
