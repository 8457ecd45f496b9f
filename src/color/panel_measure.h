// The yardstick of panel pictures: how close a picture of a panel's inks comes to its photo at
// viewing distance.
#pragma once

#include "color/panel_dither.h"
#include "image/image_ex.h"

// Both pictures (24- or 32-bit, the same size; shown holds the inks as the panel shows them)
// blurred in linear light with a Gaussian of sigma 1.5 pixels, where a panel's dots merge; the
// photo's CIE lightness squeezed linearly into [darkestL, lightestL], the lightness range of the
// panel's inks; then the mean CIEDE2000 difference. Negative when the sizes differ.
double PanelDifference(const CImageEx& photo, const CImageEx& shown, double darkestL, double lightestL);
// The CIE L* of an sRGB colour (D65).
double CieLightnessOf(InkColour colour);
