// Drawing primitives: filled and hollow rectangles on frame 1 of the engine
// sheet TarnTiles, and anti-aliased lines, soft circles, rings and a tapered
// cone on small generated one-channel textures drawn with FontAAShader. All
// queue into sprite pass 0 in camera units; colours are 0xRRGGBBAA.
#pragma once

#include "utilTypes.h"

// Filled rectangle between two corners in any order; sort value the bottom edge.
void drawRect(float x0, float y0, float x1, float y1, float z, int color);
// As drawRect with corner colours top-left, top-right, bottom-right, bottom-left.
void drawRect4Color(float x0, float y0, float x1, float y1, float z, int c0, int c1, int c2, int c3);
// Frame of the given thickness outside the rectangle (x0, y0)-(x1, y1).
void drawHollowRect(float x0, float y0, float x1, float y1, float z, float thickness, int color);
// Disc of the given radius; edge 0 is soft, near 0.99 hard.
void drawCircle(float x, float y, float z, float radius, float edge, int color);
// The part u0..u1, v0..v1 of the disc's square (4r wide, centred on the point).
void drawCircle(float x, float y, float z, float radius, float edge, float u0, float v0, float u1, float v1, int color);
// Ring of the given radius, placed as the disc.
void drawHollowCircle(float x, float y, float z, float radius, float edge, int color);
void drawHollowCircle(float x, float y, float z, float radius, float edge, float u0, float v0, float u1, float v1,
                      int color);
// Line of one colour; nothing when the end points coincide.
void drawLine(float x0, float y0, float x1, float y1, float z, float half_width, float edge, int color);
// Line with the colour blended from color0 to color1; nothing when the end points coincide.
void drawLine(float x0, float y0, float x1, float y1, float z, float half_width, float edge, int color0, int color1);
// Beam from (x0, y0) at half_width0 to (x1, y1) at half_width1, solid at the
// start and fading out at the end; nothing when the end points coincide.
void drawCone(float x0, float y0, float x1, float y1, float z, float half_width0, float half_width1, float edge,
              int color);
