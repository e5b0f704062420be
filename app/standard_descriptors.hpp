// Standard input, output and error, made safe to use before the program opens anything.
#pragma once

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. Without it the first file or connection
// the program opens takes the lowest free number: the X connection would become standard output, and the
// version line would be written into the X protocol stream. The first step of the run.
void openClosedStandardDescriptors();
