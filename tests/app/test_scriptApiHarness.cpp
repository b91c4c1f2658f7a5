// The screen-reader functions as scripts call them, against the fake game on a
// private X server, with zero insets and with insets (3, 20, 5, 7): one script
// that captures, searches, reads pixels, clicks, types, drags and XORs,
// checked against its results and the game's event log; the forms of
// srReadScreen; every capture check in a run after one that captured; the
// file-name rule of the saves.
#include "ScreenReaderSearch.h"
#include "luaDriven.h"
#include "luaDrivenRun.h"
#include "scriptApiLua.h"

#include "apiHarness.h"
#include "scriptStateFixture.h"

#include <X11/Xlib.h>

#include <map>
#include <string>
#include <vector>

using namespace srtest;

namespace {

struct Insets {
    int x, y, w, h;
};

// Waits (at most 5 s) until the live pixel at window position (x, y) is the
// colour; true or nil.
int harnessWaitPixel(lua_State* L) {
    int x = (int)lua_tointeger(L, 1), y = (int)lua_tointeger(L, 2);
    u32 colour = (u32)lua_tointeger(L, 3);
    lua_pushboolean(L, waitFor([&] { return readPixelWindowPos(x, y) == colour; }, 5000));
    return 1;
}

class ApiHarness : public DisplayTest, public ::testing::WithParamInterface<Insets> {
protected:
    TempDir work{TempDir::ENTER};
    FakeGame game;
    std::map<std::string, std::string> results;

    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(apiharness::writeGame(work.path));
        luaDrivenInitGame("E2E");
        const Insets& in = GetParam();
        setInsets(in.x, in.y, in.w, in.h);
        ASSERT_TRUE(game.start(700, 300, apiharness::scene(), apiharness::actions()));
        ASSERT_TRUE(targetGame(game, 700 + 150, 300 + 120));
        // Keys go to the game whatever the order in which it sees the click.
        XSetInputFocus(dpy, game.window, RevertToParent, CurrentTime);
        XSync(dpy, False);
    }

    // Runs a script as a run does (fresh state, capture dropped) with the
    // insets' x and y as XO and YO; its table R becomes results (values as
    // text). Returns the error the script raised, "" when none.
    std::string run(const std::string& script) {
        ScriptStateFixture state;
        lua_State* L = state.open();
        resetScreenReaderGlobals();
        lua_register(L, "harnessWaitPixel", harnessWaitPixel);
        lua_pushinteger(L, GetParam().x);
        lua_setglobal(L, "XO");
        lua_pushinteger(L, GetParam().y);
        lua_setglobal(L, "YO");
        std::string error;
        if (luaL_dostring(L, ("R = {}\n" + script).c_str()) != LUA_OK)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<error>";
        results = luaGlobalTableText(L, "R");
        state.close();
        return error;
    }
    std::string at(const char* key) { return results.count(key) ? results[key] : "<absent>"; }
    // "x,y" of a scene position in capture pixels.
    std::string capturePoint(int x, int y) {
        return std::to_string(x - GetParam().x) + "," + std::to_string(y - GetParam().y);
    }
};

// Points come back keyed from 0; "x,y" or "nil".
const char* lua_helpers = R"(
function pt(p) if p == nil then return "nil" end return p[0] .. "," .. p[1] end
function err(f, ...) local ok, e = pcall(f, ...) if ok then return "no error" end return e end
)";

TEST_P(ApiHarness, OneScriptAgainstItsResultsAndTheGamesLog) {
    using namespace apiharness;
    std::string error = run(std::string(lua_helpers) + R"(
lsSetCaptureWindow()
srReadScreen()
local size = srGetWindowSize()
R.size = pt(size)
R.id = srReadScreenID()
R.near = pt(srFindImage("ok.png", 1000))
local exact = srFindImage("ok.png", 899)
R.exact = pt(exact)
R.length = #exact
R.defaultTolerance = pt(srFindImage("ok.png"))
R.ranged = pt(srFindImageInRange("ok.png", 0, 100 - YO, size[0], size[1], 1000))
R.rangedMiss = pt(srFindImageInRange("ok.png", 0, 0, size[0], 100 - YO, 899))
R.absentFile = err(srFindImage, "absent.png")
R.notInScene = pt(srFindImage("blue.png", 1))
R.bufferIsLive = srReadPixelFromBuffer(5, 5) == srReadPixel(5, 5)
R.unsigned = srReadPixelFromBuffer(5, 5) == 0xF0E0C0FF
R.nearest = pt(srFindNearestPixel(0xFF0000FF, 40 - XO, 240 - YO, true, false, 30, 0, 0))
R.nearestNone = pt(srFindNearestPixel(0xFF0000FF, 40 - XO, 240 - YO, true, false, 5, 0, 0))
srClickMouse(exact[0] + 5, exact[1] + 5)
srKeyEvent("ab\n")
srDrag(310 - XO, 210 - YO, 320 - XO, 260 - YO)
R.dragPainted = srReadPixel(320 - XO, 260 - YO) == 0x00FF00FF
srClickMouse(25 - XO, 25 - YO, false, 1, 1, 1)
R.xorPainted = harnessWaitPixel(70 - XO, 30 - YO, 0x0000FFFF)
srXorScreenRegion(55 - XO, 20 - YO, 40, 35)
R.xorChanged = srReadPixelFromBuffer(70 - XO, 30 - YO) == ((0xF0E0C0 ~ 0x0000FF) << 8 | 0xFF)
R.xorSame = srReadPixelFromBuffer(56 - XO, 30 - YO) == 0xFF
R.xorKeepsVersion = srReadScreenID() == R.id
)");
    ASSERT_EQ(error, "");
    const Insets& in = GetParam();
    EXPECT_EQ(at("size"), std::to_string(scene_w - in.x - in.w) + "," + std::to_string(scene_h - in.y - in.h));
    EXPECT_EQ(at("near"), capturePoint(near_x, near_y)) << "the near copy is the first within 1000";
    EXPECT_EQ(at("exact"), capturePoint(exact_x, exact_y)) << "899 excludes the near copy";
    EXPECT_EQ(at("length"), "1");
    EXPECT_EQ(at("defaultTolerance"), capturePoint(near_x, near_y)) << "0 means 4500";
    EXPECT_EQ(at("ranged"), capturePoint(exact_x, exact_y));
    EXPECT_EQ(at("rangedMiss"), "nil");
    EXPECT_EQ(at("absentFile"), ":Error, failed to load image file 'absent.png'");
    EXPECT_EQ(at("notInScene"), "nil");
    EXPECT_EQ(at("bufferIsLive"), "true");
    EXPECT_EQ(at("unsigned"), "true");
    EXPECT_EQ(at("nearest"), capturePoint(red_x, red_y));
    EXPECT_EQ(at("nearestNone"), "nil");
    EXPECT_EQ(at("dragPainted"), "true");
    EXPECT_EQ(at("xorPainted"), "true");
    EXPECT_EQ(at("xorChanged"), "true");
    EXPECT_EQ(at("xorSame"), "true");
    EXPECT_EQ(at("xorKeepsVersion"), "true");

    // Window positions in the log: the insets are added back.
    std::vector<std::string> expected = {
        "press 1 205 155", "release 1 205 155", "key down a",      "key up a",
        "key down b",      "key up b",          "key down Return", "key up Return",
        "press 1 310 210", "release 1 320 260", "press 1 25 25",   "release 1 25 25",
    };
    ASSERT_TRUE(waitFor([&] { return game.events().size() >= expected.size(); })) << game.logText();
    EXPECT_EQ(game.events(), expected);
    // srClickMouse(x, y) waits its default 15 ms between press and release.
    std::vector<unsigned long> times = game.times();
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 15u);
}

TEST_P(ApiHarness, ReadScreenForms) {
    // A first partial capture leaves zeros outside its rectangle; three
    // numbers, or a fourth that is text, capture the whole window.
    struct Row {
        const char* call;
        const char* outside;
    } rows[] = {
        {"srReadScreen(5, 5, 10, 10)", "true false"},
        {"srReadScreen(5, 5, 10)", "false true"},
        {"srReadScreen(5, 5, 10, '10')", "false true"},
        {"srReadScreen(nil, 5, 10, 10)", "false true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        ASSERT_EQ(run(std::string("lsSetCaptureWindow()\n") + row.call + R"(
R.inside = srReadPixelFromBuffer(6, 6) == srReadPixel(6, 6)
local outside = srReadPixelFromBuffer(100, 100)
R.outside = tostring(outside == 0xFF) .. " " .. tostring(outside == srReadPixel(100, 100))
)"),
                  "");
        EXPECT_EQ(at("inside"), "true");
        EXPECT_EQ(at("outside"), row.outside);
    }
}

TEST_P(ApiHarness, CaptureChecksInARunAfterOneThatCaptured) {
    ASSERT_EQ(run("lsSetCaptureWindow() srReadScreen()"), "");
    const char* calls[][2] = {
        {"srFindImage", "srFindImage('absent.png')"},
        {"srFindImageInRange", "srFindImageInRange('ok.png', 0, 0, 10, 10)"},
        {"srXorScreen", "srXorScreen()"},
        {"srXorScreenRegion", "srXorScreenRegion(0, 0, 5, 5)"},
        {"srReadPixelFromBuffer", "srReadPixelFromBuffer(1, 1)"},
        {"srSaveLastReadScreen", "srSaveLastReadScreen('x.png')"},
        {"srMakeImage", "srMakeImage('m.png', 0, 0, 2, 2)"},
        {"srFindNearestPixel", "srFindNearestPixel(0, 1, 1, true, true, 5, 0, 0)"},
        {"srParseTextRegion", "srParseTextRegion(0, 0, 10, 10)"},
        {"srFindTextRegionInRange", "srFindTextRegionInRange(0, 0, 10, 10)"},
        {"srFindFirstTextRegion", "srFindFirstTextRegion()"},
        {"srFindNextTextRegion", "srFindNextTextRegion(0, 0)"},
        {"srFindInvRegion", "srFindInvRegion()"},
        {"srFindChatRegion", "srFindChatRegion()"},
        {"srTrainTextReader", "srTrainTextReader(0, 0, 'a')"},
        {"srGetWindowBorders", "srGetWindowBorders(5, 5, 0)"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call[1]);
        run(std::string(lua_helpers) + "R.e = err(function() " + call[1] + " end)");
        EXPECT_EQ(at("e"), std::string(":srReadScreen must be called before using ") + call[0]);
    }
    EXPECT_FALSE(std::filesystem::exists(work.file("games/E2E/x.png")));
    // Asked for the stripped image before any strip of this capture.
    run(std::string(lua_helpers) +
        "lsSetCaptureWindow() srReadScreen() R.e = err(srMakeImage, 'm.png', 0, 0, 2, 2, true)");
    EXPECT_EQ(at("e"), ":srStripRegion must be called before using srMakeImage");
    // Every capture makes an earlier strip stale.
    run(std::string(lua_helpers) +
        "lsSetCaptureWindow() srReadScreen() srStripScreen() srReadScreen()\n"
        "R.e = err(srParseTextRegion, 0, 0, 10, 10)");
    EXPECT_EQ(at("e"), ":srStripRegion must be called before using srParseTextRegion");
}

TEST_P(ApiHarness, TextReading) {
    using namespace apiharness;
    std::string error = run(std::string(lua_helpers) + R"(
lsSetCaptureWindow()
srReadScreen()
local frame = srFindFirstTextRegion()
R.frame = frame[0] .. "," .. frame[1] .. "," .. frame[2] .. "," .. frame[3]
R.frameInRange = pt(srFindTextRegionInRange(frame[0], frame[1], 100, 60))
R.noNextFrame = pt(srFindNextTextRegion(frame[0] + 1, frame[1]))
srStripRegion(frame[0] + 1, frame[1] + 1, frame[2] - 2, frame[3] - 2)
local lines = srParseTextRegion(frame[0] + 1, frame[1] + 1, frame[2] - 2, frame[3] - 2)
R.lines = lines[0] .. "," .. lines[1] .. "," .. lines[2] .. "," .. tostring(lines[3])
R.noLines = pt(srParseTextRegion(frame[0] + 1, frame[1] + 30, 20, 15))
R.train = srTrainTextReader(lines[0], lines[1], "L")
R.trainNumber = srTrainTextReader(lines[0], lines[1], 76)
R.trainExact = srTrainTextReader(lines[0], lines[1], 4, "L")
R.trainShort = srTrainTextReader(lines[0], lines[1], 3, "L")
R.trainMissing = err(srTrainTextReader, lines[0], lines[1])
R.trainEmpty = err(srTrainTextReader, lines[0], lines[1], 4, "")
local inside = {140 - XO, 230 - YO}
local function borders(x, y, inset)
  local b = srGetWindowBorders(x, y, inset)
  return b[0] .. "," .. b[1] .. "," .. b[2] .. "," .. b[3]
end
R.borders0 = borders(inside[1], inside[2], 0)
R.borders5 = borders(inside[1], inside[2], 5)
R.borders20 = borders(inside[1], inside[2], 20)
R.bordersNegative = borders(inside[1], inside[2], -1)
R.bordersOnTheFrame = borders(100 - XO, inside[2], 0)
R.index8 = err(srSetWindowBorderColorRange, 0, 0, 8)
R.indexMinus1 = err(srSetWindowBorderColorRange, 0, 0, -1)
R.index7 = err(srSetWindowBorderColorRange, 0, 0, 7)
)");
    ASSERT_EQ(error, "");
    const Insets& in = GetParam();
    auto rect = [&](int l, int t, int r, int b) {
        return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
    };
    EXPECT_EQ(at("frame"), rect(frame_x - in.x, frame_y - in.y, frame_w - 1, frame_h - 1));
    EXPECT_EQ(at("frameInRange"), capturePoint(frame_x, frame_y));
    EXPECT_EQ(at("noNextFrame"), "nil");
    EXPECT_EQ(at("lines"), capturePoint(text_x, text_y) + ",LA B,nil");
    EXPECT_EQ(at("noLines"), "nil");
    EXPECT_EQ(at("train"), texttest::templateLine(texttest::glyph("L")));
    std::string seven = texttest::templateLine(texttest::glyph("L"));
    seven.back() = '7';
    EXPECT_EQ(at("trainNumber"), seven) << "the number 76 reads as the text \"76\"";
    EXPECT_EQ(at("trainExact"), texttest::templateLine(texttest::glyph("L")));
    EXPECT_EQ(at("trainShort"), "0,L");
    EXPECT_EQ(at("trainMissing"), ":Missing character parameter to srTrainTextReader(x, y, character)");
    EXPECT_EQ(at("trainEmpty"), ":Missing character parameter to srTrainTextReader(x, y, columns, character)");
    int W = scene_w - in.x - in.w, H = scene_h - in.y - in.h;
    int l = frame_x - in.x, t = frame_y - in.y, r = l + frame_w - 1, b = t + frame_h - 1;
    EXPECT_EQ(at("borders0"), rect(l, t, r, b));
    EXPECT_EQ(at("borders5"), rect(l - 5, t - 5, r + 5, b + 5));
    EXPECT_EQ(at("borders20"), rect(l, t, r, b)) << "an inset of 11 or more counts as 0";
    EXPECT_EQ(at("bordersNegative"), rect(l, t, r, b)) << "a negative inset counts as 0";
    EXPECT_EQ(at("bordersOnTheFrame"), rect(0, 0, W - 1, H - 1));
    EXPECT_EQ(at("index8"), ":srSetWindowBorderColorRange index 8 out of range");
    EXPECT_EQ(at("indexMinus1"), ":srSetWindowBorderColorRange index -1 out of range");
    EXPECT_EQ(at("index7"), "no error");
}

TEST_P(ApiHarness, SavesKeepToPngNamesUnderTheGameFolder) {
    work.write("games/E2E/keep.lua", "-- a script");
    std::string error = run(std::string(lua_helpers) + R"(
lsSetCaptureWindow()
srReadScreen()
R.lua = err(srSaveLastReadScreen, "keep.lua")
R.up = err(srSaveLastReadScreen, "../up.png")
R.colon = err(srSaveLastReadScreen, "c:up.png")
R.nul = err(srSaveLastReadScreen, "shot.png\0.lua")
R.saved = err(srSaveLastReadScreen, "shots/screen.png")
R.debugLua = err(srSaveImageDebug, "ok.png", "keep.lua")
R.stillFound = pt(srFindImage("ok.png", 1))
R.debugSaved = err(srSaveImageDebug, "ok.png", "shots/ok.PNG")
)");
    ASSERT_EQ(error, "");
    EXPECT_EQ(at("lua"), "Attempt to write to invalid path games/E2E/keep.lua");
    EXPECT_EQ(at("up"), "Attempt to write to invalid path games/E2E/../up.png");
    EXPECT_EQ(at("colon"), "Attempt to write to invalid path games/E2E/c:up.png");
    // The whole name, NUL shown, so that the message does not name another file.
    EXPECT_EQ(at("nul"), "Attempt to write to invalid path games/E2E/shot.png\\000.lua: Invalid file name");
    EXPECT_EQ(work.read("games/E2E/keep.lua"), "-- a script");
    EXPECT_FALSE(std::filesystem::exists(work.file("games/up.png")));
    EXPECT_EQ(at("saved"), "no error");
    TarnImage* shot = pngRead(work.file("games/E2E/shots/screen.png").c_str());
    ASSERT_NE(shot, nullptr);
    const Insets& in = GetParam();
    EXPECT_EQ(shot->size[0], apiharness::scene_w - in.x - in.w);
    EXPECT_EQ(shot->size[1], apiharness::scene_h - in.y - in.h);
    tarnImageFree(shot);
    // A refused name leaves the cached image the right way for the search.
    EXPECT_EQ(at("debugLua"), "Attempt to write to invalid path games/E2E/keep.lua");
    EXPECT_EQ(at("stillFound"), capturePoint(apiharness::exact_x, apiharness::exact_y));
    EXPECT_EQ(at("debugSaved"), "no error");
    TarnImage* saved = pngRead(work.file("games/E2E/shots/ok.PNG").c_str());
    ASSERT_NE(saved, nullptr);
    // Written upright: its first row is the needle's top row.
    const u8* p = saved->data;
    EXPECT_EQ((u32)p[0] << 16 | (u32)p[1] << 8 | p[2], apiharness::needlePixel(0, 0));
    tarnImageFree(saved);
}

INSTANTIATE_TEST_SUITE_P(Insets, ApiHarness, ::testing::Values(Insets{0, 0, 0, 0}, Insets{3, 20, 5, 7}),
                         [](const ::testing::TestParamInfo<Insets>& param_info) {
                             return param_info.param.x ? std::string("Insets_3_20_5_7") : std::string("NoInsets");
                         });

}  // namespace
