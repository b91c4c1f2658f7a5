// Drawing for the skin generator: RGBA images rendered from a colour function
// sampled 4 x 4 times per pixel, and the shapes the skin is made of.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// A straight (not premultiplied) colour; a = 0 is transparent.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// An opaque colour from 0xRRGGBB.
Rgba rgb(uint32_t hex);

// An RGBA image, rows top first, four bytes a pixel.
struct SkinImage {
    int w = 0;
    int h = 0;
    std::vector<uint8_t> rgba;
    // The pixel at column x, row y.
    Rgba at(int x, int y) const;
};

// The colour at a point (x right, y down, in pixels; pixel (i, j) covers the
// square from (i, j) to (i + 1, j + 1)).
using SkinPainter = std::function<Rgba(double x, double y)>;

// Renders a w x h image: each pixel is the average of 16 samples of paint,
// weighted by their alpha, so shape edges are anti-aliased.
SkinImage skinRender(int w, int h, const SkinPainter& paint);
// The image mirrored left to right, or top to bottom.
SkinImage skinMirrorX(const SkinImage& img);
SkinImage skinMirrorY(const SkinImage& img);

// Colour of row floor(y) of an h-row vertical gradient from top to bottom: one
// colour per whole row, so pieces stretched sideways show no seams.
Rgba skinGradientRow(Rgba top, Rgba bottom, double y, int h);

// True when (x, y) lies in the rectangle [x0, x1] x [y0, y1] with corners
// rounded at radius r (0 gives square corners).
bool skinInRoundedRect(double x, double y, double x0, double y0, double x1, double y1, double r);
// True when (x, y) lies in the triangle (ax, ay), (bx, by), (cx, cy), either winding.
bool skinInTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy);
// True when (x, y) lies within half_width of the segment (ax, ay)-(bx, by).
bool skinNearSegment(double x, double y, double ax, double ay, double bx, double by, double half_width);
