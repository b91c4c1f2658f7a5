// Text reading's colour ranges and the stripped buffer: the strip that turns a
// region of the capture into white background and kept (or inverted) ink, and
// the small text helpers the readers share.
#include "ScreenReaderCapture.h"
#include "ScreenReaderText.h"
#include "ScreenReaderTextInternal.h"

#include "utilAssert.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Inclusive channel ranges of one colour class.
struct ColorRange {
    bool enabled;
    u8 lo[3], hi[3];  // red, green, blue
};

ColorRange rangeOf(u32 min, u32 max) {
    ColorRange r;
    r.enabled = true;
    for (int i = 0; i < 3; i++) {
        r.lo[i] = (u8)(min >> (16 - 8 * i));
        r.hi[i] = (u8)(max >> (16 - 8 * i));
    }
    return r;
}

bool inRange(const ColorRange& r, u32 word) {
    for (int i = 0; i < 3; i++) {
        u8 c = (u8)(word >> (16 - 8 * i));
        if (c < r.lo[i] || c > r.hi[i])
            return false;
    }
    return true;
}

ColorRange invert_range = rangeOf(0x1E2E31, 0x263539);
ColorRange background_range = rangeOf(0xE7D2AB, 0xFFFFF2);
ColorRange window_border_color_match[TEXT_BORDER_COLOR_ENTRIES] = {rangeOf(0x6A4529, 0x6D472A)};

u32* stripped_image;
int strip_w, strip_h;

}  // namespace

void setWindowInvertColorRange(u32 min, u32 max) {
    invert_range = rangeOf(min, max);
}

void setWindowBackgroundColorRange(u32 min, u32 max) {
    background_range = rangeOf(min, max);
}

void setWindowBorderColorRange(int index, u32 min, u32 max) {
    if (index < 0 || index >= TEXT_BORDER_COLOR_ENTRIES)
        return;
    window_border_color_match[index] = rangeOf(min, max);
    window_border_color_match[index].enabled = min || max;
}

bool isBorderColor(u32 word) {
    for (const ColorRange& r : window_border_color_match)
        if (r.enabled && inRange(r, word))
            return true;
    return false;
}

bool borderColorAt(const CaptureView& view, s64 x, s64 y) {
    return view.contains(x, y) && isBorderColor(view.at((int)x, (int)y));
}

CaptureView strippedView() {
    return CaptureView{stripped_image, stripped_image ? strip_w : 0, stripped_image ? strip_h : 0};
}

TextPixels textPixels() {
    CaptureView cap = captureView();
    if (stripped_image && strip_w == cap.w && strip_h == cap.h)
        return TextPixels{stripped_image, strip_w, strip_h};
    // No strip of this capture's size: the capture's area reads as zeros.
    return TextPixels{nullptr, cap.w, cap.h};
}

// Makes the stripped buffer the capture's size (its words undefined).
static void sizeStrippedBuffer(const CaptureView& cap) {
    if (stripped_image && strip_w == cap.w && strip_h == cap.h)
        return;
    free(stripped_image);
    size_t words = (size_t)cap.w * (size_t)cap.h;
    stripped_image = (u32*)malloc(words ? words * sizeof(u32) : 1);
    assert_util(stripped_image);
    strip_w = cap.w;
    strip_h = cap.h;
}

void initStrippedBuffer() {
    CaptureView cap = captureView();
    if (!cap.px)
        return;
    sizeStrippedBuffer(cap);
    memset(stripped_image, 0, (size_t)cap.w * (size_t)cap.h * sizeof(u32));
    stripped_image_valid = true;
}

#if defined(__SSE2__)
// Per-channel bounds of a range, packed as capture words for the vector test.
struct PackedRange {
    u32 lo, hi;
};

static PackedRange packed(const ColorRange& r) {
    return PackedRange{(u32)r.lo[0] << 16 | (u32)r.lo[1] << 8 | r.lo[2],
                       (u32)r.hi[0] << 16 | (u32)r.hi[1] << 8 | r.hi[2]};
}
#endif

// Strips n words of one row. A word in the range becomes white; any other is
// kept, or with invert set becomes 0xFF000000 and its inverted colour. Both
// are branch-free: the in-range mask is all ones or zero.
static void stripRow(const u32* src, u32* dst, size_t n, const ColorRange& range, bool invert) {
    size_t i = 0;
#if defined(__SSE2__)
    PackedRange pr = packed(range);
    const __m128i lo = _mm_set1_epi32((int)pr.lo), hi = _mm_set1_epi32((int)pr.hi);
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF), zero = _mm_setzero_si128();
    const __m128i flip = _mm_set1_epi32(invert ? 0x00FFFFFF : 0), top = _mm_set1_epi32(invert ? (int)0xFF000000 : 0);
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128((const __m128i*)(src + i));
        // A byte below lo or above hi leaves a non-zero saturated difference.
        __m128i out = _mm_or_si128(_mm_subs_epu8(lo, v), _mm_subs_epu8(v, hi));
        __m128i in = _mm_cmpeq_epi32(_mm_and_si128(out, colour), zero);
        __m128i kept = _mm_or_si128(_mm_xor_si128(v, flip), top);
        _mm_storeu_si128((__m128i*)(dst + i), _mm_or_si128(in, kept));
    }
#endif
    for (; i < n; i++) {
        u32 p = src[i];
        u32 in = inRange(range, p) ? 0xFFFFFFFFu : 0;
        dst[i] = in | (invert ? (p ^ 0x00FFFFFFu) | 0xFF000000u : p);
    }
}

bool stripRegion(int x, int y, int w, int h) {
    CaptureView cap = captureView();
    if (!cap.px || x < 0 || y < 0 || w < 0 || h < 0 || (s64)x + w > cap.w || (s64)y + h > cap.h)
        return false;
    bool fresh = !stripped_image_valid || !stripped_image || strip_w != cap.w || strip_h != cap.h;
    if (fresh) {
        // A fresh buffer is all 0 but the region, which is written below: only
        // the rest is cleared.
        sizeStrippedBuffer(cap);
        stripped_image_valid = true;
    }
    bool inverted = (s64)x + 5 < cap.w && (s64)y + 5 < cap.h && inRange(invert_range, cap.at(x + 5, y + 5));
    const ColorRange& range = inverted ? invert_range : background_range;
    size_t W = (size_t)cap.w;
    for (int r = 0; r < cap.h; r++) {
        u32* dst = stripped_image + (size_t)(cap.h - 1 - r) * W;
        if (r < y || r >= y + h) {
            if (fresh)
                memset(dst, 0, W * sizeof(u32));
            continue;
        }
        if (fresh) {
            memset(dst, 0, (size_t)x * sizeof(u32));
            memset(dst + x + w, 0, (W - (size_t)x - (size_t)w) * sizeof(u32));
        }
        stripRow(cap.px + (size_t)(cap.h - 1 - r) * W + x, dst + x, (size_t)w, range, inverted);
    }
    return true;
}

bool stripScreen() {
    CaptureView cap = captureView();
    return stripRegion(0, 0, cap.w, cap.h);
}

// ---- Text helpers -----------------------------------------------------------

char* addChars(char* text, const char* str, int* len) {
    size_t add = strlen(str);
    size_t have = text ? (size_t)*len : 0;
    char* grown = (char*)realloc(text, have + add + 1);
    assert_util(grown);
    memcpy(grown + have, str, add + 1);
    *len = (int)(have + add);
    return grown;
}

char* addChar(char* text, char c, int* len) {
    char one[2] = {c, 0};
    return addChars(text, one, len);
}

void stripTrailingSpaces(char* text) {
    assert_util(text);
    size_t n = strlen(text);
    while (n && text[n - 1] == ' ')
        text[--n] = 0;
}
