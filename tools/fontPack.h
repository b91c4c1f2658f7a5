// Shelf packing of glyph rectangles onto one page.
#pragma once

#include <vector>

// One rectangle to place; x and y receive its top-left corner.
struct PackRect {
    int w = 0;
    int h = 0;
    int x = 0;
    int y = 0;
};

// Places every rectangle with a non-zero area on shelves across a page of
// width x height, tallest first (ties keep the given order): at least gap
// texels between any two rectangles and margin texels from every page edge.
// Rectangles without area are left at (0, 0). False when they do not all fit.
bool packShelves(std::vector<PackRect>& rects, int width, int height, int gap, int margin);

// Packs onto the first page size that holds everything, trying 256x256,
// 512x256, 512x512, 1024x512 and so on up to max_side a side; the size goes
// to *width and *height. False when even the largest page is too small.
bool packSmallestPage(std::vector<PackRect>& rects, int gap, int margin, int max_side, int* width, int* height);
