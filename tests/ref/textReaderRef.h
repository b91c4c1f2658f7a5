// Plain transcription of text reading, kept as the reference the program's
// reader is compared with: every pixel classified where it is read, every
// row of the line detector counted afresh, every template filtered from the
// whole table. Pixels outside the buffer read blank.
#pragma once

#include "ScreenReaderCapture.h"
#include "ScreenReaderText.h"

#include <string>
#include <vector>

namespace ref {

// A stripped buffer owned by the caller: w by h words, rows bottom-up.
struct StripBuffer {
    std::vector<u32> px;
    int w = 0, h = 0;
};

// One line read: its text and where it starts.
struct TextLine {
    int x, y;
    std::string text;
};

// Strips region (x, y, w, h) of the capture view into out with the given
// ranges (0xRRGGBB min and max); out is made the capture's size and zeroed
// when its size differs. False for a region that does not lie inside.
bool stripRegion(const CaptureView& capture, StripBuffer* out, int x, int y, int w, int h, u32 invertMin, u32 invertMax,
                 u32 backgroundMin, u32 backgroundMax);
// Reads one line of glyphs from column *x, top row top, over width columns;
// *x moves to the first glyph. False when nothing was read.
bool parseTextLine(StripBuffer* buf, const std::vector<CharTemplate>& templates, int* x, int top, int width,
                   std::string* text);
// Every line of region (x, y, w, h), found by the baseline rule.
std::vector<TextLine> parseTextRegion(StripBuffer* buf, const std::vector<CharTemplate>& templates, int x, int y, int w,
                                      int h);

}  // namespace ref
