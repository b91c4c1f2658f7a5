// icongen: draws the program's window icon, a 64 x 64 RGBA image: a rounded
// teal tile with a white magnifying lens over a small grid of "pixels", the
// tool's picture of looking at a screen. With --ico it writes the Windows
// program's icon file instead: the same picture at 64, 32, 24 and 16 pixels,
// each pixel the average of 4 x 4 samples of the 64-pixel drawing.
//
//   icongen <output.png>
//   icongen --ico <output.ico>
#include "toolIco.h"
#include "toolShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

// The picture at size x size pixels, straight-alpha RGBA.
IcoImage iconImage(int size) {
    const int samples = 4;
    IcoImage image{size, std::vector<uint8_t>((size_t)size * size * 4)};
    float scale = (float)SIZE / size;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Colours are summed weighted by their alpha, so that transparent
            // samples lend no colour to the edge.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < samples; sy++)
                for (int sx = 0; sx < samples; sx++) {
                    Rgba p = iconPixel((x + (sx + 0.5f) / samples) * scale, (y + (sy + 0.5f) / samples) * scale);
                    r += p.r * p.a;
                    g += p.g * p.a;
                    b += p.b * p.a;
                    a += p.a;
                }
            uint8_t* out = &image.rgba[((size_t)y * size + x) * 4];
            out[0] = a > 0 ? (uint8_t)std::lround(r / a * 255) : 0;
            out[1] = a > 0 ? (uint8_t)std::lround(g / a * 255) : 0;
            out[2] = a > 0 ? (uint8_t)std::lround(b / a * 255) : 0;
            out[3] = (uint8_t)std::lround(a / (samples * samples) * 255);
        }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--ico")
        return icoWrite(argv[2], {iconImage(64), iconImage(32), iconImage(24), iconImage(16)}) ? 0 : 1;
    if (argc != 2) {
        fprintf(stderr, "usage: icongen <output.png>\n       icongen --ico <output.ico>\n");
        return 2;
    }
    return writeDrawnImage(argv[1], SIZE, SIZE, iconPixel) ? 0 : 1;
}
