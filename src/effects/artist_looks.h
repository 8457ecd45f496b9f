// The artist renderings of looks 1-5, after the non-photorealistic rendering literature: each
// fills a Lab entry of the working copy's size from the source (see ArtistSource).
#pragma once

#include "effects/artist_common.h"
#include "image/image_ex.h"

// Soft: an edge-preserving glow, the domain transform's recursive filter with a soft-light bloom.
void RenderArtistSoft(const ArtistSource& src, CImageEx& entry);
// Oil: the anisotropic Kuwahara filter's paint with strokes along the flow, relief and canvas.
void RenderArtistOil(const ArtistSource& src, CImageEx& entry);
// Watercolour: an abstracted wash with pigment density from paper and turbulence, darkened edges
// and a wobble.
void RenderArtistWatercolour(const ArtistSource& src, CImageEx& entry);
// Colour pencil: flow-based lines over a tone of pencil strokes along the flow, colour kept.
void RenderArtistPencil(const ArtistSource& src, CImageEx& entry);
// Nostalgic: an aged print, split toned with the photo's contrast, grain, vignette and paper.
void RenderArtistNostalgic(const ArtistSource& src, CImageEx& entry);
