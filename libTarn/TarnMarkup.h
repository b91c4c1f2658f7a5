// Markup text: plain UI text with inline images ("[img]path[/img]", with an
// optional size "=WxH", "=*xH" or "=Wx*" in 24ths of the text size), links
// ("[url]address[/url]", opened when clicked), a literal bracket
// ("[bracket]"), tab stops, optional word wrap, alignment in a box and
// shrinking to a width. Unclosed tags print as text. Main thread only; not
// re-entrant (one shared segment table).
#pragma once

#include "utilTypes.h"

#include <functional>

class TarnFont;
struct TarnFontStyle;
struct TarnTile;

// The extent of the last print: the top-left corner and the widest line.
struct TarnMarkupDims {
    float min_x, min_y;  // start at the largest float
    float width;
    float total_height;
};

// Flags of TarnMarkupDisplay.
enum TarnMarkupFlags : int {
    MARKUP_ALIGN_HCENTER = 1,
    MARKUP_ALIGN_RIGHT = 2,
    MARKUP_ALIGN_VCENTER = 4,
    MARKUP_ALIGN_BOTTOM = 8,
    MARKUP_SHRINK = 16,  // squeeze a line wider than width to width
    MARKUP_WRAP = 32,    // wrap at width, between words
};

// The look and box of a markup text; caller-owned.
struct TarnMarkupDisplay {
    TarnFont* font;                   // null: the default font
    TarnFontStyle* text_style;        // null: the font's default style
    float size_x, size_y;             // text size in pixels; 0 means 22
    int flags;                        // TarnMarkupFlags
    float width, height;              // the box of alignment, shrinking and wrapping
    float wrap_indent;                // added to the left edge of every line after the first
    TarnFontStyle* link_style;        // null: colour 0x8080FFFF
    TarnFontStyle* link_hover_style;  // null: colour 0x6060FFFF
    TarnMarkupDims dims;              // written by every print
};

// Lays out and draws text at (x, y, z) (a null display means size 24 and
// nothing else); a clicked link is opened with tarnUIOpenURL. Returns the
// total height. text must not be null.
float tarnMarkupPrint(TarnMarkupDisplay* display, float x, float y, float z, const char* text);
// Formats printf-style, then tarnMarkupPrint. Outside text must come in only
// as a "%s" argument.
float tarnMarkupPrintf(TarnMarkupDisplay* display, float x, float y, float z, const char* format, ...)
    UTIL_PRINTF(5, 6);
// Lays text out without drawing or input and fills dims. dims and text must
// not be null.
void tarnMarkupGetDims(TarnMarkupDims* dims, TarnMarkupDisplay* display, const char* text);

// Where markup images come from: tarnUIGetTexture unless replaced (a test or
// fuzz seam; an empty function restores the default). The result may be null.
void tarnMarkupSetImageLoader(std::function<TarnTile*(const char* path)> loader);
