// icongen: draws the program's window icon, a 64 x 64 RGBA image: a rounded
// teal tile with a white magnifying lens over a small grid of "pixels", the
// tool's picture of looking at a screen.
//
//   icongen <output.png>
#include "toolShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const int SIZE = 64;

Rgba iconPixel(float x, float y) {
    Rgba p = {0, 0, 0, 0};
    float cx = x - SIZE / 2.0f, cy = y - SIZE / 2.0f;
    // Tile: teal, lighter towards the top.
    float shade = 1.0f - y / SIZE * 0.35f;
    over(p, {0.08f * shade, 0.55f * shade, 0.58f * shade, 1}, coverage(roundedSquareDistance(cx, cy, 30, 10)));
    // A 3 x 3 grid of small squares inside the lens, alternately light and dark.
    float lx = 26, ly = 26, lens = 14;
    for (int gy = 0; gy < 3; gy++)
        for (int gx = 0; gx < 3; gx++) {
            float sx = lx - 9 + gx * 9, sy = ly - 9 + gy * 9;
            Rgba c = (gx + gy) % 2 ? Rgba{0.98f, 0.82f, 0.30f, 1} : Rgba{0.95f, 0.95f, 0.90f, 1};
            float inside_lens = std::hypot(x - lx, y - ly) - (lens - 3);
            float d = std::max(roundedSquareDistance(x - sx, y - sy, 3.5f, 1), inside_lens);
            over(p, c, coverage(d));
        }
    // Lens ring and handle.
    Rgba white = {1, 1, 1, 1};
    over(p, white, coverage(std::fabs(std::hypot(x - lx, y - ly) - lens) - 2.5f));
    over(p, white, coverage(segmentDistance(x, y, lx + 11, ly + 11, 50, 50, 4)));
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: icongen <output.png>\n");
        return 2;
    }
    return writeDrawnImage(argv[1], SIZE, SIZE, iconPixel) ? 0 : 1;
}
