#include "screenReaderRef.h"

#include "utilAssert.h"

namespace ref {

static int distance(u32 s, u32 c) {
    int dr = (int)((s >> 16) & 255) - (int)((c >> 16) & 255);
    int dg = (int)((s >> 8) & 255) - (int)((c >> 8) & 255);
    int db = (int)(s & 255) - (int)(c & 255);
    return dr * dr + dg * dg + db * db;
}

static int hue(u32 s, u32 c) {
    int r2 = (s >> 16) & 255, g2 = (s >> 8) & 255, b2 = s & 255;
    int r1 = (c >> 16) & 255, g1 = (c >> 8) & 255, b1 = c & 255;
    int a = (r2 - g2) - (r1 - g1), b = (g2 - b2) - (g1 - b1), d = (b2 - r2) - (b1 - r1);
    return a * a + b * b + d * d;
}

static u32 screenPixel(const CaptureView& v, int x, int y) {
    return v.px[(v.h - 1 - y) * v.w + x];
}

bool imageMatchesAt(const CaptureView& v, const NeedleView& n, int x, int y, int tol) {
    if (x + n.w > v.w || y + n.h > v.h)
        return false;
    if (n.h <= 0)
        return true;
    for (int i = 0; i < n.h; i++) {
        for (int c = 0; c < n.w; c++) {
            const u8* p = n.rgba + ((n.h - 1 - i) * n.w + c) * 4;
            u32 rgb = (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
            if (distance(screenPixel(v, x + c, y + i), rgb) > tol)
                return false;
        }
    }
    return true;
}

bool findImage(const CaptureView& v, const NeedleView& n, int* x, int* y, int tol) {
    for (int yy = 0; yy < v.h; yy++) {
        for (int xx = 0; xx < v.w; xx++) {
            if (imageMatchesAt(v, n, xx, yy, tol)) {
                *x = xx;
                *y = yy;
                return true;
            }
        }
    }
    return false;
}

bool findImageInRange(const CaptureView& v, const NeedleView& n, int* x, int* y, int rx, int ry, int rw, int rh,
                      int tol) {
    if (rx < 0) {
        printf_wrapped("Warning: calling findImageInRange with an invalid range : (%d,%d) w=%d h=%d\n", rx, ry, rw, rh);
        rw += rx;
        rx = 0;
    }
    if (ry < 0) {
        printf_wrapped("Warning: calling findImageInRange with an invalid range : (%d,%d) w=%d h=%d\n", rx, ry, rw, rh);
        rh += ry;
        ry = 0;
    }
    int yl = v.h - n.h < ry + rh - n.h ? v.h - n.h : ry + rh - n.h;
    if (yl < ry)
        return false;
    int xl = v.w - n.w < rx + rw - n.w ? v.w - n.w : rx + rw - n.w;
    for (int yy = ry; yy <= yl; yy++) {
        for (int xx = rx; xx <= xl; xx++) {
            if (imageMatchesAt(v, n, xx, yy, tol)) {
                *x = xx;
                *y = yy;
                return true;
            }
        }
    }
    return false;
}

bool findNearestPixel(const CaptureView& v, u32 colour, int* x, int* y, bool useRgb, bool useHue, int radius,
                      int rgbTolerance, int hueTolerance) {
    if (radius < 0)
        return false;
    u32 rgb = colour >> 8;
    s64 cx = *x, cy = *y;
    s64 best = (s64)v.w * v.h * 3;
    s64 bx = 0, by = 0;
    bool found = false;
    auto candidate = [&](s64 px, s64 py) {
        if (px < 0 || py < 0 || px >= v.w || py >= v.h)
            return;
        s64 d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        if (d > (s64)radius * radius)
            return;
        u32 s = screenPixel(v, (int)px, (int)py);
        bool match = (!useHue || hue(s, rgb) <= hueTolerance) && (!useRgb || distance(s, rgb) <= rgbTolerance);
        if (match && d < best) {
            best = d;
            bx = px;
            by = py;
            found = true;
        }
    };
    for (s64 m = 0;; m++) {
        if (m == 0) {
            candidate(cx, cy);
        } else {
            for (s64 c = cx - m; c <= cx + m; c++) {
                candidate(c, cy - m);
                candidate(c, cy + m);
            }
            for (s64 r = cy - m; r <= cy + m; r++) {
                candidate(cx - m, r);
                candidate(cx + m, r);
            }
        }
        if (m + 1 > radius || m + 1 >= best)
            break;
    }
    if (!found)
        return false;
    *x = (int)bx;
    *y = (int)by;
    return true;
}

}  // namespace ref
