// Pixel questions about the capture and the live display: pixel reads, colour
// tests, the nearest matching pixel, and the XOR change detection.
#include "ScreenReader.h"

#include "utilAssert.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

// ---- Pixel reads --------------------------------------------------------------

u32 readPixel(int x, int y) {
    if (!dpy)
        return 0;
    XImage* img = XGetImage(dpy, root_window, x, y, 1, 1, AllPlanes, ZPixmap);
    bool ok = screenReaderSync() && img;
    if (!ok) {
        if (img)
            XDestroyImage(img);
        return 0;  // off the screen; a real read always has alpha FF
    }
    u32 value = (u32)XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return value << 8 | 0xFF;
}

u32 readPixelWindowPos(int x, int y) {
    s64 sx = (s64)window_info[0] + x, sy = (s64)window_info[1] + y;
    if (sx < 0 || sy < 0 || sx > 0x7FFFFFFF || sy > 0x7FFFFFFF)
        return 0;
    return readPixel((int)sx, (int)sy);
}

u32 readPixelFromBuffer(int x, int y) {
    CaptureView v = captureView();
    if (!v.px || v.w <= 0 || v.h <= 0)
        return 0;
    return v.at(std::clamp(x, 0, v.w - 1), std::clamp(y, 0, v.h - 1)) << 8 | 0xFF;
}

// ---- Colour tests -------------------------------------------------------------

bool rgbMatch(u32 colour, int x, int y, int tolerance) {
    CaptureView v = captureView();
    return v.contains(x, y) && rgbDistance(v.at(x, y), colour >> 8) <= tolerance;
}

bool hueMatch(u32 colour, int x, int y, int tolerance) {
    CaptureView v = captureView();
    return v.contains(x, y) && hueDistance(v.at(x, y), colour >> 8) <= tolerance;
}

bool hueMatchInRadius(u32 colour, int* x, int* y, int radius, int tolerance) {
    CaptureView v = captureView();
    if (!v.px || v.w <= 0 || v.h <= 0 || radius < 0)
        return false;
    s64 y0 = std::max((s64)*y - radius, (s64)0), y1 = std::min((s64)*y + radius, (s64)v.h - 1);
    s64 x0 = std::max((s64)*x - radius, (s64)0), x1 = std::min((s64)*x + radius, (s64)v.w - 1);
    for (s64 py = y0; py <= y1; py++) {
        for (s64 px = x0; px <= x1; px++) {
            if (hueDistance(v.at((int)px, (int)py), colour >> 8) <= tolerance) {
                *x = (int)px;
                *y = (int)py;
                return true;
            }
        }
    }
    return false;
}

void foundIt(int cx, int cy, int px, int py, s64* best, int* bx, int* by, bool* found, int radius) {
    s64 dx = (s64)cx - px, dy = (s64)cy - py;
    // Beyond the radius on one axis is beyond it, and squares of larger
    // differences would not fit in 64 bits.
    if (radius < 0 || std::abs(dx) > radius || std::abs(dy) > radius)
        return;
    s64 d = dx * dx + dy * dy;
    if (d <= (s64)radius * radius && d < *best) {
        *best = d;
        *bx = px;
        *by = py;
        *found = true;
    }
}

// ---- Nearest pixel ------------------------------------------------------------

namespace {

struct NearestSearch {
    CaptureView v;
    s64 cx, cy;
    s64 radius2;
    u32 rgb;
    bool use_rgb, use_hue;
    int rgb_tol, hue_tol;
    s64 best;
    s64 bx, by;
    bool found;

    void visit(s64 px, s64 py) {
        if (!v.contains(px, py))
            return;
        s64 d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        if (d > radius2 || d >= best)
            return;
        u32 w = v.at((int)px, (int)py);
        if (use_hue && hueDistance(w, rgb) > hue_tol)
            return;
        if (use_rgb && rgbDistance(w, rgb) > rgb_tol)
            return;
        best = d;
        bx = px;
        by = py;
        found = true;
    }

    // Ring m in the visiting order (top and bottom rows by column, then the
    // left and right columns by row), limited to the capture's columns and rows.
    void ring(s64 m) {
        if (m == 0) {
            visit(cx, cy);
            return;
        }
        s64 c0 = std::max(cx - m, (s64)0), c1 = std::min(cx + m, (s64)v.w - 1);
        bool top = cy - m >= 0 && cy - m < v.h, bottom = cy + m >= 0 && cy + m < v.h;
        if (top || bottom) {
            for (s64 c = c0; c <= c1; c++) {
                visit(c, cy - m);
                visit(c, cy + m);
            }
        }
        bool left = cx - m >= 0 && cx - m < v.w, right = cx + m >= 0 && cx + m < v.w;
        if (left || right) {
            s64 r0 = std::max(cy - m + 1, (s64)0), r1 = std::min(cy + m - 1, (s64)v.h - 1);
            for (s64 r = r0; r <= r1; r++) {
                visit(cx - m, r);
                visit(cx + m, r);
            }
        }
    }
};

// Chebyshev distance from c to the interval [0, size - 1].
s64 gapTo(s64 c, int size) {
    return c < 0 ? -c : c >= size ? c - (size - 1) : 0;
}

}  // namespace

bool findNearestPixel(u32 colour, int* x, int* y, bool useRgb, bool useHue, int radius, int rgbTolerance,
                      int hueTolerance) {
    CaptureView v = captureView();
    if (radius < 0 || !v.px || v.w <= 0 || v.h <= 0)
        return false;
    NearestSearch s{v, *x, *y, (s64)radius * radius, colour >> 8, useRgb, useHue, rgbTolerance, hueTolerance,
                    (s64)v.w * v.h * 3, 0, 0, false};
    // Rings before the first that meets the capture hold no candidate; after
    // the last that meets it, none either. A ring m with m*m at least the best
    // distance cannot hold a strictly nearer pixel, so the walk stops there:
    // the result is the one a walk up to the radius would give.
    s64 first = std::max(gapTo(s.cx, v.w), gapTo(s.cy, v.h));
    s64 last = std::max({s.cx, (s64)v.w - 1 - s.cx, s.cy, (s64)v.h - 1 - s.cy});
    last = std::min(last, (s64)radius);
    for (s64 m = first; m <= last && m * m < s.best; m++)
        s.ring(m);
    if (!s.found)
        return false;
    *x = (int)s.bx;
    *y = (int)s.by;
    return true;
}

// ---- XOR ----------------------------------------------------------------------

bool xorScreenRegion(int x, int y, int w, int h) {
    int old_w = screen_w, old_h = screen_h;
    if (!updateCaptureGeometry(false))
        return false;
    if (screen_w != old_w || screen_h != old_h) {
        Errorf("Screen resized between xor and last readscreen.");
        return false;
    }
    CaptureView v = captureView();
    s64 right = (s64)x + w, bottom = (s64)y + h;
    if (x < 0 || y < 0 || w < 0 || h < 0 || right > screen_w || bottom > screen_h || right > v.w || bottom > v.h) {
        Errorf("Rectangle extends beyond screen.");
        return false;
    }
    if (!w || !h)
        return true;
    u32* grab = grabScreenRegion(window_info[0] + x, window_info[1] + y, w, h);
    if (!grab)
        return false;
    for (int i = 0; i < h; i++) {
        // Grabbed row i (bottom-up) is window row y + h - 1 - i.
        u32* dst = screen_image + (size_t)(v.h - 1 - (y + h - 1 - i)) * (size_t)v.w + (size_t)x;
        const u32* src = grab + (size_t)i * (size_t)w;
        for (int c = 0; c < w; c++)
            dst[c] ^= src[c] & 0x00FFFFFFu;
    }
    free(grab);
    return true;
}
