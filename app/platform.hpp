// What differs between platforms, behind one small interface. The build compiles exactly one
// implementation: platform_desktop.cpp for the desktop program, platform_web.cpp for the browser (where
// app/web/include/glad/gl.h stands in for the desktop loader's header).
#pragma once

struct FrameResources;

// Loads the GL entry points of the current context through the windowing library. Non-zero on success.
int loadGlEntryPoints();

// Runs the program's frames until the window is asked to close, then ends the run with endRun. The desktop
// returns once that is done; in the browser the frames are the page's animation frames, and this returns
// only to the page, never to the caller.
void runFrames(const FrameResources& resources);
