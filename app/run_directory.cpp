// The run directory on Linux and in the browser: the working directory, as the user or the page set it.
#include "app/run_directory.hpp"

void chooseRunDirectory() {}
