// Colours: packed and byte colours, RGB/HSV conversions and the HSV shift.
#include "utilColor.h"

#include <cmath>

const Color color_white = {{255, 255, 255, 255}};
const Color color_black = {{0, 0, 0, 255}};
const Color color_red = {{255, 0, 0, 255}};
const Color color_green = {{0, 255, 0, 255}};
const Color color_blue = {{0, 0, 255, 255}};

// (int)x with its low 8 bits kept. A value outside the int range (or NaN) has no
// defined conversion; it gives 0, which is what the processor's own truncation
// (0x80000000) leaves in the low byte.
static u8 truncLow8(float x) {
    if (!(x > -2147483648.0f && x < 2147483648.0f))
        return 0;
    return (u8)(u32)(int)x;
}

Color colorDarken(Color c, float f) {
    Color out = c;
    for (int i = 0; i < 3; i++)
        out.rgba[i] = truncLow8(c.rgba[i] * f);
    return out;
}

u32 colorIntDarken(u32 c, float f) {
    u32 out = c & 0xFFu;
    for (int shift = 8; shift <= 24; shift += 8) {
        u32 byte = (c >> shift) & 0xFFu;
        out |= (u32)truncLow8((float)byte * f) << shift;
    }
    return out;
}

u32 colorIntLerp(u32 a, u32 b, float t) {
    u32 out = 0;
    for (int shift = 0; shift <= 24; shift += 8) {
        int av = (int)((a >> shift) & 0xFFu);
        int bv = (int)((b >> shift) & 0xFFu);
        out |= (u32)truncLow8((float)av + (float)(bv - av) * t) << shift;
    }
    return out;
}

Color colorFromInt(u32 c) {
    Color out;
    out.rgba[0] = (u8)(c >> 24);
    out.rgba[1] = (u8)(c >> 16);
    out.rgba[2] = (u8)(c >> 8);
    out.rgba[3] = (u8)c;
    return out;
}

u32 colorFromARGBInt(u32 c) {
    return c;
}

void RGBtoHSV(float* h, float* s, float* v, float r, float g, float b) {
    float max = r, min = r;
    if (g > max)
        max = g;
    if (b > max)
        max = b;
    if (g < min)
        min = g;
    if (b < min)
        min = b;
    *v = max;
    float delta = max - min;
    if (delta == 0) {
        *s = 0;
        *h = -1;
        return;
    }
    *s = delta / max;
    float hue;
    if (r == max)
        hue = (g - b) / delta;
    else if (g == max)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue *= 60;
    if (hue < 0)
        hue += 360;
    *h = hue;
}

void HSVtoRGB(float* r, float* g, float* b, float h, float s, float v) {
    if (s == 0) {
        *r = *g = *b = v;
        return;
    }
    h /= 60;
    if (h >= 6)
        h -= 6;
    float fi = floorf(h);
    float f = h - fi;
    float p = v * (1 - s);
    float q = v * (1 - s * f);
    float t = v * (1 - s * (1 - f));
    // Sectors 0..4 by name; 5, and anything outside 0..5, as the last sector.
    int i = (fi >= 0 && fi <= 5) ? (int)fi : 5;
    // clang-format off
    switch (i) {
        case 0: *r = v; *g = t; *b = p; break;
        case 1: *r = q; *g = v; *b = p; break;
        case 2: *r = p; *g = v; *b = t; break;
        case 3: *r = p; *g = q; *b = v; break;
        case 4: *r = t; *g = p; *b = v; break;
        default: *r = v; *g = p; *b = q; break;
    }
    // clang-format on
}

void RGBAtoHSV(const u8 rgba[4], float hsv[3]) {
    RGBtoHSV(&hsv[0], &hsv[1], &hsv[2], rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f);
}

void HSVtoRGBA(const float hsv[3], u8 rgba[4]) {
    float r, g, b;
    HSVtoRGB(&r, &g, &b, hsv[0], hsv[1], hsv[2]);
    rgba[0] = truncLow8(255 * r);
    rgba[1] = truncLow8(255 * g);
    rgba[2] = truncLow8(255 * b);
    rgba[3] = 255;
}

void HSVshift(u8 rgba[4], const float shift[3]) {
    if (shift[0] == 0 && shift[1] == 1 && shift[2] == 1)
        return;
    u8 alpha = rgba[3];
    float hsv[3];
    RGBAtoHSV(rgba, hsv);
    float h = hsv[0] + shift[0];
    if (h > 360)
        h -= 360;
    // A negative shift wraps too: the RGB conversion only knows hues 0..720.
    if (h < 0) {
        h = fmodf(h, 360);
        if (h < 0)
            h += 360;
    }
    hsv[0] = h;
    hsv[1] *= shift[1];
    hsv[2] *= shift[2];
    HSVtoRGBA(hsv, rgba);
    rgba[3] = alpha;
}
