// Draws the engine tile sheet: two 64 x 64 RGBA frames side by side. Frame 0
// is a white disc fading to transparent at its rim (a soft marker); frame 1 is
// solid opaque white, so rectangles stretched over it show their colour exactly.
// Run from the repository root:
//   tilegen libTarn/data/graphics/TarnTiles.png
#include "toolPng.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: tilegen <TarnTiles.png>\n");
        return 2;
    }
    const int frame = 64, w = 2 * frame, h = frame;
    std::vector<uint8_t> px(w * h * 4, 255);
    for (int y = 0; y < frame; y++) {
        for (int x = 0; x < frame; x++) {
            double d = std::hypot(x - 31.5, y - 31.5) / 31.5;
            double a = d >= 1 ? 0 : 1 - d * d;
            px[(y * w + x) * 4 + 3] = (uint8_t)std::lround(255 * a);
        }
    }
    return pngWrite(argv[1], w, h, 4, px) ? 0 : 1;
}
