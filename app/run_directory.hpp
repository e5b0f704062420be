// Where the run reads its files: the working directory, or on Windows the executable's folder when only
// that holds the shader pair.
#pragma once

// On Windows, when the working directory lacks the shader pair and the executable's folder holds it, makes
// that folder the working directory: a start from a shortcut, from a console in another folder or from
// the .exe inside its zip would otherwise draw nothing. Elsewhere the working directory stays as the user
// chose it. Called once, before the run reads anything.
void chooseRunDirectory();
