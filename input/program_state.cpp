// The state the callbacks and the frames share, in one record.
#include "input/program_state.hpp"

ProgramState programState;
