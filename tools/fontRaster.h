// Plain FreeType rendering of one glyph: unhinted outlines rasterised as
// anti-aliased coverage at any pixel size. fontgen renders its supersampled
// masks through it, and tests use it as the reference a font page is compared
// against.
#pragma once

#include <cstdint>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

// Anti-aliased coverage of one glyph. Pixel (i, j) (column i, row j from the
// top) covers the square whose left edge is left + i pixels right of the pen
// and whose top edge is top - j pixels above the baseline.
struct GlyphCoverage {
    int left = 0;   // column of the bitmap's left edge, relative to the pen
    int top = 0;    // row of the bitmap's top edge, above the baseline
    int width = 0;  // 0 for a glyph without ink (a blank)
    int rows = 0;
    std::vector<uint8_t> pixels;  // width * rows bytes, 0 outside .. 255 fully covered
    double advance = 0;           // unhinted horizontal advance in pixels
};

// One font face open through FreeType; closed with the object.
class FontFace {
public:
    FontFace() = default;
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Opens the first face of the font file; false (message on standard error)
    // when FreeType cannot read it. Call once.
    bool open(const char* path);
    // True when the face maps the code point to a glyph.
    bool hasChar(unsigned code) const;
    // The face's ascender and descender (negative below the baseline) in
    // pixels at pixel_size pixels per em, unrounded.
    double ascender(int pixel_size) const;
    double descender(int pixel_size) const;
    // Renders the glyph of code unhinted at pixel_size pixels per em into out,
    // with the pen shift_x pixels (a fraction) right of the origin, so that a
    // glyph at a fractional pen position lands on whole pixels. False when the
    // face lacks the code point or FreeType fails.
    bool render(unsigned code, int pixel_size, GlyphCoverage* out, double shift_x = 0) const;

private:
    FT_LibraryRec_* library_ = nullptr;
    FT_FaceRec_* face_ = nullptr;
};
