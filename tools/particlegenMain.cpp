// Draws the texture of the engine's sample particle definition: a 16 x 16
// RGBA white dot whose alpha falls from opaque at the centre to transparent
// at its rim. Run from the repository root:
//   particlegen libTarn/data/particles/spark.png
#include "toolPng.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: particlegen <spark.png>\n");
        return 2;
    }
    const int size = 16;
    std::vector<uint8_t> px(size * size * 4, 255);
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            double d = std::hypot(x - 7.5, y - 7.5) / 8.0;
            double a = d >= 1 ? 0 : 1 - d;
            px[(y * size + x) * 4 + 3] = (uint8_t)std::lround(255 * a);
        }
    }
    return pngWrite(argv[1], size, size, 4, px) ? 0 : 1;
}
