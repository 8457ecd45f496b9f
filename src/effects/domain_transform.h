// Edge-aware smoothing of a Lab copy by the domain transform's recursive filter (Gastal and
// Oliveira 2011, "Domain transform for edge-aware image and video processing").
#pragma once

#include <vector>

#include "effects/artist_common.h"

// Smooths the three planes in place within regions while stopping at edges. sigmaS is the spatial
// reach in pixels, sigmaR the range: the summed L, a, b difference of neighbours (in units of the
// full 1023 range) that counts as much as sigmaS pixels of distance. `edgeBoost` (width x height
// values 0-1, or null or empty) raises every difference inside it up to four times, so that less
// is smoothed there (faces). `iterations` (at least 1) alternates row and column passes with
// shrinking reach; three leave no visible streaks. The result is the same on any number of threads.
void DomainTransform(LabPlanes& planes, float sigmaS, float sigmaR, const std::vector<float>* edgeBoost,
                     int iterations);
