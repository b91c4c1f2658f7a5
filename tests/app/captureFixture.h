// Captures drawn by hand for the screen-reader tests that need no display: a
// buffer in the capture's layout (words 0xF0RRGGBB, rows bottom-up) and the
// installer that makes a window-order picture the program's capture.
#pragma once

#include "ScreenReaderCapture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

// A capture word of the colour (r, g, b).
inline u32 rgb(int r, int g, int b) {
    return 0xF0000000u | (u32)r << 16 | (u32)g << 8 | (u32)b;
}

// A capture in the buffer's layout that tests draw into.
struct Capture {
    int w, h;
    std::vector<u32> px;
    Capture(int width, int height, u32 fill) : w(width), h(height), px((size_t)width * height, fill) {}
    CaptureView view() const { return CaptureView{px.data(), w, h}; }
    // The word at window position (x, y), rows counted from the top.
    u32& at(int x, int y) { return px[(size_t)(h - 1 - y) * w + x]; }
    // Buffer row `row` counts from the bottom, as the plant finder's rows do.
    void set(int x, int row, u32 c) { px[(size_t)row * w + x] = c; }
    // A rectangle in window coordinates.
    void fill(int x, int y, int rw, int rh, u32 c) {
        for (int j = y; j < y + rh; j++)
            for (int i = x; i < x + rw; i++)
                at(i, j) = c;
    }
};

// Installs a w x h picture given in window order (0xRRGGBB, rows from the
// top) as the capture buffer, as a capture would: the strip of the old
// capture stops being valid and the capture's version moves on.
inline void installCapture(int w, int h, const u32* window_px) {
    resetScreenReaderGlobals();
    screen_image = (u32*)malloc(std::max((size_t)w * h * 4, (size_t)4));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            screen_image[(size_t)(h - 1 - y) * w + x] = 0xF0000000u | window_px[(size_t)y * w + x];
    cap_w = screen_w = w;
    cap_h = screen_h = h;
    screen_image_size = (s64)w * h * 4;
    screen_image_version++;
}
