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
#include <string>
#include <cstdlib>
#include <cstring>

namespace {

const TarnUIStyle& ui = tarn_ui_style;
const int ROW_H = ui.row_height;
const int FRAME = ui.list_frame_width;
const float SORT_DEFAULT = -1e20f;
// The open list of a drop-down lies this far above what is drawn near it.
const int OPEN_LIST_RISE = 1000;
// The flash of a newly selected entry (a display option).
const int FLASH_MS = 80;
// Type-ahead forgets what was typed after this long without a key.
const unsigned TYPE_AHEAD_MS = 1000;

TarnFontStyle colouredStyle(u32 colour) {
    TarnFontStyle s = {};
    s.color = colour;
    return s;
}

TarnFontStyle default_entry_style = colouredStyle(ui.entry_text);
TarnFontStyle default_selected_style = colouredStyle(ui.text);
TarnFontStyle default_disabled_style = colouredStyle(ui.disabled_text);
const SelectionBoxDisplay default_display = {
    &default_entry_style,
    &default_selected_style,
    nullptr,
    false,
    false,
    false,
    false,
    0,
    &default_disabled_style,
    false,
    nullptr,
};

// Typed characters of the drop-down that typed last, lower-cased.
struct TypeAhead {
    char text[1024];
    int len;
    const SelectionBox* owner;
    unsigned last_key_time;
} type_ahead;

int itemCount(const SelectionBox* box) {
    return _arrayGetSize((char***)&box->options.items);
}

bool flagAt(int* const* arr, int index) {
    return index >= 0 && index < _array32GetSize((int**)arr) && (*arr)[index] != 0;
}

bool isDisabled(const SelectionBox* box, int index) {
    return flagAt(&box->options.disabled, index);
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
    const int page = (box->options.height_limit - 1) / ROW_H;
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
            if (isDisabled(box, i) || tolower((unsigned char)box->options.items[i][0]) != type_ahead.text[0])
                continue;
            if (i > box->result.selected)
                return i;
            if (first < 0)
                first = i;
        }
        return first;
    }
    for (int i = 0; i < count; i++)
        if (!isDisabled(box, i) && startsWithTyped(box->options.items[i]))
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
            box->result.selected = pick;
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
    u32 header_colour = ui.text, drop_colour = ui.text;
    bool changed = false;
    if (!box->options.read_only) {
        TarnUIItem item = tarnUIItemBehavior(x, y, w, drop->GetTileHeight(), box, TARN_ITEM_FOCUS_ON_PRESS);
        if (item.pressed) {
            box->state.open = !box->state.open;
            changed = true;
        }
        if (item.pressed || item.hovered) {
            header_colour = ui.header_active;
            drop_colour = ui.drop_active;
        }
    }
    tarnImageSetDraw((float)x, (float)y, (float)(z + 1), (float)w, &tarn_ui_menu_header, (int)header_colour,
                     (float)ROW_H, IMAGESET_LEFT | IMAGESET_MIDDLE);
    drop->DrawScaledColor((float)(x + w - drop_w), (float)y, (float)(z + 1), 1, 1, drop_colour, 0);
    if (box->result.selected >= 0 && box->result.selected < itemCount(box))
        prnt(nullptr, x + 6, y + 1, z + 2, 1, 1, (int)ui.dark_text, "%s", box->options.items[box->result.selected]);
    return changed;
}

// Draws one entry's text fitted into width (centred on request), as markup
// when the display asks for it.
void drawEntryText(const SelectionBoxDisplay* d, const TarnFontStyle* style, float x, float y, float z, float width,
                   bool centred, const char* text) {
    int flags = FONT_ALIGN_FIT | (centred ? FONT_ALIGN_HCENTER : 0);
    if (d->markup_entries) {
        TarnMarkupDisplay md = {};
        md.text_style = const_cast<TarnFontStyle*>(style);
        md.size_x = md.size_y = ui.text_size;
        md.flags = flags;
        md.width = width;
        md.height = 1;
        tarnMarkupPrint(&md, x, y, z, text);
    } else {
        tarnDefaultFont()->DrawAlignedSized(style, x, y, z, ui.text_size, ui.text_size, flags, (int)width, 1, text,
                                            SORT_DEFAULT);
    }
}

void drawEntryLabel(const SelectionBoxDisplay* d, const TarnFontStyle* style, float x, float y, float z, float entry_w,
                    bool centred, const char* text) {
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
    return box->options.display ? box->options.display : &default_display;
}

int selectionBoxGetHeight(const SelectionBox* box) {
    if (box->options.drop_down)
        return ui.header_height;
    int rows = itemCount(box) * ROW_H;
    if (box->options.height_limit && box->options.height_limit < rows)
        rows = box->options.height_limit;
    if (selectionBoxGetDisplay(box)->no_frame)
        rows -= FRAME;
    // The frame above the rows and the gap below them.
    return rows + FRAME + ui.list_gap_below;
}

void selectionBoxSetDisabledEntry(SelectionBox* box, int index, bool flag) {
    setFlag(&box->options.disabled, index, flag);
}

void selectionBoxSetCenteredEntry(SelectionBox* box, int index, bool flag) {
    setFlag(&box->options.centered, index, flag);
}

void selectionBoxClearItems(SelectionBox* box, void (*free_text)(void*)) {
    // The array's own destroy frees the elements when given no function.
    if (free_text)
        _arrayDestroyEx((void***)&box->options.items, free_text);
    else
        _arrayDestroy(&box->options.items);
}

void selectionBoxDestroy(SelectionBox* box, void (*free_text)(void*)) {
    selectionBoxClearItems(box, free_text);
    _array32Destroy(&box->options.disabled);
    _array32Destroy(&box->options.centered);
    tarnUISubItemRelease(box);
    if (type_ahead.owner == box)
        type_ahead.owner = nullptr;
    *box = SelectionBox{};
}

namespace {

// What one call of doSelectionBox works with besides the box.
struct Call {
    const SelectionBoxDisplay* d;
    int start_selected;
    bool focused;
    bool changed;       // the selection moved by keys, type-ahead, the header or the focus arriving
    bool passed_focus;  // an end of the list passed the focus on
};

// Steps the cursor (the position among the enabled entries) with this
// frame's keys and the focus's arrival, keeps it within the entries (wrapping,
// or passing the focus on with menu behaviour) and selects the entry under it.
void moveSelection(SelectionBox* box, const TarnUIFocusArrival& focus, Call* call) {
    const SelectionBoxOptions& o = box->options;
    const int n = enabledCount(box);
    int cursor = cursorOf(box, box->result.selected);
    if (o.menu_behavior && focus.arrived) {
        cursor = focus.forward ? 0 : n - 1;
        call->changed = true;
    }
    if (focus.focused) {
        bool moved = false;
        cursor = cursorAfterKeys(box, cursor, n, &moved);
        if (moved) {
            box->result.mouse_selected = false;
            call->changed = true;
        }
        if (o.drop_down && box->state.open && tarnInputKeyDownHit(SDLK_ESCAPE))
            box->state.open = false;
    }
    if (cursor < 0) {
        cursor = o.menu_behavior ? 0 : n - 1;
        if (o.menu_behavior) {
            tarnUITextFocusPrev(box);
            call->passed_focus = true;
        }
    } else if (n > 0 && cursor >= n) {
        cursor = o.menu_behavior ? n - 1 : 0;
        if (o.menu_behavior) {
            tarnUITextFocusNext(box);
            call->passed_focus = true;
        }
    }
    int index = indexOfCursor(box, cursor);
    if (index >= 0)
        box->result.selected = index;
}

// The vertical shift of a flashing selected entry, and the flash's phase s
// (0 when not flashing).
float flashShift(SelectionBox* box, const Call& call, int i, float* s) {
    *s = 0;
    if (!call.d->flash_on_select || i != box->result.selected)
        return 0;
    if (box->result.selected != call.start_selected)
        box->state.flash_countdown = FLASH_MS;
    if (box->state.flash_countdown <= 0)
        return 0;
    box->state.flash_countdown -= (int)tarnGetThisFrameTime();
    *s = sinf(box->state.flash_countdown / 40.0f);
    return -4 * *s;
}

// Entry i's input: presses take the focus and select it; hovering selects it
// when the mouse moved (with focus or menu behaviour, and only when the box
// was drawn last frame). Returns whether it is hovered.
bool takeRowInput(SelectionBox* box, const Call& call, int i, int x, int y, int w, bool drawn_last_frame) {
    TarnUIItem row = tarnUIItemBehavior(
        x, y, w, ROW_H, box, TARN_ITEM_FOCUS_ON_PRESS | TARN_ITEM_RIGHT_BUTTON | TARN_ITEM_HOVER_WHEN_PRESSED);
    if (row.pressed || row.right_pressed) {
        box->result.clicked = box->result.clicked || row.pressed;
        box->result.right_clicked = box->result.right_clicked || row.right_pressed;
        box->result.mouse_selected = true;
        box->result.selected = i;
    }
    if (!row.hovered)
        return false;
    SelectionBoxState& st = box->state;
    bool moved = row.mouse_x != st.last_hover_x || std::abs(row.mouse_y - st.last_hover_y) > 1.25f;
    if ((call.focused || box->options.menu_behavior) && drawn_last_frame && moved) {
        box->result.selected = i;
        box->result.mouse_selected = true;
    }
    st.last_hover_x = row.mouse_x;
    st.last_hover_y = row.mouse_y;
    return true;
}

// Entry i at (x, y), entry_w wide for drawing and w wide for the mouse.
void drawRow(SelectionBox* box, const Call& call, int i, int x, int y, int z, int w, int entry_w,
             bool drawn_last_frame) {
    const SelectionBoxOptions& o = box->options;
    const SelectionBoxDisplay* d = call.d;
    const bool disabled = isDisabled(box, i);
    const bool live = !o.read_only && !disabled;
    const bool hovered = live && takeRowInput(box, call, i, x, y, w, drawn_last_frame);
    const bool highlight = !o.read_only && (!o.menu_behavior || call.focused || hovered);
    const bool selected_look = i == box->result.selected && highlight;
    const TarnFontStyle* text_style = selected_look ? d->selected_style : disabled ? d->disabled_style : d->entry_style;
    const TarnImageSet* set = selected_look ? &tarn_ui_menu_selected : &tarn_ui_menu_entry;
    float s;
    const float ry = y + flashShift(box, call, i, &s);
    if (!d->no_entry_images)
        tarnImageSetDraw((float)x, ry, (float)(z + 1), (float)entry_w, set, (int)ui.text, (float)ROW_H, IMAGESET_ALL);
    spriteListClipperPush((float)x, ry, (float)(entry_w - 4), (float)ROW_H);
    bool centred = flagAt(&o.centered, i) || d->center_all;
    drawEntryLabel(d, text_style, (float)x, ry, (float)z, (float)entry_w, centred, o.items[i]);
    spriteListClipperPop();
    if (d->selection_highlight && selected_look) {
        float p = 0.2f * (1 - s);
        d->selection_highlight->DrawStretched(x - p * entry_w, ry - p * ROW_H, z + 1.5f, entry_w * (1 + 2 * p),
                                              ROW_H * (1 + 2 * p), 0, 255, SORT_DEFAULT);
    }
}

// The entries from y down: inside the scroll area when they exceed the
// height limit. Returns the y below them.
int drawEntries(SelectionBox* box, const Call& call, int x, int y, int z, int w) {
    const SelectionBoxOptions& o = box->options;
    const int count = itemCount(box);
    const bool scrolling = o.height_limit > 0 && count * ROW_H > o.height_limit;
    int ex = x, ey = y, entry_w = w;
    if (scrolling) {
        // The list's own frame stands behind it.
        static bool no_background = true;
        box->state.scroll.no_background = &no_background;
        const int selected = box->result.selected;
        if (call.changed || selected != call.start_selected) {
            int m = std::min(36, (o.height_limit - ROW_H) / 2);
            scrollAreaFocus(&box->state.scroll, selected * ROW_H - m,
                            std::min(count * ROW_H, (selected + 1) * ROW_H + m), o.height_limit);
        }
        scrollAreaBegin(&box->state.scroll, x, y, z, w, o.height_limit, (int)ui.text);
        ex = 0;
        ey = 0;
        entry_w = w - (int)(tarn_ui_scrollbar_top->GetTileWidth() * tarn_scrollbar_scale);
    }
    const bool drawn_last_frame = box->state.next_frame == tarnGetFrameIndex();
    for (int i = 0; i < count; i++, ey += ROW_H)
        drawRow(box, call, i, ex, ey, z, w, entry_w, drawn_last_frame);
    if (scrolling)
        scrollAreaEnd(&box->state.scroll, count * ROW_H);
    return scrolling ? y + o.height_limit : y + count * ROW_H;
}

}  // namespace

int doSelectionBox(SelectionBox* box, int x, int y, int z, int w) {
    const int y0 = y;
    tarnUIInitTextures();
    tarnUIInitFont();
    const SelectionBoxOptions& o = box->options;
    Call call = {};
    call.d = selectionBoxGetDisplay(box);
    call.start_selected = box->result.selected;
    if (!o.drop_down && !call.d->no_frame) {
        TarnTiles->DrawStretchedColor((float)x, (float)y, (float)z, (float)w, (float)(selectionBoxGetHeight(box) - 2),
                                      1, ui.list_frame, SORT_DEFAULT);
        x += FRAME;
        y += FRAME;
        w -= 2 * FRAME;
    }
    box->result.clicked = false;
    box->result.right_clicked = false;

    TarnUIFocusArrival focus = {};
    if (!o.read_only)
        focus = tarnUIFocusArrival(box, box->result.focused);
    call.focused = focus.focused;
    moveSelection(box, focus, &call);
    if (focus.focused && o.drop_down && typeAhead(box))
        call.changed = true;

    int layout_end = 0;
    if (o.drop_down) {
        if (dropDownHeader(box, x, y, z, w))
            call.changed = true;
        y += ROW_H;
        layout_end = y + FRAME;
        z += OPEN_LIST_RISE;
    }
    if (o.auto_height) {
        float px = 0, py = 9e9f;
        spriteListClipPoint(px, py);
        box->options.height_limit = std::max(0, (int)py - y);
    }
    if (!o.drop_down || box->state.open)
        y = drawEntries(box, call, x, y, z, w);
    if (o.drop_down && box->state.open && (box->result.clicked || tarnMouseUnhandledClick(1)))
        box->state.open = false;
    if ((box->result.selected != call.start_selected || call.passed_focus) && call.d->sound_folder)
        tarnSoundPlayFromFolderAsync(call.d->sound_folder, 0, nullptr);
    box->result.focused = focus.focused;
    box->state.next_frame = tarnGetFrameIndex() + 1;
    y += ui.list_gap_below;
    if (!o.drop_down)
        layout_end = y;
    assert_util(layout_end - y0 == selectionBoxGetHeight(box));
    return layout_end - y0;
}
