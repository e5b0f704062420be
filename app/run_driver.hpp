// What drives the run and differs between the desktop and the browser: input, the page's controls, the
// frames. The build compiles exactly one implementation, app/run_driver_desktop.cpp or
// app/run_driver_web.cpp, each defining the operations in the order below.
#pragma once

struct GLFWwindow;
class ProgramResources;

// Hides and captures the cursor (in the browser the page does, on a click on the picture), then installs the
// key, cursor and scroll callbacks, in that order.
void installInput(GLFWwindow* window);

// Lets the page around the program act on the run (the browser's panel and shader editor), and start a
// new run with runAgain once this one has ended; the desktop has no page.
void installPageControls(ProgramResources& resources, int (*runAgain)());

// Calls frame until the window is asked to close, then onClosed once. The desktop returns after that. In the
// browser the frames are the page's animation frames: after each one it also reports to the page (the count
// of frames drawn, and the program's state for the panel, app/browser_page.hpp), and at the end it tells the
// page that the run has ended. It returns only to the page, never to the caller, whose stack stays in place
// for the frames.
void runFrames(GLFWwindow* window, void (*frame)(), void (*onClosed)());

// What the page lays over a frame it shows, after the frame's draw and before the frame is shown: in the
// browser, the pixel inspector's read-back and vectors (app/browser_inspector.hpp); the desktop lays nothing
// over its frames.
void drawFrameOverlay();
