// The font description text: one FontInfo record in the struct text form that
// the engine's font loader reads, with one CharInfo block per glyph.
#pragma once

#include <string>
#include <vector>

// One CharInfo block; the fields in the order the loader's table lists them.
struct FontDescGlyph {
    unsigned c = 0;   // code point
    float x0 = 0;     // rectangle's left edge on its page, in texels
    float y0 = 0;     // rectangle's top edge, counted from the page's top row
    float yoffs = 0;  // quad's offset below the line's top
    float xpad = 0;   // advance minus w
    float sc = 1;     // texels per font unit
    int w = 0;        // rectangle size in texels
    int h = 0;
    int imgIdx = 0;  // page index
};

// The record's own fields.
struct FontDescHeader {
    int font_size = 0;
    int imageW = 0;
    int imageH = 0;
    int spread = 0;
    int noFilter = 0;
    int channels = 0;
};

// The description text: a "//" line per entry of comment first, then the
// CharInfo blocks in the order given (callers sort them by c), then the
// header fields and the closing "End". Floats use a '.' decimal point
// whatever the locale.
std::string fontDescText(const FontDescHeader& header, const std::vector<FontDescGlyph>& glyphs,
                         const std::vector<std::string>& comment);
