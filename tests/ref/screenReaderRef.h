// Plain transcriptions of the screen reader's scans, kept as the reference
// the fast paths are compared with: every position in order, no shortcuts.
#pragma once

#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"

namespace ref {

bool imageMatchesAt(const CaptureView& v, const NeedleView& n, int x, int y, int tol);
// Tries every position row by row from the top, each row from the left.
bool findImage(const CaptureView& v, const NeedleView& n, int* x, int* y, int tol);
// Repairs negative corners with the warning, then tries every position whose
// needle lies inside the range.
bool findImageInRange(const CaptureView& v, const NeedleView& n, int* x, int* y, int rx, int ry, int rw, int rh,
                      int tol);
// Walks every ring from 0 up to the radius, stopping after ring m once m + 1
// is not below the best squared distance.
bool findNearestPixel(const CaptureView& v, u32 colour, int* x, int* y, bool useRgb, bool useHue, int radius,
                      int rgbTolerance, int hueTolerance);

}  // namespace ref
