// Start-up, the run and shut-down of the program.
#pragma once

// Returns the exit status: 0 after a normal shut-down, -1 when the window or the GL loader fails.
int runApplication();
