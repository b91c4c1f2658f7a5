// Image and pixel search over the capture: the needle scans
// (ScreenReaderSearch.cpp), their TarnImage forms behind srFindImage and the
// images made from the capture (ScreenReaderImage.cpp), and the pixel
// questions (ScreenReaderPixels.cpp; the live display's pixel in
// ScreenReaderPixelsLinux.cpp and platform/windows/app/ScreenReaderPixelsWin.cpp).
// Main thread only.
#pragma once

#include "ScreenReaderCapture.h"
#include "utilTypes.h"

struct TarnImage;

// A search image: RGBA bytes, rows bottom-up, alpha ignored.
struct NeedleView {
    const u8* rgba;
    int w, h;
};

// RGB and hue distance between a capture word and a colour 0x..RRGGBB.
int rgbDistance(u32 screen_word, u32 rgb);
int hueDistance(u32 screen_word, u32 rgb);
// The largest difference in any one channel that a pixel within RGB distance
// tol can have: floor(sqrt(tol)), at most 255; 0 for tol 0 or less. The
// vector scans reject on it before computing distances.
int rgbChannelBound(int tol);

// Whether the needle matches with its top-left corner at (x, y): false when it
// does not lie inside view (negative x or y included), true when its height is
// 0 or less, else every pixel's RGB distance is at most tol.
bool needleMatchesAt(const CaptureView& view, const NeedleView& n, int x, int y, int tol);
// First match in row-major order from the top-left over the whole view; false
// when none (an empty view or a needle larger than it).
bool needleFind(const CaptureView& view, const NeedleView& n, int* x, int* y, int tol);
// First match lying wholly inside the range (rx, ry, rw, rh), row-major from
// the top; negative corners are repaired with the printed warning.
bool needleFindInRange(const CaptureView& view, const NeedleView& n, int* x, int* y, int rx, int ry, int rw, int rh,
                       int tol);
// Forces the scalar search and the capture's plain row conversion (also
// PICKWELL_SCALAR=1 at start); false restores the vector paths where the
// processor has them.
void searchForceScalar(bool scalar);
// Whether the vector paths are in use.
bool searchVectorActive();

// ---- TarnImage forms (ScreenReaderImage.cpp) ---------------------------------

// The TarnImage forms of the searches; the image must be RGBA (check).
bool imageMatchesAt(const TarnImage* img, int x, int y, int tolerance);
bool findImage(const TarnImage* img, int* x, int* y, int tolerance);
bool findImageInRange(const TarnImage* img, int* x, int* y, int rx, int ry, int rw, int rh, int tolerance);
// Whether every pixel matches at (x, y). With best non-null every pixel is
// compared and *best is lowered to the largest distance when that is smaller.
bool diffScreen(const TarnImage* img, int x, int y, int tolerance, int* best = nullptr);
// The most pixels makeImage makes: 2^26, an image of 256 MB.
#define MAKE_IMAGE_MAX_PIXELS (1 << 26)
// A new RGBA image w by h of the capture (or stripped) region at (x, y);
// pixels outside the capture stay 0. Null when w or h is negative or w*h
// exceeds MAKE_IMAGE_MAX_PIXELS.
TarnImage* makeImage(int x, int y, int w, int h, bool fromStripped);

// ---- Pixels (ScreenReaderPixels.cpp) ------------------------------------------

// The display's pixel at screen (x, y) as 0xRRGGBBFF; 0 when it cannot be
// read (off the screen, no display).
u32 readPixel(int x, int y);
// The same at the capture rectangle's corner plus (x, y).
u32 readPixelWindowPos(int x, int y);
// The capture word at (x, y) clamped into the buffer, as 0xRRGGBBFF; 0 when
// there is no buffer.
u32 readPixelFromBuffer(int x, int y);
// Whether the capture pixel at (x, y) is within tolerance of colour
// (0xRRGGBBAA) by RGB or hue distance; false outside the capture.
bool rgbMatch(u32 colour, int x, int y, int tolerance);
bool hueMatch(u32 colour, int x, int y, int tolerance);
// First hue match in the square of the radius around (x, y), clamped into the
// capture, rows from the top; it replaces (x, y). False leaves them.
bool hueMatchInRadius(u32 colour, int* x, int* y, int radius, int tolerance);
// Keeps candidate (px, py) when its squared distance to (cx, cy) is within
// radius squared and below *best.
void foundIt(int cx, int cy, int px, int py, s64* best, int* bx, int* by, bool* found, int radius);
// Nearest pixel to (x, y) within radius matching the enabled tests (both off:
// any pixel); ties go to the first visited on the ring. False when none; on
// success (x, y) receive it.
bool findNearestPixel(u32 colour, int* x, int* y, bool useRgb, bool useHue, int radius, int rgbTolerance,
                      int hueTolerance);
// XORs a fresh grab of window rectangle (x, y, w, h) into the colour bytes of
// the buffer. Reports "Screen resized between xor and last readscreen." or
// "Rectangle extends beyond screen." (negative values too) through Errorf and
// returns false with the buffer unchanged; false also when the grab fails.
bool xorScreenRegion(int x, int y, int w, int h);
