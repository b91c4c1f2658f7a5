// The UI core: the default font and prnt, the skin and its image sets, text
// and image buttons, check boxes and menu entries.
#include "TarnUI.h"

#include "TarnFont.h"
#include "TarnInput.h"
#include "TarnTile.h"
#include "utilAssert.h"
#include "utilHashTable.h"
#include "utilStrSafe.h"

#include <cstdarg>
#include <cstdlib>

namespace {

const float SORT_DEFAULT = -1e20f;
const char* const DEFAULT_FONT_PATH = "data/fonts/palanquin32.txt";
const char* const SKIN_DIR = "data/graphics/ui/";

TarnFontStyle makeButtonTextStyle() {
    TarnFontStyle s = {};
    s.glow_xoffs = 3.25f;
    s.glow_yoffs = 3.25f;
    s.glow_inner = -2.5f;
    s.glow_outer = 5.0f;
    s.glow_color = tarn_ui_style.text_shadow;
    s.color = tarn_ui_style.text;
    return s;
}

TarnFontStyle makePlainStyle() {
    TarnFontStyle s = {};
    s.color = tarn_ui_style.text;
    return s;
}

}  // namespace

TarnFont* DefaultFont;
TarnFontStyle UIFontStyle = makePlainStyle();
TarnFontStyle UIButtonTextStyle = makeButtonTextStyle();

TarnImageSet tarn_ui_menu;
TarnTile* tarn_ui_menu_right_expandable;
TarnImageSet tarn_ui_buttons;
TarnImageSet tarn_ui_menu_entry;
TarnImageSet tarn_ui_menu_selected;
TarnImageSet tarn_ui_menu_rollover;
TarnImageSet tarn_ui_menu_header;
TarnTile* tarn_ui_check[2];
TarnTile* tarn_ui_scrollbar_top;
TarnTile* tarn_ui_scrollbar_bottom;
TarnTile* tarn_ui_scrollbar_trough;
TarnTile* tarn_ui_scrollbar_handle_top;
TarnTile* tarn_ui_scrollbar_handle_bottom;
TarnTile* tarn_ui_scrollbar_handle_mid;
TarnTile* tarn_ui_scrollbar_handle_mid_base;
TarnImageSet tarn_ui_slider;
TarnTile* tarn_ui_slider_handle;
TarnTile* tarn_ui_slider_notch;

float tarn_scrollbar_scale = 1.0f;
bool tarn_scrollbar_no_top_pad = false;

// ---------------------------------------------------------------------------
// Font and text

void tarnUIInitFont() {
    if (DefaultFont)
        return;
    // Stored before loading, so a font that fails is reported once and kept.
    DefaultFont = new TarnFont();
    if (!DefaultFont->TarnFontCreate(DEFAULT_FONT_PATH, false))
        Errorf("Could not create font");
}

TarnFont* tarnDefaultFont() {
    tarnUIInitFont();
    return DefaultFont;
}

void tarnInitDefaultFont(const char* path, bool oversized) {
    assert_util(!DefaultFont);
    DefaultFont = new TarnFont();
    if (!DefaultFont->TarnFontCreate(path, oversized))
        Errorf("Error loading Font %s", path);
}

void tarnSwapDefaultFontDebug(const char* path) {
    TarnFont* font = new TarnFont();
    if (!font->TarnFontCreate(path, true))
        Errorf("Error loading Font %s", path);
    DefaultFont = font;
}

namespace {

// A formatting buffer that only grows and lives for the whole run.
struct GrowBuffer {
    char* text = nullptr;
    size_t size = 0;

    // Formats into the buffer, first growing it to exactly the length + 1 when
    // it is too short.
    const char* format(const char* fmt, va_list args) UTIL_PRINTF(2, 0) {
        va_list measure;
        va_copy(measure, args);
        int len = _vscprintf_p(fmt, measure);
        va_end(measure);
        if (len < 0)
            len = 0;
        if (!text || size < (size_t)len + 1) {
            free(text);
            size = (size_t)len + 1;
            text = (char*)malloc(size);
        }
        vsprintf_s(text, size, fmt, args);
        return text;
    }
};

GrowBuffer prnt_buffer, prnt_wrapped_buffer;

}  // namespace

int prnt(const TarnFontStyle* style, int x, int y, int z, float scale_x, float scale_y, int colour, const char* format,
         ...) {
    if (!style)
        style = &UIFontStyle;
    TarnFont* font = tarnDefaultFont();
    va_list args;
    va_start(args, format);
    const char* text = prnt_buffer.format(format, args);
    va_end(args);
    return font->DrawSizedColor(style, (float)x, (float)y, (float)z, tarn_ui_style.text_size * scale_x,
                                tarn_ui_style.text_size * scale_y, colour, text, SORT_DEFAULT);
}

int prntWrapped(const TarnFontStyle* style, int x, int y, int z, int wrap_width, float scale_x, float scale_y,
                int colour, const char* format, ...) {
    if (!style)
        style = &UIFontStyle;
    TarnFont* font = tarnDefaultFont();
    va_list args;
    va_start(args, format);
    const char* text = prnt_wrapped_buffer.format(format, args);
    va_end(args);
    return font->DrawSizedColorWrapped(style, (float)x, (float)y, (float)z, (float)wrap_width, 0,
                                       tarn_ui_style.text_size * scale_x, tarn_ui_style.text_size * scale_y, colour,
                                       text, SORT_DEFAULT);
}

// ---------------------------------------------------------------------------
// Skin

namespace {

struct SkinRow {
    const char* file;
    TarnTile** slot;
};

// In load order; the first row tells whether the skin is loaded.
const SkinRow tarn_ui_textures[] = {
    {"MenuLeft.png", &tarn_ui_menu.left},
    {"MenuMid.png", &tarn_ui_menu.middle},
    {"MenuRight.png", &tarn_ui_menu.right},
    {"MenuRightExpandable.png", &tarn_ui_menu_right_expandable},
    {"ButtonLeft.png", &tarn_ui_buttons.left},
    {"ButtonMid.png", &tarn_ui_buttons.middle},
    {"ButtonRight.png", &tarn_ui_buttons.right},
    {"MenuEntryLeft.png", &tarn_ui_menu_entry.left},
    {"MenuEntryMid.png", &tarn_ui_menu_entry.middle},
    {"MenuEntryRight.png", &tarn_ui_menu_entry.right},
    {"MenuSelectedLeft.png", &tarn_ui_menu_selected.left},
    {"MenuSelectedMid.png", &tarn_ui_menu_selected.middle},
    {"MenuSelectedRight.png", &tarn_ui_menu_selected.right},
    {"MenuRolloverLeft.png", &tarn_ui_menu_rollover.left},
    {"MenuRolloverMid.png", &tarn_ui_menu_rollover.middle},
    {"MenuRolloverRight.png", &tarn_ui_menu_rollover.right},
    {"MenuHeaderLeft.png", &tarn_ui_menu_header.left},
    {"MenuHeaderMid.png", &tarn_ui_menu_header.middle},
    {"MenuHeaderDrop.png", &tarn_ui_menu_header.right},
    {"Check0.png", &tarn_ui_check[0]},
    {"Check1.png", &tarn_ui_check[1]},
    {"ScrollBarTop.png", &tarn_ui_scrollbar_top},
    {"ScrollBarBottom.png", &tarn_ui_scrollbar_bottom},
    {"ScrollBarTrough.png", &tarn_ui_scrollbar_trough},
    {"ScrollBarHandleTop.png", &tarn_ui_scrollbar_handle_top},
    {"ScrollBarHandleBottom.png", &tarn_ui_scrollbar_handle_bottom},
    {"ScrollBarHandleMid.png", &tarn_ui_scrollbar_handle_mid},
    {"ScrollBarHandleMidBase.png", &tarn_ui_scrollbar_handle_mid_base},
    {"SliderLeftKnob.png", &tarn_ui_slider.left},
    {"SliderTrough.png", &tarn_ui_slider.middle},
    {"SliderRightKnob.png", &tarn_ui_slider.right},
    {"SliderHandle.png", &tarn_ui_slider_handle},
    {"SliderNotch.png", &tarn_ui_slider_notch},
};
static_assert(ARRAY_SIZE(tarn_ui_textures) == 33, "the skin has 33 images");

TarnTileCreateOptions skinOptions() {
    TarnTileCreateOptions o;
    o.tile_width = -1;
    o.tile_height = -1;
    o.min_filter = Filter_AutogenMipmap;
    o.mag_filter = Filter_Linear;
    o.num_layers = 1;
    o.get_shader = defaultGetShaderFunc;
    o.alpha_only = false;
    return o;
}

TarnTile* loadSkinTile(const char* path) {
    TarnTileCreateOptions options = skinOptions();
    return TarnTile::CreateAndReturnTileEx(path, &options);
}

// A 1 x 1 white tile standing in for a skin image that did not load, so that
// widgets never meet a null piece.
TarnTile* placeholderTile() {
    static u8 white[4] = {255, 255, 255, 255};
    TarnTile* tile = new TarnTile();
    tile->CreateTileFromData(1, 1, white, TextureFormat_RGBA, Filter_Linear, Filter_Linear, 1, defaultGetShaderFunc);
    return tile;
}

HashTable* textureCache() {
    // Made on first use rather than during static initialisation.
    static HashTable* cache = hashtableCreate(64, 0);
    return cache;
}

}  // namespace

void tarnUIInitTextures() {
    if (*tarn_ui_textures[0].slot)
        return;
    for (const SkinRow& row : tarn_ui_textures) {
        char path[1024];
        strcpy_s(path, SKIN_DIR);
        strcat_s(path, row.file);
        TarnTile* tile = loadSkinTile(path);
        if (!tile) {
            Errorf("Could not load UI image %s", path);
            tile = placeholderTile();
        }
        *row.slot = tile;
    }
}

TarnTile* tarnUIGetTexture(const char* path) {
    void* found = nullptr;
    if (hashtableFind(textureCache(), path, &found))
        return (TarnTile*)found;
    TarnTile* tile = loadSkinTile(path);
    hashtableAdd(textureCache(), path, tile);
    return tile;
}

void tarnImageSetLoad(TarnImageSet* set, const char* left, const char* middle, const char* right) {
    if (set->left)
        return;
    TarnTileCreateOptions options;
    options.tile_width = -1;
    options.tile_height = -1;
    options.min_filter = Filter_Linear;
    options.mag_filter = Filter_Linear;
    set->left = TarnTile::CreateAndReturnTileEx(left, &options);
    set->middle = TarnTile::CreateAndReturnTileEx(middle, &options);
    set->right = TarnTile::CreateAndReturnTileEx(right, &options);
}

// ---------------------------------------------------------------------------
// Image sets

void tarnImageSetDraw(float x, float y, float z, float w, const TarnImageSet* set, int colour, float height,
                      int pieces) {
    float g = 1;
    float left_h = (float)set->left->GetTileHeight();
    if (height == -1)
        height = left_h;
    else
        g = height / left_h;
    float left_w = set->left->GetTileWidth() * g;
    float right_w = set->right->GetTileWidth() * g;
    float middle_w = w - (left_w + right_w);
    if (pieces & IMAGESET_LEFT)
        set->left->DrawScaledColor(x, y, z, g, g, (u32)colour, 0);
    float pen = x + left_w;
    if (middle_w > 0) {
        if (pieces & IMAGESET_MIDDLE)
            set->middle->DrawStretchedColor(pen, y, z, middle_w, height, 0, (u32)colour, SORT_DEFAULT);
        pen += middle_w;
    }
    if (pieces & IMAGESET_RIGHT)
        set->right->DrawScaledColor(pen, y, z, g, g, (u32)colour, 0);
}

void tarnImageSetDrawStretched(const TarnImageSet* set, float x, float y, float z, float w, float h, int colour,
                               int pieces) {
    float left_w = (float)set->left->GetTileWidth();
    float right_w = (float)set->right->GetTileWidth();
    float middle_w = w - (left_w + right_w);
    if (pieces & IMAGESET_LEFT)
        set->left->DrawStretchedColor(x, y, z, left_w, h, 0, (u32)colour, SORT_DEFAULT);
    float pen = x + left_w;
    if (middle_w > 0) {
        if (pieces & IMAGESET_MIDDLE)
            set->middle->DrawStretchedColor(pen, y, z, middle_w, h, 0, (u32)colour, SORT_DEFAULT);
        pen += middle_w;
    }
    if (pieces & IMAGESET_RIGHT)
        set->right->DrawStretchedColor(pen, y, z, right_w, h, 0, (u32)colour, SORT_DEFAULT);
}

namespace {

// One row of a box: the end pieces row_h high (scaled corners, or stretched
// sides), the middle piece stretched over the rest when that is positive.
void drawBoxRow(const TarnImageSet& set, float x, float y, float z, float w, float row_h, float left_w, float right_w,
                u32 colour) {
    set.left->DrawStretchedColor(x, y, z, left_w, row_h, 0, colour, SORT_DEFAULT);
    float middle_w = w - left_w - right_w;
    if (middle_w > 0)
        set.middle->DrawStretchedColor(x + left_w, y, z, middle_w, row_h, 0, colour, SORT_DEFAULT);
    set.right->DrawStretchedColor(x + w - right_w, y, z, right_w, row_h, 0, colour, SORT_DEFAULT);
}

}  // namespace

void tarnImageSetDrawBox(const TarnImageSet* sets, float x, float y, float z, float w, float h, int colour,
                         float scale) {
    const TarnImageSet &top = sets[0], &mid = sets[1], &bottom = sets[2];
    float top_h = top.left->GetTileHeight() * scale;
    float bottom_h = bottom.left->GetTileHeight() * scale;
    drawBoxRow(top, x, y, z, w, top_h, top.left->GetTileWidth() * scale, top.right->GetTileWidth() * scale,
               (u32)colour);
    drawBoxRow(bottom, x, y + h - bottom_h, z, w, bottom_h, bottom.left->GetTileWidth() * scale,
               bottom.right->GetTileWidth() * scale, (u32)colour);
    drawBoxRow(mid, x, y + top_h, z, w, h - top_h - bottom_h, mid.left->GetTileWidth() * scale,
               mid.right->GetTileWidth() * scale, (u32)colour);
}

int getMenuEntryHeight() {
    tarnUIInitTextures();
    return tarn_ui_menu.left->GetTileHeight();
}

void drawMenuEntry(int x, int y, int z, int w, int colour, const char* text, int flags) {
    TarnFont* font = tarnDefaultFont();
    tarnUIInitTextures();
    TarnImageSet set = tarn_ui_menu;
    if (flags & MENU_ENTRY_EXPANDABLE)
        set.right = tarn_ui_menu_right_expandable;
    font->DrawAlignedSized(&UIFontStyle, (float)x, (float)y, (float)(z + 1), tarn_ui_style.text_size,
                           tarn_ui_style.text_size, FONT_ALIGN_VCENTER, w, set.left->GetTileHeight(), text,
                           SORT_DEFAULT);
    tarnImageSetDraw((float)x, (float)y, (float)z, (float)w, &set, colour, -1, IMAGESET_ALL);
}

// ---------------------------------------------------------------------------
// Buttons and check boxes

namespace {

// What the last button drawn saw of the mouse.
struct HoverReport {
    bool over;
    int x, y;
} button_hover;

// Records what a button's item saw of the mouse for tarnUIButtonWasMouseOver.
void reportHover(const TarnUIItem& item) {
    button_hover.over = item.hovered;
    if (item.hovered) {
        button_hover.x = item.mouse_x;
        button_hover.y = item.mouse_y;
    }
}

}  // namespace

bool tarnUIButtonText(int x, int y, int z, int w, float scale, int colour, const char* text, int flags) {
    tarnUIInitTextures();
    int bw = (int)(w * scale);
    int bh = (int)(tarn_ui_buttons.middle->GetTileHeight() * scale);
    TarnFont* font = tarnDefaultFont();
    const bool disabled = (flags & TARN_UI_DISABLED) != 0;
    TarnUIItem item =
        tarnUIItemBehavior(x, y, bw, bh, nullptr, TARN_ITEM_HOVER_WHEN_PRESSED | (disabled ? TARN_ITEM_DISABLED : 0));
    reportHover(item);
    u32 c = tarnUIItemColour((u32)colour, item, tarn_ui_style.button);
    tarnImageSetDraw((float)x, (float)y, (float)z, (float)bw, &tarn_ui_buttons, (int)c, (float)bh, IMAGESET_ALL);
    UIButtonTextStyle.color = disabled ? tarn_ui_style.disabled_text : tarn_ui_style.text;
    font->DrawAlignedSized(&UIButtonTextStyle, (float)x, (float)y, (float)(z + 1), tarn_ui_style.text_size * scale,
                           tarn_ui_style.text_size * scale, FONT_ALIGN_HCENTER | FONT_ALIGN_VCENTER | FONT_ALIGN_FIT,
                           bw, bh, text, SORT_DEFAULT);
    return item.pressed;
}

bool tarnUIButtonText(int x, int y, int z, int w, int colour, const char* text, int flags) {
    return tarnUIButtonText(x, y, z, w, 1.0f, colour, text, flags);
}

bool tarnUIButtonImg(int x, int y, int z, float scale, int colour, TarnTile* tile, int frame, int) {
    float w = tile->GetTileWidth() * scale;
    float h = tile->GetTileHeight() * scale;
    TarnUIItem item = tarnUIItemBehavior(x, y, (int)w, (int)h, nullptr, TARN_ITEM_HOVER_WHEN_PRESSED);
    reportHover(item);
    u32 c = tarnUIItemColour((u32)colour, item, tarn_ui_style.image_button);
    tile->DrawStretchedColor((float)x, (float)y, (float)z, w, h, frame, c, SORT_DEFAULT);
    return item.pressed;
}

bool tarnUIButtonWasMouseOver(int* x, int* y) {
    if (x)
        *x = button_hover.x;
    if (y)
        *y = button_hover.y;
    return button_hover.over;
}

int tarnUICheckBoxGetHeight(float scale) {
    tarnUIInitTextures();
    int h = tarn_ui_check[0]->GetTileHeight();
    return (int)((h > tarn_ui_style.text_size ? (float)h : tarn_ui_style.text_size) * scale);
}

int tarnUICheckBox(int x, int y, int z, float scale, int colour, const char* label, bool* value) {
    tarnUIInitTextures();
    TarnFont* font = tarnDefaultFont();
    const char* text = label ? label : "";
    float label_w = font->GetStringWidth(nullptr, tarn_ui_style.text_size * scale, text);
    float box_w = tarn_ui_check[0]->GetTileWidth() * scale;
    int hit_w = (int)(box_w + label_w + 2);
    int h = tarnUICheckBoxGetHeight(scale);
    TarnUIItem item = tarnUIItemBehavior(x, y, hit_w, h, nullptr, TARN_ITEM_NONE);
    if (item.pressed)
        *value = !*value;
    u32 box_colour = tarnUIItemColour((u32)colour, item, tarn_ui_style.check_box);
    TarnTile* box = tarn_ui_check[*value ? 1 : 0];
    box->DrawScaledColor((float)x, y + (h - box->GetTileHeight() * scale) / 2, (float)z, scale, scale, box_colour, 0);
    int lx = (int)(x + box_w + 2);
    int ly = (int)(y + (h - tarn_ui_style.text_size * scale) / 2);
    int drawn = label ? prnt(nullptr, lx, ly, z, scale, scale, colour, "%s", label) : 0;
    return lx + drawn - x;
}

int tarnUICheckBox(int x, int y, int z, int colour, const char* label, bool* value) {
    return tarnUICheckBox(x, y, z, 1.0f, colour, label, value);
}
