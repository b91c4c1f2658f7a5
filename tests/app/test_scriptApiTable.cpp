// Every scripting function as a script calls it, in one table: per row the
// call in Lua and what it must give (its values as text, the text it raises,
// the fake game's events it sends, the quads it queues in the frame), against
// the fake game on a private X server with the engine's UI harness window
// beside it. Every row runs in a fresh script state inside one harness frame,
// as a run does. A last check holds the functions a script state registers
// against the rows: every one has at least one; and the registration's
// lookup by name refuses a name no list holds.
#include "ScreenReaderCapture.h"
#include "ScreenReaderLinux.h"
#include "TarnLua.h"
#include "TarnSpriteList.h"
#include "appFrame.h"
#include "luaDriven.h"
#include "luaDrivenRegister.h"
#include "luaDrivenRun.h"
#include "luaNet.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "scriptApiArgs.h"
#include "scriptApiDraw.h"
#include "registeredFunctions.h"
#include "scriptStateFixture.h"

#include "apiHarness.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace srtest;

namespace {

// The game window's place on the screen; window positions are scene positions.
constexpr int game_x = 700, game_y = 300;

// Values as the rows show them: tostring of each value, tables as
// {key=value,...} in key order, separated by spaces; a raised error as
// "error: <text>".
const char* const lua_prelude = R"(
local function show1(v)
  if type(v) ~= 'table' then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local out = {}
  for _, k in ipairs(keys) do out[#out + 1] = tostring(k) .. '=' .. show1(v[k]) end
  return '{' .. table.concat(out, ',') .. '}'
end
function outcome(f)
  local r = table.pack(pcall(f))
  if not r[1] then return 'error: ' .. tostring(r[2]) end
  local out = {}
  for i = 2, r.n do out[#out + 1] = show1(r[i]) end
  return table.concat(out, ' ')
end
)";

// ---- Lua helpers the rows call ---------------------------------------------------

std::string recorded;
int record(lua_State* L) {
    const char* text = lua_tostring(L, 1);
    recorded = text ? text : "<not text>";
    return 0;
}

// The quads queued so far in this frame: their number, the box around them
// ("x0,y0,x1,y1", rounded) and their distinct colours ("RRGGBBAA,...").
int quadCount(lua_State* L) {
    lua_pushinteger(L, (lua_Integer)harnessQueuedQuads().size());
    return 1;
}
int quadBox(lua_State* L) {
    std::vector<QueuedQuad> quads = harnessQueuedQuads();
    if (quads.empty()) {
        lua_pushnil(L);
        return 1;
    }
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const QueuedQuad& q : quads) {
        x0 = std::min({x0, q.x, q.x + q.w});
        x1 = std::max({x1, q.x, q.x + q.w});
        y0 = std::min({y0, q.y, q.y + q.h});
        y1 = std::max({y1, q.y, q.y + q.h});
    }
    lua_pushfstring(L, "%d,%d,%d,%d", (int)lroundf(x0), (int)lroundf(y0), (int)lroundf(x1), (int)lroundf(y1));
    return 1;
}
int quadColours(lua_State* L) {
    std::set<unsigned> colours;
    for (const QueuedQuad& q : harnessQueuedQuads())
        colours.insert(q.colour);
    std::string text;
    for (unsigned c : colours) {
        char hex[16];
        snprintf(hex, sizeof(hex), "%s%08X", text.empty() ? "" : ",", c);
        text += hex;
    }
    lua_pushstring(L, text.c_str());
    return 1;
}
int wantTopmost(lua_State* L) {
    lua_pushboolean(L, g_want_topmost);
    return 1;
}
int glowColour(lua_State* L) {
    char hex[16];
    snprintf(hex, sizeof(hex), "%08X", (unsigned)script_font_style.glow_color);
    lua_pushstring(L, hex);
    return 1;
}
int captureMode(lua_State* L) {
    lua_pushinteger(L, capture_mode);
    return 1;
}
// The display connection, taken away for one row by withoutDisplay().
_XDisplay* saved_display;
int withoutDisplay(lua_State*) {
    saved_display = dpy;
    dpy = nullptr;
    return 0;
}
// Makes a window that no longer exists the target.
int targetDestroyedWindow(lua_State*) {
    Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XSync(dpy, False);
    windowToGrab = w;
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
    return 0;
}
// The next grab's first band is refused by the server.
int breakNextGrab(lua_State*) {
    screenReaderBreakBand(0);
    return 0;
}
// The clip rectangles pushed now.
int clipDepth(lua_State* L) {
    lua_pushinteger(L, spriteListClipperCount());
    return 1;
}
// Puts the pointer where the screen shows no window.
int pointerOverNothing(lua_State*) {
    const int x = PrivateDisplay::screenWidth() - 2, y = PrivateDisplay::screenHeight() - 2;
    setMousePos(x, y);
    int px, py;
    EXPECT_TRUE(waitFor([&] { return mousePos(&px, &py) && px == x && py == y; }));
    return 0;
}
int allowNetwork(const char*, const char*, int, float) {
    return 2;
}

// ---- The table -------------------------------------------------------------------

struct Row {
    std::string function;                  // the function the row is for; its call names it
    std::string setup;                     // Lua run before the call in the same chunk
    std::string call;                      // a Lua expression list whose values are shown
    std::string expected;                  // the values as shown, or "error: <text>"
    std::vector<std::string> events = {};  // the fake game's events of setup and call, in order
    // Input of the harness window before the frame: a click there, a key.
    int click_x = -1, click_y = -1;
    SDL_Keycode key = 0, modifier = 0;
    // A key of the harness window held through the row's frame.
    SDL_Keycode held = 0;
    // The call runs in a finaliser while the state closes, as the run's end.
    bool closing = false;
    // What the row prints on standard output; checked when not empty.
    std::string printed = "";
};

const std::string CAPTURE = "lsSetCaptureWindow() srReadScreen() ";
const std::string TARGET = "lsSetCaptureWindow() ";
const std::string PICTURE = "lsSetCaptureWindow() srReadScreen() srStripRegion(101, 191, 78, 48) ";
const std::string EDIT = ", 0, 0, 1, 100, 0, 1, 1, 0xFFFFFFFF, 'start'";
const std::string HARNESS_SIDE = std::to_string(RENDER_HARNESS_SIZE);
const std::string PIXEL_CAMERA = "{0=" + HARNESS_SIDE + ",1=" + HARNESS_SIDE + "}";
std::vector<std::string> keyStroke(const std::string& key) {
    return {"key down " + key, "key up " + key};
}
std::vector<std::string> click(int button, int x, int y) {
    std::string at = " " + std::to_string(button) + " " + std::to_string(x) + " " + std::to_string(y);
    return {"press" + at, "release" + at};
}
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Positions, sizes and depths in the program's window beyond 2^24, scales
// beyond 64 and frames past the tile sheet's are refused (they overflowed the
// engine's int arithmetic and float casts); the limits themselves are taken.
// The script's own number is checked, not what it is cut to (2^32 + 10 kept
// to 32 bits is 10, 16777217 and 64.000001 rounded to floats are the limits).
std::vector<Row> outOfRangeRows() {
    const std::string coords = " is outside -16777216 .. 16777216", scales = " is outside -64 .. 64";
    const std::string big = " (2147483647)", small = " (-2147483648)", huge = " (1e+30)";
    const std::string wrapped = " (4294967306)";
    struct Call {
        std::string function, call, refused;
    } calls[] = {
        {"lsPrint", "lsPrint(0, 0, 1, 1e30, 1, 0xFFFFFFFF, 'x')", "4" + huge + scales},
        {"lsPrint", "lsPrint(2147483647, 0, 1, 1, 1, 0xFFFFFFFF, 'x')", "1" + big + coords},
        {"lsPrintWrapped", "lsPrintWrapped(0, 0, 1, -2147483648, 1, 1, 0xFFFFFFFF, 'a')", "4" + small + coords},
        {"lsPrintWrapped", "lsPrintWrapped(0, 0, 1, 60, 1, -65, 0xFFFFFFFF, 'a')", "6 (-65)" + scales},
        {"lsButtonText", "lsButtonText(0, 0, 1, 2147483647, 0xFFFFFFFF, 'x')", "4" + big + coords},
        {"lsPrint", "lsPrint(2^32 + 10, 0, 1, 1, 1, 0xFFFFFFFF, 'x')", "1" + wrapped + coords},
        {"lsPrint", "lsPrint(0, '4294967306', 1, 1, 1, 0xFFFFFFFF, 'x')", "2" + wrapped + coords},
        {"lsPrint", "lsPrint(0, 0, 1, 64.000001, 1, 0xFFFFFFFF, 'x')", "4 (64.000001)" + scales},
        {"lsCheckBox", "lsCheckBox(0, -2147483648, 1, 0xFFFFFFFF, 'x', true)", "2" + small + coords},
        {"lsButtonImg", "lsButtonImg(0, 0, 1, 1e30, 0xFFFFFFFF, 'ok.png')", "4" + huge + scales},
        {"lsEditBox", "lsEditBox('range', 0, 0, 1, 2147483647, 0, 1, 1, 0xFFFFFFFF)", "5" + big + coords},
        {"lsEditBox", "lsEditBox('range', 0, 0, 1, 100, 0, 1, 1e30, 0xFFFFFFFF)", "8" + huge + scales},
        {"lsDropdown", "lsDropdown('range', 0, 0, 1, -2147483648, 1, {'a'})", "5" + small + coords},
        {"lsScrollAreaBegin", "lsScrollAreaBegin('range', 0, 0, 1, 100, 2147483647)", "6" + big + coords},
        {"lsDisplaySystemSprite", "lsDisplaySystemSprite(0, 0, 0, 1, 1e30, 10, 0xFFFFFFFF)", "5" + huge + coords},
        {"lsDisplaySystemSprite", "lsDisplaySystemSprite(-1, 0, 0, 1, 10, 10, 0xFFFFFFFF)", "1 (-1) is outside 0 .. 1"},
        {"lsDisplaySystemSprite", "lsDisplaySystemSprite(2^32, 0, 0, 1, 10, 10, 0xFFFFFFFF)",
         "1 (4294967296) is outside 0 .. 1"},
        {"lsDrawRect", "lsDrawRect(0, 0, 1e30, 10, 1, 0xFFFFFFFF)", "3" + huge + coords},
        {"lsDrawRect", "lsDrawRect(0, 0, 16777217, 10, 1, 0xFFFFFFFF)", "3 (16777217)" + coords},
        {"lsDrawLine", "lsDrawLine(0, 0, 10, 10, 1, 2, 1e30, 0xFFFFFFFF)", "7" + huge + coords},
        {"lsDrawCircle", "lsDrawCircle(0, 0, 1, -1e30, 1, 0xFFFFFFFF)", "4 (-1e+30)" + coords},
        {"lsSetCamera", "lsSetCamera(0, 0, 1e30, 100)", "3" + huge + coords},
        {"lsMouseClick", "lsMouseClick(-2147483648, 0, 10, 10)", "1" + small + coords},
        {"lsMouseClick", "lsMouseClick(0, 0, 10, math.mininteger + 10)", "4 (-9.223372037e+18)" + coords},
        {"lsMouseOver", "lsMouseOver(0, 0, 2147483647, 10)", "3" + big + coords},
        {"srShowImageDebug", "srShowImageDebug('ok.png', 0, 0, 1, 1e30)", "5" + huge + scales},
    };
    std::vector<Row> out;
    for (const Call& c : calls)
        out.push_back({c.function, "", c.call, "error: :" + c.function + " argument " + c.refused});
    // A scale out of range is refused under the form the call was read in: a
    // seventh argument that is a text or true belongs to the long form only.
    const std::string button = "lsButtonText(x, y, z, w, scale, colour, text)",
                      box = "lsCheckBox(x, y, z, scale, colour, label, value)";
    out.push_back({"lsButtonText", "", "lsButtonText(0, 0, 1, 40, 65, 0xFFFFFFFF, 'x')",
                   "error: :" + button + " argument 5 (65)" + scales});
    out.push_back({"lsCheckBox", "", "lsCheckBox(0, 0, 1, -1e30, 0xFFFFFFFF, 'x', true)",
                   "error: :" + box + " argument 4 (-1e+30)" + scales});
    // An area stays open when its end is refused.
    out.push_back({"lsScrollAreaEnd", "lsScrollAreaBegin('range', 0, 0, 1, 100, 100)",
                   "select(2, pcall(lsScrollAreaEnd, 2147483647)), clipDepth(), lsScrollAreaEnd(10), clipDepth()",
                   ":lsScrollAreaEnd argument 1" + big + coords + " 1 nil 0"});
    out.push_back({"lsButtonText", "",
                   "math.type(lsPrint(16777216, -16777216, 1, 64, -64, 0xFFFFFFFF, 'x')), lsButtonText(-16777216, "
                   "16777216, 1, 16777216, 64, 0xFFFFFFFF, 'x'), "
                   "select(2, lsEditBox('range edge', 16777216, -16777216, 1, 16777216, 0, 1, 64, 0xFFFFFFFF, 'e'))",
                   "integer nil e"});
    return out;
}

// Every function that draws, shows, keeps, prints, types, copies or sends a
// text refuses one a byte longer than the limit before it does anything (an
// edit box once stopped the program on such a text; typing it would have
// sent a million keys); `long` holds that text, `limit` one of the limit. The
// limit is written as scripts read it in the guide (1 MiB), not taken from the
// code that enforces it.
std::vector<Row> tooLongRows() {
    const std::string max = "1048576", over = "1048577";
    const std::string setup = "long = string.rep('x', " + over + ") limit = long:sub(2)";
    struct Call {
        std::string function, setup, call;
    } calls[] = {
        {"lsEditBox", "", "lsEditBox('long text', 0, 0, 1, 100, 0, 1, 1, 0xFFFFFFFF, long)"},
        {"lsEditBox", "", "lsEditBox(long" + EDIT + ")"},
        {"lsEditBoxSetText", "", "lsEditBoxSetText('long text', long)"},
        {"lsEditBoxSetText", "", "lsEditBoxSetText(long, 'x')"},
        {"lsPrint", "", "lsPrint(0, 0, 1, 1, 1, 0xFFFFFFFF, long)"},
        {"lsPrintWrapped", "", "lsPrintWrapped(0, 0, 1, 60, 1, 1, 0xFFFFFFFF, long)"},
        {"lsButtonText", "", "lsButtonText(0, 0, 1, 40, 0xFFFFFFFF, long)"},
        {"lsCheckBox", "", "lsCheckBox(0, 0, 1, 0xFFFFFFFF, long, true)"},
        {"lsDropdown", "", "lsDropdown('long list', 0, 0, 1, 100, 1, {'a', long})"},
        {"lsDropdown", "", "lsDropdown(long, 0, 0, 1, 100, 1, {'a'})"},
        {"lsScrollAreaBegin", "", "lsScrollAreaBegin(long, 0, 0, 1, 100, 100)"},
        {"lsMessageBox", "", "lsMessageBox('title', long, 1)"},
        {"lsMessageBox", "", "lsMessageBox(long, 'text', 1)"},
        {"lsPrintln", "", "lsPrintln(long)"},
        {"lsClipboardSet", "", "lsClipboardSet(long)"},
        {"lsKeyDownHit", "", "lsKeyDownHit(long)"},
        {"lsKeyDownUnhit", "", "lsKeyDownUnhit(long)"},
        {"lsKeyUpHit", "", "lsKeyUpHit(long)"},
        {"lsKeyDown", "", "lsKeyDown(long)"},
        {"srKeyEvent", TARGET, "srKeyEvent(long)"},
        {"srKeyEvent2", TARGET, "srKeyEvent2(long)"},
        {"srCharEvent", TARGET, "srCharEvent(long)"},
        {"srTrainTextReader", CAPTURE, "srTrainTextReader(110, 205, long)"},
        {"lsServerSend", "lsServerListen()", "lsServerSend(-1, 2, long)"},
    };
    std::vector<Row> out;
    for (const Call& c : calls)
        out.push_back(
            {c.function, setup + " " + c.setup, c.call,
             "error: :" + c.function + " text of " + over + " bytes is longer than the limit of " + max + " bytes"});
    // Texts of the limit itself are taken whole.
    out.push_back({"lsEditBoxSetText", setup + " lsEditBox('long text'" + EDIT + ")",
                   "lsEditBoxSetText('long text', limit), #select(2, lsEditBox('long text'" + EDIT +
                       ")), "
                       "(function() lsClipboardSet(limit) return #lsClipboardGet() end)()",
                   "true " + max + " " + max});
    return out;
}

// An image name is held to the 1,023 bytes of a file name: every function
// that takes one refuses a longer name as lsFileLocate does (they took 16 MiB
// names, and the error repeated them), and one of 1,023 bytes is looked for.
// A name holding a NUL byte names no file: the image button does not draw
// the image named by the bytes before it.
std::vector<Row> longImageNameRows() {
    const std::string setup = "long = string.rep('n', 1020) .. '.png' limit = long:sub(2)";
    const std::string refused = "error: :Invalid file name";
    std::vector<Row> out = {
        {"srFindImage", CAPTURE + setup, "srFindImage(long)", refused},
        {"srFindImage", CAPTURE, "srFindImage(string.rep('n', 16 * 2^20))", refused},
        {"srFindImageInRange", CAPTURE + setup, "srFindImageInRange(long, 0, 0, 10, 10)", refused},
        {"srImageSize", setup, "srImageSize(long)", refused},
        {"srMakeImage", CAPTURE + setup, "srMakeImage(long, 0, 0, 2, 2)", refused},
        {"srShowImageDebug", setup, "srShowImageDebug(long, 0, 0, 1, 1)", refused},
        {"srSaveImageDebug", setup, "srSaveImageDebug(long, 'shots/long.png')", refused},
        {"srImageSize", setup,
         "select(2, pcall(srImageSize, limit)):sub(1, 40), srShowImageDebug(limit, 0, 0, 1, 1), 'looked for'",
         ":Error, failed to load image file 'nnnnn nil looked for"},
        {"lsButtonImg", setup, "lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, long)", refused},
        {"lsButtonImg", "", "lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, string.rep('n', 16 * 2^20))", refused},
        {"lsButtonImg", setup, "lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, limit), quadCount()", "nil 0"},
        {"lsButtonImg", "", "lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, 'ok.png'), quadCount() > 0", "nil true"},
        {"lsButtonImg", "", "lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, 'ok.png\\0.x'), quadCount()", "nil 0"},
    };
    return out;
}

std::vector<Row> rows() {
    using namespace apiharness;
    const std::string no_capture = "error: :srReadScreen must be called before using ";
    Row closingBox{"lsMessageBox", "", "lsMessageBox('title', 'text', 1)",
                   "error: :lsMessageBox called while the script's state closes"};
    closingBox.closing = true;
    Row printedLine{"lsPrintln", "", "lsPrintln('printed by the table'), 1", "nil 1"};
    printedLine.printed = "printed by the table\n";
    Row closingFrame{"lsDoFrame", "", "lsDoFrame()", "error: :lsDoFrame called while the script's state closes"};
    closingFrame.closing = true;
    Row clickText{"lsButtonText", "",
                  "lsButtonText(0, 0, 1, 40, 0xFFFFFFFF, 'Go'), lsButtonText(0, 30, 1, 40, "
                  "0xFFFFFFFF, 'No')",
                  "true nil"};
    clickText.click_x = 20, clickText.click_y = 10;
    Row clickImage{"lsButtonImg", "",
                   "lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, 'ok.png'), lsButtonImg(100, 100, 1, 4, nil, 'missing.png')",
                   "true nil"};
    clickImage.click_x = 20, clickImage.click_y = 20;
    Row clickBox{"lsCheckBox", "",
                 "lsCheckBox(0, 0, 1, 0xFFFFFFFF, 'x', false), lsCheckBox(0, 40, 1, 0xFFFFFFFF, "
                 "'y', true)",
                 "true true"};
    clickBox.click_x = 5, clickBox.click_y = 5;
    Row clickAt{"lsMouseClick", "", "lsMouseClick(0, 0), lsMouseClick(50, 50, 20, 20), lsMouseClick(0, 0, 0, 0, 3)",
                "{0=100,1=90} nil nil"};
    clickAt.click_x = 100, clickAt.click_y = 90;
    // SDL's pointer position, which the harness's events do not move: (0, 0).
    // One hover answers once per frame.
    Row over{"lsMouseOver", "", "lsMouseOver(10, 10, 50, 50), lsMouseOver(0, 0, 0, 0), lsMouseOver(0, 0, 0, 0)",
             "nil {0=0,1=0} nil"};
    Row hit{"lsKeyDownHit", "", "lsKeyDownHit('f5'), lsKeyDownHit('F5'), lsKeyDownHit('F6')", "true nil nil"};
    hit.key = SDLK_F5;
    Row unhit{"lsKeyDownUnhit", "",
              "lsKeyDownHit('F5'), (function() lsKeyDownUnhit('F5') return lsKeyDownHit('F5') end)()", "true true"};
    unhit.key = SDLK_F5;
    Row up{"lsKeyUpHit", "", "lsKeyUpHit('F5'), lsKeyUpHit('F5'), lsKeyUpHit('F6')", "true nil nil"};
    up.key = SDLK_F5;
    Row down{"lsKeyDown", "", "lsKeyDown('F7'), lsKeyDown('f7'), lsKeyDown('F8')", "true true nil"};
    down.held = SDLK_F7;

    std::vector<Row> table = {
        // The run's own functions (the scripts folder holds six.lua and bad.lua).
        {"lsLoadFile", "", "lsLoadFile('six.lua')(), type(lsLoadFile('bad.lua'))", "42 string"},
        {"lsLoadFile", "", "lsLoadFile('../../../x.lua')", "error: Absolute path file access not allowed"},
        {"lsDoFile", "", "lsDoFile('six.lua')", "42"},
        {"lsDoFile", "", "lsDoFile('missing.lua')",
         "error: Could not find missing.lua in either games/E2E/scripts or games/common/scripts"},
        {"lsDoFrame", "lsScreenX = nil", "(function() lsDoFrame() return lsScreenX, lsScreenY end)()",
         HARNESS_SIDE + " " + HARNESS_SIDE},
        closingFrame,

        // General functions.
        {"lsFileLocate", "", "lsFileLocate('notes.txt'), lsFileLocate('shared.txt'), lsFileLocate('none.txt')",
         "games/E2E/notes.txt games/common/shared.txt games/E2E/none.txt"},
        {"lsFileLocate", "", "lsFileLocate('x.lua\\0.txt')", "error: :Invalid file name"},
        // The longest file name gives its whole path; a longer one would give
        // a path cut short.
        {"lsFileLocate", "",
         "#lsFileLocate(string.rep('n', 1019) .. '.txt'), select(2, pcall(lsFileLocate, string.rep('n', 1020) .. "
         "'.txt'))",
         "1033 :Invalid file name"},
        {"lsScriptName", "", "'[' .. lsScriptName() .. ']'", "[]"},
        {"lsSleep", "", "(function() local t = lsTimeGetTime() lsSleep(30) return lsTimeGetTime() - t >= 30 end)()",
         "true"},
        // A negative count does not sleep (as unsigned it would be weeks).
        {"lsSleep", "", "lsSleep(-5)", ""},
        {"lsRequireVersion", "", "lsRequireVersion(2, 73), lsRequireVersion(1, 99)", "nil"},
        {"lsRequireVersion", "", "lsRequireVersion(2, 74)",
         "error: This script requires Pickwell v2.74 (you are running 2.73)"},
        {"lsGetUtcNowString", "", "lsGetUtcNowString():match('^%d%d%d%d%-%d%d%-%d%d %d%d:%d%d:%d%d$') ~= nil", "true"},
        {"lsGetLocalTimeString", "", "lsGetLocalTimeString():match('^%d%d%d%d%-%d%d%-%d%d %d%d:%d%d:%d%d$') ~= nil",
         "true"},
        {"lsGetLocalTimeTable", "",
         "(function() local t = lsGetLocalTimeTable(true) return t.year >= 2024 and t.mon >= 1 and t.mon <= 12 and "
         "t.day >= 1 and t.sec <= 60 end)(), lsGetLocalTimeTable().year, math.type(lsGetLocalTimeTable().min)",
         "true nil integer"},
        {"lsGetWindowSize", "", "lsGetWindowSize()", PIXEL_CAMERA},
        printedLine,
        {"lsPlaySound", "", "lsPlaySound('../x.wav')", "error: :Invalid file name"},
        closingBox,
        {"lsTopmost", "",
         "(function() lsTopmost(1) local a = wantTopmost() lsTopmost(2) local b = wantTopmost() lsTopmost(2) "
         "local c = wantTopmost() lsTopmost(0) return a, b, c, wantTopmost() end)()",
         "true false true false"},
        {"lsGetTimer", "",
         "(function() local a = lsGetTimer() lsSleep(20) return math.type(a), lsGetTimer() - a >= 20 "
         "end)()",
         "integer true"},
        // A sleep lasts what it asks by both clocks a script reads, whatever
        // instants within a millisecond the sleep and the reads fall on:
        // checked over many short sleeps.
        {"lsSleep",
         "function sleeps() for i = 1, 500 do local n = i % 3 + 1 local a, c = lsGetTimer(), lsTimeGetTime() "
         "lsSleep(n) "
         "local b, d = lsGetTimer(), lsTimeGetTime() if b - a < n or d - c < n then "
         "return 'sleep ' .. i .. ' of ' .. n .. ' ms: ' .. (b - a) .. ' and ' .. (d - c) end end return 'all' end",
         "sleeps()", "all"},
        {"lsTimeGetTime", "", "math.type(lsTimeGetTime()), lsTimeGetTime() >= -2147483648", "integer true"},
        {"lsClipboardSet", "", "lsClipboardSet('set by the table'), lsClipboardGet()", "nil set by the table"},
        {"lsClipboardGet", "lsClipboardSet('read by the table')", "lsClipboardGet()", "read by the table"},

        // The capture and its target.
        {"lsSetCaptureWindow", "", "lsSetCaptureWindow(), (function() srReadScreen() return srGetWindowSize() end)()",
         "nil {0=400,1=300}"},
        {"srGetWindowSize", CAPTURE, "srGetWindowSize()", "{0=400,1=300}"},
        // The size is the target's from its choice on, 0 by 0 before.
        {"srGetWindowSize", "", "srGetWindowSize(), (function() lsSetCaptureWindow() return srGetWindowSize() end)()",
         "{0=0,1=0} {0=400,1=300}"},
        {"srReadScreen", TARGET, "srReadScreen(), srReadPixelFromBuffer(50, 250) == 0xFF0000FF", "nil true"},
        {"srReadScreen", TARGET + "withoutDisplay()", "srReadScreen()",
         "error: :srReadScreen: no display to capture from"},
        {"srReadScreen", "", "srReadScreen()",
         "error: :srReadScreen: no capture window; call lsSetCaptureWindow first"},
        {"srReadScreen", "pointerOverNothing() lsSetCaptureWindow()", "srReadScreen()",
         "error: :srReadScreen: no capture window: the pointer was over no window when lsSetCaptureWindow was called"},
        {"srReadScreen", "targetDestroyedWindow()", "srReadScreen()", "error: :srReadScreen: capture window is gone"},
        {"srReadScreen", TARGET + "breakNextGrab()", "srReadScreen()",
         "error: :srReadScreen: the display server refused the capture"},
        {"srReadScreenID", CAPTURE + "a = srReadScreenID()",
         "math.type(a), srReadScreenID() == a, (function() srReadScreen() return srReadScreenID() - a end)()",
         "integer true 1"},
        {"srSetCaptureMode", "",
         "srSetCaptureMode(1), captureMode(), (function() srSetCaptureMode(0) return "
         "captureMode() end)()",
         "nil 1 0"},
        {"srXorScreen", CAPTURE,
         "(function() srXorScreen() return srReadPixelFromBuffer(5, 5), srReadPixelFromBuffer(399, 299) end)()",
         "255 255"},
        {"srXorScreen", TARGET, "srXorScreen()", no_capture + "srXorScreen"},
        {"srXorScreenRegion", CAPTURE,
         "(function() srXorScreenRegion(0, 0, 10, 10) return srReadPixelFromBuffer(5, 5), srReadPixelFromBuffer(50, "
         "50) "
         "== 0xF0E0C0FF end)()",
         "255 true"},
        {"srXorScreenRegion", TARGET, "srXorScreenRegion(0, 0, 5, 5)", no_capture + "srXorScreenRegion"},
        {"srSaveLastReadScreen", CAPTURE, "srSaveLastReadScreen('keep.lua')",
         "error: Attempt to write to invalid path games/E2E/keep.lua"},
        {"srSaveLastReadScreen", TARGET, "srSaveLastReadScreen('x.png')", no_capture + "srSaveLastReadScreen"},

        // Image and pixel search.
        {"srFindImage", CAPTURE,
         "srFindImage('ok.png', 899), srFindImage('ok.png', 1000), srFindImage('ok.png'), "
         "srFindImage('blue.png', 1)",
         "{0=200,1=150} {0=200,1=60} {0=200,1=60} nil"},
        {"srFindImage", CAPTURE, "srFindImage('absent.png')", "error: :Error, failed to load image file 'absent.png'"},
        {"srFindImage", TARGET, "srFindImage('absent.png')", no_capture + "srFindImage"},
        {"srFindImageInRange", CAPTURE,
         "srFindImageInRange('ok.png', 0, 100, 400, 200, 1000), srFindImageInRange('ok.png', 0, 0, 400, 100, 899)",
         "{0=200,1=150} nil"},
        {"srFindImageInRange", TARGET, "srFindImageInRange('ok.png', 0, 0, 10, 10)", no_capture + "srFindImageInRange"},
        {"srReadPixel", TARGET, "srReadPixel(50, 250) == 0xFF0000FF, string.format('%08X', srReadPixel(0, 0))",
         "true F0E0C0FF"},
        {"srReadPixelFromBuffer", CAPTURE, "string.format('%08X', srReadPixelFromBuffer(50, 250))", "FF0000FF"},
        {"srReadPixelFromBuffer", TARGET, "srReadPixelFromBuffer(1, 1)", no_capture + "srReadPixelFromBuffer"},
        {"srFindNearestPixel", CAPTURE,
         "srFindNearestPixel(0xFF0000FF, 40, 240, true, false, 30, 0, 0), srFindNearestPixel(0xFF0000FF, 40, 240, "
         "true, false, 5, 0, 0)",
         "{0=50,1=250} nil"},
        {"srFindNearestPixel", TARGET, "srFindNearestPixel(0, 1, 1, true, true, 5, 0, 0)",
         no_capture + "srFindNearestPixel"},
        {"srImageSize", "", "srImageSize('ok.png'), srImageSize('blue.png')", "{0=12,1=12} {0=4,1=4}"},
        {"srImageSize", "", "srImageSize('absent.png')", "error: :Error, failed to load image file 'absent.png'"},
        {"srMakeImage", CAPTURE,
         "srMakeImage('made.png', 200, 150, 3, 2), srImageSize('made.png'), "
         "srFindImage('made.png', 1)",
         "nil {0=3,1=2} {0=200,1=150}"},
        {"srMakeImage", TARGET, "srMakeImage('m.png', 0, 0, 2, 2)", no_capture + "srMakeImage"},
        // Sizes whose pixels (4 bytes each) would pass 256 MB or overflow an
        // int are refused, as negative ones are, before anything is made;
        // an empty image is one.
        {"srMakeImage", CAPTURE,
         "select(2, pcall(srMakeImage, 'huge.png', 0, 0, 65536, 65536)), select(2, pcall(srMakeImage, 'huge.png', 0, "
         "0, 8193, 8192)), select(2, pcall(srMakeImage, 'huge.png', 0, 0, 5, -1)), srMakeImage('empty.png', 0, 0, "
         "0, 0), srImageSize('empty.png')",
         ":srMakeImage size 65536 x 65536 is not an image size: width and height of 0 or more, at most 67108864 "
         "pixels :srMakeImage size 8193 x 8192 is not an image size: width and height of 0 or more, at most "
         "67108864 pixels :srMakeImage size 5 x -1 is not an image size: width and height of 0 or more, at most "
         "67108864 pixels nil {0=0,1=0}"},
        {"srSaveImageDebug", "", "srSaveImageDebug('ok.png', 'keep.lua')",
         "error: Attempt to write to invalid path games/E2E/keep.lua"},
        {"srSaveImageDebug", "",
         "srSaveImageDebug('ok.png', 'shots/ok.png'), srSaveImageDebug('ok.png', 'shots/ok.png')", "nil"},
        {"srShowImageDebug", "", "srShowImageDebug('ok.png', 10, 20, 1, 2), quadBox(), quadColours()",
         "nil 10,20,34,44 FFFFFFFF"},

        // Input (window positions; the pointer starts at the game's centre).
        {"srSetMousePos", TARGET, "srSetMousePos(56, 78), srMousePos()", "nil 56 78"},
        {"srMousePos", TARGET + "srSetMousePos(12, 34)", "srMousePos()", "12 34"},
        {"srClickMouse", TARGET, "srClickMouse(205, 155), srMousePos()", "nil 205 155", click(1, 205, 155)},
        {"srClickMouse", TARGET, "srClickMouse(206, 156, true, 1, 1, 1)", "", click(3, 206, 156)},
        // Linux clicks there and puts the pointer back.
        {"srClickMouseNoMove", TARGET, "srClickMouseNoMove(30, 40), srMousePos()", "nil 200 150", click(1, 30, 40)},
        {"srClickMouse2", TARGET, "srClickMouse2(31, 41, true)", "", click(3, 31, 41)},
        // Linux presses and releases where the pointer is.
        {"srMouseDown", TARGET + "srSetMousePos(30, 40)", "srMouseDown(0, 0, true), srMouseUp(0, 0, true)", "nil",
         click(3, 30, 40)},
        {"srMouseUp", TARGET + "srSetMousePos(32, 42) srMouseDown(0, 0)", "srMouseUp(99, 99)", "", click(1, 32, 42)},
        {"srMouseWheel", TARGET, "srMouseWheel(50, 60, 2), srMousePos()", "nil 50 60",
         click(4, 50, 60) + click(4, 50, 60)},
        {"srMouseWheel", TARGET, "srMouseWheel(51, 61, -1)", "", click(5, 51, 61)},
        {"srDrag",
         TARGET,
         "srDrag(310, 210, 320, 260), srReadPixel(320, 260) == 0x00FF00FF",
         "nil true",
         {"press 1 310 210", "release 1 320 260"}},
        {"srKeyEvent", TARGET, "srKeyEvent('a\\n')", "", keyStroke("a") + keyStroke("Return")},
        // Bytes of 0x80 and above (the pieces of UTF-8 characters) send
        // nothing, and typing goes on after them.
        {"srKeyEvent", TARGET, "srKeyEvent('Grüße zu\\n')", "",
         keyStroke("g") + keyStroke("r") + keyStroke("e") + keyStroke("space") + keyStroke("z") + keyStroke("u") +
             keyStroke("Return")},
        {"srKeyEvent2", TARGET, "srKeyEvent2('AB')", "", keyStroke("a") + keyStroke("b")},
        {"srCharEvent", TARGET, "srCharEvent('c')", "", keyStroke("c")},
        {"srCharEvent", TARGET, "srCharEvent('Ä1é2\\n')", "", keyStroke("1") + keyStroke("2") + keyStroke("Return")},
        {"srLeftArrow", TARGET, "srLeftArrow()", "", keyStroke("Left")},
        {"srRightArrow", TARGET, "srRightArrow()", "", keyStroke("Right")},
        {"srUpArrow", TARGET, "srUpArrow()", "", keyStroke("Up")},
        {"srDownArrow", TARGET, "srDownArrow()", "", keyStroke("Down")},
        {"srLeftArrow2", TARGET, "srLeftArrow2()", "", keyStroke("KP_Left")},
        {"srRightArrow2", TARGET, "srRightArrow2()", "", keyStroke("KP_Right")},
        {"srUpArrow2", TARGET, "srUpArrow2()", "", keyStroke("KP_Up")},
        {"srDownArrow2", TARGET, "srDownArrow2()", "", keyStroke("KP_Down")},
        {"srKeyDown", TARGET, "srKeyDown(65), srKeyUp(65)", "nil nil", keyStroke("a")},
        {"srKeyDown", TARGET, "srKeyDown(0)", "error: :Error, invalid key '0' passed to srKeyDown()"},
        {"srKeyDown", TARGET, "srKeyDown(256)", "error: :Error, invalid key '256' passed to srKeyDown()"},
        // -1 lets every held key go, in ascending order.
        {"srKeyUp",
         TARGET + "srKeyDown(66) srKeyDown(65)",
         "srKeyUp(-1)",
         "nil",
         {"key down b", "key down a", "key up a", "key up b"}},
        {"srKeyUp", TARGET, "srKeyUp(-2)", "error: :Error, invalid key '-2' passed to srKeyUp()"},
        {"srKeyUp", TARGET, "srKeyUp(256)", "error: :Error, invalid key '256' passed to srKeyUp()"},
        {"srKeyDown2", TARGET, "srKeyDown2(16), lsShiftHeld(), srKeyUp2(16), lsShiftHeld()", "nil true nil nil",
         keyStroke("Shift_L")},
        {"srKeyUp2", TARGET + "srKeyDown2(67)", "srKeyUp2(67), lsKeyHeld(67)", "nil nil", keyStroke("c")},
        {"srFunctionKeyEvent", TARGET, "srFunctionKeyEvent(5)", "", keyStroke("F5")},
        {"srFunctionKeyEvent", TARGET, "srFunctionKeyEvent(0)", ""},
        // Nothing on Linux.
        {"srJoyPress", TARGET, "srJoyPress(1), 1", "nil 1"},
        {"lsMouseIsDown", TARGET + "srSetMousePos(30, 40) srMouseDown(0, 0)",
         "lsMouseIsDown(1), lsMouseIsDown(3), lsMouseIsDown(4), (function() srMouseUp(0, 0) return lsMouseIsDown(1) "
         "end)()",
         "true nil nil nil", click(1, 30, 40)},
        {"lsKeyHeld", TARGET + "srKeyDown2(65)",
         "lsKeyHeld(65), lsKeyHeld(66), (function() srKeyUp2(65) return lsKeyHeld(65) end)()", "true nil nil",
         keyStroke("a")},
        {"lsShiftHeld", TARGET + "srKeyDown2(16)",
         "lsShiftHeld(), lsControlHeld(), (function() srKeyUp2(16) return lsShiftHeld() end)()", "true nil nil",
         keyStroke("Shift_L")},
        {"lsControlHeld", TARGET + "srKeyDown2(17)",
         "lsControlHeld(), lsAltHeld(), (function() srKeyUp2(17) return lsControlHeld() end)()", "true nil nil",
         keyStroke("Control_L")},
        {"lsAltHeld", TARGET + "srKeyDown2(18)",
         "lsAltHeld(), lsShiftHeld(), (function() srKeyUp2(18) return lsAltHeld() end)()", "true nil nil",
         keyStroke("Alt_L")},

        // Window styles: none on Linux.
        {"srWindowGetStyle", TARGET, "srWindowGetStyle(), math.type(srWindowGetStyle())", "0 integer"},
        {"srWindowSetStyle", TARGET, "srWindowSetStyle(0x10000000), srWindowGetStyle()", "nil 0"},
        {"srWindowGetStyleEx", TARGET, "srWindowGetStyleEx(), math.type(srWindowGetStyleEx())", "0 integer"},
        {"srWindowSetStyleEx", TARGET, "srWindowSetStyleEx(8), srWindowGetStyleEx()", "nil 0"},

        // Text reading: the frame at (100, 190), 80 by 50, holds "LA B" at (110, 205).
        {"srGetWindowBorders", CAPTURE, "srGetWindowBorders(140, 230, 0), srGetWindowBorders(140, 230, 5)",
         "{0=100,1=190,2=179,3=239} {0=95,1=185,2=184,3=244}"},
        {"srGetWindowBorders", TARGET, "srGetWindowBorders(5, 5, 0)", no_capture + "srGetWindowBorders"},
        {"srStripScreen", CAPTURE, "srStripScreen(), srParseTextRegion(101, 191, 78, 48)", "nil {0=110,1=205,2=LA B}"},
        {"srStripRegion", CAPTURE, "srStripRegion(101, 191, 78, 48), srParseTextRegion(101, 191, 78, 48)",
         "nil {0=110,1=205,2=LA B}"},
        {"srParseTextRegion", PICTURE, "srParseTextRegion(101, 191, 78, 48), srParseTextRegion(101, 220, 20, 15)",
         "{0=110,1=205,2=LA B} nil"},
        {"srParseTextRegion", CAPTURE, "srParseTextRegion(101, 191, 78, 48)",
         "error: :srStripRegion must be called before using srParseTextRegion"},
        {"srParseTextRegion", TARGET, "srParseTextRegion(0, 0, 10, 10)", no_capture + "srParseTextRegion"},
        // The column count is told by the count and types of the arguments:
        // a character given as a number, or none, after a count is still the
        // long form; nil, false, true or a text after a character is the
        // short one. A count of 0 is the default, 20 (it gave the line
        // "0,L"). A missing character is refused under the form read.
        {"srTrainTextReader", PICTURE, "srTrainTextReader(110, 205, 3, 7)", "0,7"},
        {"srTrainTextReader", PICTURE, "srTrainTextReader(110, 205, 3, nil)",
         "error: :Missing character parameter to srTrainTextReader(x, y, columns, character)"},
        {"srTrainTextReader", PICTURE + "line = srTrainTextReader(110, 205, 20, 'L')",
         "line:sub(-2), srTrainTextReader(110, 205, 'L') == line, srTrainTextReader(110, 205, 'L', nil) == line, "
         "srTrainTextReader(110, 205, 'L', false) == line, srTrainTextReader(110, 205, 'L', true) == line, "
         "srTrainTextReader(110, 205, 'L', 'M') == line, srTrainTextReader(110, 205, 0, 'L') == line",
         ",L true true true true true true"},
        {"srSetWindowInvertColorRange", CAPTURE,
         "srSetWindowInvertColorRange(0x000000, 0xFFFFFF), (function() srStripRegion(101, 191, 78, 48) return "
         "srParseTextRegion(101, 191, 78, 48) end)()",
         "nil nil"},
        {"srSetWindowBackgroundColorRange", CAPTURE,
         "srSetWindowBackgroundColorRange(0x000000, 0xFFFFFF), (function() srStripRegion(101, 191, 78, 48) return "
         "srParseTextRegion(101, 191, 78, 48) end)()",
         "nil nil"},
        {"srSetWindowBorderColorRange", CAPTURE,
         "(function() for i = 0, 7 do srSetWindowBorderColorRange(0x000001, 0x000001, i) end return "
         "srFindFirstTextRegion() end)(), (function() srSetWindowBorderColorRange(0x6B4629, 0x6B4629, 7) return "
         "srFindFirstTextRegion() end)()",
         "nil {0=100,1=190,2=79,3=49}"},
        {"srSetWindowBorderColorRange", "", "srSetWindowBorderColorRange(0, 0, 8)",
         "error: :srSetWindowBorderColorRange index 8 out of range"},
        {"srSetWindowBorderColorRange", "", "srSetWindowBorderColorRange(0, 0, -1)",
         "error: :srSetWindowBorderColorRange index -1 out of range"},
        {"srFindTextRegionInRange", CAPTURE,
         "srFindTextRegionInRange(100, 190, 100, 60), srFindTextRegionInRange(0, 0, 90, 90)",
         "{0=100,1=190,2=79,3=49} nil"},
        {"srFindTextRegionInRange", TARGET, "srFindTextRegionInRange(0, 0, 10, 10)",
         no_capture + "srFindTextRegionInRange"},
        {"srFindFirstTextRegion", CAPTURE, "srFindFirstTextRegion()", "{0=100,1=190,2=79,3=49}"},
        {"srFindFirstTextRegion", TARGET, "srFindFirstTextRegion()", no_capture + "srFindFirstTextRegion"},
        {"srFindNextTextRegion", CAPTURE, "srFindNextTextRegion(0, 0), srFindNextTextRegion(101, 190)",
         "{0=100,1=190,2=79,3=49} nil"},
        {"srFindNextTextRegion", TARGET, "srFindNextTextRegion(0, 0)", no_capture + "srFindNextTextRegion"},
        // No inventory colour at the start pixel: the degenerate area the rule
        // gives (run length 0, right edge at the start column).
        {"srFindInvRegion", CAPTURE, "srFindInvRegion()", "{0=10,1=293,2=-1,3=-2}"},
        {"srFindInvRegion", TARGET, "srFindInvRegion()", no_capture + "srFindInvRegion"},
        {"srFindChatRegion", CAPTURE, "srFindChatRegion()", "nil"},
        {"srFindChatRegion", TARGET, "srFindChatRegion()", no_capture + "srFindChatRegion"},
        {"srTrainTextReader", CAPTURE, "srTrainTextReader(110, 205, 3, 'L')", "0,L"},
        {"srTrainTextReader", CAPTURE, "srTrainTextReader(110, 205)",
         "error: :Missing character parameter to srTrainTextReader(x, y, character)"},
        {"srTrainTextReader", TARGET, "srTrainTextReader(0, 0, 'a')", no_capture + "srTrainTextReader"},

        // Screen analysis.
        {"lsAnalyzePapyrus", "", "lsAnalyzePapyrus()",
         "error: :lsAnalyzePapyrus: the capture failed; call lsSetCaptureWindow first"},
        {"lsAnalyzeSilt", "", "lsAnalyzeSilt()",
         "error: :lsAnalyzeSilt: the capture failed; call lsSetCaptureWindow first"},
        {"lsAnalyzeCustom", "", "lsAnalyzeCustom(1, 1000, 0, 0, 0x808080FF, 0x808080FF, false)",
         "error: :lsAnalyzeCustom: the capture failed; call lsSetCaptureWindow first"},
        {"lsAnalyzeCustom", TARGET, "lsAnalyzeCustom(1, 100000, 0, 0, 0x000001FF, 0x000001FF, false)", "nil"},
        {"lsAnalyzeWayOut", TARGET, "lsAnalyzeWayOut(10, 10, 5, 5)", no_capture + "lsAnalyzeWayOut"},
        {"lsAnalyzePixelArt", TARGET, "lsAnalyzePixelArt(0, 0, 10, 10)", no_capture + "lsAnalyzePixelArt"},
        {"lsAnalyzePixelArt", CAPTURE, "math.type(lsAnalyzePixelArt(0, 0, 400, 300))", "integer"},

        // Text, drawing and widgets, in the harness's pixel camera.
        {"lsPrint", "", "lsPrint(0, 0, 1, 1, 1, 0xFF0000FF, 'Hi') > 0, quadColours()", "true FF0000FF"},
        {"lsPrint", "", "lsPrint(0, 0, 1, 1, 1)", "error: :Missing 'color' parameter to lsPrint"},
        {"lsPrintWrapped", "", "lsPrintWrapped(0, 0, 1, 60, 1, 1, 0x00FF00FF, 'Hi there') > 0, quadColours()",
         "true 00FF00FF"},
        {"lsPrintWrapped", "", "lsPrintWrapped(0, 0, 1, 60, 1, 1)",
         "error: :Missing 'color' parameter to lsPrintWrapped"},
        {"lsFontShadow", "", "lsFontShadow(1), glowColour(), (function() lsFontShadow(0) return glowColour() end)()",
         "nil 000000FF 00000000"},
        {"lsDisplaySystemSprite", "", "lsDisplaySystemSprite(1, 10, 20, 1, 30, 40)",
         "error: :Missing 'color' parameter to lsDisplaySystemSprite"},
        {"lsDisplaySystemSprite", "", "lsDisplaySystemSprite(1, 10, 20, 1, 30, 40, 0xFF0000FF), quadColours()",
         "nil FF0000FF"},
        clickText,
        // A missing colour is refused under the form the call was read in.
        {"lsButtonText", "", "lsButtonText(0, 0, 1, 40, nil, 'Go')",
         "error: :Missing 'color' parameter to lsButtonText(x, y, z, w, colour, text)"},
        {"lsButtonText", "", "lsButtonText(0, 0, 1, 40, nil, 42)",
         "error: :Missing 'color' parameter to lsButtonText(x, y, z, w, colour, text)"},
        {"lsButtonText", "", "lsButtonText(0, 0, 1, 40, 1.5, nil, 'Go')",
         "error: :Missing 'color' parameter to lsButtonText(x, y, z, w, scale, colour, text)"},
        clickImage,
        {"lsButtonImg", "", "lsButtonImg(0, 0, 1, 4, nil, 'ok.png')",
         "error: :Missing 'color' parameter to lsButtonImg"},
        clickBox,
        {"lsCheckBox", "", "lsCheckBox(0, 0, 1, nil, 'x', true)",
         "error: :Missing 'color' parameter to lsCheckBox(x, y, z, colour, label, value)"},
        {"lsCheckBox", "", "lsCheckBox(0, 0, 1, 0.7, nil, 'x', true)",
         "error: :Missing 'color' parameter to lsCheckBox(x, y, z, scale, colour, label, value)"},
        {"lsDropdown", "", "lsDropdown('table list', 0, 0, 1, 100, 2, {'a', 'b', 'c'})", "2"},
        {"lsDropdown", "", "lsDropdown('table list', 0, 0, 1, 100, 2)",
         "error: :Missing 'items' table parameter to lsDropdown"},
        {"lsScrollAreaBegin", "",
         "lsScrollAreaBegin('table area', 10, 20, 1, 100, 50), lsScrollAreaEnd(300), "
         "lsGetWindowSize()",
         "nil nil " + PIXEL_CAMERA},
        // Without a begin there is nothing to end.
        {"lsScrollAreaEnd", "", "lsScrollAreaEnd(300), lsGetWindowSize()", "nil " + PIXEL_CAMERA},
        // Areas left open: a begin of an open area begins it again, and each
        // frame's end closes what is still open (the clip stack is empty and
        // the camera the frame's own). Every row ends on a frame step, so the
        // next row starts balanced.
        {"lsScrollAreaBegin", "",
         "(function() for i = 1, 5 do lsScrollAreaBegin('left open', 10, 20, 1, 100, 50) end local d = clipDepth() "
         "lsDoFrame() return d, clipDepth(), lsGetWindowSize() end)()",
         "1 0 " + PIXEL_CAMERA},
        {"lsScrollAreaBegin", "",
         "(function() for i = 1, 5 do lsScrollAreaBegin('left open', 10, 20, 1, 100, 50) lsDrawRect(0, 0, 5, 5, 1, "
         "0xFF0000FF) lsDoFrame() end return clipDepth(), lsGetWindowSize() end)()",
         "0 " + PIXEL_CAMERA},
        {"lsScrollAreaBegin", "",
         "(function() for i = 1, 5 do pcall(function() lsScrollAreaBegin('raised in', 10, 20, 1, 100, 50) "
         "error('inside') end) lsDoFrame() end return clipDepth() end)()",
         "0"},
        // Re-beginning the outer area closes the inner one begun after it.
        {"lsScrollAreaBegin", "",
         "(function() lsScrollAreaBegin('outer', 0, 0, 1, 100, 100) lsScrollAreaBegin('inner', 0, 0, 1, 50, 50) "
         "lsScrollAreaBegin('outer', 0, 0, 1, 100, 100) local d = clipDepth() lsScrollAreaEnd(10) local e = "
         "clipDepth() lsDoFrame() return d, e end)()",
         "1 0"},
        // Ends close the innermost area first: after A{B{}} and two ends
        // nothing is open (no clip, the frame's camera), an end too many does
        // nothing, and two areas can be open again.
        {"lsScrollAreaEnd", "",
         "(function() lsScrollAreaBegin('A', 0, 0, 1, 100, 100) lsScrollAreaBegin('B', 0, 0, 1, 50, 50) "
         "lsScrollAreaEnd(10) lsScrollAreaEnd(10) local d, size = clipDepth(), lsGetWindowSize() lsScrollAreaEnd(10) "
         "local c = pcall(lsScrollAreaBegin, 'C', 0, 0, 1, 80, 80) local e = pcall(lsScrollAreaBegin, 'D', 0, 0, 1, "
         "40, 40) local both = clipDepth() lsScrollAreaEnd(10) lsScrollAreaEnd(10) return d, size, c, e, both, "
         "clipDepth() end)()",
         "0 " + PIXEL_CAMERA + " true true 2 0"},
        // A third open area is refused; the widgets drawn inside the two still
        // have their clip rectangles.
        {"lsScrollAreaBegin", "",
         "(function() lsScrollAreaBegin('first', 0, 0, 1, 100, 100) lsScrollAreaBegin('second', 0, 0, 1, 90, 90) "
         "local ok, e = pcall(lsScrollAreaBegin, 'third', 0, 0, 1, 80, 80) local d = clipDepth() "
         "lsEditBox('in areas'" +
             EDIT +
             ") lsDropdown('in areas', 0, 30, 1, 60, 1, {'a', 'b'}) "
             "lsDoFrame() return e, d, clipDepth() end)()",
         ":lsScrollAreaBegin: 2 scroll areas are open already; end one with lsScrollAreaEnd first 2 0"},
        {"lsEditBox", "", "lsEditBox('table edit'" + EDIT + ")", "nil start"},
        {"lsEditBox", "", "lsEditBox('table edit', 0, 0, 1, 100, 0, 1, 1)",
         "error: :Missing 'color' parameter to lsEditBox"},
        {"lsEditBoxSetText", "lsEditBox('table edit 2'" + EDIT + ")",
         "lsEditBoxSetText('table edit 2', 'new'), select(2, lsEditBox('table edit 2'" + EDIT +
             ")), lsEditBoxSetText('no such box', 'x')",
         "true new nil"},
        clickAt,
        over,
        {"lsColorComponent", "", "lsColorComponent(0xFF0000FF)", "{0=1,1=0,2=0,3=1}"},
        {"lsColorComponent", "", "lsColorComponent()", "error: :Missing 'color' parameter to lsColorComponent"},
        {"lsRGBAtoHSV", "", "lsRGBAtoHSV(0x00FF00FF)", "{0=120,1=1,2=1}"},
        {"lsRGBAtoHSV", "", "lsRGBAtoHSV({})", "error: :Missing 'color' parameter to lsRGBAtoHSV"},
        {"lsHSVtoRGBA", "", "string.format('%08X', lsHSVtoRGBA(240, 1, 0.5)), lsHSVtoRGBA(0, 1, 1) == 0xFF0000FF",
         "00007FFF true"},
        {"lsSetCamera", "", "lsSetCamera(0, 0, 512, 384), lsGetWindowSize()", "nil {0=512,1=384}"},
        // A camera lasts until the frame's end.
        {"lsSetCamera", "", "(function() lsSetCamera(0, 0, 512, 384) lsDoFrame() return lsGetWindowSize() end)()",
         PIXEL_CAMERA},
        {"lsDrawRect", "", "lsDrawRect(10, 20, 40, 60, 1, 0xFF0000FF), quadBox(), quadColours()",
         "nil 10,20,40,60 FF0000FF"},
        {"lsDrawLine", "", "lsDrawLine(10, 20, 50, 20, 1, 2, 0, 0x00FF00FF), quadColours()", "nil 00FF00FF"},
        {"lsDrawCircle", "", "lsDrawCircle(20, 30, 1, 8, 1, 0x0000FFFF), quadColours()", "nil 0000FFFF"},
        {"lsShowScreengrab", CAPTURE, "lsShowScreengrab(0xFFFFFFFF), quadCount()", "nil 1"},
        {"lsShowScreengrab", CAPTURE, "lsShowScreengrab()", "error: :Missing 'color' parameter to lsShowScreengrab"},
        hit,
        unhit,
        up,
        down,

        // The scripts' server (the port chosen by the system; network allowed).
        {"lsServerListen", "", "lsServerListen(), lsServerGetNextEvent()", "true nil"},
        {"lsServerGetNextEvent", "", "lsServerGetNextEvent()",
         "error: :lsServerGetNextEvent requires lsServerListen called first"},
        {"lsServerSend", "", "lsServerSend(1, 2, 'x')", "error: :lsServerSend requires lsServerListen called first"},
        {"lsServerSend", "lsServerListen()", "lsServerSend(99, 2, 'x')",
         "error: :lsServerSend could not find client 99 to send to"},
    };
    for (const std::vector<Row>& more : {tooLongRows(), outOfRangeRows(), longImageNameRows()})
        table.insert(table.end(), more.begin(), more.end());
    return table;
}

class ScriptApiTable : public DisplayTest {
protected:
    TempDir work{TempDir::ENTER};
    FakeGame game;
    ScriptStateFixture script;

    void SetUp() override {
        DisplayTest::SetUp();
        // The harness window on the same private display, away from the game.
        ASSERT_TRUE(uiHarnessOpen());
        ASSERT_TRUE(apiharness::writeGame(work.path));
        work.write("games/E2E/scripts/six.lua", "return 6 * 7");
        work.write("games/E2E/scripts/bad.lua", "this is not lua");
        work.write("games/E2E/notes.txt", "notes");
        work.write("games/common/shared.txt", "shared");
        luaDrivenInitGame("E2E");
        luaNetSetPort(0);
        scriptSetQuestionBox(allowNetwork);
        ASSERT_TRUE(game.start(game_x, game_y, apiharness::scene(), apiharness::actions()));
        ASSERT_TRUE(targetGame(game, game_x + 150, game_y + 120));
        XSetInputFocus(dpy, game.window, RevertToParent, CurrentTime);
        XSync(dpy, False);
        ASSERT_TRUE(screenReaderShmActive()) << "the refused-grab row needs the shared-memory grab";
    }
    void TearDown() override {
        script.close();
        scriptSetQuestionBox(nullptr);
        DisplayTest::TearDown();
    }

    // Runs row in a fresh state inside one harness frame; its outcome as the
    // rows show it.
    std::string run(const Row& row) {
        pointerTo(game_x + apiharness::scene_w / 2, game_y + apiharness::scene_h / 2);
        resetScreenReaderGlobals();
        scriptApiTextStyleReset();
        if (row.click_x >= 0)
            harnessClick(row.click_x, row.click_y);
        if (row.key) {
            if (row.modifier)
                harnessKey(row.key, {row.modifier});
            else
                harnessKey(row.key);
        }
        if (row.held)
            pushKey(row.held, true);
        lua_State* L = script.open();
        const luaL_Reg helpers[] = {
            {"record", record},
            {"quadCount", quadCount},
            {"quadBox", quadBox},
            {"quadColours", quadColours},
            {"wantTopmost", wantTopmost},
            {"glowColour", glowColour},
            {"captureMode", captureMode},
            {"withoutDisplay", withoutDisplay},
            {"targetDestroyedWindow", targetDestroyedWindow},
            {"breakNextGrab", breakNextGrab},
            {"clipDepth", clipDepth},
            {"pointerOverNothing", pointerOverNothing},
        };
        for (const luaL_Reg& h : helpers)
            lua_register(L, h.name, h.func);
        std::string body = "local function call() return " + row.call + " end\n";
        std::string chunk = std::string(lua_prelude) + row.setup + "\n" + body +
                            (row.closing ? "keep = setmetatable({}, {__gc = function() record(outcome(call)) end})"
                                         : "record(outcome(call))");
        recorded = "<the row did not run>";
        uiHarnessFrame([&] {
            if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=row") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
                recorded = std::string("setup failed: ") + lua_tostring(L, -1);
                lua_pop(L, 1);
            }
        });
        script.close();
        if (saved_display) {
            dpy = saved_display;
            saved_display = nullptr;
        }
        if (row.held)
            pushKey(row.held, false);
        uiHarnessFrame([] {});
        return recorded;
    }

    // The game's events from index from up to the end marker this sends: F12
    // pressed and let go, which arrives after everything sent before it.
    std::vector<std::string> eventsSince(size_t from) {
        keyDown2(123);
        keyUp2(123);
        std::vector<std::string> events;
        bool ended = waitFor(
            [&] {
                events = game.events();
                return events.size() >= from + 2 && events.back() == "key up F12";
            },
            5000);
        EXPECT_TRUE(ended) << game.logText();
        if (!ended || events.size() < from + 2)
            return {"<no end marker>"};
        return std::vector<std::string>(events.begin() + (long)from, events.end() - 2);
    }
};

TEST_F(ScriptApiTable, EveryFunctionAsScriptsCallIt) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.function + ": " + row.setup + " | " + row.call);
        EXPECT_NE((row.setup + row.call).find(row.function), std::string::npos) << "the row does not call its function";
        size_t before = game.events().size();
        if (!row.printed.empty())
            testing::internal::CaptureStdout();
        EXPECT_EQ(run(row), row.expected);
        if (!row.printed.empty()) {
            EXPECT_EQ(testing::internal::GetCapturedStdout(), row.printed);
        }
        EXPECT_EQ(eventsSince(before), row.events);
    }
}

// The frame and drawing functions are wrapped by name at registration: a
// name that none of the lists holds (a misspelling, a function moved out of
// its list) stops the registration there, naming it, instead of registering a
// null function that a script's call would jump to.
TEST(ScriptApiRegistration, AWrappedNameMissingFromTheListsIsCaughtThere) {
    // The function each list row holds, by name.
    auto listed = [](const char* name) -> lua_CFunction {
        for (const luaL_Reg* list : {script_api_text_functions, script_api_run_functions, script_api_general_functions})
            for (const luaL_Reg* row = list; row->name; row++)
                if (strcmp(row->name, name) == 0)
                    return row->func;
        return nullptr;
    };
    struct NameRow {
        const char* name;
        bool listed;
    } rows[] = {
        {"lsCheckBox", true},  {"lsDoFrame", true},         {"lsMessageBox", true},
        {"lsCheckbox", false}, {"lsNoSuchFunction", false}, {"", false},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.listed) {
            ASSERT_NE(listed(row.name), nullptr);
            EXPECT_EQ(scriptApiFunction(row.name), listed(row.name));
        } else {
            EXPECT_CHECK_FAILS(scriptApiFunction(row.name),
                               std::string("no scripting function is named ") + row.name + " at ");
        }
    }
}

TEST(ScriptApiTableRows, EveryRegisteredFunctionHasARow) {
    std::set<std::string> registered = registeredScriptFunctions();
    ASSERT_GT(registered.size(), 100u);
    std::set<std::string> covered;
    for (const Row& row : rows())
        covered.insert(row.function);
    EXPECT_EQ(namesMissingFrom(registered, covered), "") << "registered without a row";
    EXPECT_EQ(namesMissingFrom(covered, registered), "") << "rows of functions that are not registered";
}

}  // namespace
