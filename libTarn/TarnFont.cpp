// Bitmap fonts: loading the description and its pages, the glyph lookup with
// its fall-backs, styles and the shader of each page.
#include "TarnFont.h"

#include "TarnGraphics.h"
#include "TarnOptions.h"
#include "TarnTile.h"
#include "TarnUnicode.h"
#include "TarnRenderer.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilBinLoader.h"
#include "utilFile.h"
#include "utilParser.h"
#include "utilStrSafe.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

TarnShader* fontNoShaderFunc(TarnTile*, int, int*) {
    return nullptr;
}
TarnShader* fontAAGetShaderFunc(TarnTile*, int, int*) {
    return FontAAShader;
}
TarnShader* fontOutlineGetShaderFunc(TarnTile*, int, int*) {
    return FontAAOutlineShader;
}
TarnShader* fontGlowGetShaderFunc(TarnTile*, int, int*) {
    return FontAAGlowShader;
}
TarnShader* fontOutlineGlowGetShaderFunc(TarnTile*, int, int*) {
    return FontAAOutlineGlowShader;
}

int fontCharInfoCompare(const void* key, const void* elem) {
    // Compared as 64-bit values so that no pair of codes overflows the difference.
    long long d = (long long)(intptr_t)key - (long long)(*(const FontCharInfo* const*)elem)->c;
    return d < 0 ? -1 : d > 0;
}

namespace {

// Largest glyph rectangle side and largest float magnitude a glyph may hold.
const int MAX_GLYPH_SIDE = 1 << 16;
const float MAX_GLYPH_FLOAT = 1e6f;
const unsigned MAX_CODE_POINT = 0x10FFFF;

bool floatInRange(float v) {
    return std::isfinite(v) && std::fabs(v) <= MAX_GLYPH_FLOAT;
}

// Why glyph g cannot be drawn from pages of these sizes, or null when it can.
const char* glyphFault(const FontCharInfo* g, const std::vector<TarnFontPageSize>& pages) {
    if (g->c < 0 || (unsigned)g->c > MAX_CODE_POINT)
        return "code point out of range";
    if (g->imgIdx < 0 || g->imgIdx >= (int)pages.size())
        return "page index out of range";
    if (g->w < 0 || g->h < 0 || g->w > MAX_GLYPH_SIDE || g->h > MAX_GLYPH_SIDE)
        return "size out of range";
    if (!floatInRange(g->x0) || !floatInRange(g->y0) || !floatInRange(g->yoffs) || !floatInRange(g->xpad) ||
        !floatInRange(g->sc) || !(g->sc == 0 || std::fabs(g->sc) >= 1.0f / MAX_GLYPH_FLOAT))
        return "value out of range";
    const TarnFontPageSize& page = pages[g->imgIdx];
    if (g->w > 0 && g->h > 0 &&
        (g->x0 < 0 || g->y0 < 0 || g->x0 + (float)g->w > (float)page.w || g->y0 + (float)g->h > (float)page.h))
        return "rectangle outside its page";
    return nullptr;
}

// Drops (and frees) every glyph that glyphFault refuses, with one warning each.
void dropFaultyGlyphs(FontInfo* info, const std::vector<TarnFontPageSize>& pages, const char* name) {
    FontCharInfo** kept = nullptr;
    int n = _arrayGetSize(&info->CharInfo);
    for (int i = 0; i < n; i++) {
        FontCharInfo* g = info->CharInfo[i];
        if (const char* fault = glyphFault(g, pages)) {
            printf_wrapped("warning: font %s: glyph %d dropped: %s\n", name, g->c, fault);
            free(g);
        } else {
            _arrayAdd(&kept, g);
        }
    }
    _arrayDestroy(&info->CharInfo);
    info->CharInfo = kept;
}

void warnIfUnsorted(const FontInfo* info, const char* path) {
    int n = _arrayGetSize(&info->CharInfo);
    for (int i = 1; i < n; i++) {
        if (info->CharInfo[i]->c < info->CharInfo[i - 1]->c) {
            printf_wrapped("warning: font %s: CharInfo not in ascending order of c\n", path);
            return;
        }
    }
}

// The glyphs' sc becomes texels-per-unit's reciprocal, so that drawing multiplies.
void invertGlyphScales(FontInfo* info) {
    int n = _arrayGetSize(&info->CharInfo);
    for (int i = 0; i < n; i++) {
        FontCharInfo* g = info->CharInfo[i];
        g->sc = g->sc == 0 ? 1.0f : 1.0f / g->sc;
    }
}

void colorToFloats(u32 c, float out[4]) {
    out[0] = (float)((c >> 24) & 0xFF) / 255.0f;
    out[1] = (float)((c >> 16) & 0xFF) / 255.0f;
    out[2] = (float)((c >> 8) & 0xFF) / 255.0f;
    out[3] = (float)(c & 0xFF) / 255.0f;
}

}  // namespace

TarnFont::TarnFont() : default_style(tarn_font_default_style), applied_style(tarn_font_default_style) {}

TarnFont::~TarnFont() {
    fontCleanup();
}

void TarnFont::fontCleanup() {
    if (font_info) {
        parserDestroy(font_info, parse_FontInfo, true);
        font_info = nullptr;
    }
    int n = _arrayGetSize(&tiles);
    for (int i = 0; i < n; i++)
        delete tiles[i];
    _arrayDestroy(&tiles);
    _array32Destroy(&tiles_state);
    memset(ascii_infos, 0, sizeof(ascii_infos));
    missing_info = nullptr;
}

bool TarnFont::loadPages(const char* path, bool oversized) {
    TarnTileCreateOptions options;
    options.tile_width = options.tile_height = -1;
    options.min_filter = options.mag_filter = font_info->noFilter ? Filter_Nearest : Filter_Linear;
    options.num_layers = 1;
    options.get_shader = fontAAGetShaderFunc;
    options.alpha_only = font_info->channels <= 1;
    options.oversized = oversized;

    char image_name[4096];
    strcpy_s(image_name, path);
    char* dot = strrchr(image_name, '.');
    if (!dot) {
        printf_wrapped("Font %s: the name has no extension, so its pages cannot be named\n", path);
        return false;
    }
    *dot = 0;
    std::string base = image_name;
    std::string single = base + ".png";
    if (fileExists(single.c_str())) {
        if (TarnTile* tile = TarnTile::CreateAndReturnTileEx(single.c_str(), &options)) {
            _arrayAdd(&tiles, tile);
            _array32Add(&tiles_state, 0.0f);
            return true;
        }
    }
    for (int page = 0; page < 100; page++) {
        char name[4096 + 8];
        sprintf_s(name, "%s_%02d.png", base.c_str(), page);
        if (!fileExists(name))
            break;
        TarnTile* tile = TarnTile::CreateAndReturnTileEx(name, &options);
        if (!tile) {
            printf_wrapped("Font %s: page %s does not load\n", path, name);
            return false;
        }
        _arrayAdd(&tiles, tile);
        _array32Add(&tiles_state, 0.0f);
    }
    return _arrayGetSize(&tiles) > 0;
}

void TarnFont::fillLookups() {
    for (unsigned c = 0; c < 128; c++)
        ascii_infos[c] = infoFromCharUnicode(c);
    missing_info = infoFromCharUnicode(0xFFFD);
    if (!missing_info) {
        if (char look_alike = unicodeReplacementChar(0xFFFD))
            missing_info = ascii_infos[(unsigned char)look_alike];
    }
    if (!missing_info)
        missing_info = ascii_infos[(unsigned char)'?'];
}

bool TarnFont::TarnFontCreate(const char* path, bool oversized) {
    fontCleanup();
    font_info = (FontInfo*)calloc(1, sizeof(FontInfo));
    loadstartf("Loading font info file...");
    bool parsed = path && (g_font_binning ? parserLoadBin(path, font_info, parse_FontInfo, 0)
                                          : parserLoad(path, font_info, parse_FontInfo, 0));
    loadendf("done");
    if (!parsed) {
        fontCleanup();
        return false;
    }
    loadstartf("Loading font textures...");
    bool ok = checkHeader(path) && loadPages(path, oversized);
    loadendf(ok ? "done" : "failed");
    if (!ok) {
        fontCleanup();
        return false;
    }
    std::vector<TarnFontPageSize> pages;
    int n = _arrayGetSize(&tiles);
    for (int i = 0; i < n; i++) {
        const TarnTexture* tex = tiles[i]->layers ? tiles[i]->layers[0] : nullptr;
        pages.push_back({tex ? tex->width : 0, tex ? tex->height : 0});
    }
    finishLoad(path, pages);
    return true;
}

bool TarnFont::TarnFontCreateFromInfo(FontInfo* info, const std::vector<TarnFontPageSize>& pages, const char* name) {
    fontCleanup();
    font_info = info;
    if (!font_info || !checkHeader(name)) {
        fontCleanup();
        return false;
    }
    finishLoad(name, pages);
    return true;
}

bool TarnFont::checkHeader(const char* name) {
    if (font_info->font_size > 0 && font_info->spread > 0)
        return true;
    printf_wrapped("Font %s: font_size and spread must be above 0 (font_size %d, spread %d)\n", name,
                   font_info->font_size, font_info->spread);
    return false;
}

void TarnFont::finishLoad(const char* name, const std::vector<TarnFontPageSize>& pages) {
    warnIfUnsorted(font_info, name);
    dropFaultyGlyphs(font_info, pages, name);
    invertGlyphScales(font_info);
    fillLookups();
    FontApplyStyle(nullptr);
}

void tarnFontEnsureBinned(const char* path) {
    if (!g_font_binning)
        return;
    FontInfo scratch = {};
    parserLoadBin(path, &scratch, parse_FontInfo, PARSER_BIN_ENSURE_ONLY);
    parserDestroy(&scratch, parse_FontInfo, false);
}

FontCharInfo* TarnFont::infoFromCharUnicode(unsigned code) {
    int n = font_info ? _arrayGetSize(&font_info->CharInfo) : 0;
    if (!n || code > MAX_CODE_POINT)
        return nullptr;
    // A binary search of our own: the key travels in the pointer, and code 0
    // would be a null pointer, which bsearch must not be given.
    const void* key = (const void*)(intptr_t)code;
    int lo = 0, hi = n - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        int d = fontCharInfoCompare(key, &font_info->CharInfo[mid]);
        if (!d)
            return font_info->CharInfo[mid];
        if (d < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

FontCharInfo* TarnFont::infoFromChar(unsigned code) {
    if (code < 128)
        return ascii_infos[code];
    if (FontCharInfo* g = infoFromCharUnicode(code))
        return g;
    if (code > UNICODE_REPLACEMENT_LAST)
        return missing_info;
    if (char look_alike = unicodeReplacementChar(code))
        return ascii_infos[(unsigned char)look_alike];
    return missing_info;
}

void TarnFont::FontApplyStyle(const TarnFontStyle* style) {
    if (!style)
        style = &default_style;
    float outline[4], glow[4];
    colorToFloats(style->outline_color, outline);
    colorToFloats(style->glow_color, glow);
    int n = _arrayGetSize(&tiles);
    for (int i = 0; i < n; i++) {
        tiles[i]->SetShaderParameter(1, outline);
        tiles[i]->SetShaderParameter(2, glow);
    }
    applied_style = *style;
    if (!applied_style.color_mode)
        applied_style.colorUR = applied_style.colorLR = applied_style.colorLL = applied_style.color;
    fontDetermineShader();
}

void TarnFont::fontDetermineShader() {
    // Font shaders are fragment programs alone: they need no vertex program.
    GetShaderFunc func = fontNoShaderFunc;
    if (rdr_caps.supports_fragment_program) {
        bool glow = applied_style.glow_outer > 0 && (applied_style.glow_color & 0xFF);
        bool outline = applied_style.outline_width != 0 && (applied_style.outline_color & 0xFF);
        func = glow && outline ? fontOutlineGlowGetShaderFunc
               : glow          ? fontGlowGetShaderFunc
               : outline       ? fontOutlineGetShaderFunc
                               : fontAAGetShaderFunc;
    }
    int n = _arrayGetSize(&tiles);
    for (int i = 0; i < n; i++)
        tiles[i]->get_shader = func;
}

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
