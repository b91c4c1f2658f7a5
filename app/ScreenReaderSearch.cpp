// Image search over the capture: the match test, the scans in row-major
// order and their fast path. The fast path tests one distinctive needle pixel
// (the anchor) at every position first, eight positions at a time where the
// processor has AVX2, and runs the full comparison only where the anchor
// passes; a match needs every pixel within the tolerance, so the first match
// found is the same as a plain scan's.
#include "ScreenReader.h"

#include "utilAssert.h"

#include <immintrin.h>

#include <algorithm>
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

// The needle as 0x00RRGGBB words in picture order (top row first) with its
// anchor pixel.
struct PreparedNeedle {
    std::vector<u32> px;
    int w, h;
    int ax, ay;
    u32 anchor;
};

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
// a pixel unlike it rejects most positions at once.
static PreparedNeedle prepareNeedle(const NeedleView& n) {
    PreparedNeedle p;
    p.w = n.w;
    p.h = n.h;
    p.px.resize((size_t)n.w * (size_t)n.h);
    for (int i = 0; i < n.h; i++)
        for (int c = 0; c < n.w; c++)
            p.px[(size_t)i * (size_t)n.w + (size_t)c] = needleWord(n, c, i);
    u32 common = mostCommon(p.px);
    int far = -1;
    p.ax = p.ay = 0;
    for (int i = 0; i < n.h; i++) {
        for (int c = 0; c < n.w; c++) {
            int d = rgbDistance(p.px[(size_t)i * (size_t)n.w + (size_t)c], common);
            if (d > far) {
                far = d;
                p.ax = c;
                p.ay = i;
            }
        }
    }
    p.anchor = p.px[(size_t)p.ay * (size_t)n.w + (size_t)p.ax];
    return p;
}

static const u32* viewRow(const CaptureView& v, int y) {
    return v.px + (size_t)(v.h - 1 - y) * (size_t)v.w;
}

static bool preparedMatchesAt(const CaptureView& v, const PreparedNeedle& p, int x, int y, int tol) {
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

// Positions x0..x1 of one row whose anchor pixel (at row pointer a, offset
// by the anchor column) is within tol; each passing one gets the full test.
// Returns the first full match or -1.
static int scanRowScalar(const CaptureView& v, const PreparedNeedle& p, const u32* a, int y, int x0, int x1, int tol) {
    for (int x = x0; x <= x1; x++)
        if (rgbDistance(a[x], p.anchor) <= tol && preparedMatchesAt(v, p, x, y, tol))
            return x;
    return -1;
}

__attribute__((target("avx2"))) static int scanRowAvx2(const CaptureView& v, const PreparedNeedle& p, const u32* a,
                                                       int y, int x0, int x1, int tol) {
    const __m256i mask = _mm256_set1_epi32(0xFF);
    const __m256i ar = _mm256_set1_epi32(channel(p.anchor, 16));
    const __m256i ag = _mm256_set1_epi32(channel(p.anchor, 8));
    const __m256i ab = _mm256_set1_epi32(channel(p.anchor, 0));
    const __m256i limit = _mm256_set1_epi32(tol);
    int x = x0;
    for (; x + 7 <= x1; x += 8) {
        __m256i s = _mm256_loadu_si256((const __m256i*)(a + x));
        __m256i dr = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(s, 16), mask), ar);
        __m256i dg = _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(s, 8), mask), ag);
        __m256i db = _mm256_sub_epi32(_mm256_and_si256(s, mask), ab);
        __m256i d = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(dr, dr), _mm256_mullo_epi32(dg, dg)),
                                     _mm256_mullo_epi32(db, db));
        unsigned over = (unsigned)_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(d, limit)));
        unsigned pass = ~over & 0xFFu;
        while (pass) {
            int lane = __builtin_ctz(pass);
            pass &= pass - 1;
            if (preparedMatchesAt(v, p, x + lane, y, tol))
                return x + lane;
        }
    }
    return scanRowScalar(v, p, a, y, x, x1, tol);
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
    PreparedNeedle p = prepareNeedle(n);
    bool vector = searchVectorActive();
    for (int y = y0; y <= y1; y++) {
        const u32* a = viewRow(v, y + p.ay) + p.ax;
        int x = vector ? scanRowAvx2(v, p, a, y, x0, x1, tol) : scanRowScalar(v, p, a, y, x0, x1, tol);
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
