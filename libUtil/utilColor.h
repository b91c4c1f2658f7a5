// Colours: darkening and blending of packed colours, conversions between the
// packed word and byte colours, and RGB/HSV conversions with the HSV shift used
// to tint particles.
//
// Two forms:
// - the packed colour, a u32 0xRRGGBBAA (red in the high byte, alpha in the low);
// - the byte colour, the bytes red, green, blue, alpha in this order in memory
//   (`Color`, or a u8[4]); on a little-endian machine the byte colour of the
//   packed 0xRRGGBBAA reads as the word 0xAABBGGRR.
// HSV triples are float[3]: hue in degrees (0 up to 360, -1 for a grey),
// saturation and value 0..1. RGB floats are 0..1. Byte results keep the low 8
// bits of the truncated value: out-of-range values wrap, they are not clamped.
#pragma once

#include "utilTypes.h"

// A byte colour, passed by value as one 32-bit word.
typedef union Color {
    u8 rgba[4];   // red, green, blue, alpha
    u32 integer;  // the four bytes read as one native word
} Color;

extern "C" {

// Byte colours (255, 255, 255, 255), (0, 0, 0, 255), (255, 0, 0, 255),
// (0, 255, 0, 255) and (0, 0, 255, 255).
extern const Color color_white;
extern const Color color_black;
extern const Color color_red;
extern const Color color_green;
extern const Color color_blue;

// Red, green and blue of the byte colour c times f (truncated, low 8 bits
// kept); alpha unchanged.
Color colorDarken(Color c, float f);
// The three colour bytes of the packed c times f (truncated, low 8 bits kept);
// the alpha byte (the low byte) unchanged.
u32 colorIntDarken(u32 c, float f);
// Each of the four bytes of the packed a and b: a + (b - a) * t, truncated toward
// zero, low 8 bits kept. t outside 0..1 extrapolates.
u32 colorIntLerp(u32 a, u32 b, float t);
// The byte colour of the packed c (bytes 0xRR, 0xGG, 0xBB, 0xAA in memory).
Color colorFromInt(u32 c);
// Returns c unchanged.
u32 colorFromARGBInt(u32 c);
// RGB floats to HSV. A grey (max equal to min) gives h = -1 and s = 0. All
// pointers must be non-null.
void RGBtoHSV(float* h, float* s, float* v, float r, float g, float b);
// HSV to RGB floats (h in degrees; h of 360 up to 720 wraps once). All pointers
// must be non-null.
void HSVtoRGB(float* r, float* g, float* b, float h, float s, float v);
// HSV of the three colour bytes of rgba divided by 255; alpha ignored.
void RGBAtoHSV(const u8 rgba[4], float hsv[3]);
// RGB of hsv, each channel (int)(255 * value) stored as a byte (low 8 bits);
// alpha set to 255.
void HSVtoRGBA(const float hsv[3], u8 rgba[4]);
// Shifts the byte colour rgba in place by shift = (hue delta in degrees,
// saturation factor, value factor); the hue wraps into 0..360, nothing else is
// clamped; alpha is kept. The shift (0, 1, 1) leaves the colour untouched.
void HSVshift(u8 rgba[4], const float shift[3]);

}  // extern "C"
