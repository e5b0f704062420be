// The run of the program, start to end.
#pragma once

// Returns the exit status: 0 after a normal shut-down, -1 when the window or the GL loader fails.
int runApplication();
