#include "skinDraw.h"

#include <algorithm>
#include <cmath>

namespace {

const int SAMPLES = 4;  // per pixel side

// Signed area test: which side of the edge a-b the point p lies on.
double edgeSide(double px, double py, double ax, double ay, double bx, double by) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

uint8_t roundedDiv(int num, int den) {
    return (uint8_t)((num + den / 2) / den);
}

}  // namespace

Rgba rgb(uint32_t hex) {
    Rgba c;
    c.r = (uint8_t)(hex >> 16);
    c.g = (uint8_t)(hex >> 8);
    c.b = (uint8_t)hex;
    c.a = 255;
    return c;
}

Rgba SkinImage::at(int x, int y) const {
    const uint8_t* p = &rgba[((size_t)y * w + x) * 4];
    Rgba c;
    c.r = p[0];
    c.g = p[1];
    c.b = p[2];
    c.a = p[3];
    return c;
}

SkinImage skinRender(int w, int h, const SkinPainter& paint) {
    SkinImage img;
    img.w = w;
    img.h = h;
    img.rgba.assign((size_t)w * h * 4, 0);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Sums of alpha-weighted colour, in integers so results never drift.
            int r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < SAMPLES; sy++) {
                for (int sx = 0; sx < SAMPLES; sx++) {
                    Rgba c = paint(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES);
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            uint8_t* p = &img.rgba[((size_t)y * w + x) * 4];
            if (a) {
                p[0] = roundedDiv(r, a);
                p[1] = roundedDiv(g, a);
                p[2] = roundedDiv(b, a);
                p[3] = roundedDiv(a, SAMPLES * SAMPLES);
            }
        }
    }
    return img;
}

SkinImage skinMirrorX(const SkinImage& img) {
    SkinImage out = img;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++)
            std::copy_n(&img.rgba[((size_t)y * img.w + x) * 4], 4,
                        &out.rgba[((size_t)y * img.w + (img.w - 1 - x)) * 4]);
    return out;
}

SkinImage skinMirrorY(const SkinImage& img) {
    SkinImage out = img;
    size_t row = (size_t)img.w * 4;
    for (int y = 0; y < img.h; y++)
        std::copy_n(&img.rgba[(size_t)y * row], row, &out.rgba[(size_t)(img.h - 1 - y) * row]);
    return out;
}

Rgba skinGradientRow(Rgba top, Rgba bottom, double y, int h) {
    int row = std::clamp((int)std::floor(y), 0, h - 1);
    int den = std::max(h - 1, 1);
    auto mix = [&](uint8_t a, uint8_t b) { return (uint8_t)((a * (den - row) + b * row + den / 2) / den); };
    Rgba c;
    c.r = mix(top.r, bottom.r);
    c.g = mix(top.g, bottom.g);
    c.b = mix(top.b, bottom.b);
    c.a = mix(top.a, bottom.a);
    return c;
}

bool skinInRoundedRect(double x, double y, double x0, double y0, double x1, double y1, double r) {
    if (x < x0 || x > x1 || y < y0 || y > y1)
        return false;
    double cx = std::clamp(x, x0 + r, x1 - r);
    double cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

bool skinInTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    double d1 = edgeSide(x, y, ax, ay, bx, by);
    double d2 = edgeSide(x, y, bx, by, cx, cy);
    double d3 = edgeSide(x, y, cx, cy, ax, ay);
    bool has_neg = d1 < 0 || d2 < 0 || d3 < 0;
    bool has_pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(has_neg && has_pos);
}

bool skinNearSegment(double x, double y, double ax, double ay, double bx, double by, double half_width) {
    double dx = bx - ax, dy = by - ay;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0.0;
    double px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= half_width * half_width;
}
