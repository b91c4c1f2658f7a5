// The scripting API's screen-reader functions: the capture target and the
// capture, image and pixel searches, text reading, synthesized input and the
// window styles. Each entry point reads and checks its arguments, raises
// before the operation does anything, and hands the decoded values to one
// operation of the screen reader.
#include "ScreenReader.h"
#include "TarnImageHandler.h"
#include "luaDriven.h"
#include "luaDrivenRegister.h"
#include "luaDrivenRun.h"
#include "scriptApiArgs.h"
#include "scriptImageCache.h"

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
[[noreturn]] static void captureFailed() {
    switch (screenReaderLastStatus()) {
    case CAPTURE_NO_DISPLAY: luaErrorf(":srReadScreen: no display to capture from");
    case CAPTURE_NO_WINDOW: luaErrorf(":srReadScreen: no capture window; call lsSetCaptureWindow first");
    case CAPTURE_GONE: luaErrorf(":srReadScreen: capture window is gone");
    default: luaErrorf(":srReadScreen: the display server refused the capture");
    }
}

static int srReadScreen(lua_State* L) {
    // The form is chosen by the arguments' types, before anything reads them.
    int first = lua_type(L, 1);
    bool rectangle = first != LUA_TNONE && first != LUA_TNIL && argIsNumber(L, 2) && argIsNumber(L, 3) &&
                     argIsNumber(L, 4);
    bool ok;
    if (rectangle) {
        ScriptRect r = argRect(L, 1);
        ok = readScreen(r.x, r.y, r.w, r.h);
    } else {
        ok = readScreen(10000);
    }
    if (!ok)
        captureFailed();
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
    size_t len = 0;
    const char* file = argText(L, 1, &len);
    char error[4200];
    if (!scriptFileNameOk(file, len, ".png")) {
        snprintf(error, sizeof(error), "Attempt to write to invalid path %s/%s", luaDrivenGameFolder(),
                 file ? file : "");
        scriptSaveFailed(L, error);
    } else if (!saveLastReadScreen(file, error, sizeof(error))) {
        scriptSaveFailed(L, error);
    }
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
        luaErrorf(":Error, failed to load image file '%s'", name);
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

// Calls send for every byte of the text argument, in order.
static int eachByte(lua_State* L, void (*send)(char)) {
    size_t len = 0;
    const char* text = argText(L, 1, &len);
    for (size_t i = 0; text && i < len; i++)
        send(text[i]);
    return 0;
}

static int srKeyEvent(lua_State* L) {
    return eachByte(L, keyEvent);
}

static int srKeyEvent2(lua_State* L) {
    return eachByte(L, [](char ch) { keyEvent2((unsigned char)ch); });
}

static int srCharEvent(lua_State* L) {
    return eachByte(L, charEvent);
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
        luaErrorf(":Error, invalid key '%d' passed to srKeyDown()", key);
    lua_pushnil(L);
    return 1;
}

static int srKeyUp(lua_State* L) {
    int key = argInt(L, 1);
    if (!keyUp(key))
        luaErrorf(":Error, invalid key '%d' passed to srKeyUp()", key);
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
static int srJoyPress(lua_State*) {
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

const ScriptApiFunction script_api_screen_reader_functions[] = {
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
    {"srFindNearestPixel", srFindNearestPixel},
    {nullptr, nullptr},
};
