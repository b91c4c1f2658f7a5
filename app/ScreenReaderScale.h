// Image scaling (ScreenReaderScale.cpp); nothing in the program calls these.
#pragma once

#include "utilTypes.h"

struct TarnImage;

// Cubic convolution kernel at x >= 0 with parameter a.
double bicubicWeight(double x, double a);
// The 4 x 4 weights (row-major, weights[4 * row + column]) for the fractional
// parts of (x, y), with a = -0.5.
void bicubicCoeffMatrix(double x, double y, double weights[16]);
// Samples src (width x height, channels bytes per pixel, at most 8) at (x, y)
// from the 4 x 4 neighbourhood, positions clamped to the image, and stores
// each channel clamped to 0..255 in dst.
void bicubicFilter(u8* dst, const u8* src, int height, int width, int channels, double x, double y);
// Refills dst (its size kept, made RGBA) with src scaled bicubically; alpha 255.
void scaleBicubic(const TarnImage* src, TarnImage* dst);
// Refills dst (its size kept, same format as src) with src scaled bilinearly.
void scaleBilinear(const TarnImage* src, TarnImage* dst);
// Returns image unchanged.
TarnImage* matchScaling(TarnImage* image);
