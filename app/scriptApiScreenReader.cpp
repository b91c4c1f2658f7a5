// The scripting API's screen-reader functions: the capture target and the
// capture, image and pixel searches, text reading, synthesized input and the
// window styles. Each entry point reads and checks its arguments, raises
// before the operation does anything, and hands the decoded values to one
// operation of the screen reader.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderSave.h"
#include "ScreenReaderText.h"
#include "ScreenReaderInput.h"
#include "TarnImageHandler.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptContext.h"
#include "scriptImageCache.h"

#include <algorithm>
#include <cstring>

// Tolerance of the image searches when the script gives 0 or none.
static const int default_image_tolerance = 4500;

// ---- Capture and capture target -------------------------------------------------

static int lsSetCaptureWindow(lua_State*) {
    setCaptureWindow();
    return 0;
}

static int srSetCaptureMode(lua_State* L) {
    setCaptureMode(argInt(L, 1));
    return 0;
}

// Raises why a capture failed; the buffer is as it was.
[[noreturn]] static void captureFailed(lua_State* L) {
    switch (screenReaderLastStatus()) {
    case CAPTURE_NO_DISPLAY: luaErrorf(L, SCRIPT_ERR_CAPTURE_NO_DISPLAY);
    case CAPTURE_NO_WINDOW: luaErrorf(L, SCRIPT_ERR_CAPTURE_NO_WINDOW);
    case CAPTURE_NO_POINTED: luaErrorf(L, SCRIPT_ERR_CAPTURE_NO_POINTED);
    case CAPTURE_GONE: luaErrorf(L, SCRIPT_ERR_CAPTURE_GONE);
    default: luaErrorf(L, SCRIPT_ERR_CAPTURE_REFUSED);
    }
}

static int srReadScreen(lua_State* L) {
    // The form is chosen by the arguments' types, before anything reads them.
    int first = lua_type(L, 1);
    bool rectangle =
        first != LUA_TNONE && first != LUA_TNIL && argIsNumber(L, 2) && argIsNumber(L, 3) && argIsNumber(L, 4);
    bool ok;
    if (rectangle) {
        ScriptRect r = argRect(L, 1);
        ok = readScreen(r.x, r.y, r.w, r.h);
    } else {
        ok = readScreen(10000);
    }
    if (!ok)
        captureFailed(L);
    return 0;
}

static int srReadScreenID(lua_State* L) {
    lua_pushinteger(L, screen_image_version);
    return 1;
}

static int srGetWindowSize(lua_State* L) {
    pushPoint(L, screen_w, screen_h);
    return 1;
}

static int srSaveLastReadScreen(lua_State* L) {
    scriptNeedCapture(L, "srSaveLastReadScreen");
    const char* file = scriptSaveNameArg(L, 1);
    char error[4200];
    scriptSaveEnded(L, saveLastReadScreen(file, error, sizeof(error)), error);
    return 0;
}

static int srXorScreen(lua_State* L) {
    scriptNeedCapture(L, "srXorScreen");
    xorScreenRegion(0, 0, screen_w, screen_h);
    return 0;
}

static int srXorScreenRegion(lua_State* L) {
    scriptNeedCapture(L, "srXorScreenRegion");
    ScriptRect r = argRect(L, 1);
    xorScreenRegion(r.x, r.y, r.w, r.h);
    return 0;
}

// ---- Image and pixel search -----------------------------------------------------

// The image named at index; raises when it cannot be loaded.
static TarnImage* neededImage(lua_State* L, int index) {
    const char* name;
    TarnImage* image = scriptImageArg(L, index, &name);
    if (!image)
        luaErrorf(L, SCRIPT_ERR_IMAGE_LOAD, name);
    return image;
}

static int srFindImage(lua_State* L) {
    scriptNeedCapture(L, "srFindImage");
    TarnImage* image = neededImage(L, 1);
    int x = 0, y = 0;
    if (findImage(image, &x, &y, argIntOr(L, 2, default_image_tolerance)))
        pushPoint(L, x, y);
    else
        lua_pushnil(L);
    return 1;
}

static int srFindImageInRange(lua_State* L) {
    scriptNeedCapture(L, "srFindImageInRange");
    TarnImage* image = neededImage(L, 1);
    ScriptRect r = argRect(L, 2);
    int x = 0, y = 0;
    if (findImageInRange(image, &x, &y, r.x, r.y, r.w, r.h, argIntOr(L, 6, default_image_tolerance)))
        pushPoint(L, x, y);
    else
        lua_pushnil(L);
    return 1;
}

static int srReadPixel(lua_State* L) {
    pushColour(L, readPixelWindowPos(argInt(L, 1), argInt(L, 2)));
    return 1;
}

static int srReadPixelFromBuffer(lua_State* L) {
    scriptNeedCapture(L, "srReadPixelFromBuffer");
    pushColour(L, readPixelFromBuffer(argInt(L, 1), argInt(L, 2)));
    return 1;
}

static int srFindNearestPixel(lua_State* L) {
    scriptNeedCapture(L, "srFindNearestPixel");
    int x = argInt(L, 2), y = argInt(L, 3);
    if (findNearestPixel((u32)argInt(L, 1), &x, &y, argFlag(L, 4), argFlag(L, 5), argInt(L, 6), argInt(L, 7),
                         argInt(L, 8)))
        pushPoint(L, x, y);
    else
        lua_pushnil(L);
    return 1;
}

// ---- Input synthesis ------------------------------------------------------------

static int srSetMousePos(lua_State* L) {
    setMouseWindowPos(argInt(L, 1), argInt(L, 2));
    return 0;
}

static int srMousePos(lua_State* L) {
    int x = 0, y = 0;
    mouseWindowPos(&x, &y);
    lua_pushinteger(L, x);
    lua_pushinteger(L, y);
    return 2;
}

static int srClickMouse(lua_State* L) {
    clickMouseWindowPos(argInt(L, 1), argInt(L, 2), argFlag(L, 3), argIntOr(L, 4, 50), argIntOr(L, 5, 15),
                        argIntOr(L, 6, 15));
    return 0;
}

static int srClickMouseNoMove(lua_State* L) {
    clickMouse2WindowPos(argInt(L, 1), argInt(L, 2), argFlag(L, 3));
    return 0;
}

static int srClickMouse2(lua_State* L) {
    clickMouse3WindowPos(argInt(L, 1), argInt(L, 2), argFlag(L, 3));
    return 0;
}

static int srMouseDown(lua_State* L) {
    mouseDownWindowPos(argInt(L, 1), argInt(L, 2), argFlag(L, 3));
    return 0;
}

static int srMouseUp(lua_State* L) {
    mouseUpWindowPos(argInt(L, 1), argInt(L, 2), argFlag(L, 3));
    return 0;
}

static int srDrag(lua_State* L) {
    dragWindowPos(argInt(L, 1), argInt(L, 2), argInt(L, 3), argInt(L, 4), argFlag(L, 5));
    return 0;
}

static int srMouseWheel(lua_State* L) {
    scrollWindowPos(argInt(L, 1), argInt(L, 2), argInt(L, 3));
    return 0;
}

// Calls send for every byte of the text argument, in order, until one answers
// that a quit request cut its wait short: the rest is not sent.
static int eachByte(lua_State* L, const char* function, bool (*send)(char)) {
    size_t len = 0;
    const char* text = argTextLimited(L, 1, function, &len);
    for (size_t i = 0; text && i < len; i++)
        if (!send(text[i]))
            break;
    return 0;
}

static int srKeyEvent(lua_State* L) {
    return eachByte(L, "srKeyEvent", keyEvent);
}

static int srKeyEvent2(lua_State* L) {
    return eachByte(L, "srKeyEvent2", [](char ch) { return keyEvent2((unsigned char)ch); });
}

static int srCharEvent(lua_State* L) {
    return eachByte(L, "srCharEvent", charEvent);
}

static int srLeftArrow(lua_State*) {
    sendKey(0);
    return 0;
}

static int srRightArrow(lua_State*) {
    sendKey(1);
    return 0;
}

static int srUpArrow(lua_State*) {
    sendKey(2);
    return 0;
}

static int srDownArrow(lua_State*) {
    sendKey(3);
    return 0;
}

// The number pad's 4, 6, 8 and 2.
static int srLeftArrow2(lua_State*) {
    keyEvent2(100);
    return 0;
}

static int srRightArrow2(lua_State*) {
    keyEvent2(102);
    return 0;
}

static int srUpArrow2(lua_State*) {
    keyEvent2(104);
    return 0;
}

static int srDownArrow2(lua_State*) {
    keyEvent2(98);
    return 0;
}

static int srKeyDown(lua_State* L) {
    int key = argInt(L, 1);
    if (!keyDown(key))
        luaErrorf(L, SCRIPT_ERR_INVALID_KEY, key, "srKeyDown");
    lua_pushnil(L);
    return 1;
}

static int srKeyUp(lua_State* L) {
    int key = argInt(L, 1);
    if (!keyUp(key))
        luaErrorf(L, SCRIPT_ERR_INVALID_KEY, key, "srKeyUp");
    lua_pushnil(L);
    return 1;
}

static int srKeyDown2(lua_State* L) {
    keyDown2(argInt(L, 1));
    lua_pushnil(L);
    return 1;
}

static int srKeyUp2(lua_State* L) {
    keyUp2(argInt(L, 1));
    lua_pushnil(L);
    return 1;
}

static int srFunctionKeyEvent(lua_State* L) {
    functionKeyEvent(argInt(L, 1));
    return 0;
}

// Starts an outside joystick program on Windows only.
static int srJoyPress(lua_State* L) {
    joyPress(argInt(L, 1));
    return 0;
}

// ---- Window styles --------------------------------------------------------------

static int srWindowGetStyle(lua_State* L) {
    lua_pushinteger(L, getWindowStyle());
    return 1;
}

static int srWindowSetStyle(lua_State* L) {
    setWindowStyle((unsigned)argInt(L, 1));
    return 0;
}

static int srWindowGetStyleEx(lua_State* L) {
    lua_pushinteger(L, getWindowStyleEx());
    return 1;
}

static int srWindowSetStyleEx(lua_State* L) {
    setWindowStyleEx((unsigned)argInt(L, 1));
    return 0;
}

// ---- Window borders -------------------------------------------------------------

// The frame around (x, y) of the capture found by the border colours, grown by
// the inset: left, top, right, bottom; the whole capture when a side is not
// found, the start point is itself on the border, or the capture is no larger
// than twice the inset. An inset below 0 or of 11 and more counts as 0.
static void windowBorders(const CaptureView& v, int x, int y, int inset, int out[4]) {
    if (inset < 0 || inset >= 11)
        inset = 0;
    int W = v.w, H = v.h;
    out[0] = 0, out[1] = 0, out[2] = W - 1, out[3] = H - 1;
    if (W <= 2 * inset || H <= 2 * inset)
        return;
    x = std::min(std::max(x, inset), W - 1 - inset);
    y = std::min(std::max(y, inset), H - 1 - inset);
    // The first border pixel from the start point in one direction; -1 when
    // none lies before the limit.
    auto search = [&](int dx, int dy) {
        int px = x, py = y;
        while (px >= inset && px <= W - 1 - inset && py >= inset && py <= H - 1 - inset) {
            if (borderColorAt(v, px, py))
                return dx ? px : py;
            px += dx;
            py += dy;
        }
        return -1;
    };
    int left = search(-1, 0), right = search(1, 0), top = search(0, -1), bottom = search(0, 1);
    if (left < 0 || right < 0 || top < 0 || bottom < 0 || left == right || top == bottom)
        return;
    out[0] = left - inset, out[1] = top - inset, out[2] = right + inset, out[3] = bottom + inset;
}

static int srGetWindowBorders(lua_State* L) {
    scriptNeedCapture(L, "srGetWindowBorders");
    int r[4];
    windowBorders(captureView(), argInt(L, 1), argInt(L, 2), argInt(L, 3), r);
    pushRect(L, r[0], r[1], r[2], r[3]);
    return 1;
}

// ---- Text reading ---------------------------------------------------------------

static int srStripScreen(lua_State*) {
    stripScreen();
    return 0;
}

static int srStripRegion(lua_State* L) {
    ScriptRect r = argRect(L, 1);
    stripRegion(r.x, r.y, r.w, r.h);
    return 0;
}

static int srSetWindowInvertColorRange(lua_State* L) {
    setWindowInvertColorRange((u32)argInt(L, 1), (u32)argInt(L, 2));
    return 0;
}

static int srSetWindowBackgroundColorRange(lua_State* L) {
    setWindowBackgroundColorRange((u32)argInt(L, 1), (u32)argInt(L, 2));
    return 0;
}

static int srSetWindowBorderColorRange(lua_State* L) {
    int index = argInt(L, 3);
    if ((unsigned)index >= (unsigned)TEXT_BORDER_COLOR_ENTRIES)
        luaErrorf(L, SCRIPT_ERR_BORDER_INDEX, index);
    setWindowBorderColorRange(index, (u32)argInt(L, 1), (u32)argInt(L, 2));
    return 0;
}

// Pushes the rectangle a text-area finder found, or nil.
static int pushFound(lua_State* L, bool found, const int r[4]) {
    if (found)
        pushRect(L, r[0], r[1], r[2], r[3]);
    else
        lua_pushnil(L);
    return 1;
}

static int srFindFirstTextRegion(lua_State* L) {
    scriptNeedCapture(L, "srFindFirstTextRegion");
    int r[4];
    return pushFound(L, findNextTextRegionInRange(0, 0, 0, 0, 0, 0, &r[0], &r[1], &r[2], &r[3]), r);
}

static int srFindNextTextRegion(lua_State* L) {
    scriptNeedCapture(L, "srFindNextTextRegion");
    int r[4];
    return pushFound(L, findNextTextRegionInRange(0, 0, 0, 0, argInt(L, 1), argInt(L, 2), &r[0], &r[1], &r[2], &r[3]),
                     r);
}

static int srFindTextRegionInRange(lua_State* L) {
    scriptNeedCapture(L, "srFindTextRegionInRange");
    ScriptRect range = argRect(L, 1);
    int r[4];
    return pushFound(L, findNextTextRegionInRange(range.x, range.y, range.w, range.h, 0, 0, &r[0], &r[1], &r[2], &r[3]),
                     r);
}

static int srFindInvRegion(lua_State* L) {
    scriptNeedCapture(L, "srFindInvRegion");
    int r[4];
    return pushFound(L, findInvRegion(&r[0], &r[1], &r[2], &r[3]), r);
}

static int srFindChatRegion(lua_State* L) {
    scriptNeedCapture(L, "srFindChatRegion");
    int r[4];
    return pushFound(L, findChatRegion(&r[0], &r[1], &r[2], &r[3]), r);
}

static int srParseTextRegion(lua_State* L) {
    scriptNeedCapture(L, "srParseTextRegion");
    scriptNeedStrip(L, "srParseTextRegion");
    ScriptRect r = argRect(L, 1);
    int count = 0;
    char** texts = nullptr;
    location* locations = nullptr;
    parseTextRegion(r.x, r.y, r.w, r.h, &count, &texts, &locations);
    if (count <= 0) {
        freeParsedText(count, texts, locations);
        lua_pushnil(L);
        return 1;
    }
    // One flat table: x, y and text of line i at keys 3i, 3i + 1, 3i + 2.
    lua_createtable(L, 3 * count, 1);
    for (int i = 0; i < count; i++) {
        lua_pushinteger(L, locations[i].x);
        lua_rawseti(L, -2, 3 * i);
        lua_pushinteger(L, locations[i].y);
        lua_rawseti(L, -2, 3 * i + 1);
        lua_pushstring(L, texts[i]);
        lua_rawseti(L, -2, 3 * i + 2);
    }
    freeParsedText(count, texts, locations);
    return 1;
}

static int srTrainTextReader(lua_State* L) {
    scriptNeedCapture(L, "srTrainTextReader");
    // Chosen before any slot is read as text; a missing character is refused
    // under the name of the form the call was read in. A count of 0 asks for
    // the default, as a missing count does.
    bool with_limit = argLongForm(L, 3, 4);
    int x = argInt(L, 1), y = argInt(L, 2);
    int columns = with_limit ? argIntOr(L, 3, TEXT_MAX_GLYPH_COLUMNS) : TEXT_MAX_GLYPH_COLUMNS;
    const char* character = argTextLimited(L, with_limit ? 4 : 3, "srTrainTextReader");
    if (!character || !character[0])
        luaErrorf(L, SCRIPT_ERR_MISSING_CHARACTER,
                  with_limit ? "srTrainTextReader(x, y, columns, character)" : "srTrainTextReader(x, y, character)");
    const char* line = trainTextReader(x, y, columns, character[0]);
    if (line)
        lua_pushstring(L, line);
    else
        lua_pushnil(L);
    return 1;
}

const luaL_Reg script_api_screen_reader_functions[] = {
    {"lsSetCaptureWindow", lsSetCaptureWindow},
    {"srGetWindowSize", srGetWindowSize},
    {"srFindImage", srFindImage},
    {"srFindImageInRange", srFindImageInRange},
    {"srXorScreenRegion", srXorScreenRegion},
    {"srXorScreen", srXorScreen},
    {"srReadScreen", srReadScreen},
    {"srReadScreenID", srReadScreenID},
    {"srClickMouse", srClickMouse},
    {"srClickMouseNoMove", srClickMouseNoMove},
    {"srClickMouse2", srClickMouse2},
    {"srKeyEvent", srKeyEvent},
    {"srLeftArrow", srLeftArrow},
    {"srRightArrow", srRightArrow},
    {"srUpArrow", srUpArrow},
    {"srDownArrow", srDownArrow},
    {"srKeyEvent2", srKeyEvent2},
    {"srLeftArrow2", srLeftArrow2},
    {"srRightArrow2", srRightArrow2},
    {"srUpArrow2", srUpArrow2},
    {"srDownArrow2", srDownArrow2},
    {"srKeyDown", srKeyDown},
    {"srKeyUp", srKeyUp},
    {"srJoyPress", srJoyPress},
    {"srKeyDown2", srKeyDown2},
    {"srKeyUp2", srKeyUp2},
    {"srCharEvent", srCharEvent},
    {"srFunctionKeyEvent", srFunctionKeyEvent},
    {"srDrag", srDrag},
    {"srSetMousePos", srSetMousePos},
    {"srReadPixel", srReadPixel},
    {"srReadPixelFromBuffer", srReadPixelFromBuffer},
    {"srMouseDown", srMouseDown},
    {"srMouseUp", srMouseUp},
    {"srSaveLastReadScreen", srSaveLastReadScreen},
    {"srMousePos", srMousePos},
    {"srMouseWheel", srMouseWheel},
    {"srWindowGetStyle", srWindowGetStyle},
    {"srWindowSetStyle", srWindowSetStyle},
    {"srWindowGetStyleEx", srWindowGetStyleEx},
    {"srWindowSetStyleEx", srWindowSetStyleEx},
    {"srSetCaptureMode", srSetCaptureMode},
    {"srGetWindowBorders", srGetWindowBorders},
    {"srStripScreen", srStripScreen},
    {"srStripRegion", srStripRegion},
    {"srSetWindowInvertColorRange", srSetWindowInvertColorRange},
    {"srSetWindowBackgroundColorRange", srSetWindowBackgroundColorRange},
    {"srSetWindowBorderColorRange", srSetWindowBorderColorRange},
    {"srFindTextRegionInRange", srFindTextRegionInRange},
    {"srFindFirstTextRegion", srFindFirstTextRegion},
    {"srFindNextTextRegion", srFindNextTextRegion},
    {"srParseTextRegion", srParseTextRegion},
    {"srFindInvRegion", srFindInvRegion},
    {"srFindChatRegion", srFindChatRegion},
    {"srTrainTextReader", srTrainTextReader},
    {"srFindNearestPixel", srFindNearestPixel},
    {nullptr, nullptr},
};
