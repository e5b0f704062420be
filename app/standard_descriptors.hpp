// Standard input, output and error, made safe to use before the program opens anything, and kept from ever
// stopping the run.
#pragma once

#include <string>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Without it the first file or connection
// the program opens takes the lowest free number: the X connection would become standard output, and the
// version line would be written into the X protocol stream. The first step of the run.
void openClosedStandardDescriptors();

// Settings of the process made before the shader check forks, so that its worker runs under them too: a
// reader of standard output that went away (`| head -n 1`) no longer ends the process with SIGPIPE, and the
// driver's shader cache is turned off (MESA_SHADER_CACHE_DISABLE, unless already set) where its filesystem
// is read-only or nearly full: Mesa maps its cache index there and dies of SIGBUS when a page of it cannot
// be allocated.
void prepareProcessForTheRun();

// The directory under which Mesa keeps its shader cache, from its variables as getenv gives them (null when
// unset): MESA_SHADER_CACHE_DIR, else XDG_CACHE_HOME, else the home's .cache; empty when none is known.
std::string shaderCacheDirectory(const char* mesaDirectory, const char* xdgCacheHome, const char* home);

// From here on standard output's lines go through a pipe of the program's own into a bounded queue, written
// on to the console without ever waiting, so a console that stalls (an unread pipe, a terminal stopped with
// Ctrl+S) never holds up the frames: lines that find the queue full are dropped, and their count is said on
// standard error once the console takes writes again. A reader that is gone drops the lines silently; a
// write error (a full disk) is said once on standard error. Where no thread can be started, standard
// output stays as it was.
void startStandardOutputLines();

// Writes on whatever the console takes now of what the program has written: called before a frame is
// presented, so that the frame comes after its lines wherever the console keeps up.
void pumpStandardOutputLines();

// Writes what is queued, waiting while the console takes it (and at most a second for one that takes no
// writes), and puts standard output back. Returns status, or 1 in place of 0 when a write error lost lines.
int finishStandardOutputLines(int status);

// Says on standard error, in one line, why the program cannot start; on Windows also in a message box when
// the console was opened for this process alone (a double click), since it closes with the process.
void sayWhyTheProgramCannotStart(const std::string& line);
