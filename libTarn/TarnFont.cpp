// Bitmap fonts: loading, glyph lookup and styles. The drawing, measuring and
// wrapping bodies are being filled in; until then they draw nothing.
#include "TarnFont.h"

#include "utilParser.h"

const TarnFontStyle tarn_font_default_style = {0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0};

ParseInfo parse_FontCharInfo[] = {
    PARSE_ROW(FontCharInfo, "c", PARSER_INT, c),
    PARSE_ROW(FontCharInfo, "x0", PARSER_FLOAT, x0),
    PARSE_ROW(FontCharInfo, "y0", PARSER_FLOAT, y0),
    PARSE_ROW(FontCharInfo, "yoffs", PARSER_FLOAT, yoffs),
    PARSE_ROW(FontCharInfo, "xpad", PARSER_FLOAT, xpad),
    PARSE_ROW(FontCharInfo, "sc", PARSER_FLOAT, sc),
    PARSE_ROW(FontCharInfo, "w", PARSER_INT, w),
    PARSE_ROW(FontCharInfo, "h", PARSER_INT, h),
    PARSE_ROW(FontCharInfo, "imgIdx", PARSER_INT, imgIdx),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_FontInfo[] = {
    PARSE_ROW_STRUCTARRAY(FontInfo, "CharInfo", CharInfo, parse_FontCharInfo),
    PARSE_ROW(FontInfo, "font_size", PARSER_INT, font_size),
    PARSE_ROW(FontInfo, "imageW", PARSER_INT, imageW),
    PARSE_ROW(FontInfo, "imageH", PARSER_INT, imageH),
    PARSE_ROW(FontInfo, "spread", PARSER_INT, spread),
    PARSE_ROW(FontInfo, "noFilter", PARSER_INT, noFilter),
    PARSE_ROW(FontInfo, "channels", PARSER_INT, channels),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

ParseInfo parse_TarnFontStyle[] = {
    PARSE_ROW(TarnFontStyle, "outline_width", PARSER_FLOAT, outline_width),
    PARSE_ROW(TarnFontStyle, "outline_color", PARSER_INT, outline_color),
    PARSE_ROW(TarnFontStyle, "glow_xoffs", PARSER_FLOAT, glow_xoffs),
    PARSE_ROW(TarnFontStyle, "glow_yoffs", PARSER_FLOAT, glow_yoffs),
    PARSE_ROW(TarnFontStyle, "glow_inner", PARSER_FLOAT, glow_inner),
    PARSE_ROW(TarnFontStyle, "glow_outer", PARSER_FLOAT, glow_outer),
    PARSE_ROW(TarnFontStyle, "glow_color", PARSER_INT, glow_color),
    PARSE_ROW(TarnFontStyle, "color", PARSER_INT, color),
    PARSE_ROW(TarnFontStyle, "colorUR", PARSER_INT, colorUR),
    PARSE_ROW(TarnFontStyle, "colorLR", PARSER_INT, colorLR),
    PARSE_ROW(TarnFontStyle, "colorLL", PARSER_INT, colorLL),
    PARSE_ROW(TarnFontStyle, "color_mode", PARSER_INT, color_mode),
    PARSE_ROW_END("End"),
    PARSE_ROW_NULL,
};

TarnShader* fontNoShaderFunc(TarnTile*, int, int*) { return nullptr; }
TarnShader* fontAAGetShaderFunc(TarnTile*, int, int*) { return nullptr; }
TarnShader* fontOutlineGetShaderFunc(TarnTile*, int, int*) { return nullptr; }
TarnShader* fontGlowGetShaderFunc(TarnTile*, int, int*) { return nullptr; }
TarnShader* fontOutlineGlowGetShaderFunc(TarnTile*, int, int*) { return nullptr; }

int fontCharInfoCompare(const void* key, const void* elem) {
    return (int)(intptr_t)key - (*(const FontCharInfo* const*)elem)->c;
}

TarnFont::TarnFont() : default_style(tarn_font_default_style), applied_style(tarn_font_default_style) {}
TarnFont::~TarnFont() { fontCleanup(); }
bool TarnFont::TarnFontCreate(const char*, bool) { return false; }
void TarnFont::fontCleanup() {}
FontCharInfo* TarnFont::infoFromChar(unsigned) { return nullptr; }
FontCharInfo* TarnFont::infoFromCharUnicode(unsigned) { return nullptr; }
void TarnFont::FontApplyStyle(const TarnFontStyle* style) { applied_style = style ? *style : default_style; }
void TarnFont::fontDetermineShader() {}
float TarnFont::DrawScaled(const TarnFontStyle*, float, float, float, float, float, float, const char*) { return 0; }
int TarnFont::DrawSized(const TarnFontStyle*, float, float, float, float, float, const char*, float) { return 0; }
float TarnFont::DrawScaledW(const TarnFontStyle*, float, float, float, float, float, float, const wchar_t*) { return 0; }
int TarnFont::DrawSizedColor(const TarnFontStyle*, float, float, float, float, float, int, const char*, float) { return 0; }
int TarnFont::DrawSizedColorW(const TarnFontStyle*, float, float, float, float, float, int, const wchar_t*, float) { return 0; }
int TarnFont::DrawSizedf(const TarnFontStyle*, float, float, float, float, float, const char*, ...) { return 0; }
int TarnFont::DrawSizedf(const TarnFontStyle*, float, float, float, float, float, float, const char*, ...) { return 0; }
int TarnFont::DrawSizedColorf(const TarnFontStyle*, float, float, float, float, float, int, const char*, ...) { return 0; }
int TarnFont::DrawSizedColorf(const TarnFontStyle*, float, float, float, float, float, int, float, const char*, ...) { return 0; }
float TarnFont::DrawScaledWrapped(const TarnFontStyle*, float, float, float, float, float, float, float, float, const char*) { return 0; }
int TarnFont::DrawSizedColorWrapped(const TarnFontStyle*, float, float, float, float, float, float, float, int, const char*, float) { return 0; }
float TarnFont::DrawScaledWrappedW(const TarnFontStyle*, float, float, float, float, float, float, float, float, const wchar_t*) { return 0; }
int TarnFont::DrawAlignedSized(const TarnFontStyle*, float, float, float, float, float, int, int, int, const char*, float) { return 0; }
int TarnFont::DrawAlignedSizedf(const TarnFontStyle*, float, float, float, float, float, int, int, int, float, const char*, ...) { return 0; }
int TarnFont::DrawAlignedSizedf(const TarnFontStyle*, float, float, float, float, float, int, int, int, const char*, ...) { return 0; }
float TarnFont::GetStringWidth(const TarnFontStyle*, float, const char*) { return 0; }
float TarnFont::GetStringWidthW(const TarnFontStyle*, float, const wchar_t*) { return 0; }
int TarnFont::GetStringWidthf(const TarnFontStyle*, float, const char*, ...) { return 0; }
float TarnFont::GetCharacterWidth(const TarnFontStyle*, float, unsigned) { return 0; }
float TarnFont::calcXAdvance(float) { return 0; }
int TarnFont::WrapLinesScaled(float, float, float, const char*, const TarnFontWordCallback&) { return 1; }
int TarnFont::WrapLines(float, float, float, const char*, const TarnFontWordCallback&) { return 1; }
int TarnFont::WrapLinesScaledW(float, float, float, const wchar_t*, const TarnFontWordCallback&) { return 1; }
int TarnFont::WrapLinesW(float, float, float, const wchar_t*, const TarnFontWordCallback&) { return 1; }

void tarnFontEnsureBinned(const char*) {}
void tarnFontStyleSetOutline(TarnFontStyle& s, float width, int color) {
    s.outline_width = width;
    s.outline_color = (u32)color;
}
void tarnFontStyleSetGlow(TarnFontStyle& s, float xoffs, float yoffs, float inner, float outer) {
    s.glow_xoffs = xoffs;
    s.glow_yoffs = yoffs;
    s.glow_inner = inner;
    s.glow_outer = outer;
}
TarnFontStyle* tarnFontStyleColored(int color) {
    static TarnFontStyle s = tarn_font_default_style;
    s.color = (u32)color;
    s.color_mode = 0;
    return &s;
}
TarnFontStyle* tarnFontStyleColored(const TarnFontStyle* base, int color) {
    static TarnFontStyle s;
    s = base ? *base : tarn_font_default_style;
    s.color = (u32)color;
    s.color_mode = 0;
    return &s;
}
TarnFontStyle* tarnFontStyleOutlined(float width, int color) {
    static TarnFontStyle s = tarn_font_default_style;
    tarnFontStyleSetOutline(s, width, color);
    return &s;
}
