// The brush-stroke painter: repaints the base layer with jittered dabs from a large brush to a small one.
#pragma once

#include "effects/look_params.h"
#include "image/image_ex.h"

class CVelloraImg;

// Makes the entry a copy of engine.BaseLayer (refreshed first for params) and paints
// passes (2 or 3; other values act as the nearer of them) of brush dabs over it, each dab the
// mean colour of the similar pixels of BaseLayer under the brush. Draws one or two numbers per
// grid cell from engine.Random, in grid order. Pixels beyond the width and height rounded down to
// a multiple of 4 are never painted. Measures and paints the dabs on the thread team; the
// result and the generator's state after it do not depend on the thread count.
void PaintBrushStrokes(CImageEx& entry, const LookParams& params, CVelloraImg& engine, int passes);
