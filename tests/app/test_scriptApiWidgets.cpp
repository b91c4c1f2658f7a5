// The text, drawing and widget functions of the scripting API, called from Lua
// in a script's state inside frames of the engine tests' UI harness: widget
// records kept across runs under case-blind names, the edit box's keys, the
// drop-down's list, scroll-area ends without a begin, the view of a capture
// filled by hand (sizes, pixels read back, one build per capture), the colour
// helpers and colours given as text or as integers.
#include "ScreenReaderCapture.h"
#include "apiHarness.h"
#include "luaDriven.h"
#include "TarnSpriteList.h"
#include "TarnTile.h"
#include "TarnUISelectionBox.h"
#include "luaDrivenRegister.h"
#include "luaDrivenRun.h"
#include "renderHarness.h"
#include "scriptApiDraw.h"
#include "scriptApiWidgets.h"
#include "scriptApiLua.h"
#include "scriptStateFixture.h"
#include "guideExample.h"
#include "testPaths.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

class ScriptApiWidgets : public ::testing::Test {
protected:
    ScriptStateFixture script;
    lua_State*& L = script.L;
    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        script.open();
    }
    void TearDown() override {
        script.close();
        spriteListFinished();
    }
    std::string run(const std::string& chunk) { return luaRunChunk(L, chunk); }
    // Runs chunk inside one harness frame; "" when it ran, else the error.
    std::string frame(const std::string& chunk) {
        std::string error;
        uiHarnessFrame([&] { error = run(chunk); });
        return error;
    }
    std::string global(const char* name) { return luaGlobalText(L, name); }
    // A call that sets the global r, the click made before its frame, and
    // the r it must leave.
    struct ClickRow {
        const char* call;
        int x, y;
        const char* result;
    };
    template <size_t N>
    void expectClickRows(const ClickRow (&rows)[N]) {
        for (const ClickRow& row : rows) {
            SCOPED_TRACE(row.call);
            harnessClick(row.x, row.y);
            EXPECT_EQ(frame(row.call), "");
            EXPECT_EQ(global("r"), row.result);
            EXPECT_EQ(frame(""), "");
        }
    }
    // A new run: a fresh state, as the script host makes for every script.
    void nextRun() { script.nextRun(); }
};

// Replaces the capture buffer with a w x h capture whose window pixel (x, y)
// is colour(x, y) (0xRRGGBB), as a new capture does.
template <typename F>
void fakeCapture(int w, int h, F colour) {
    free(screen_image);
    screen_image = (u32*)malloc((size_t)w * h * 4);
    cap_w = screen_w = w;
    cap_h = screen_h = h;
    screen_image_size = (s64)w * h * 4;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            screen_image[(size_t)(h - 1 - y) * w + x] = 0xF0000000u | colour(x, y);
    screen_image_version++;
}

std::vector<int> rgbAt(int x, int y) {
    u8 rgb[3];
    renderHarnessRgbAt(x, y, rgb);
    return {rgb[0], rgb[1], rgb[2]};
}

// The box around the window pixels the last frame lit (any channel above
// 0) as "x0,y0,x1,y1"; "none" when the frame is black.
std::string litBox() {
    int x0 = RENDER_HARNESS_SIZE, y0 = RENDER_HARNESS_SIZE, x1 = -1, y1 = -1;
    for (int y = 0; y < RENDER_HARNESS_SIZE; y++)
        for (int x = 0; x < RENDER_HARNESS_SIZE; x++) {
            u8 rgb[3];
            renderHarnessRgbAt(x, y, rgb);
            if (rgb[0] | rgb[1] | rgb[2]) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        }
    if (x1 < 0)
        return "none";
    return std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," + std::to_string(y1);
}

// The last frame's picture: litBox and a hash (FNV-1a) of every pixel, so
// that two frames compare equal only when each pixel is the same.
std::string picture() {
    u32 hash = 2166136261u;
    for (int y = 0; y < RENDER_HARNESS_SIZE; y++)
        for (int x = 0; x < RENDER_HARNESS_SIZE; x++) {
            u8 rgb[3];
            renderHarnessRgbAt(x, y, rgb);
            for (u8 c : rgb)
                hash = (hash ^ c) * 16777619u;
        }
    return litBox() + " " + std::to_string(hash);
}

TEST_F(ScriptApiWidgets, RecordsKeptAcrossRunsUnderCaseBlindNames) {
    auto box = [](const char* name, const char* initial) {
        return std::string("a, t = lsEditBox('") + name + "', 0, 0, 1, 100, 20, 1, 1, 0xFFFFFFFF, '" + initial + "')";
    };
    EXPECT_EQ(frame(box("Notes", "first")), "");
    EXPECT_EQ(global("a"), "nil");
    EXPECT_EQ(global("t"), "first");
    EXPECT_EQ(frame("n = lsDropdown('Pick', 0, 40, 1, 100, 2, {'x', 'y', 3})"), "");
    EXPECT_EQ(global("n"), "2");
    EXPECT_EQ(run("unknown = lsEditBoxSetText('nobody', 'z')"), "");
    EXPECT_EQ(global("unknown"), "nil");

    nextRun();
    // The initial text counts only when the box is made.
    EXPECT_EQ(frame(box("NOTES", "other")), "");
    EXPECT_EQ(global("t"), "first");
    EXPECT_EQ(run("set = lsEditBoxSetText('notes', 'second')"), "");
    EXPECT_EQ(global("set"), "true");
    EXPECT_EQ(frame(box("nOtEs", "other")), "");
    EXPECT_EQ(global("t"), "second");
    const SelectionBox* pick = scriptDropdownFind("PICK");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(_arrayGetSize((char***)&pick->options.items), 3);
    EXPECT_EQ(scriptDropdownFind("nobody"), nullptr);
}

TEST_F(ScriptApiWidgets, EditBoxReportsEnterWithTheTextAndEscapeWithNil) {
    const std::string call = "a, t = lsEditBox('keys', 0, 0, 1, 100, 30, 1, 1, 0xFFFFFFFF, 'ab')";
    struct Row {
        const char* name;
        SDL_Keycode key;  // 0: none
        const char* typed;
        const char* a;
        const char* t;
        // clang-format off
    } rows[] = {
        {"no key", 0, nullptr, "nil", "ab"},
        {"typed", 0, "c", "nil", "abc"},
        {"Enter", SDLK_RETURN, nullptr, "1", "abc"},
        {"Escape", SDLK_ESCAPE, nullptr, "1", "nil"},
        {"after", 0, nullptr, "nil", "abc"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.key)
            harnessKey(row.key);
        if (row.typed)
            harnessText(row.typed);
        EXPECT_EQ(frame(call), "");
        EXPECT_EQ(global("a"), row.a);
        EXPECT_EQ(global("t"), row.t);
    }
    EXPECT_EQ(frame("lsEditBox('keys', 0, 0, 1, 100, 30, 1, 1)"), ":Missing 'color' parameter to lsEditBox");
}

TEST_F(ScriptApiWidgets, EditBoxHeightIsCutTo22OrScaledFromIt) {
    struct Row {
        const char* h_and_scales;
        float height;  // of the box's background, its first quad
    } rows[] = {{"30, 1, 1", 22}, {"10, 1, 1", 10}, {"0, 3, 0.5", 11}, {"0, 1, 2", 44}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.h_and_scales);
        std::vector<QueuedQuad> quads;
        std::string error;
        uiHarnessFrame([&] {
            error = run(std::string("lsEditBox('tall', 5, 5, 1, 100, ") + row.h_and_scales + ", 0xFFFFFFFF, 'x')");
            quads = harnessQueuedQuads();
        });
        EXPECT_EQ(error, "");
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads[0].h, row.height);
        EXPECT_EQ(quads[0].w, 100);
    }
}

TEST_F(ScriptApiWidgets, DropdownKeepsItsListWhenNotGivenATable) {
    const std::string call = "n = lsDropdown('list', 0, 0, 1, 100, 1, ";
    EXPECT_EQ(frame(call + "{'one', 'two', 3, nil, 'after the end'})"), "");
    const SelectionBox* box = scriptDropdownFind("list");
    ASSERT_NE(box, nullptr);
    struct Row {
        const char* items;
        const char* error;
        std::vector<std::string> kept;
    } rows[] = {
        {"7", ":Missing 'items' table parameter to lsDropdown", {"one", "two", "3"}},
        {"nil", ":Missing 'items' table parameter to lsDropdown", {"one", "two", "3"}},
        // Raw reads: a table's __index is not asked.
        {"setmetatable({'a'}, {__index = function() error('asked') end})", "", {"a"}},
        {"{}", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.items);
        EXPECT_EQ(frame(call + row.items + ")"), row.error);
        std::vector<std::string> items;
        for (int i = 0; i < _arrayGetSize((char***)&box->options.items); i++)
            items.push_back(box->options.items[i]);
        EXPECT_EQ(items, row.kept);
    }
}

TEST_F(ScriptApiWidgets, ScrollAreaEndWithoutABeginIsIgnored) {
    printf_wrapped("marker\n");
    EXPECT_EQ(frame("lsScrollAreaEnd(100)"), "");
    // An area left begun by an error begins again; a second end does nothing.
    EXPECT_EQ(frame("lsScrollAreaBegin('area', 0, 0, 1, 100, 100)"), "");
    EXPECT_EQ(frame("lsScrollAreaBegin('AREA', 0, 0, 1, 100, 100) lsDrawRect(0, 0, 50, 50, 2, 0xFF0000FF) "
                    "lsScrollAreaEnd(400) lsScrollAreaEnd(400)"),
              "");
    EXPECT_EQ(lastConsoleLine(), "marker\n");
    EXPECT_EQ(rgbAt(20, 20), (std::vector<int>{255, 0, 0}));
    // The begin again closed what the first frame left open: the clip stack
    // holds nothing (these harness frames have no frame end of their own).
    EXPECT_EQ(spriteListClipperCount(), 0);
}

TEST_F(ScriptApiWidgets, ScreengrabSizes) {
    struct Row {
        int n, side;
    } rows[] = {{1920, 512}, {1080, 512}, {512, 512}, {511, 256}, {300, 256}, {200, 128}, {2, 2}, {1, 1}, {0, 0}};
    for (const Row& row : rows)
        EXPECT_EQ(screengrabSide(row.n), row.side) << row.n;
    // Row r holds capture row floor((h - 1 - r) * H / h) from the bottom,
    // column j capture column floor(j * W / w): a 4 x 4 capture to 2 x 2 takes
    // window rows 1 and 3, columns 0 and 2.
    u32 px[16];
    for (int i = 0; i < 16; i++)
        px[i] = (u32)i;  // bottom-up: word (3 - y) * 4 + x at window (x, y)
    CaptureView view{px, 4, 4};
    u8 rgb[12];
    screengrabSample(view, 2, 2, rgb);
    EXPECT_EQ(std::vector<int>(rgb, rgb + 12), (std::vector<int>{0, 0, 8, 0, 0, 10, 0, 0, 0, 0, 0, 2}));
}

TEST_F(ScriptApiWidgets, ScreengrabShowsTheCaptureBuiltOncePerCapture) {
    resetScreenReaderGlobals();
    // No capture and no texture yet: nothing drawn, nothing raised.
    ASSERT_EQ(scriptScreengrabTile(), nullptr);
    EXPECT_EQ(frame("lsShowScreengrab(0xFFFFFFFF)"), "");
    EXPECT_EQ(rgbAt(64, 64), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(frame("lsShowScreengrab()"), ":Missing 'color' parameter to lsShowScreengrab");

    struct Row {
        int w, h;
        int tex_w, tex_h;
    } rows[] = {{1920, 1080, 512, 512}, {300, 200, 256, 128}, {1, 1, 1, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.w);
        // Quadrants: red, blue over green, white (one colour at 1 x 1).
        fakeCapture(row.w, row.h, [&](int x, int y) -> u32 {
            bool right = x >= row.w / 2, low = y >= row.h / 2;
            return low ? (right ? 0xFFFFFF : 0x00FF00) : (right ? 0x0000FF : 0xFF0000);
        });
        // The window's size may run ahead of the buffer: the view samples
        // the buffer by its own size.
        screen_w = 4000;
        screen_h = 3000;
        EXPECT_EQ(frame("lsShowScreengrab(0xFFFFFFFF) lsShowScreengrab(0xFFFFFFFF)"), "");
        TarnTile* tile = scriptScreengrabTile();
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->GetTexture(0)->width, row.tex_w);
        EXPECT_EQ(tile->GetTexture(0)->height, row.tex_h);
        if (row.w == 1) {
            EXPECT_EQ(rgbAt(64, 64), (std::vector<int>{255, 255, 255}));
        } else {
            EXPECT_EQ(rgbAt(32, 32), (std::vector<int>{255, 0, 0}));
            EXPECT_EQ(rgbAt(96, 32), (std::vector<int>{0, 0, 255}));
            EXPECT_EQ(rgbAt(32, 96), (std::vector<int>{0, 255, 0}));
            EXPECT_EQ(rgbAt(96, 96), (std::vector<int>{255, 255, 255}));
        }
        // Later frames without a capture draw the same texture.
        EXPECT_EQ(frame("lsShowScreengrab(0xFFFFFFFF)"), "");
        EXPECT_EQ(scriptScreengrabTile(), tile);
    }
    // A new run without a capture still shows the last view.
    resetScreenReaderGlobals();
    nextRun();
    TarnTile* kept = scriptScreengrabTile();
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(frame("lsShowScreengrab(0x808080FF)"), "");
    EXPECT_EQ(scriptScreengrabTile(), kept);
    EXPECT_EQ(rgbAt(64, 64), (std::vector<int>{128, 128, 128}));
    resetScreenReaderGlobals();
}

TEST_F(ScriptApiWidgets, ColourHelpers) {
    struct Row {
        const char* expression;
        const char* value;
    } rows[] = {
        {"c = lsColorComponent(0xFF8000FF) r = c[0] .. ' ' .. string.format('%.5f', c[1]) .. ' ' .. c[2] .. ' ' .. "
         "c[3] .. ' ' .. math.type(c[0])",
         "1 0.50196 0 1 integer"},
        {"c = lsColorComponent('4286578943') r = c[0] .. ' ' .. c[2]", "1 0"},
        // Text in hexadecimal reads as 0.
        {"c = lsColorComponent('0xFF8000FF') r = c[0] + c[1] + c[2] + c[3]", "0"},
        {"c = lsRGBAtoHSV(0x808080FF) r = c[0] .. ' ' .. c[1]", "-1 0"},
        {"c = lsRGBAtoHSV(0x00FF00FF) r = c[0] .. ' ' .. c[1] .. ' ' .. c[2]", "120 1 1"},
        {"r = tostring(lsHSVtoRGBA(0, 1, 1) == 0xFF0000FF)", "true"},
        {"r = string.format('%08X', lsHSVtoRGBA(240, 1, 0.5))", "00007FFF"},
        {"r = string.format('%08X', lsHSVtoRGBA(0, 0, 1))", "FFFFFFFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expression);
        EXPECT_EQ(run(std::string("r = nil ") + row.expression), "");
        EXPECT_EQ(global("r"), row.value);
    }
    EXPECT_EQ(run("lsColorComponent()"), ":Missing 'color' parameter to lsColorComponent");
    EXPECT_EQ(run("lsRGBAtoHSV({})"), ":Missing 'color' parameter to lsRGBAtoHSV");
}

TEST_F(ScriptApiWidgets, TextTakesColourTextAndPrimitivesTakeIntegers) {
    struct Row {
        const char* call;
        u32 colour;  // of every quad queued
    } rows[] = {
        {"lsPrint(0, 0, 1, 1, 1, 0xFFFFFFFF, 'Hi')", 0xFFFFFFFF},
        {"lsPrint(0, 0, 1, 1, 1, '4278190335', 'Hi')", 0xFF0000FF},
        // Hexadecimal text reads as 0: the text is queued in colour 0.
        {"lsPrint(0, 0, 1, 1, 1, '0xFFFFFFFF', 'Hi')", 0},
        {"lsPrintWrapped(0, 0, 1, 60, 1, 1, 0x00FF00FF, 'Hi there')", 0x00FF00FF},
        {"lsDrawRect(0, 0, 10, 10, 1, 0xFF0000FF)", 0xFF0000FF},
        {"lsDrawCircle(20, 20, 1, 8, 1, 0x0000FFFF)", 0x0000FFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        std::vector<QueuedQuad> quads;
        std::string error;
        uiHarnessFrame([&] {
            error = run(row.call);
            quads = harnessQueuedQuads();
        });
        EXPECT_EQ(error, "");
        ASSERT_FALSE(quads.empty());
        for (const QueuedQuad& q : quads)
            EXPECT_EQ(q.colour, row.colour);
    }
    EXPECT_EQ(frame("w = lsPrint(0, 0, 1, 1, 1, 0xFFFFFFFF, 'Hi') h = lsPrintWrapped(0, 0, 1, 1000, 1, 1, "
                    "0xFFFFFFFF, 'Hi')"),
              "");
    EXPECT_GT(std::stoi(global("w")), 0);
    EXPECT_GT(std::stoi(global("h")), 0);
    EXPECT_EQ(frame("lsPrint(0, 0, 1, 1, 1)"), ":Missing 'color' parameter to lsPrint");
    // A primitive without a colour draws in colour 0 and raises nothing.
    EXPECT_EQ(frame("lsDrawRect(0, 0, 10, 10, 1)"), "");
}

TEST_F(ScriptApiWidgets, FontShadowChangesTheGlowUntilTheRunsReset) {
    EXPECT_EQ(run("lsFontShadow(1)"), "");
    EXPECT_EQ(script_font_style.glow_color, 0x000000FFu);
    EXPECT_EQ(script_font_style.glow_inner, -1.0f);
    EXPECT_EQ(script_font_style.glow_outer, 5.0f);
    // Off clears the colour only.
    EXPECT_EQ(run("lsFontShadow(0)"), "");
    EXPECT_EQ(script_font_style.glow_color, 0u);
    EXPECT_EQ(script_font_style.glow_outer, 5.0f);
    EXPECT_EQ(run("lsFontShadow(2)"), "");
    // What a run's start does: white text without outline or glow.
    scriptApiTextStyleReset();
    const TarnFontStyle& s = script_font_style;
    EXPECT_EQ(s.color, 0xFFFFFFFFu);
    EXPECT_EQ(s.glow_color, 0u);
    EXPECT_EQ(s.glow_outer, 0.0f);
    EXPECT_EQ(s.glow_inner, 0.0f);
    EXPECT_EQ(s.outline_width, 0.0f);
    EXPECT_EQ(s.color_mode, 0);
}

TEST_F(ScriptApiWidgets, ButtonFormsAndMouseClickDefaults) {
    const ClickRow rows[] = {
        {"r = lsButtonText(0, 0, 1, 40, 0xFFFFFFFF, 'Go')", 20, 10, "true"},
        {"r = lsButtonText(0, 0, 1, 40, 0xFFFFFFFF, 'Go')", 60, 10, "nil"},
        // Seven arguments: the fifth is the scale, twice the width.
        {"r = lsButtonText(0, 0, 1, 40, 2, 0xFFFFFFFF, 'Go')", 60, 10, "true"},
        {"p = lsMouseClick(0, 0) r = p and (p[0] .. ',' .. p[1])", 100, 90, "100,90"},
        {"p = lsMouseClick(50, 50, 20, 20) r = p and (p[0] .. ',' .. p[1])", 100, 90, "nil"},
        {"p = lsMouseClick(0, 0, 0, 0, 3) r = p and (p[0] .. ',' .. p[1])", 100, 90, "nil"},
        {"r = lsCheckBox(0, 0, 1, 0xFFFFFFFF, 'x', false)", 5, 5, "true"},
        {"r = lsCheckBox(0, 0, 1, 0xFFFFFFFF, 'x', true)", 5, 5, "nil"},
        // A true seventh argument: the fourth is the scale, the seventh the value.
        {"r = lsCheckBox(0, 0, 1, 2, 0xFFFFFFFF, 'x', true)", 5, 5, "nil"},
    };
    expectClickRows(rows);
}

// An image button draws the game's image file as its tile; a missing image
// draws nothing and answers nil before the colour is asked for.
TEST_F(ScriptApiWidgets, ImageButtonTakesItsTileFromTheGamesImages) {
    TempDir work{TempDir::ENTER};
    ASSERT_TRUE(apiharness::writeGame(work.path));
    luaDrivenInitGame("E2E");
    const ClickRow rows[] = {
        {"r = lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, 'ok.png')", 20, 20, "true"},
        {"r = lsButtonImg(0, 0, 1, 4, 0xFFFFFFFF, 'ok.png')", 60, 60, "nil"},
        {"r = lsButtonImg(0, 0, 1, 4, nil, 'missing.png')", 20, 20, "nil"},
        {"r = lsButtonImg(0, 0, 1, 4, nil, '0')", 20, 20, "nil"},
    };
    expectClickRows(rows);
    EXPECT_NE(frame("lsButtonImg(0, 0, 1, 4, nil, 'ok.png')").find("Missing 'color' parameter to lsButtonImg"),
              std::string::npos);
}

// A widget whose scale is optional in the middle of its arguments is read in
// the form that alone can hold what the call has in the scale's and the
// label's places, whatever nil, false or true comes after the scale: each
// call draws what its twin in an unmistakable form draws (every pixel read
// back), answers its value, and a click on what it drew flips the value or
// presses the button. A check box with a scale and an unchecked value read
// the scale as the colour and drew nothing; plain calls with a label given
// as a number, a value given as text or a further argument were refused.
TEST_F(ScriptApiWidgets, OptionalScaleIsToldByCountAndTypeNotByTheValue) {
    const std::string box = "lsCheckBox(10, 40, 1, ", button = "lsButtonText(10, 40, 1, 60, ";
    // The twins, checked (true) and not (false).
    auto plain = [&](const char* value) { return box + "0xFFFFFFFF, 'Loud', " + value + ")"; };
    auto scaled = [&](const char* value) { return box + "0.7, 0xFFFFFFFF, 'Loud', " + value + ")"; };
    struct Row {
        std::string call;
        std::string twin;   // the same drawing in a form read one way only
        const char* value;  // r after the frame without a click
        const char* clicked;
    };
    std::vector<Row> rows = {
        {box + "0xFFFFFFFF, 'Loud')", plain("false"), "nil", "true"},
        {box + "0xFFFFFFFF, 'Loud', nil)", plain("false"), "nil", "true"},
        {box + "0xFFFFFFFF, 'Loud', false)", plain("false"), "nil", "true"},
        {box + "0xFFFFFFFF, 'Loud', true)", plain("true"), "true", "nil"},
        // An argument after the value.
        {box + "0xFFFFFFFF, 'Loud', true, nil)", plain("true"), "true", "nil"},
        {box + "0.7, 0xFFFFFFFF, 'Loud')", scaled("false"), "nil", "true"},
        {box + "0.7, 0xFFFFFFFF, 'Loud', nil)", scaled("false"), "nil", "true"},
        {box + "0.7, 0xFFFFFFFF, 'Loud', false)", scaled("false"), "nil", "true"},
        {box + "0.7, 0xFFFFFFFF, 'Loud', true)", scaled("true"), "true", "nil"},
        {box + "0.7, 0xFFFFFFFF, 5, false)", box + "0.7, 0xFFFFFFFF, '5', false)", "nil", "true"},
        {button + "0xFFFFFFFF, 'Go')", button + "0xFFFFFFFF, 'Go')", "nil", "true"},
        {button + "0xFFFFFFFF, 'Go', nil)", button + "0xFFFFFFFF, 'Go')", "nil", "true"},
        {button + "0xFFFFFFFF, 'Go', false)", button + "0xFFFFFFFF, 'Go')", "nil", "true"},
        {button + "1.5, 0xFFFFFFFF, 'Go')", button + "1.5, 0xFFFFFFFF, 'Go')", "nil", "true"},
        {button + "1.5, 0xFFFFFFFF, 42)", button + "1.5, 0xFFFFFFFF, '42')", "nil", "true"},
        {button + "1.5, 0xFFFFFFFF, nil)", button + "1.5, 0xFFFFFFFF, '')", "nil", "true"},
        {button + "1.5, 0xFFFFFFFF, false)", button + "1.5, 0xFFFFFFFF, '')", "nil", "true"},
        {button + "1.5, 0xFFFFFFFF, true)", button + "1.5, 0xFFFFFFFF, '')", "nil", "true"},
        // Plain calls: a colour such as 0xFFFFFFFF is no scale, and a string
        // where the short form has its label is that label, whatever the
        // other arguments are. Each raised ":... argument 4 (4294967295) is
        // outside -64 .. 64" or drew a scale of -1.
        {box + "0xFFFFFFFF, 'Loud', 'yes')", plain("false"), "nil", "true"},
        {box + "0xFFFFFFFF, 5, true, nil)", box + "0xFFFFFFFF, '5', true)", "true", "nil"},
        {box + "0xFFFFFFFF, 5, 'yes')", box + "0xFFFFFFFF, '5', false)", "nil", "true"},
        {box + "0xFFFFFFFF, 5, true, false)", box + "0xFFFFFFFF, '5', true)", "true", "nil"},
        {box + "-1, 'Loud', 'yes')", plain("false"), "nil", "true"},
        // 0xFF0000FF as a signed 32-bit number.
        {box + "-16776961, 5, true, nil)", box + "0xFF0000FF, '5', true)", "true", "nil"},
        {button + "0xFFFFFFFF, 42, nil)", button + "0xFFFFFFFF, '42')", "nil", "true"},
        {button + "0xFFFFFFFF, two())", button + "0xFFFFFFFF, '42')", "nil", "true"},
        {button + "-1, 'Go', 'Stop')", button + "0xFFFFFFFF, 'Go')", "nil", "true"},
        // A negative scale is a scale: the value false leaves the call long.
        // The twin's value, a text, is long in any reading, and '0' is false.
        {"lsCheckBox(100, 100, 1, -2, 0xFFFFFFFF, 'Loud', false)",
         "lsCheckBox(100, 100, 1, -2, 0xFFFFFFFF, 'Loud', '0')", "nil", "nil"},
    };
    // Six arguments are the short form's count: a colour within -64 .. 64
    // (white written as -1) before a label given as a number is that colour,
    // not a scale. Each was read as a scale with no text and drew nothing.
    for (const char* colour : {"-64", "-1", "0", "1", "42", "64"}) {
        std::string c = colour, twin_colour = c == "-1" ? "0xFFFFFFFF" : c;
        rows.push_back({button + c + ", 42)", button + twin_colour + ", '42')", "nil", "true"});
        // Black of alpha 64 or less shows on a lighter ground only.
        std::string ground = c[0] == '-' ? "" : "grey() or ";
        rows.push_back(
            {ground + box + c + ", 5, true)", "r = " + ground + box + twin_colour + ", '5', true)", "true", "nil"});
    }
    const std::string side = std::to_string(RENDER_HARNESS_SIZE);
    ASSERT_EQ(run("function two() return 42, 7 end "
                  "function grey() lsDrawRect(0, 0, " +
                  side + ", " + side + ", 0, 0x808080FF) end"),
              "");
    // The two forms draw apart, so a call read in the wrong one shows.
    ASSERT_EQ(frame(plain("true")), "");
    std::string plain_box = litBox();
    ASSERT_EQ(frame(scaled("true")), "");
    ASSERT_NE(litBox(), plain_box);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        ASSERT_EQ(frame(row.twin), "");
        std::string twin = picture();
        ASSERT_EQ(twin.find("none"), std::string::npos);
        EXPECT_EQ(frame("r = " + row.call), "");
        EXPECT_EQ(picture(), twin);
        EXPECT_EQ(global("r"), row.value);
        // The widget's left part, inside both scales' drawing.
        harnessClick(16, 48);
        EXPECT_EQ(frame("r = " + row.call), "");
        EXPECT_EQ(global("r"), row.clicked);
        EXPECT_EQ(frame(""), "");
    }
}

// The guide's edit box example, run as the body of a script's frame loop,
// keeps its greeting on every frame after Enter, as the guide presents it:
// what Enter leaves. It drew the greeting in the frame of Enter only.
TEST_F(ScriptApiWidgets, GuidesEditBoxExampleKeepsTheGreetingAfterEnter) {
    const std::string example = guideEditBoxExample();
    ASSERT_NE(example.find("lsEditBox("), std::string::npos) << example;
    // The rows of the last frame from y on: the box around their lit pixels
    // and a hash of every pixel; "none" when none is lit.
    auto below = [](int from) {
        int x0 = RENDER_HARNESS_SIZE, y0 = RENDER_HARNESS_SIZE, x1 = -1, y1 = -1;
        u32 hash = 2166136261u;
        for (int y = std::max(from, 0); y < RENDER_HARNESS_SIZE; y++)
            for (int x = 0; x < RENDER_HARNESS_SIZE; x++) {
                u8 rgb[3];
                renderHarnessRgbAt(x, y, rgb);
                for (u8 c : rgb)
                    hash = (hash ^ c) * 16777619u;
                if (rgb[0] | rgb[1] | rgb[2])
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        return x1 < 0 ? std::string("none")
                      : std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
                            std::to_string(y1) + " " + std::to_string(hash);
    };
    // Before Enter the example draws its field only; the greeting, when it
    // comes, lies below the field's lowest row.
    int field_bottom = -1;
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(frame(example), "");
        std::string field = litBox();
        ASSERT_NE(field, "none");
        field_bottom = std::max(field_bottom, std::stoi(field.substr(field.rfind(',') + 1)));
    }
    ASSERT_EQ(below(field_bottom + 1), "none");
    harnessKey(SDLK_RETURN);
    ASSERT_EQ(frame(example), "");
    const std::string greeting = below(field_bottom + 1);
    ASSERT_NE(greeting, "none");
    for (int i = 1; i <= 60; i++) {
        ASSERT_EQ(frame(example), "");
        ASSERT_EQ(below(field_bottom + 1), greeting) << "frame " << i << " after Enter";
    }
}

// NaN is refused wherever infinity is, with the same error: each position,
// size, depth, width, scale and index the text, drawing and widget functions
// check. NaN passed every check as 0 (a button of width NaN drew, a NaN
// scale printed nothing and answered 0).
TEST_F(ScriptApiWidgets, NaNIsRefusedWhereInfinityIs) {
    TempDir work{TempDir::ENTER};
    ASSERT_TRUE(apiharness::writeGame(work.path));
    luaDrivenInitGame("E2E");
    struct Row {
        const char* before;  // run in the frame before the call
        const char* function;
        std::vector<std::string> args;
        std::vector<int> checked;  // the positions, from 1, of the checked arguments
    } rows[] = {
        {"", "lsPrint", {"0", "0", "1", "1", "1", "0xFFFFFFFF", "'x'"}, {1, 2, 3, 4, 5}},
        {"", "lsPrintWrapped", {"0", "0", "1", "60", "1", "1", "0xFFFFFFFF", "'a'"}, {1, 2, 3, 4, 5, 6}},
        {"", "lsDisplaySystemSprite", {"0", "0", "0", "1", "10", "10", "0xFFFFFFFF"}, {1, 2, 3, 4, 5, 6}},
        {"", "lsDrawRect", {"0", "0", "10", "10", "1", "0xFFFFFFFF"}, {1, 2, 3, 4, 5}},
        {"", "lsDrawLine", {"0", "0", "10", "10", "1", "2", "1", "0xFFFFFFFF"}, {1, 2, 3, 4, 5, 6, 7}},
        {"", "lsDrawCircle", {"10", "10", "1", "5", "1", "0xFFFFFFFF"}, {1, 2, 3, 4, 5}},
        {"", "lsSetCamera", {"0", "0", "100", "100"}, {1, 2, 3, 4}},
        {"", "lsButtonText", {"0", "0", "1", "40", "0xFFFFFFFF", "'x'"}, {1, 2, 3, 4}},
        {"", "lsButtonText", {"0", "0", "1", "40", "1", "0xFFFFFFFF", "'x'"}, {5}},
        {"", "lsButtonImg", {"0", "0", "1", "1", "0xFFFFFFFF", "'ok.png'"}, {1, 2, 3, 4}},
        {"", "lsCheckBox", {"0", "0", "1", "0xFFFFFFFF", "'x'", "true"}, {1, 2, 3}},
        {"", "lsCheckBox", {"0", "0", "1", "1", "0xFFFFFFFF", "'x'", "true"}, {4}},
        {"", "lsDropdown", {"'nan'", "0", "0", "1", "100", "1", "{'a'}"}, {2, 3, 4, 5}},
        {"", "lsScrollAreaBegin", {"'nan'", "0", "0", "1", "100", "100"}, {2, 3, 4, 5, 6}},
        {"lsScrollAreaBegin('nan', 0, 0, 1, 100, 100) ", "lsScrollAreaEnd", {"10"}, {1}},
        {"", "lsEditBox", {"'nan'", "0", "0", "1", "100", "0", "1", "1", "0xFFFFFFFF"}, {2, 3, 4, 5, 6, 8}},
        {"", "lsMouseClick", {"0", "0", "10", "10"}, {1, 2, 3, 4}},
        {"", "lsMouseOver", {"0", "0", "10", "10"}, {1, 2, 3, 4}},
        {"", "srShowImageDebug", {"'ok.png'", "0", "0", "1", "1"}, {2, 3, 4, 5}},
    };
    for (const Row& row : rows)
        for (int checked : row.checked) {
            // The call with the checked argument given as value.
            auto call = [&](const char* value) {
                std::string text = std::string(row.before) + row.function + "(";
                for (size_t i = 0; i < row.args.size(); i++)
                    text += (i ? ", " : "") + ((int)i + 1 == checked ? std::string(value) : row.args[i]);
                return text + ")";
            };
            SCOPED_TRACE(call("0/0"));
            std::string inf = frame(call("1/0")), nan = frame(call("0/0"));
            const std::string at = " argument " + std::to_string(checked) + " (inf) is outside ";
            ASSERT_NE(inf.find(at), std::string::npos) << inf;
            EXPECT_EQ(nan, inf.replace(inf.find(at), at.size(),
                                       " argument " + std::to_string(checked) + " (nan) is outside "));
        }
}

}  // namespace
