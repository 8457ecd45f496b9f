// The anisotropic Kuwahara filter (Kyprianidis, Kang and Döllner 2009) with the polynomial sector
// weights of Kyprianidis et al. 2010: flat patches of paint whose boundaries follow the edges.
#pragma once

#include <vector>

#include "effects/artist_common.h"
#include "effects/flow_field.h"

// Filters the planes with ellipses along the flow, `radius` pixels (scaled per pixel by
// 1 - shrink[i] x 0.7 where shrink is given: less abstraction there), eight sectors, sharpness q
// (the exponent of the sectors' variance weighting; 8 gives crisp boundaries, lower values
// softer ones). src and dst are different plane sets of the flow's size.
void AnisotropicKuwahara(const LabPlanes& src, const FlowField& flow, float radius, float q,
                         const std::vector<float>* shrink, LabPlanes& dst);

// The filter at half size (the planes and the shrink mask halved, the flow taken there with a
// tensor smoothing of flowSigma half-size pixels): what the paint of the oil and watercolour looks
// is made of. Returns the half-size paint (its own width and height) and its flow.
void HalfSizeKuwahara(const LabPlanes& photo, const std::vector<float>* shrink, float flowSigma, float radius, float q,
                      LabPlanes& paint, FlowField& flow);
