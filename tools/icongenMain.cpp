// icongen: draws the program's window icon, a 64 x 64 RGBA image: a rounded
// teal tile with a white magnifying lens over a small grid of "pixels", the
// tool's picture of looking at a screen.
//
//   icongen <output.png>
#include "toolPng.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

const int SIZE = 64;

// Coverage of a pixel by a shape given its signed distance (negative inside),
// with one pixel of soft edge.
float coverage(float distance) {
    return std::min(1.0f, std::max(0.0f, 0.5f - distance));
}

float roundedSquareDistance(float x, float y, float half, float radius) {
    float qx = std::fabs(x) - (half - radius);
    float qy = std::fabs(y) - (half - radius);
    float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
    return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

float segmentDistance(float px, float py, float ax, float ay, float bx, float by, float width) {
    float vx = bx - ax, vy = by - ay;
    float t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(px - ax - t * vx, py - ay - t * vy) - width;
}

struct Rgba {
    float r, g, b, a;
};

// Paints colour c over dst with coverage k.
void over(Rgba& dst, Rgba c, float k) {
    float a = c.a * k;
    float out_a = a + dst.a * (1 - a);
    if (out_a <= 0) return;
    dst.r = (c.r * a + dst.r * dst.a * (1 - a)) / out_a;
    dst.g = (c.g * a + dst.g * dst.a * (1 - a)) / out_a;
    dst.b = (c.b * a + dst.b * dst.a * (1 - a)) / out_a;
    dst.a = out_a;
}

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
    std::vector<uint8_t> pixels(SIZE * SIZE * 4);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            Rgba p = iconPixel(x + 0.5f, y + 0.5f);
            uint8_t* out = &pixels[(y * SIZE + x) * 4];
            out[0] = (uint8_t)std::lround(p.r * 255);
            out[1] = (uint8_t)std::lround(p.g * 255);
            out[2] = (uint8_t)std::lround(p.b * 255);
            out[3] = (uint8_t)std::lround(p.a * 255);
        }
    return pngWrite(argv[1], SIZE, SIZE, 4, pixels) ? 0 : 1;
}
