// Soft-edged shapes for the image generators.
#include "toolShapes.h"

#include "toolPng.h"

#include <algorithm>
#include <cmath>
#include <vector>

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

void over(Rgba& dst, Rgba c, float k) {
    float a = c.a * k;
    float out_a = a + dst.a * (1 - a);
    if (out_a <= 0)
        return;
    dst.r = (c.r * a + dst.r * dst.a * (1 - a)) / out_a;
    dst.g = (c.g * a + dst.g * dst.a * (1 - a)) / out_a;
    dst.b = (c.b * a + dst.b * dst.a * (1 - a)) / out_a;
    dst.a = out_a;
}

bool writeDrawnImage(const std::string& path, int w, int h, const std::function<Rgba(float x, float y)>& pixel) {
    std::vector<uint8_t> pixels((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Rgba p = pixel(x + 0.5f, y + 0.5f);
            uint8_t* out = &pixels[((size_t)y * w + x) * 4];
            out[0] = (uint8_t)std::lround(p.r * 255);
            out[1] = (uint8_t)std::lround(p.g * 255);
            out[2] = (uint8_t)std::lround(p.b * 255);
            out[3] = (uint8_t)std::lround(p.a * 255);
        }
    return pngWrite(path, w, h, 4, pixels);
}
