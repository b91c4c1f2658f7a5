// The selection box: focus, keys, type-ahead and mouse over a list of
// entries, the drop-down header, the scrolled list and the rows.
#include "TarnUISelectionBox.h"

#include "TarnFont.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnMarkup.h"
#include "TarnSound.h"
#include "TarnSpriteList.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <cstdlib>
#include <cstring>

namespace {

const int ROW_H = 24;
const int HEADER_H = 26;
const int FRAME = 2;
const int BELOW = 5;
const float TEXT_SIZE = 22;
const float SORT_DEFAULT = -1e20f;
const u32 WHITE = 0xFFFFFFFF;
// Type-ahead forgets what was typed after this long without a key.
const unsigned TYPE_AHEAD_MS = 1000;

TarnFontStyle colouredStyle(u32 colour) {
    TarnFontStyle s = {};
    s.color = colour;
    return s;
}

TarnFontStyle default_entry_style = colouredStyle(0xDFDFDFFF);
TarnFontStyle default_selected_style = colouredStyle(0xFFFFFFFF);
TarnFontStyle default_disabled_style = colouredStyle(0x808080FF);
const SelectionBoxDisplay default_display = {
    &default_entry_style, &default_selected_style, nullptr, false, false, false, false, 0,
    &default_disabled_style, false, nullptr,
};

// Typed characters of the drop-down that typed last, lower-cased.
struct TypeAhead {
    char text[1024];
    int len;
    const SelectionBox* owner;
    unsigned last_key_time;
} type_ahead;

int itemCount(const SelectionBox* box) {
    return _arrayGetSize((char***)&box->items);
}

bool flagAt(int* const* arr, int index) {
    return index >= 0 && index < _array32GetSize((int**)arr) && (*arr)[index] != 0;
}

bool isDisabled(const SelectionBox* box, int index) {
    return flagAt(&box->disabled, index);
}

int enabledCount(const SelectionBox* box) {
    int n = 0;
    for (int i = 0; i < itemCount(box); i++)
        n += !isDisabled(box, i);
    return n;
}

// Position among the enabled entries of the first enabled entry at or after
// index; 0 when there is none.
int cursorOf(const SelectionBox* box, int index) {
    int cursor = 0;
    for (int i = 0; i < itemCount(box); i++) {
        if (isDisabled(box, i))
            continue;
        if (i >= index)
            return cursor;
        cursor++;
    }
    return 0;
}

// Index of the cursor-th enabled entry; -1 when there is none.
int indexOfCursor(const SelectionBox* box, int cursor) {
    for (int i = 0, seen = 0; i < itemCount(box); i++) {
        if (isDisabled(box, i))
            continue;
        if (seen++ == cursor)
            return i;
    }
    return -1;
}

void setFlag(int** arr, int index, bool flag) {
    if (index < 0)
        return;
    if (index >= _array32GetSize(arr)) {
        if (!flag)
            return;
        _array32SetSize(arr, index + 1);
    }
    (*arr)[index] = flag ? 1 : 0;
}

// The cursor after this frame's movement keys; moved tells whether one came.
int cursorAfterKeys(const SelectionBox* box, int cursor, int n, bool* moved) {
    const int page = (box->height_limit - 1) / ROW_H;
    const bool trigger = tarnInputKeyDown(TARN_PAD_LEFT_TRIGGER) || tarnInputKeyDown(TARN_PAD_RIGHT_TRIGGER);
    if (tarnInputKeyDownHit(SDLK_PAGEDOWN) || (trigger && tarnInputKeyDownHit(TARN_PAD_DOWN))) {
        cursor = std::min(cursor + page, n - 1);
        *moved = true;
    }
    if (tarnInputKeyDownHit(SDLK_PAGEUP) || (trigger && tarnInputKeyDownHit(TARN_PAD_UP))) {
        cursor = std::max(cursor - page, 0);
        *moved = true;
    }
    if (tarnInputKeyDownHit(SDLK_DOWN) || tarnInputKeyDownHit('s') || tarnInputKeyDownHit(TARN_PAD_DOWN)) {
        cursor++;
        *moved = true;
    }
    if (tarnInputKeyDownHit(SDLK_UP) || tarnInputKeyDownHit('w') || tarnInputKeyDownHit(TARN_PAD_UP)) {
        cursor--;
        *moved = true;
    }
    if (tarnInputKeyDownHit(SDLK_HOME)) {
        cursor = 0;
        *moved = true;
    }
    if (tarnInputKeyDownHit(SDLK_END)) {
        cursor = n - 1;
        *moved = true;
    }
    return cursor;
}

bool sameCharacterTyped() {
    for (int i = 1; i < type_ahead.len; i++)
        if (type_ahead.text[i] != type_ahead.text[0])
            return false;
    return true;
}

bool startsWithTyped(const char* item) {
    return strncasecmp(item, type_ahead.text, (size_t)type_ahead.len) == 0;
}

// The entry the typed text picks: for one letter typed again and again, the
// next enabled entry starting with it after the selected one (else the first);
// otherwise the first enabled entry starting with the typed text. -1 for none.
int typeAheadPick(const SelectionBox* box) {
    int count = itemCount(box);
    if (sameCharacterTyped()) {
        int first = -1;
        for (int i = 0; i < count; i++) {
            if (isDisabled(box, i) || tolower((unsigned char)box->items[i][0]) != type_ahead.text[0])
                continue;
            if (i > box->selected)
                return i;
            if (first < 0)
                first = i;
        }
        return first;
    }
    for (int i = 0; i < count; i++)
        if (!isDisabled(box, i) && startsWithTyped(box->items[i]))
            return i;
    return -1;
}

// Feeds this frame's typed characters to the type-ahead of box; true when one
// picked an entry.
bool typeAhead(SelectionBox* box) {
    unsigned now = tarnGetFrameTimestamp();
    // Unsigned, so a stamp from the future (after a state pop) counts as old.
    if (type_ahead.owner != box || now - type_ahead.last_key_time > TYPE_AHEAD_MS)
        type_ahead.len = 0;
    bool changed = false;
    for (int c; (c = tarnInputQueuePop()) != 0;) {
        type_ahead.last_key_time = now;
        type_ahead.owner = box;
        if (c == 8) {
            if (type_ahead.len > 0)
                type_ahead.len--;
            continue;
        }
        if (c < 32 || c > 127 || type_ahead.len >= (int)sizeof(type_ahead.text) - 1)
            continue;
        type_ahead.text[type_ahead.len++] = (char)tolower(c);
        type_ahead.text[type_ahead.len] = 0;
        int pick = typeAheadPick(box);
        if (pick >= 0) {
            box->selected = pick;
            changed = true;
        }
    }
    tarnInputStealKeyEvents();
    return changed;
}

// The drop-down's header: the selected text on the light bar and the drop
// button; a click toggles the list.
bool dropDownHeader(SelectionBox* box, int x, int y, int z, int w) {
    TarnTile* drop = tarn_ui_menu_header.right;
    int drop_w = drop->GetTileWidth();
    u32 header_colour = WHITE, drop_colour = WHITE;
    bool changed = false;
    if (!box->read_only) {
        bool click = tarnMouseClick(x, y, w, drop->GetTileHeight(), 1, nullptr, nullptr);
        if (click) {
            tarnUITextFocusSteal(box);
            box->open = !box->open;
            changed = true;
        }
        if (click || tarnMouseOver(x, y, w, drop->GetTileHeight(), nullptr, nullptr)) {
            header_colour = 0xD0D0D0FF;
            drop_colour = 0x808080FF;
        }
    }
    tarnImageSetDraw((float)x, (float)y, (float)(z + 1), (float)w, &tarn_ui_menu_header, (int)header_colour,
                     (float)ROW_H, IMAGESET_LEFT | IMAGESET_MIDDLE);
    drop->DrawScaledColor((float)(x + w - drop_w), (float)y, (float)(z + 1), 1, 1, drop_colour, 0);
    if (box->selected >= 0 && box->selected < itemCount(box))
        prnt(nullptr, x + 6, y + 1, z + 2, 1, 1, 0x000000FF, "%s", box->items[box->selected]);
    return changed;
}

// Draws one entry's text fitted into width (centred on request), as markup
// when the display asks for it.
void drawEntryText(const SelectionBoxDisplay* d, const TarnFontStyle* style, float x, float y, float z,
                   float width, bool centred, const char* text) {
    int flags = FONT_ALIGN_FIT | (centred ? FONT_ALIGN_HCENTER : 0);
    if (d->markup_entries) {
        TarnMarkupDisplay md = {};
        md.text_style = const_cast<TarnFontStyle*>(style);
        md.size_x = md.size_y = TEXT_SIZE;
        md.flags = flags;
        md.width = width;
        md.height = 1;
        tarnMarkupPrint(&md, x, y, z, text);
    } else {
        tarnDefaultFont()->DrawAlignedSized(style, x, y, z, TEXT_SIZE, TEXT_SIZE, flags, (int)width, 1, text,
                                            SORT_DEFAULT);
    }
}

void drawEntryLabel(const SelectionBoxDisplay* d, const TarnFontStyle* style, float x, float y, float z,
                    float entry_w, bool centred, const char* text) {
    const char* tab = d->tab_column ? strchr(text, '\t') : nullptr;
    if (!tab) {
        drawEntryText(d, style, x + 4, y + 1, z + 2, entry_w - 8, centred, text);
        return;
    }
    std::string before(text, (size_t)(tab - text));
    drawEntryText(d, style, x + 4, y + 1, z + 2, (float)d->tab_column, false, before.c_str());
    drawEntryText(d, style, x + 4 + d->tab_column + 4, y + 1, z + 2, entry_w - d->tab_column - 12, false, tab + 1);
}

}  // namespace

const SelectionBoxDisplay* selectionBoxGetDisplay(const SelectionBox* box) {
    return box->display ? box->display : &default_display;
}

int selectionBoxGetHeight(const SelectionBox* box) {
    if (box->drop_down)
        return HEADER_H;
    int rows = itemCount(box) * ROW_H;
    if (box->height_limit && box->height_limit < rows)
        rows = box->height_limit;
    if (selectionBoxGetDisplay(box)->no_frame)
        rows -= FRAME;
    // The frame above the rows and the gap below them.
    return rows + FRAME + BELOW;
}

void selectionBoxSetDisabledEntry(SelectionBox* box, int index, bool flag) {
    setFlag(&box->disabled, index, flag);
}

void selectionBoxSetCenteredEntry(SelectionBox* box, int index, bool flag) {
    setFlag(&box->centered, index, flag);
}

int doSelectionBox(SelectionBox* box, int x, int y, int z, int w) {
    const int y0 = y;
    tarnUIInitTextures();
    tarnUIInitFont();
    const SelectionBoxDisplay* d = selectionBoxGetDisplay(box);
    const int start_selected = box->selected;
    if (!box->drop_down && !d->no_frame) {
        TarnTiles->DrawStretchedColor((float)x, (float)y, (float)z, (float)w, (float)(selectionBoxGetHeight(box) - 2),
                                      1, 0x505050FF, SORT_DEFAULT);
        x += FRAME;
        y += FRAME;
        w -= 2 * FRAME;
    }
    box->clicked = false;
    box->right_clicked = false;

    // Focus. Asking first under a second identity tells a focus that arrives
    // going forward (or was free) from one that comes back with Shift+Tab.
    bool arrived_forward = false, focused = false;
    if (!box->read_only) {
        if (!box->focused && tarnUICheckFocus((const void*)((uintptr_t)box - 1))) {
            tarnUITextFocusSteal(box);
            arrived_forward = true;
        }
        focused = tarnUICheckFocus(box);
    }
    const bool just_arrived = focused && !box->focused;

    const int n = enabledCount(box);
    int cursor = cursorOf(box, box->selected);
    bool changed = false;
    if (box->menu_behavior && just_arrived) {
        cursor = arrived_forward ? 0 : n - 1;
        changed = true;
    }
    if (focused) {
        bool moved = false;
        cursor = cursorAfterKeys(box, cursor, n, &moved);
        if (moved) {
            box->mouse_selected = false;
            changed = true;
        }
        if (box->drop_down && box->open && tarnInputKeyDownHit(SDLK_ESCAPE))
            box->open = false;
    }
    bool passed_focus = false;
    if (cursor < 0) {
        if (box->menu_behavior) {
            cursor = 0;
            tarnUITextFocusPrev(box);
            passed_focus = true;
        } else {
            cursor = n - 1;
        }
    } else if (n > 0 && cursor >= n) {
        if (box->menu_behavior) {
            cursor = n - 1;
            tarnUITextFocusNext(box);
            passed_focus = true;
        } else {
            cursor = 0;
        }
    }
    int index = indexOfCursor(box, cursor);
    if (index >= 0)
        box->selected = index;

    if (focused && box->drop_down && typeAhead(box))
        changed = true;

    int layout_end = 0;
    if (box->drop_down) {
        if (dropDownHeader(box, x, y, z, w))
            changed = true;
        y += ROW_H;
        layout_end = y + FRAME;
        z += 1000;
    }

    if (box->auto_height) {
        float px = 0, py = 9e9f;
        spriteListClipPoint(px, py);
        box->height_limit = std::max(0, (int)py - y);
    }

    const int count = itemCount(box);
    const bool shown = !box->drop_down || box->open;
    const bool scrolling = shown && box->height_limit > 0 && count * ROW_H > box->height_limit;
    const int list_top = y;
    int ex = x, ey = y, entry_w = w;
    if (scrolling) {
        static bool no_background = true;
        box->scroll.no_background = &no_background;
        if (changed || box->selected != start_selected) {
            int m = std::min(36, (box->height_limit - ROW_H) / 2);
            scrollAreaFocus(&box->scroll, box->selected * ROW_H - m,
                            std::min(count * ROW_H, (box->selected + 1) * ROW_H + m), box->height_limit);
        }
        scrollAreaBegin(&box->scroll, x, y, z, w, box->height_limit, (int)WHITE);
        ex = 0;
        ey = 0;
        entry_w = w - (int)(tarn_ui_scrollbar_top->GetTileWidth() * tarn_scrollbar_scale);
    }
    if (shown) {
        const bool drawn_last_frame = box->next_frame == tarnGetFrameIndex();
        for (int i = 0; i < count; i++, ey += ROW_H) {
            const bool disabled = isDisabled(box, i);
            const bool live = !box->read_only && !disabled;
            if (live && tarnMouseClick(ex, ey, w, ROW_H, 1, nullptr, nullptr)) {
                tarnUITextFocusSteal(box);
                box->clicked = box->mouse_selected = true;
                box->selected = i;
            }
            if (live && tarnMouseClick(ex, ey, w, ROW_H, 3, nullptr, nullptr)) {
                tarnUITextFocusSteal(box);
                box->right_clicked = box->mouse_selected = true;
                box->selected = i;
            }
            bool hovered = false;
            int hx, hy;
            if (live && tarnMouseOver(ex, ey, w, ROW_H, &hx, &hy)) {
                hovered = true;
                bool moved = hx != box->last_hover_x || std::abs(hy - box->last_hover_y) > 1.25f;
                if ((focused || box->menu_behavior) && drawn_last_frame && moved) {
                    box->selected = i;
                    box->mouse_selected = true;
                }
                box->last_hover_x = hx;
                box->last_hover_y = hy;
            }
            const bool highlight = !box->read_only && (!box->menu_behavior || focused || hovered);
            const bool selected_look = i == box->selected && highlight;
            const TarnFontStyle* style = selected_look ? d->selected_style
                                         : disabled    ? d->disabled_style
                                                       : d->entry_style;
            const TarnImageSet* set = selected_look ? &tarn_ui_menu_selected : &tarn_ui_menu_entry;
            float shift = 0, s = 0;
            if (d->flash_on_select && i == box->selected) {
                if (box->selected != start_selected)
                    box->flash_countdown = 80;
                if (box->flash_countdown > 0) {
                    box->flash_countdown -= (int)tarnGetThisFrameTime();
                    s = sinf(box->flash_countdown / 40.0f);
                    shift = -4 * s;
                }
            }
            const float ry = ey + shift;
            if (!d->no_entry_images)
                tarnImageSetDraw((float)ex, ry, (float)(z + 1), (float)entry_w, set, (int)WHITE, (float)ROW_H,
                                 IMAGESET_ALL);
            spriteListClipperPush((float)ex, ry, (float)(entry_w - 4), (float)ROW_H);
            bool centred = flagAt(&box->centered, i) || d->center_all;
            drawEntryLabel(d, style, (float)ex, ry, (float)z, (float)entry_w, centred, box->items[i]);
            spriteListClipperPop();
            if (d->selection_highlight && selected_look) {
                float p = 0.2f * (1 - s);
                d->selection_highlight->DrawStretched(ex - p * entry_w, ry - p * ROW_H, z + 1.5f,
                                                      entry_w * (1 + 2 * p), ROW_H * (1 + 2 * p), 0, 255,
                                                      SORT_DEFAULT);
            }
        }
        y = scrolling ? list_top + box->height_limit : list_top + count * ROW_H;
    }
    if (scrolling)
        scrollAreaEnd(&box->scroll, count * ROW_H);
    if (box->drop_down && box->open && (box->clicked || tarnMouseUnhandledClick(1)))
        box->open = false;
    if ((box->selected != start_selected || passed_focus) && d->sound_folder)
        tarnSoundPlayFromFolderAsync(d->sound_folder, 0, nullptr);
    box->focused = focused;
    box->next_frame = tarnGetFrameIndex() + 1;
    y += BELOW;
    if (!box->drop_down)
        layout_end = y;
    assert_util(layout_end - y0 == selectionBoxGetHeight(box));
    return layout_end - y0;
}
