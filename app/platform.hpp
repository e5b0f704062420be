// What differs between platforms, behind one small interface. The build compiles exactly one
// implementation: platform_desktop.cpp for the desktop program.
#pragma once

// Loads the GL entry points of the current context through the windowing library. Non-zero on success.
int loadGlEntryPoints();
