// The page's pixel inspector (the browser build only): a picked pixel's working from the scene's state,
// beside the pixel the GPU drew there, and its vectors drawn over the frame.
#pragma once

// After the frame's draw and before it is shown: the GPU's pixel read back where a pick asked for it (the
// record then written for the page), and the inspected point's vectors drawn over the frame.
void inspectDrawnFrame();

// As the run ends, in its context: the vectors' GL objects deleted (a new run makes them again when it
// draws them). The inspected point stays, with the rest of the lesson.
void releaseInspectorOverlay();
