// Start-up, the run and shut-down of the program.
#pragma once

struct Meshes;

// Returns the exit status: 0 after a normal shut-down, -1 when the window or the GL loader fails.
int runApplication();

// Shut-down once the frames have stopped: deletes the meshes and ends the windowing library.
void endRun(const Meshes& meshes);
