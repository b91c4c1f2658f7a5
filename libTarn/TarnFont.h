// Text drawing with the default font. Today only the entry point other
// modules call; it draws nothing until the font renderer exists.
#pragma once

#include "utilTypes.h"

struct TarnFontStyle;

// Formats the text printf-style and draws it at (x, y, z) in the current
// camera's units, 22 pixels times scale_x wide and 22 times scale_y high, in
// colour 0xRRGGBBAA (null style: the UI style). Returns the drawn width; for
// now nothing is drawn and the width is 0.
int prnt(const TarnFontStyle* style, int x, int y, int z, float scale_x, float scale_y, int colour,
         const char* format, ...) UTIL_PRINTF(8, 9);
