// Lays arbitrary text out as markup, without a window: a monospace font made
// in memory (measuring needs no textures) and an image loader that gives one
// 48 x 24 picture for "pic.png" and nothing for any other path. The first two
// bytes pick the display's flags and wrap width; the layout must end with a
// finite size and nothing may stop or touch memory outside its buffers.
#include "fuzzSupport.h"
#include "TarnFont.h"
#include "TarnMarkup.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "utilArray.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Printable ASCII, every glyph 11 units wide at size 22.
TarnFont* monoFont() {
    static TarnFont* font;
    if (!font) {
        font = new TarnFont();
        font->font_info = (FontInfo*)calloc(1, sizeof(FontInfo));
        font->font_info->font_size = 22;
        font->font_info->spread = 4;
        for (int c = 32; c < 127; c++) {
            FontCharInfo* g = (FontCharInfo*)calloc(1, sizeof(FontCharInfo));
            g->c = c;
            g->sc = 1;
            g->w = 11;
            g->h = 22;
            _arrayAdd(&font->font_info->CharInfo, g);
            font->ascii_infos[c] = g;
        }
        font->missing_info = font->ascii_infos[(int)'?'];
    }
    return font;
}

TarnTile* picture() {
    static TarnTile* tile;
    if (!tile) {
        TarnTextures::no_load_textures = true;
        TarnTexture* tex = new TarnTexture();
        tex->width = tex->alloc_width = 48;
        tex->height = tex->alloc_height = 24;
        TarnTexture** list = nullptr;
        _arrayAdd(&list, tex);
        tile = TarnTile::CreateAndReturnTileFromTextures(list, nullptr);
        _arrayDestroy(&list);
        tarnMarkupSetImageLoader([](const char* path) { return strcmp(path, "pic.png") == 0 ? tile : nullptr; });
    }
    return tile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    picture();
    if (size < 2)
        return 0;
    TarnMarkupDisplay display = {};
    display.font = monoFont();
    display.flags = data[0] & 63;
    display.width = (float)(data[1] * 2);
    display.height = 50;
    display.wrap_indent = (float)(data[1] % 40);
    std::string text((const char*)data + 2, size - 2);
    TarnMarkupDims dims;
    tarnMarkupGetDims(&dims, &display, text.c_str());
    if (!std::isfinite(dims.width) || !std::isfinite(dims.total_height) || dims.width < 0 || dims.total_height < 0)
        abort();
    return 0;
}
