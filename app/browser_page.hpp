// The page's controls over the running program (the browser build only): what its panel shows and what its
// buttons do, through the same state the keys write and the same clock seam the tests use.
#pragma once

#include "render/pixel_equations.hpp"

// Tells the page the program's state after a frame; the page touches its panel only where a value changed.
void reportStateToPage();

// The run's frame as the page shows it: frame() alone, or with the split view on, frame() and then the right
// half drawn again as the split's type at its exponent, the clock held at one moment for both.
void drawPageFrame(void (*frame)());

// The state the equations work a pixel of the page's frame out from: the program's, with the rendering type
// of the split view's half that column x (from the left) lies in. The exponent in use there is its shininess.
pixel::PixelScene pagePixelScene(int x);

class ProgramResources;

// The run's resources, which the page's shader editor rebuilds the program of; null once the run has ended.
void keepResourcesForPage(ProgramResources* resources);

// How the page starts a new run once one has ended (its Run again): the program's runApplication, which
// returns 0 when the run started.
void keepRunAgainForPage(int (*runAgain)());
