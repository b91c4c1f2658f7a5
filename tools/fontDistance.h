// Signed distance fields: an exact Euclidean distance transform of a binary
// mask, reduced to a coarser grid and encoded in bytes.
#pragma once

#include <cstdint>
#include <vector>

// The distance field of a w x h mask (non-zero = inside), reduced by factor in
// both directions: a (w / factor) x (h / factor) grid of bytes, rows top first.
// Each texel holds the signed distance from its block's pixels to the mask's
// edge (positive inside), averaged over the block and measured in texels, as
// clamp(127.5 + 127.5 * distance / spread, 0, 255) rounded: 128 on the edge,
// brighter inside, 0 from spread texels outside on. w and h must be multiples
// of factor.
std::vector<uint8_t> distanceFieldReduced(const std::vector<uint8_t>& mask, int w, int h, int factor, double spread);
