#include "textReaderRef.h"

namespace ref {

static u32 channel(u32 word, int i) {
    return word >> (16 - 8 * i) & 0xFF;
}

static bool inRange(u32 p, u32 lo, u32 hi) {
    for (int i = 0; i < 3; i++)
        if (channel(p, i) < channel(lo, i) || channel(p, i) > channel(hi, i))
            return false;
    return true;
}

static u32 pixelAt(const StripBuffer& b, int x, int y) {
    if (x < 0 || y < 0 || x >= b.w || y >= b.h)
        return 0xFFFFFFFFu;
    return b.px[(size_t)(b.h - 1 - y) * (size_t)b.w + (size_t)x];
}

bool stripRegion(const CaptureView& capture, StripBuffer* out, int x, int y, int w, int h, u32 invertMin, u32 invertMax,
                 u32 backgroundMin, u32 backgroundMax) {
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > capture.w || y + h > capture.h)
        return false;
    if (out->w != capture.w || out->h != capture.h) {
        out->w = capture.w;
        out->h = capture.h;
        out->px.assign((size_t)capture.w * (size_t)capture.h, 0);
    }
    bool inverted = false;
    if (x + 5 < capture.w && y + 5 < capture.h)
        inverted = inRange(capture.at(x + 5, y + 5), invertMin, invertMax);
    for (int r = y; r < y + h; r++) {
        for (int c = x; c < x + w; c++) {
            u32 p = capture.at(c, r);
            u32 v;
            if (inverted) {
                if (inRange(p, invertMin, invertMax))
                    v = 0xFFFFFFFFu;
                else
                    v = 0xFF000000u | (255 - channel(p, 0)) << 16 | (255 - channel(p, 1)) << 8 | (255 - channel(p, 2));
            } else {
                v = inRange(p, backgroundMin, backgroundMax) ? 0xFFFFFFFFu : p;
            }
            out->px[(size_t)(capture.h - 1 - r) * (size_t)capture.w + (size_t)c] = v;
        }
    }
    return true;
}

// 0 blank, 1 edge, 2 solid.
static int pixelClass(u32 p) {
    int nibbles[3] = {(int)(p >> 20 & 0xF), (int)(p >> 12 & 0xF), (int)(p >> 4 & 0xF)};
    if (nibbles[0] == 0xF && nibbles[1] == 0xF && nibbles[2] == 0xF)
        return 0;
    for (int n : nibbles)
        if (n >= 0x1 && n <= 0xE)
            return 1;
    return 2;
}

static void columnMasks(const StripBuffer& b, int x, int top, int* solid, int* edge) {
    *solid = 0;
    *edge = 0;
    for (int j = 0; j < 13; j++) {
        int k = pixelClass(pixelAt(b, x, top + j));
        if (k == 2)
            *solid |= 1 << j;
        if (k == 1)
            *edge |= 1 << j;
    }
}

static int bitCount(int v) {
    int n = 0;
    for (; v; v >>= 1)
        n += v & 1;
    return n;
}

bool parseTextLine(StripBuffer* buf, const std::vector<CharTemplate>& templates, int* x, int top, int width,
                   std::string* text) {
    std::vector<const CharTemplate*> all;
    for (const CharTemplate& t : templates)
        all.push_back(&t);
    std::vector<const CharTemplate*> candidates = all;
    int k = 0;
    int blanks = 0;
    bool nothing_emitted = true;
    std::string out;
    for (int c = *x; c < *x + width; c++) {
        int solid, edge;
        columnMasks(*buf, c, top, &solid, &edge);
        if (solid == 0 && edge == 0) {
            blanks++;
            if (k > 0) {
                for (const CharTemplate* t : candidates) {
                    if (t->width == k) {
                        if (nothing_emitted)
                            *x = c - k;
                        nothing_emitted = false;
                        out += t->text;
                        break;
                    }
                }
            }
            if (!nothing_emitted && blanks == 4) {
                out += ' ';
                blanks = 0;
            }
            k = 0;
            candidates = all;
            continue;
        }
        if (blanks == 3 && !nothing_emitted && bitCount(solid | edge) <= 2)
            out += ' ';
        blanks = 0;
        int n = k + 1;
        if (n > 20)
            break;
        std::vector<const CharTemplate*> kept;
        for (const CharTemplate* t : candidates) {
            if (t->width >= n && t->solid[n - 1] == solid && t->edge[n - 1] == edge) {
                if (kept.size() >= 250)
                    continue;
                kept.push_back(t);
            }
        }
        if (kept.empty()) {
            k = 0;
            candidates = all;
        } else if (kept.size() == 1 && n >= kept[0]->width - 1) {
            const CharTemplate* t = kept[0];
            if (nothing_emitted)
                *x = c - n + 1;
            nothing_emitted = false;
            out += t->text;
            int next = c + t->width - n + 1;
            if (t->text[0] == 'f' && next >= 0 && next < buf->w && top >= 0 && top < buf->h)
                buf->px[(size_t)(buf->h - 1 - top) * (size_t)buf->w + (size_t)next] = 0xFFFFFFFFu;
            c = next - 1;
            k = 0;
            candidates = all;
        } else {
            k = n;
            candidates = kept;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    *text = out;
    return !out.empty();
}

std::vector<TextLine> parseTextRegion(StripBuffer* buf, const std::vector<CharTemplate>& templates, int x, int y, int w,
                                      int h) {
    std::vector<TextLine> lines;
    auto ink = [&](int c, int r) { return pixelAt(*buf, c, r) != 0xFFFFFFFFu; };
    for (int r = y + 9; r < y + h - 3; r++) {
        int count = 0, run = 0, below = 0, under = 0;
        bool rule = false;
        for (int c = x; c < x + w - 1; c++) {
            if (ink(c, r)) {
                count++;
                run++;
                if (run >= 16)
                    rule = true;
            } else {
                run = 0;
            }
            if (ink(c, r + 1) || ink(c, r + 2) || ink(c, r + 3))
                below++;
            if (ink(c, r + 4))
                under++;
        }
        if (under == 0 && !rule && count > 2 * below + 2) {
            int lx = x;
            std::string text;
            if (parseTextLine(buf, templates, &lx, r - 9, w, &text)) {
                lines.push_back(TextLine{lx, r - 9, text});
                r += 13;
            }
        }
    }
    return lines;
}

}  // namespace ref
