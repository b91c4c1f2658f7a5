// Pixel questions about the capture and the live display: pixel reads, colour
// tests, the nearest matching pixel, and the XOR change detection.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"

#include "utilAssert.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

static inline int channel(u32 w, int shift) {
    return (int)((w >> shift) & 0xFF);
}

// ---- Pixel reads --------------------------------------------------------------

u32 readPixelWindowPos(int x, int y) {
    // Screen positions may be negative: a monitor left of or above the main
    // one (readPixel answers 0 where there is no screen).
    s64 sx = (s64)window_info[0] + x, sy = (s64)window_info[1] + y;
    if (sx < INT_MIN || sy < INT_MIN || sx > INT_MAX || sy > INT_MAX)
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

// The colour tests of one nearest-pixel search.
struct PixelTest {
    u32 rgb;
    bool use_rgb, use_hue;
    int rgb_tol, hue_tol;

    bool operator()(u32 w) const {
        return (!use_hue || hueDistance(w, rgb) <= hue_tol) && (!use_rgb || rgbDistance(w, rgb) <= rgb_tol);
    }
};

// The vector form of PixelTest: bit i of a mask is set where pixel i of
// eight passes both enabled tests. The channels are taken as 16-bit pairs so
// that the squares and their sums come from multiply-add instructions:
// (blue, red) and (green, 0) for the RGB distance, (a, b) and (a + b, 0) for
// the hue distance, where a = (r - g) - (r1 - g1), b = (g - b) - (g1 - b1)
// and the third hue term is -(a + b).
struct PixelTestAvx2 {
    __m256i cbr, cg, rgb_tol, hue_ab, hue_tol, colour, bound;
    bool use_rgb, use_hue;

    __attribute__((target("avx2"))) explicit PixelTestAvx2(const PixelTest& t)
        : cbr(_mm256_set1_epi32((int)(t.rgb & 0x00FF00FF))),
          cg(_mm256_set1_epi32((int)((t.rgb >> 8) & 0xFF))),
          rgb_tol(_mm256_set1_epi32(t.rgb_tol)),
          hue_ab(_mm256_set1_epi32(((channel(t.rgb, 16) - channel(t.rgb, 8)) & 0xFFFF) |
                                   (int)((u32)(channel(t.rgb, 8) - channel(t.rgb, 0)) << 16))),
          hue_tol(_mm256_set1_epi32(t.hue_tol)),
          colour(_mm256_set1_epi32((int)t.rgb)),
          bound(_mm256_set1_epi32((int)(0xFF000000u | (u32)rgbChannelBound(t.rgb_tol) * 0x010101u))),
          use_rgb(t.use_rgb),
          use_hue(t.use_hue) {}

    __attribute__((target("avx2"))) unsigned mask8(const u32* s) const {
        const __m256i byte = _mm256_set1_epi32(0xFF);
        __m256i w = _mm256_loadu_si256((const __m256i*)s);
        __m256i br = _mm256_and_si256(w, _mm256_set1_epi32(0x00FF00FF));
        __m256i g = _mm256_and_si256(_mm256_srli_epi32(w, 8), byte);
        __m256i over = _mm256_setzero_si256();
        if (use_rgb) {
            __m256i dbr = _mm256_sub_epi16(br, cbr);
            __m256i dg = _mm256_sub_epi16(g, cg);
            __m256i d = _mm256_add_epi32(_mm256_madd_epi16(dbr, dbr), _mm256_madd_epi16(dg, dg));
            over = _mm256_cmpgt_epi32(d, rgb_tol);
        }
        if (use_hue) {
            // (r - g) in the low half and (g - b) in the high half of each
            // lane, less the colour's: a and b as 16-bit pairs.
            __m256i r = _mm256_srli_epi32(br, 16);
            __m256i b = _mm256_and_si256(br, byte);
            __m256i pair =
                _mm256_sub_epi16(_mm256_or_si256(_mm256_and_si256(_mm256_sub_epi32(r, g), _mm256_set1_epi32(0xFFFF)),
                                                 _mm256_slli_epi32(_mm256_sub_epi32(g, b), 16)),
                                 hue_ab);
            __m256i sum = _mm256_add_epi16(pair, _mm256_srli_epi32(pair, 16));
            __m256i third = _mm256_and_si256(sum, _mm256_set1_epi32(0xFFFF));
            __m256i d = _mm256_add_epi32(_mm256_madd_epi16(pair, pair), _mm256_madd_epi16(third, third));
            over = _mm256_or_si256(over, _mm256_cmpgt_epi32(d, hue_tol));
        }
        return ~(unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(over)) & 0xFFu;
    }

    // A pixel within the RGB tolerance differs by at most bound in every
    // channel: whether any of eight pixels does, by saturating byte
    // differences (the top byte's bound is 255, so it never counts).
    __attribute__((target("avx2"))) __m256i nearLanes(const u32* s) const {
        __m256i w = _mm256_loadu_si256((const __m256i*)s);
        __m256i diff = _mm256_or_si256(_mm256_subs_epu8(w, colour), _mm256_subs_epu8(colour, w));
        return _mm256_cmpeq_epi32(_mm256_subs_epu8(diff, bound), _mm256_setzero_si256());
    }

    // Four blocks of eight, in memory order, as one 32-bit mask. With the RGB
    // test on, blocks with no pixel inside the per-channel bound are passed
    // over before any multiplication.
    __attribute__((target("avx2"))) unsigned mask32(const u32* s) const {
        if (use_rgb) {
            __m256i any = _mm256_or_si256(_mm256_or_si256(nearLanes(s), nearLanes(s + 8)),
                                          _mm256_or_si256(nearLanes(s + 16), nearLanes(s + 24)));
            if (_mm256_testz_si256(any, any))
                return 0;
        }
        return mask8(s) | mask8(s + 8) << 8 | mask8(s + 16) << 16 | mask8(s + 24) << 24;
    }
};

// The matching column of row[x0..x1] nearest to x0's end of the range: the
// first from the left when forward, else the first from the right; -1 when
// none.
int firstMatchScalar(const u32* row, s64 x0, s64 x1, bool forward, const PixelTest& t) {
    if (forward) {
        for (s64 x = x0; x <= x1; x++)
            if (t(row[x]))
                return (int)x;
    } else {
        for (s64 x = x1; x >= x0; x--)
            if (t(row[x]))
                return (int)x;
    }
    return -1;
}

__attribute__((target("avx2"))) int firstMatchAvx2(const u32* row, s64 x0, s64 x1, bool forward, const PixelTest& t) {
    PixelTestAvx2 v(t);
    if (forward) {
        for (; x0 + 31 <= x1; x0 += 32)
            if (unsigned m = v.mask32(row + x0))
                return (int)x0 + __builtin_ctz(m);
        for (; x0 + 7 <= x1; x0 += 8)
            if (unsigned m = v.mask8(row + x0))
                return (int)x0 + __builtin_ctz(m);
    } else {
        for (; x1 - 31 >= x0; x1 -= 32)
            if (unsigned m = v.mask32(row + x1 - 31))
                return (int)(x1 - 31) + 31 - __builtin_clz(m);
        for (; x1 - 7 >= x0; x1 -= 8)
            if (unsigned m = v.mask8(row + x1 - 7))
                return (int)(x1 - 7) + 31 - __builtin_clz(m);
    }
    return firstMatchScalar(row, x0, x1, forward, t);
}

// Whether (ax, ay) comes before (bx, by), both at offsets from the centre, in
// the ring walk: the inner ring first; within a ring its top and bottom rows
// by column (the top pixel before the bottom one), then its left and right
// columns by row (the left pixel before the right one).
bool visitedBefore(s64 ax, s64 ay, s64 bx, s64 by) {
    s64 ma = std::max(std::abs(ax), std::abs(ay)), mb = std::max(std::abs(bx), std::abs(by));
    if (ma != mb)
        return ma < mb;
    bool row_a = std::abs(ay) == ma, row_b = std::abs(by) == mb;
    if (row_a != row_b)
        return row_a;
    if (row_a)
        return ax != bx ? ax < bx : ay < by;
    return ay != by ? ay < by : ax < bx;
}

// Largest r with r * r <= v (v >= 0).
s64 isqrt(s64 v) {
    s64 r = (s64)std::sqrt((double)v);
    while (r > 0 && r * r > v)
        r--;
    while ((r + 1) * (r + 1) <= v)
        r++;
    return r;
}

}  // namespace

// The ring walk keeps the matching candidate with the smallest squared
// distance, the first visited among equals, and never one at or beyond
// W * H * 3. The same pixel is found here in one pass over rows, from the
// centre's row outwards: a row at vertical distance t can hold a candidate
// only while t * t is within the bound (the radius squared, or the best
// distance once one is found), and within it only the matching pixels
// nearest the centre on either side can win, so each side is scanned from
// the centre outwards up to the bound and stops at its first match.
bool findNearestPixel(u32 colour, int* x, int* y, bool useRgb, bool useHue, int radius, int rgbTolerance,
                      int hueTolerance) {
    CaptureView v = captureView();
    if (radius < 0 || !v.px || v.w <= 0 || v.h <= 0)
        return false;
    PixelTest test{colour >> 8, useRgb, useHue, rgbTolerance, hueTolerance};
    bool vector = searchVectorActive();
    s64 cx = *x, cy = *y;
    s64 bound = std::min((s64)radius * radius, (s64)v.w * v.h * 3 - 1);
    bool found = false;
    s64 best = 0, bx = 0, by = 0;
    auto consider = [&](s64 px, s64 py) {
        s64 d = (px - cx) * (px - cx) + (py - cy) * (py - cy);
        if (d > bound)
            return;
        if (found && (d > best || (d == best && !visitedBefore(px - cx, py - cy, bx - cx, by - cy))))
            return;
        found = true;
        best = d;
        bx = px;
        by = py;
    };
    s64 t0 = cy < 0 ? -cy : cy >= v.h ? cy - (v.h - 1) : 0;
    s64 t1 = std::max(cy, (s64)v.h - 1 - cy);
    for (s64 t = t0; t <= t1; t++) {
        s64 limit = found ? std::min(bound, best) : bound;
        if (t * t > limit)
            break;
        s64 reach = isqrt(limit - t * t);
        s64 lo = std::max(cx - reach, (s64)0), hi = std::min(cx + reach, (s64)v.w - 1);
        if (lo > hi)
            continue;
        for (int side = 0; side < (t ? 2 : 1); side++) {
            s64 py = side ? cy + t : cy - t;
            if (py < 0 || py >= v.h)
                continue;
            const u32* row = v.px + (size_t)(v.h - 1 - py) * (size_t)v.w;
            // Right of the centre (the centre's column included), then left.
            s64 mid = std::clamp(cx, lo, hi + 1);
            int right = mid <= hi ? (vector ? firstMatchAvx2(row, mid, hi, true, test)
                                            : firstMatchScalar(row, mid, hi, true, test))
                                  : -1;
            int left = lo <= mid - 1 ? (vector ? firstMatchAvx2(row, lo, mid - 1, false, test)
                                               : firstMatchScalar(row, lo, mid - 1, false, test))
                                     : -1;
            if (left >= 0)
                consider(left, py);
            if (right >= 0)
                consider(right, py);
        }
    }
    if (!found)
        return false;
    *x = (int)bx;
    *y = (int)by;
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
