// Shared between the text-reading sources: how they read the stripped buffer.
#pragma once

#include "ScreenReaderText.h"

// The pixels text reading reads: the stripped buffer when it has the
// capture's size, else zeros (solid ink) over the capture's area. Pixels
// outside read blank.
struct TextPixels {
    u32* px;  // null: every pixel inside reads 0
    int w, h;
    u32 at(s64 x, s64 y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0xFFFFFFFFu;
        return px ? px[(size_t)(h - 1 - y) * (size_t)w + (size_t)x] : 0;
    }
};

// The stripped buffer as text reading reads it (see TextPixels).
TextPixels textPixels();

// The solid and edge masks of column x over rows top .. top + 12 (bit j is
// row top + j): by the high nibble of each channel a pixel is blank when all
// three are 0xF, edge when any lies in 0x1..0xE, else solid.
void textColumnMasks(const TextPixels& px, s64 x, s64 top, int* solid, int* edge);

// Loads the chosen character file when it is not the loaded one or nothing is
// loaded. False when no file was chosen ("No character file chosen\n" is
// printed the first time).
bool textEnsureTemplates();
