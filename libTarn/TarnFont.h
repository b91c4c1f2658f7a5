// Bitmap fonts: a description file of glyph rectangles over distance-field
// page images, the glyph lookup with its fall-backs (look-alike ASCII letter,
// missing-glyph symbol), text styles (outline, glow, corner colours) and the
// shader chosen per page; drawing, measuring and word wrapping of UTF-8 and
// wide text. Main thread only; the style helpers return shared static records.
#pragma once

#include "utilTypes.h"

#include <functional>
#include <vector>

struct ParseInfo;
struct TarnTile;
class TarnShader;

// One glyph of a font description, in file order. sc is inverted at load.
struct FontCharInfo {
    int c;         // code point
    float x0, y0;  // top-left texel of the rectangle on its page (y0 from the top row)
    float yoffs;   // quad offset below the line's top, in texels
    float xpad;    // extra advance after the glyph, in texels
    float sc;      // texels per font unit in the file; its reciprocal after loading
    int w, h;      // rectangle size in texels
    int imgIdx;    // page index
};

// A whole font description file.
struct FontInfo {
    FontCharInfo** CharInfo;  // growable array, ascending c
    int font_size;            // pixel size the pages were rendered for
    int imageW, imageH;       // kept, not used
    int spread;               // reach of the distance field in texels
    int noFilter;             // non-zero: nearest sampling
    int channels;             // 1 or less: one-channel pages
};

extern ParseInfo parse_FontCharInfo[];
extern ParseInfo parse_FontInfo[];

// Text style. Distances are in 32nds of the font's font_size; colours 0xRRGGBBAA.
struct TarnFontStyle {
    float outline_width;
    u32 outline_color;
    float glow_xoffs;
    float glow_yoffs;
    float glow_inner;
    float glow_outer;
    u32 glow_color;
    u32 color;  // text colour, or the upper-left corner colour
    u32 colorUR;
    u32 colorLR;
    u32 colorLL;
    int color_mode;  // 0: color on all four corners; else the corner fields as they are
};

extern ParseInfo parse_TarnFontStyle[];
// All zero but color 0xFFFFFFFF.
extern const TarnFontStyle tarn_font_default_style;

// Bits of the alignment argument of the aligned draw calls.
enum FontAlignType {
    FONT_ALIGN_LEFT = 0,
    FONT_ALIGN_HCENTER = 1,
    FONT_ALIGN_RIGHT = 2,  // with HCENTER (3): left
    FONT_ALIGN_TOP = 0,
    FONT_ALIGN_VCENTER = 4,
    FONT_ALIGN_BOTTOM = 8,  // with VCENTER (12): top
    FONT_ALIGN_FIT = 16,    // shrink to the box width when wider
};

// Sort value that stands for the bottom of the drawn line (y + font_size x yscale).
constexpr float TARN_FONT_SORT_LINE_BOTTOM = -1e20f;

// Word callback of the wrapper: the word's x offset within the wrap area, its
// line from 0, and the word without the character that ended it (valid only
// during the call).
typedef std::function<void(float x, int line, const char* word)> TarnFontWordCallback;

// Size in texels of one page image, for checking glyph rectangles.
struct TarnFontPageSize {
    int w, h;
};

// Get-shader callbacks of the font pages: one pass each, one fixed shader.
TarnShader* fontNoShaderFunc(TarnTile* tile, int pass, int* num_passes);
TarnShader* fontAAGetShaderFunc(TarnTile* tile, int pass, int* num_passes);
TarnShader* fontOutlineGetShaderFunc(TarnTile* tile, int pass, int* num_passes);
TarnShader* fontGlowGetShaderFunc(TarnTile* tile, int pass, int* num_passes);
TarnShader* fontOutlineGlowGetShaderFunc(TarnTile* tile, int pass, int* num_passes);

// Comparison of the glyph binary searches: key is the code point passed by
// value in the pointer, elem points to a FontCharInfo*; negative, 0 or positive
// as the key lies below, at or above the glyph's c (never overflows).
int fontCharInfoCompare(const void* key, const void* elem);

class TarnFont {
public:
    FontInfo* font_info = nullptr;         // owned; null when nothing is loaded
    FontCharInfo* ascii_infos[128] = {};   // glyphs of codes 0-127, null where absent
    FontCharInfo* missing_info = nullptr;  // U+FFFD, else '?', else null
    TarnTile** tiles = nullptr;            // owned growable array, one per page
    float* tiles_state = nullptr;          // growable, one per page: sc last used in a draw
    TarnFontStyle default_style;           // all zero but color 0xFFFFFFFF
    TarnFontStyle applied_style;           // last applied, corner colours resolved
    float last_line_width = 0;             // last wrap's last line width plus one space

    // Empty font: draws nothing and measures 0 until TarnFontCreate succeeds.
    TarnFont();
    TarnFont(const TarnFont&) = delete;
    TarnFont& operator=(const TarnFont&) = delete;
    // Frees everything the font holds, as fontCleanup.
    ~TarnFont();

    // Loads the description at path (through the search folders) and its page
    // images "<base>.png" or "<base>_00.png", "<base>_01.png"... (base = path
    // up to its last '.'). Frees what the font held first. oversized lets pages
    // exceed 1,024 texels. False, with everything freed, when the description
    // does not parse, font_size or spread is 0 or less, path has no '.', no page
    // loads, or a numbered page exists but does not decode. Glyphs with a bad
    // page index, size, rectangle, float or code point are dropped with one
    // warning.
    bool TarnFontCreate(const char* path, bool oversized);
    // Takes over info (a parsed description, owned by the font from now on,
    // even on failure) with pages of the given sizes but no textures: glyph
    // checks, lookups, measuring and wrapping work as after TarnFontCreate;
    // drawing queues nothing. For tools and tests without a renderer. False
    // (everything freed) when info is null or font_size or spread is 0 or less.
    bool TarnFontCreateFromInfo(FontInfo* info, const std::vector<TarnFontPageSize>& pages, const char* name);
    // Frees the description, every page tile and both page arrays.
    void fontCleanup();

    // Glyph of a code point: direct for codes below 128 (null where absent),
    // else binary search, then the look-alike ASCII glyph (up to U+1F768),
    // then missing_info. Null on an empty font.
    FontCharInfo* infoFromChar(unsigned code);
    // The font's own glyph of exactly this code point, or null.
    FontCharInfo* infoFromCharUnicode(unsigned code);

    // Applies style (null: default_style) to the font and its pages: outline and
    // glow colours into the pages' parameters 1 and 2, applied_style, shaders.
    void FontApplyStyle(const TarnFontStyle* style);
    // Sets every page's get-shader callback from applied_style and the renderer.
    void fontDetermineShader();

    // Drawing. Positions and z are 2D camera units; y is the line's top. Scales
    // are multiples of font_size; the Sized calls take pixel sizes. A sort of
    // TARN_FONT_SORT_LINE_BOTTOM sorts by the line's bottom. A null style is
    // default_style; the Color calls copy tarn_font_default_style (or style)
    // and force color. Text is UTF-8 (malformed bytes draw as U+FFFD); a null
    // text draws nothing, except in the aligned calls, which draw "(null)".
    // Each returns the advance width (integers truncated toward zero); a zero
    // scale or an empty font draws nothing and returns 0.
    float DrawScaled(const TarnFontStyle* style, float x, float y, float z, float xscale, float yscale, float sort,
                     const char* text);
    int DrawSized(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, const char* text,
                  float sort = TARN_FONT_SORT_LINE_BOTTOM);
    float DrawScaledW(const TarnFontStyle* style, float x, float y, float z, float xscale, float yscale, float sort,
                      const wchar_t* text);
    int DrawSizedColor(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int color,
                       const char* text, float sort = TARN_FONT_SORT_LINE_BOTTOM);
    int DrawSizedColorW(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int color,
                        const wchar_t* text, float sort = TARN_FONT_SORT_LINE_BOTTOM);
    // printf-style forms: outside text must come in only as a "%s" argument.
    int DrawSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y,
                   const char* format, ...) UTIL_PRINTF(8, 9);
    int DrawSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, float sort,
                   const char* format, ...) UTIL_PRINTF(9, 10);
    int DrawSizedColorf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int color,
                        const char* format, ...) UTIL_PRINTF(9, 10);
    int DrawSizedColorf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int color,
                        float sort, const char* format, ...) UTIL_PRINTF(10, 11);

    // Wrapped drawing: words wrapped at wrap_width (every line after the first
    // starts at indent), lines font_size x yscale apart. Returns the height
    // used: lines x font_size x yscale (0 for a zero scale or an empty font).
    float DrawScaledWrapped(const TarnFontStyle* style, float x, float y, float z, float wrap_width, float indent,
                            float xscale, float yscale, float sort, const char* text);
    int DrawSizedColorWrapped(const TarnFontStyle* style, float x, float y, float z, float wrap_width, float indent,
                              float size_x, float size_y, int color, const char* text,
                              float sort = TARN_FONT_SORT_LINE_BOTTOM);
    float DrawScaledWrappedW(const TarnFontStyle* style, float x, float y, float z, float wrap_width, float indent,
                             float xscale, float yscale, float sort, const wchar_t* text);

    // Draws in the box (x, y, box_w, box_h) aligned by the FontAlignType bits
    // in align; FONT_ALIGN_FIT shrinks a wider text to the box. A box 0 or less
    // wide with FONT_ALIGN_FIT draws nothing and returns 0.
    int DrawAlignedSized(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int align,
                         int box_w, int box_h, const char* text, float sort = TARN_FONT_SORT_LINE_BOTTOM);
    int DrawAlignedSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int align,
                          int box_w, int box_h, float sort, const char* format, ...) UTIL_PRINTF(12, 13);
    int DrawAlignedSizedf(const TarnFontStyle* style, float x, float y, float z, float size_x, float size_y, int align,
                          int box_w, int box_h, const char* format, ...) UTIL_PRINTF(11, 12);

    // Measuring, with the same advances as drawing (style applied first; tabs
    // are not special here). 0 for a null or empty text or an empty font.
    float GetStringWidth(const TarnFontStyle* style, float size, const char* text);
    float GetStringWidthW(const TarnFontStyle* style, float size, const wchar_t* text);
    int GetStringWidthf(const TarnFontStyle* style, float size, const char* format, ...) UTIL_PRINTF(4, 5);
    // Advance of one character at pixel size size; 0 when the font has no glyph.
    float GetCharacterWidth(const TarnFontStyle* style, float size, unsigned code);
    // Extra advance per glyph that the applied style's outline or glow adds.
    float calcXAdvance(float xscale);

    // Splits text into words and lines at width (lines after the first start at
    // indent) and reports each word to word_cb (may be empty); returns the
    // number of lines, at least 1. Every line takes at least one character, so
    // it ends for any width. Uses the style applied last. A null text is "".
    int WrapLinesScaled(float width, float indent, float xscale, const char* text, const TarnFontWordCallback& word_cb);
    // WrapLinesScaled with xscale = size / font_size.
    int WrapLines(float width, float indent, float size, const char* text, const TarnFontWordCallback& word_cb);
    // Wide forms: line counting only; a non-empty word_cb fails a check.
    int WrapLinesScaledW(float width, float indent, float xscale, const wchar_t* text,
                         const TarnFontWordCallback& word_cb);
    int WrapLinesW(float width, float indent, float size, const wchar_t* text, const TarnFontWordCallback& word_cb);
    // Width of the last wrap's last line plus one space advance.
    float LastLineWidth() const { return last_line_width; }

private:
    // Loads the page tiles named after path; false when none loads or a
    // numbered page exists but does not load.
    bool loadPages(const char* path, bool oversized);
    // Fills ascii_infos and missing_info from the glyph array.
    void fillLookups();
    // True when font_size and spread are above 0; else prints why.
    bool checkHeader(const char* name);
    // Drops glyphs the pages cannot show, inverts sc, fills the lookups and
    // applies the default style.
    void finishLoad(const char* name, const std::vector<TarnFontPageSize>& pages);
    // The glyph drawn, measured or wrapped for code: infoFromChar, then the
    // glyph of code 13; null when the character is skipped.
    FontCharInfo* glyphForText(unsigned code);
    // Advance of glyph g at xscale with the style's extra advance pad_adv.
    static float glyphAdvance(const FontCharInfo* g, float xscale, float pad_adv) {
        return ((float)g->w + g->xpad) * xscale * g->sc + pad_adv;
    }
};

// With the font_bin option on, makes sure the bin cache holds path's parsed
// description; otherwise does nothing.
void tarnFontEnsureBinned(const char* path);

// Style helpers.
void tarnFontStyleSetOutline(TarnFontStyle& s, float width, int color);
// Sets the glow geometry; glow_color stays.
void tarnFontStyleSetGlow(TarnFontStyle& s, float xoffs, float yoffs, float inner, float outer);
// A shared static style (first use: all zero, color white) with color set and
// color_mode 0; overwritten by the next call.
TarnFontStyle* tarnFontStyleColored(int color);
// A copy of base (null: tarn_font_default_style) in a second static record,
// the one the Color draw calls use, with color set and color_mode 0.
TarnFontStyle* tarnFontStyleColored(const TarnFontStyle* base, int color);
// A third static style (first use: all zero, color white) with the outline set.
TarnFontStyle* tarnFontStyleOutlined(float width, int color);
