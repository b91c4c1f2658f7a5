// The default font generator: renders a face's glyphs into one page of signed
// distance fields and writes the page, its description and the face's licence.
#pragma once

#include "fontDesc.h"

#include <cstdint>
#include <vector>

class FontFace;

// How the default font is rendered and laid out.
struct FontgenSettings {
    int pixel_size = 27;  // pixels per em: DejaVu Sans' ascender plus descender is then about font_size
    int font_size = 32;   // line height in texels
    int spread = 8;       // reach of the distance field in texels
    int supersample = 8;  // masks are rendered this many times finer, then reduced
    int gap = 20;         // between rectangles: both fields' reach plus room for the glow offset
    int margin = 12;      // from the page edges
    int max_page = 1024;  // largest page side the engine accepts for this font
};

// A built font: the description and its one 8-bit grey page.
struct FontgenResult {
    FontDescHeader header;
    std::vector<FontDescGlyph> glyphs;  // ascending c
    std::vector<uint8_t> page;          // header.imageW * header.imageH bytes
};

// The code points of the default font in ascending order: ASCII 32-126,
// U+00A0-U+00FF, the dashes, quotes, bullet, ellipsis and euro sign, and U+FFFD.
std::vector<unsigned> fontgenCodePoints();

// Renders every code point of codes that the face has (others are skipped with
// a warning on standard error; the space is always written) and packs them onto
// one page. False when they do not fit a page of settings.max_page a side.
bool fontgenBuild(const FontFace& face, const std::vector<unsigned>& codes, const FontgenSettings& settings,
                  FontgenResult* out);

// Builds the default font from the face file and writes "palanquin32.txt",
// "palanquin32.png" and "LICENSE-<face file name without extension>.txt" (a
// copy of licence_path) into out_dir, which is made when missing. False, with
// a message on standard error, on any failure.
bool fontgenRun(const char* face_path, const char* licence_path, const char* out_dir);
