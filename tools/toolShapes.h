// Soft-edged shapes for the image generators: signed distances of simple
// shapes (negative inside), their pixel coverage, and painting one colour over
// another, so that drawn pictures get anti-aliased edges.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A colour with straight (not premultiplied) alpha, channels in 0..1.
struct Rgba {
    float r, g, b, a;
};

// Coverage of a pixel by a shape at signed distance distance, with one pixel
// of soft edge: 1 well inside, 0 well outside.
float coverage(float distance);
// Distance from (x, y) to a square of half side half centred on the origin,
// its corners rounded by radius.
float roundedSquareDistance(float x, float y, float half, float radius);
// Distance from (px, py) to the segment a-b thickened to width on each side.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by, float width);
// Paints colour c over dst with coverage k.
void over(Rgba& dst, Rgba c, float k);
// Samples pixel(x + 0.5, y + 0.5) for every pixel of a w x h image and writes
// it as an RGBA PNG to path. False, with a message, when it cannot be written.
bool writeDrawnImage(const std::string& path, int w, int h, const std::function<Rgba(float x, float y)>& pixel);
