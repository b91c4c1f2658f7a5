// Finders of typical text areas in the capture: the next rectangle framed by
// window-border colours, the inventory-like area at the bottom left and the
// chat area at the bottom right. Tests outside the capture fail, so frames
// and start points at the capture's edges never read past it.
#include "ScreenReaderCapture.h"
#include "ScreenReaderText.h"

#include <algorithm>

// Smallest left edge of a frame, in pixels, and smallest top edge.
static const int FRAME_MIN_LEFT = 16;
static const int FRAME_MIN_TOP = 14;
// Scans stop this many pixels before the range's right and bottom ends.
static const int FRAME_MARGIN = 15;

bool findNextTextRegionInRange(int rx, int ry, int rw, int rh, int sx, int sy, int* x, int* y, int* w, int* h) {
    CaptureView v = captureView();
    if (!v.px)
        return false;
    s64 right = std::min<s64>((s64)rx + (rw ? rw : v.w), v.w);
    s64 bottom = std::min<s64>((s64)ry + (rh ? rh : v.h), v.h);
    s64 left = std::max(rx, 0);
    s64 start_row = std::max<s64>(ry, std::max(sy, 0));
    s64 start_col = std::max<s64>(left, sx);
    for (s64 r = start_row; r < bottom - FRAME_MARGIN; r++) {
        for (s64 c = r == start_row ? start_col : left; c < right - FRAME_MARGIN; c++) {
            if (!borderColorAt(v, c, r) || borderColorAt(v, c + 1, r + 1))
                continue;
            s64 down = r;
            while (down < bottom - 1 && borderColorAt(v, c, down))
                down++;
            s64 tall = down - r + (down == bottom - 1 ? 1 : 0);
            if (tall < FRAME_MIN_LEFT)
                continue;
            s64 n = 0;
            for (s64 t = c + 1; t < right; t++, n++) {
                if (!borderColorAt(v, t, r) || borderColorAt(v, t, r + 1) || borderColorAt(v, t, r + tall - 2) ||
                    !borderColorAt(v, t, r + tall - 1))
                    break;
            }
            if (n < FRAME_MIN_TOP)
                continue;
            bool right_edge = true;
            for (s64 d = r; d <= r + tall - 2 && right_edge; d++)
                right_edge = borderColorAt(v, c + n + 1, d);
            if (!right_edge)
                continue;
            *x = (int)c;
            *y = (int)r;
            *w = (int)(n + 1);
            *h = (int)(tall - 1);
            return true;
        }
    }
    return false;
}

static int redAt(const CaptureView& v, s64 x, s64 y) {
    return (int)(v.at((int)x, (int)y) >> 16 & 0xFF);
}

bool findInvRegion(int* x, int* y, int* w, int* h) {
    CaptureView v = captureView();
    const int col = 8;
    if (!v.px || v.w <= col || v.h < 10)
        return false;
    auto inside = [&](s64 cx, s64 cy) {
        int red = redAt(v, cx, cy);
        return red >= 51 && red <= 69;
    };
    int start = v.h - 10;
    int up = start;
    while (up >= 0 && inside(col, up))
        up--;
    if (up < 0)
        return false;
    int top = up + 1;
    int e = col;
    while (e < v.w && inside(e, top))
        e++;
    if (e >= v.w)
        return false;
    *x = 10;
    *y = top + 2;
    *w = e - 9;
    *h = (start - up) - 2;
    return true;
}

bool findChatRegion(int* x, int* y, int* w, int* h) {
    CaptureView v = captureView();
    if (!v.px || v.w < 27 || v.h < 34)
        return false;
    int sx = v.w - 27, sy = v.h - 34;
    int yt = sy;
    while (yt >= 0 && redAt(v, sx, yt) > 237)
        yt--;
    int xl = sx;
    while (xl >= 0 && redAt(v, xl, sy) > 237)
        xl--;
    if (yt < 0 || xl < 0)
        return false;
    *x = xl + 3;
    *y = yt + 3;
    *w = sx - xl - 2;
    *h = sy - yt - 4;
    return true;
}
