// Image search over the capture: the match test, the scans in row-major
// order and their fast path. The fast path tests one distinctive needle pixel
// (the anchor) at every position first, eight positions at a time where the
// processor has AVX2 (together with a second pixel of another colour), then
// a few more distinctive pixels, and runs the full comparison only where all
// of them pass; a match needs every pixel within the tolerance, so the first
// match found is the same as a plain scan's.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"

#include "utilAssert.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

// Largest RGB distance: 3 * 255^2.
static const int MAX_RGB_DISTANCE = 195075;

static inline int channel(u32 w, int shift) {
    return (int)((w >> shift) & 0xFF);
}

int rgbDistance(u32 screen_word, u32 rgb) {
    int dr = channel(screen_word, 16) - channel(rgb, 16);
    int dg = channel(screen_word, 8) - channel(rgb, 8);
    int db = channel(screen_word, 0) - channel(rgb, 0);
    return dr * dr + dg * dg + db * db;
}

int hueDistance(u32 screen_word, u32 rgb) {
    int r2 = channel(screen_word, 16), g2 = channel(screen_word, 8), b2 = channel(screen_word, 0);
    int r1 = channel(rgb, 16), g1 = channel(rgb, 8), b1 = channel(rgb, 0);
    int a = (r2 - g2) - (r1 - g1);
    int b = (g2 - b2) - (g1 - b1);
    int c = (b2 - r2) - (b1 - r1);
    return a * a + b * b + c * c;
}

// ---- Scalar/vector choice -----------------------------------------------------

static bool cpuHasAvx2() {
    return __builtin_cpu_supports("avx2");
}

static bool scalarFromEnvironment() {
    const char* v = getenv("PICKWELL_SCALAR");
    return v && !strcmp(v, "1");
}

static bool force_scalar = scalarFromEnvironment();

void searchForceScalar(bool scalar) {
    force_scalar = scalar;
}

bool searchVectorActive() {
    return !force_scalar && cpuHasAvx2();
}

// ---- Prepared needle ----------------------------------------------------------

// A needle pixel tested ahead of the full comparison: its offset from the
// candidate's corner in capture words and its colour.
struct Probe {
    ptrdiff_t offset;
    u32 rgb;
};

// The needle as 0x00RRGGBB words in picture order (top row first), its
// anchor pixel and the probes tested before the full comparison.
struct PreparedNeedle {
    std::vector<u32> px;
    int w, h;
    int ax, ay;
    u32 anchor;
    std::vector<Probe> probes;
};

// At most this many probes: enough to reject the positions where the anchor
// passes by chance, few enough to stay cheap to choose.
static const int MAX_PROBES = 8;

static u32 needleWord(const NeedleView& n, int x, int picture_row) {
    const u8* p = n.rgba + ((size_t)(n.h - 1 - picture_row) * (size_t)n.w + (size_t)x) * 4;
    return (u32)p[0] << 16 | (u32)p[1] << 8 | (u32)p[2];
}

static u32 mostCommon(std::vector<u32> words) {
    std::sort(words.begin(), words.end());
    u32 best = words[0];
    size_t best_run = 0;
    for (size_t i = 0; i < words.size();) {
        size_t j = i;
        while (j < words.size() && words[j] == words[i])
            j++;
        if (j - i > best_run) {
            best_run = j - i;
            best = words[i];
        }
        i = j;
    }
    return best;
}

// The anchor is the first pixel (row-major) farthest from the needle's most
// common colour: on flat interfaces the background colour is everywhere, so
// a pixel unlike it rejects most positions at once. The probes follow it,
// each the first pixel farthest from every colour chosen so far (the common
// one included), so that a region that happens to share the anchor's colour
// still fails on the next probe. They stop when no pixel adds a new colour.
// A match needs every pixel within the tolerance, so testing some pixels
// early changes no result.
static PreparedNeedle prepareNeedle(const NeedleView& n, int stride) {
    PreparedNeedle p;
    p.w = n.w;
    p.h = n.h;
    size_t count = (size_t)n.w * (size_t)n.h;
    p.px.resize(count);
    for (int i = 0; i < n.h; i++)
        for (int c = 0; c < n.w; c++)
            p.px[(size_t)i * (size_t)n.w + (size_t)c] = needleWord(n, c, i);
    std::vector<u32> chosen{mostCommon(p.px)};
    // Distance of each pixel to the nearest chosen colour.
    std::vector<int> gap(count);
    for (size_t k = 0; k < count; k++)
        gap[k] = rgbDistance(p.px[k], chosen[0]);
    for (int probe = 0; probe < MAX_PROBES; probe++) {
        size_t far = 0;
        for (size_t k = 1; k < count; k++)
            if (gap[k] > gap[far])
                far = k;
        if (probe > 0 && gap[far] == 0)
            break;
        int c = (int)(far % (size_t)n.w), i = (int)(far / (size_t)n.w);
        if (probe == 0) {
            p.ax = c;
            p.ay = i;
            p.anchor = p.px[far];
        } else {
            // Rows are bottom-up: picture row i lies i rows below in memory.
            p.probes.push_back(Probe{(ptrdiff_t)c - (ptrdiff_t)i * stride, p.px[far]});
        }
        for (size_t k = 0; k < count; k++)
            gap[k] = std::min(gap[k], rgbDistance(p.px[k], p.px[far]));
    }
    return p;
}

static const u32* viewRow(const CaptureView& v, int y) {
    return v.px + (size_t)(v.h - 1 - y) * (size_t)v.w;
}

// The full test of a position whose anchor already passed: the probes first,
// then every pixel.
static bool preparedMatchesAt(const CaptureView& v, const PreparedNeedle& p, int x, int y, int tol) {
    const u32* corner = viewRow(v, y) + x;
    for (const Probe& q : p.probes)
        if (rgbDistance(corner[q.offset], q.rgb) > tol)
            return false;
    for (int i = 0; i < p.h; i++) {
        const u32* s = viewRow(v, y + i) + x;
        const u32* n = &p.px[(size_t)i * (size_t)p.w];
        for (int c = 0; c < p.w; c++)
            if (rgbDistance(s[c], n[c]) > tol)
                return false;
    }
    return true;
}

bool needleMatchesAt(const CaptureView& view, const NeedleView& n, int x, int y, int tol) {
    if (!view.px || x < 0 || y < 0 || (s64)x + n.w > view.w || (s64)y + n.h > view.h)
        return false;
    if (n.h <= 0)
        return true;
    for (int i = 0; i < n.h; i++) {
        const u32* s = viewRow(view, y + i) + x;
        for (int c = 0; c < n.w; c++)
            if (rgbDistance(s[c], needleWord(n, c, i)) > tol)
                return false;
    }
    return true;
}

// ---- Anchor scans -------------------------------------------------------------

int rgbChannelBound(int tol) {
    if (tol <= 0)
        return 0;
    if (tol >= 255 * 255)
        return 255;
    int t = (int)std::sqrt((double)tol);
    while (t * t > tol)
        t--;
    while ((t + 1) * (t + 1) <= tol)
        t++;
    return t;
}

static bool withinBound(u32 s, u32 rgb, int bound) {
    return std::abs(channel(s, 16) - channel(rgb, 16)) <= bound && std::abs(channel(s, 8) - channel(rgb, 8)) <= bound &&
           std::abs(channel(s, 0) - channel(rgb, 0)) <= bound;
}

// The scans reject on the per-channel bound first, which needs no
// multiplication, and compute the distance only where it passes.

// Positions x0..x1 of one row whose anchor pixel (at row pointer a, offset
// by the anchor column) is within tol; each passing one gets the full test.
// Returns the first full match or -1.
static int scanRowScalar(const CaptureView& v, const PreparedNeedle& p, const u32* a, int y, int x0, int x1, int tol,
                         int bound) {
    for (int x = x0; x <= x1; x++)
        if (withinBound(a[x], p.anchor, bound) && rgbDistance(a[x], p.anchor) <= tol &&
            preparedMatchesAt(v, p, x, y, tol))
            return x;
    return -1;
}

// The per-channel bound for eight pixels at once: absolute byte differences,
// less the bound with saturation (the top byte's bound is 255, so it never
// counts); a lane passes when all its bytes come out 0.
__attribute__((target("avx2"))) static int scanRowAvx2(const CaptureView& v, const PreparedNeedle& p, const u32* a,
                                                       int y, int x0, int x1, int tol, int bound) {
    const __m256i anchor = _mm256_set1_epi32((int)p.anchor);
    const __m256i limit = _mm256_set1_epi32((int)(0xFF000000u | (u32)bound * 0x010101u));
    const __m256i zero = _mm256_setzero_si256();
    // The first probe joins the anchor in the vector test: where the anchor's
    // colour is common (a panel of a similar colour) it rejects instead.
    const u32* b = p.probes.empty() ? a : viewRow(v, y) + p.probes[0].offset;
    const __m256i second = _mm256_set1_epi32((int)(p.probes.empty() ? p.anchor : p.probes[0].rgb));
    int x = x0;
    for (; x + 7 <= x1; x += 8) {
        __m256i s = _mm256_loadu_si256((const __m256i*)(a + x));
        __m256i t = _mm256_loadu_si256((const __m256i*)(b + x));
        __m256i diff = _mm256_or_si256(_mm256_subs_epu8(s, anchor), _mm256_subs_epu8(anchor, s));
        __m256i diff2 = _mm256_or_si256(_mm256_subs_epu8(t, second), _mm256_subs_epu8(second, t));
        __m256i over = _mm256_or_si256(_mm256_subs_epu8(diff, limit), _mm256_subs_epu8(diff2, limit));
        unsigned pass = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(over, zero)));
        while (pass) {
            int lane = __builtin_ctz(pass);
            pass &= pass - 1;
            if (rgbDistance(a[x + lane], p.anchor) <= tol && preparedMatchesAt(v, p, x + lane, y, tol))
                return x + lane;
        }
    }
    return scanRowScalar(v, p, a, y, x, x1, tol, bound);
}

// First match with its corner in [x0, x1] x [y0, y1] (inclusive, already
// inside the view for the whole needle), rows from the top.
static bool scanRange(const CaptureView& v, const NeedleView& n, int x0, int x1, int y0, int y1, int tol, int* ox,
                      int* oy) {
    if (x0 > x1 || y0 > y1)
        return false;
    if (n.h <= 0 || n.w <= 0 || tol >= MAX_RGB_DISTANCE) {
        // Every position that fits matches.
        *ox = x0;
        *oy = y0;
        return true;
    }
    if (tol < 0)
        return false;
    PreparedNeedle p = prepareNeedle(n, v.w);
    int bound = rgbChannelBound(tol);
    bool vector = searchVectorActive();
    for (int y = y0; y <= y1; y++) {
        const u32* a = viewRow(v, y + p.ay) + p.ax;
        int x = vector ? scanRowAvx2(v, p, a, y, x0, x1, tol, bound) : scanRowScalar(v, p, a, y, x0, x1, tol, bound);
        if (x >= 0) {
            *ox = x;
            *oy = y;
            return true;
        }
    }
    return false;
}

bool needleFind(const CaptureView& view, const NeedleView& n, int* x, int* y, int tol) {
    if (!view.px || n.w > view.w || n.h > view.h)
        return false;
    return scanRange(view, n, 0, view.w - std::max(n.w, 0), 0, view.h - std::max(n.h, 0), tol, x, y);
}

bool needleFindInRange(const CaptureView& view, const NeedleView& n, int* x, int* y, int rx, int ry, int rw, int rh,
                       int tol) {
    s64 srx = rx, sry = ry, srw = rw, srh = rh;
    if (srx < 0) {
        printf_wrapped("Warning: calling findImageInRange with an invalid range : (%d,%d) w=%d h=%d\n", rx, ry, rw, rh);
        srw += srx;
        srx = 0;
    }
    if (sry < 0) {
        printf_wrapped("Warning: calling findImageInRange with an invalid range : (%d,%d) w=%d h=%d\n", (int)srx, ry,
                       (int)srw, rh);
        srh += sry;
        sry = 0;
    }
    if (!view.px)
        return false;
    s64 yl = std::min((s64)view.h - n.h, sry + srh - n.h);
    s64 xl = std::min((s64)view.w - n.w, srx + srw - n.w);
    if (yl < sry || xl < srx)
        return false;
    return scanRange(view, n, (int)srx, (int)xl, (int)sry, (int)yl, tol, x, y);
}
