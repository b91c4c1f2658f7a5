// Screen analyses that a script runs over the capture in one call instead of
// pixel by pixel: the plant finder's blobs as window points, the bright area
// around a point and the areas it encloses ("way out"), and the colours that
// form solid blocks ("pixel art"). Main thread only; the state kept between
// calls is unguarded.
#pragma once

#include "plantFinder.h"
#include "utilTypes.h"

struct CaptureView;

// Most points one plant analysis returns.
#define ANALYZE_PLANTS_MAX_POINTS 500

// Runs findPlants(mode, half_size) and keeps, in cluster order, the window
// positions of the clusters whose count lies in min_size..max_size (0 means
// 20, 40 and 100,000 for min, max and half size), at most max_points of them
// (clamped to ANALYZE_PLANTS_MAX_POINTS) into points[i][0] (x) and [1] (y).
// Returns the number kept. *captured (when not null) tells whether the
// capture succeeded.
int analyzePlants(PlantMode mode, int min_size, int max_size, int half_size, int (*points)[2], int max_points,
                  bool* captured);

// One area of lsAnalyzeWayOut: sums while it is filled, means afterwards
// (x: grid column, y: rows from the given y, colour bytes). Sums are 64-bit:
// a large area's column sum exceeds an int.
struct WayOutRegion {
    s64 x, y, b, g, r;
    s64 count;
};

// From the point (x, y) of the capture (rows from the top), walks up to find a
// dark edge above a bright area, flood-fills that area in a grid of 2w x
// int(2.2h) cells, then finds the areas it encloses. Returns the regions with
// more than 4 cells, start region first then the holes in the order found,
// with their means, in a buffer kept until the next call (*regions); the
// count is 0 ("nil") when no edge is found, when w < 1, h < 1, x < 0,
// x + 2w or x + 2 reach past the capture's width, or the grid would leave the
// capture at the top or bottom.
int analyzeWayOut(const CaptureView& v, int x, int y, int w, int h, const WayOutRegion** regions);

// Counts the colours that form blocks (three equal pixels in a row over the
// same word in the two rows below) in the rectangle (x, y, w, h) of the
// capture, rows counted from the bottom, the first two rows only read as
// "below". The rectangle is cut to the capture first. Each call is one
// generation; a colour seen as a block stays recent for the 25 calls after
// it. *now: colours seen as blocks in this call; *recent: those seen within
// the last 26 calls (this one included).
void analyzePixelArt(const CaptureView& v, int x, int y, int w, int h, int* now, int* recent);
// Forgets every colour and restarts the generations (tests start from here).
void pixelArtReset();
