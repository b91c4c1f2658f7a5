// Reads arbitrary text as a font description (no textures: one 256 x 256
// page) through the font's glyph checks; every glyph kept must be drawable
// from that page, the lookups must agree with the glyph array, and measuring
// any text must give a number.
#include "fuzzSupport.h"
#include "TarnFont.h"
#include "utilArray.h"
#include "utilParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

static const int PAGE = 256;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text((const char*)data, size);
    FontInfo* info = (FontInfo*)calloc(1, sizeof(FontInfo));
    if (!parserLoadFromMem(&text[0], info, parse_FontInfo, 0)) {
        parserDestroy(info, parse_FontInfo, true);
        return 0;
    }
    TarnFont font;
    if (!font.TarnFontCreateFromInfo(info, {{PAGE, PAGE}}, "fuzz")) {
        if (font.font_info || font.GetStringWidth(nullptr, 32, "abc") != 0)
            abort();
        return 0;
    }
    if (font.font_info->font_size <= 0 || font.font_info->spread <= 0)
        abort();
    int n = _arrayGetSize(&font.font_info->CharInfo);
    for (int i = 0; i < n; i++) {
        const FontCharInfo* g = font.font_info->CharInfo[i];
        if (g->imgIdx != 0 || g->w < 0 || g->h < 0 || g->c < 0 || g->c > 0x10FFFF)
            abort();
        if (g->w > 0 && g->h > 0 && (g->x0 < 0 || g->y0 < 0 || g->x0 + g->w > PAGE || g->y0 + g->h > PAGE))
            abort();
        if (!std::isfinite(g->sc) || !std::isfinite(g->xpad) || !std::isfinite(g->yoffs))
            abort();
    }
    for (unsigned c = 0; c < 128; c++)
        if (font.ascii_infos[c] && font.ascii_infos[c] != font.infoFromCharUnicode(c))
            abort();
    for (unsigned c : {0xE9u, 0x2014u, 0xFFFDu, 0x1F768u, 0x1F769u, 0x10FFFFu, 0xFFFFFFFFu}) {
        if (std::isnan(font.GetCharacterWidth(nullptr, 32, c)))
            abort();
    }
    std::string sample = text.substr(0, 256);
    if (std::isnan(font.GetStringWidth(nullptr, 20, sample.c_str())))
        abort();
    if (std::isnan(font.GetStringWidth(nullptr, 20, "Hello, w\xC3\xB6rld \xE2\x80\x94 \xF0\x9F\x98\x80")))
        abort();
    return 0;
}
