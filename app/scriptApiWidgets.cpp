// The scripting API's widgets and mouse hit tests, with the per-name records
// that keep a widget's state from frame to frame and from run to run.
#include "scriptApiWidgets.h"

#include "TarnCamera.h"
#include "TarnEditBox.h"
#include "TarnFrame.h"
#include "TarnInput.h"
#include "TarnSpriteList.h"
#include "TarnUI.h"
#include "TarnUIScrollArea.h"
#include "TarnUISelectionBox.h"
#include "scriptApiArgs.h"
#include "scriptContext.h"
#include "scriptImageCache.h"
#include "utilArray.h"
#include "utilHashTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Name -> record tables, made on first use and never freed.
HashTable* script_edit_boxes;    // TarnEditBox*
HashTable* script_dropdowns;     // SelectionBox*
HashTable* script_scroll_areas;  // ScrollArea*

// The script's areas begun and not yet ended, in the order begun. A script
// may leave one open (an error inside it, caught with pcall, or a forgotten
// end): the frame's end closes every one, innermost first, so that the
// engine's clip stack is balanced whatever the script did. Two may be open
// at once: the widgets drawn inside them need the rest of the clip stack.
const int SCRIPT_OPEN_AREAS_MAX = 2;
// Clip rectangles a widget pushes within one call (a drop-down's open list:
// its scroll area and an entry).
const int WIDGET_CLIP_DEPTH = 2;
ScrollArea* open_areas[SCRIPT_OPEN_AREAS_MAX];
int open_area_count;

// Where area is in open_areas; -1 when it is not open.
int openAreaIndex(const ScrollArea* area) {
    for (int i = 0; i < open_area_count; i++)
        if (open_areas[i] == area)
            return i;
    return -1;
}

// Closes the open areas from the innermost down to index from, without their
// ends' input and drawing.
void cancelOpenAreas(int from) {
    while (open_area_count > from)
        scrollAreaCancel(open_areas[--open_area_count]);
}

// The script state's frame-end handler.
void closeOpenAreas() {
    cancelOpenAreas(0);
}

// Text an edit box draws at: a height above it is cut to it.
const int EDIT_BOX_MAX_HEIGHT = 22;

// The record named name in table, or null when there is none (or no table).
void* findExisting(HashTable* table, const char* name) {
    void* record = nullptr;
    if (table)
        hashtableFind(table, name, &record);
    return record;
}

// findExisting, making *table first (16 slots, letter case ignored) when null.
void* findRecord(HashTable** table, const char* name) {
    if (!*table)
        *table = hashtableCreate(16, HASHTABLE_CASE_INSENSITIVE);
    return findExisting(*table, name);
}

// A widget's name, within the text limit; a missing one is the empty name.
const char* argName(lua_State* L, int index, const char* function) {
    const char* name = argTextLimited(L, index, function);
    return name ? name : "";
}

// The rectangle's width or height, where 0 means the current camera's.
void cameraDefaults(int* w, int* h) {
    const TarnCamera2D* camera = tarnCameraGet2D();
    if (!*w)
        *w = (int)(camera->x1 - camera->x0);
    if (!*h)
        *h = (int)(camera->y1 - camera->y0);
}

}  // namespace

int lsButtonText(lua_State* L) {
    ScriptResults results(L);
    // The scale and the colour are refused under the name of the form the call
    // was read in, which tells what each argument was taken for.
    const char* f = "lsButtonText";
    bool scaled = argLongForm(L, 6, 7, 5);
    const char* form =
        scaled ? "lsButtonText(x, y, z, w, scale, colour, text)" : "lsButtonText(x, y, z, w, colour, text)";
    float scale = scaled ? argScale(L, 5, form) : 1.0f;
    int first = scaled ? 6 : 5;
    u32 colour = argColourNeeded(L, first, form);
    const char* text = argTextLimited(L, first + 1, f);
    int x = argCoord(L, 1, f), y = argCoord(L, 2, f), z = argCoord(L, 3, f), w = argCoord(L, 4, f);
    bool clicked = tarnUIButtonText(x, y, z, w, scale, (int)colour, text ? text : "", TARN_UI_NONE);
    pushYes(L, clicked);
    return results.count();
}

int lsButtonImg(lua_State* L) {
    ScriptResults results(L);
    // A missing image draws nothing and answers nil before the colour is read.
    TarnTile* tile = scriptImageTileArg(L, 6);
    if (!tile) {
        lua_pushnil(L);
        return results.count();
    }
    const char* f = "lsButtonImg";
    u32 colour = argColourNeeded(L, 5, f);
    int x = argCoord(L, 1, f), y = argCoord(L, 2, f), z = argCoord(L, 3, f);
    float scale = argScale(L, 4, f);
    pushYes(L, tarnUIButtonImg(x, y, z, scale, (int)colour, tile, 0, TARN_UI_NONE));
    return results.count();
}

int lsCheckBox(lua_State* L) {
    ScriptResults results(L);
    // As lsButtonText: a value of nil or false leaves the long form long.
    const char* f = "lsCheckBox";
    bool scaled = argLongForm(L, 5, 7, 4);
    const char* form =
        scaled ? "lsCheckBox(x, y, z, scale, colour, label, value)" : "lsCheckBox(x, y, z, colour, label, value)";
    float scale = scaled ? argScale(L, 4, form) : 1.0f;
    int first = scaled ? 5 : 4;
    u32 colour = argColourNeeded(L, first, form);
    const char* label = argTextLimited(L, first + 1, f);
    bool value = argFlag(L, first + 2);
    int x = argCoord(L, 1, f), y = argCoord(L, 2, f), z = argCoord(L, 3, f);
    tarnUICheckBox(x, y, z, scale, (int)colour, label, &value);
    pushYes(L, value);
    return results.count();
}

int lsDropdown(lua_State* L) {
    ScriptResults results(L);
    // Checked before anything changes, so a wrong argument keeps the list.
    if (lua_type(L, 7) != LUA_TTABLE)
        luaErrorf(L, SCRIPT_ERR_MISSING_ITEMS);
    const char* f = "lsDropdown";
    const char* name = argName(L, 1, f);
    int x = argCoord(L, 2, f), y = argCoord(L, 3, f), z = argCoord(L, 4, f), w = argCoord(L, 5, f);
    // From 1; 0 and below select nothing.
    int selected = std::max(argInt(L, 6), 0);
    // The new list is read with raw reads, which call no metamethod and so
    // raise nothing while the local list owns memory; it ends at the first
    // element that is neither a string nor a number. Every entry's length is
    // checked first, before the list owns anything.
    for (lua_Integer k = 1;; k++) {
        int type = lua_rawgeti(L, 7, k);
        bool entry = type == LUA_TSTRING || type == LUA_TNUMBER;
        if (entry)
            argTextLimited(L, -1, "lsDropdown");
        lua_pop(L, 1);
        if (!entry)
            break;
    }
    char** items = nullptr;
    for (lua_Integer k = 1;; k++) {
        int type = lua_rawgeti(L, 7, k);
        if (type != LUA_TSTRING && type != LUA_TNUMBER) {
            lua_pop(L, 1);
            break;
        }
        _arrayAdd((void***)&items, strdup(lua_tostring(L, -1)));
        lua_pop(L, 1);
    }
    SelectionBox* box = (SelectionBox*)findRecord(&script_dropdowns, name);
    if (!box) {
        box = (SelectionBox*)calloc(1, sizeof(SelectionBox));
        box->options.drop_down = true;
        box->options.auto_height = true;
        hashtableAdd(script_dropdowns, name, box);
    }
    selectionBoxClearItems(box, free);
    box->options.items = items;
    box->result.selected = selected - 1;
    doSelectionBox(box, x, y, z, w);
    lua_pushinteger(L, box->result.selected + 1);
    return results.count();
}

int lsScrollAreaBegin(lua_State* L) {
    const char* f = "lsScrollAreaBegin";
    const char* name = argName(L, 1, f);
    int x = argCoord(L, 2, f), y = argCoord(L, 3, f), z = argCoord(L, 4, f), w = argCoord(L, 5, f),
        h = argCoord(L, 6, f);
    ScrollArea* area = (ScrollArea*)findRecord(&script_scroll_areas, name);
    if (!area) {
        area = createScrollArea();
        hashtableAdd(script_scroll_areas, name, area);
    }
    // An area still open (its end never came this frame: a script error caught
    // with pcall, a forgotten end) begins again, after the areas begun
    // inside it.
    int open = openAreaIndex(area);
    if (open >= 0)
        cancelOpenAreas(open);
    if (open_area_count == SCRIPT_OPEN_AREAS_MAX ||
        spriteListClipperCount() > SPRITE_CLIPPER_DEPTH - 1 - WIDGET_CLIP_DEPTH)
        luaErrorf(L, SCRIPT_ERR_SCROLL_AREAS_OPEN, SCRIPT_OPEN_AREAS_MAX);
    area->began = false;
    scrollAreaBegin(area, x, y, z, w, h, (int)0xFFFFFFFF);
    open_areas[open_area_count++] = area;
    tarnSetFrameEndHandler(closeOpenAreas);
    return 0;
}

int lsScrollAreaEnd(lua_State* L) {
    // Ends the innermost open area: after A{B{}} the first end ends B, the
    // second A. With none open (before any begin, or one end too many) there
    // is nothing to end.
    if (open_area_count > 0) {
        int content_height = argCoord(L, 1, "lsScrollAreaEnd");
        scrollAreaEnd(open_areas[--open_area_count], content_height);
    }
    return 0;
}

int lsEditBox(lua_State* L) {
    ScriptResults results(L);
    u32 colour = argColourNeeded(L, 9, "lsEditBox");
    const char* f = "lsEditBox";
    const char* name = argName(L, 1, f);
    int x = argCoord(L, 2, f), y = argCoord(L, 3, f), z = argCoord(L, 4, f), w = argCoord(L, 5, f),
        h = argCoord(L, 6, f);
    float yscale = argScale(L, 8, f);
    const char* initial = argTextLimited(L, 10, "lsEditBox");
    TarnEditBox* box = (TarnEditBox*)findRecord(&script_edit_boxes, name);
    if (!box) {
        box = new TarnEditBox(initial);
        hashtableAdd(script_edit_boxes, name, box);
    }
    int height = h ? (h < EDIT_BOX_MAX_HEIGHT ? h : EDIT_BOX_MAX_HEIGHT) : yscale != 0 ? (int)(22 * yscale) : 0;
    int result = box->doEditBox(x, y, z, w, height, (int)colour);
    if (result == EDITBOX_NONE)
        lua_pushnil(L);
    else
        lua_pushinteger(L, 1);
    if (result == EDITBOX_ESCAPE)
        lua_pushnil(L);
    else
        lua_pushstring(L, box->getText());
    return results.count();
}

int lsEditBoxSetText(lua_State* L) {
    ScriptResults results(L);
    const char* name = argName(L, 1, "lsEditBoxSetText");
    const char* text = argTextLimited(L, 2, "lsEditBoxSetText");
    TarnEditBox* box = (TarnEditBox*)findExisting(script_edit_boxes, name);
    if (box)
        box->editBoxSetText(text);
    pushYes(L, box != nullptr);
    return results.count();
}

// lsMouseClick (a press of the button, 0 meaning the left one) and
// lsMouseOver share their rectangle and their point result.
static int mouseHit(lua_State* L, bool click) {
    ScriptResults results(L);
    const char* f = click ? "lsMouseClick" : "lsMouseOver";
    int x = argCoord(L, 1, f), y = argCoord(L, 2, f), w = argCoord(L, 3, f), h = argCoord(L, 4, f);
    cameraDefaults(&w, &h);
    int px, py;
    bool hit = click ? tarnMouseClick(x, y, w, h, argIntOr(L, 5, 1), &px, &py) : tarnMouseOver(x, y, w, h, &px, &py);
    if (hit)
        pushPoint(L, px, py);
    else
        lua_pushnil(L);
    return results.count();
}

int lsMouseClick(lua_State* L) {
    return mouseHit(L, true);
}

int lsMouseOver(lua_State* L) {
    return mouseHit(L, false);
}

const SelectionBox* scriptDropdownFind(const char* name) {
    return (const SelectionBox*)findExisting(script_dropdowns, name);
}
