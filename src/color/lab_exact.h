// Exact translation between RGB through a matrix-and-curve profile and the Lab working format,
// and the choice between it and LittleCMS for a pair of profiles.
#pragma once

#include <memory>

#include "platform/colour_service.h"

// A transform through two profiles in order: the exact own path (double precision, results as if
// rounded from the exact values) where one side is a matrix-and-curve RGB profile and the other a
// Lab profile that passes Lab through, LittleCMS without table optimisation for every other pair.
// None in the cases ColourTransform::CreateWithLittleCms gives none.
std::unique_ptr<ColourTransform> CreateColourTransform(const ColourProfile& from, const ColourProfile& to);
