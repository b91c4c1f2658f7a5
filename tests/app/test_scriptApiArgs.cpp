// The scripting API's conventions: readers against the values scripts pass,
// colours as text or integer, rectangles that overflow 32 bits, the file-name
// rule, the checks that raise, and results as scripts see them.
#include "ScreenReaderCapture.h"
#include "luaDrivenRun.h"
#include "scriptApiArgs.h"
#include "scriptStateFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// A script state for the test; the checks raise through it.
class ScriptArgs : public ::testing::Test {
protected:
    ScriptStateFixture script;
    lua_State*& L = script.L;
    void SetUp() override {
        resetScreenReaderGlobals();
        script.open();
    }
    void TearDown() override {
        script.close();
        resetScreenReaderGlobals();
    }
    // Pushes the value of a Lua expression.
    void push(const char* expr) {
        std::string chunk = std::string("return ") + expr;
        ASSERT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
    }
    // Runs f(L) as a Lua function with the given argument expressions; the
    // error text it raised, or "" when it returned.
    std::string raised(lua_CFunction f, const char* args = "") {
        lua_register(L, "probe", f);
        std::string chunk =
            std::string("local ok, e = pcall(probe") + (*args ? ", " : "") + args + ") return ok and '' or e";
        EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK);
        std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "<not text>";
        lua_settop(L, 0);
        return out;
    }
};

TEST_F(ScriptArgs, ReadersTakeWhatScriptsPass) {
    struct Row {
        const char* value;  // a Lua expression; "" for a missing argument
        int integer, or_default;
        bool flag;
        const char* text;  // null: no text
        // clang-format off
    } rows[] = {
        {"", 0, 9, false, nullptr},
        {"nil", 0, 9, false, nullptr},
        {"5", 5, 5, true, "5"},
        {"2.9", 2, 2, true, "2.9"},
        {"-2.9", -2, -2, true, "-2.9"},
        {"'12'", 12, 12, true, "12"},
        {"'x'", 0, 9, false, "x"},
        {"0", 0, 9, false, "0"},
        {"0xFFFFFFFF", -1, -1, true, "4294967295"},
        {"true", 0, 9, true, nullptr},
        {"false", 0, 9, false, nullptr},
        {"{}", 0, 9, false, nullptr},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        lua_settop(L, 0);
        if (*row.value)
            push(row.value);
        EXPECT_EQ(argInt(L, 1), row.integer);
        EXPECT_EQ(argIntOr(L, 1, 9), row.or_default);
        EXPECT_EQ(argFlag(L, 1), row.flag);
        const char* text = argText(L, 1);
        if (row.text)
            EXPECT_STREQ(text, row.text);
        else
            EXPECT_EQ(text, nullptr);
    }
    lua_settop(L, 0);
    push("2.5");
    EXPECT_FLOAT_EQ(argNum(L, 1), 2.5f);
    EXPECT_FLOAT_EQ(argNum(L, 2), 0.0f);
}

TEST_F(ScriptArgs, FormTestsComeBeforeTextReads) {
    push("7");
    EXPECT_TRUE(argIsNumber(L, 1));
    EXPECT_FALSE(argIsString(L, 1));
    // Reading the number as text turns the slot into a string, which is why
    // the form tests must come first.
    argText(L, 1);
    EXPECT_TRUE(argIsString(L, 1));
    EXPECT_FALSE(argIsNumber(L, 1));
    lua_settop(L, 0);
    push("'a\\0b'");
    size_t len = 0;
    ASSERT_NE(argText(L, 1, &len), nullptr);
    EXPECT_EQ(len, 3u);
}

TEST_F(ScriptArgs, ColoursAreDecimalTextOrIntegers) {
    struct Row {
        const char* value;
        bool given;
        u32 colour;
    } rows[] = {
        {"0xFF0000FF", true, 0xFF0000FF},
        {"'4278190335'", true, 0xFF0000FF},
        {"'0xFF0000FF'", true, 0},  // hexadecimal text stops at the x
        {"-1", true, 0xFFFFFFFF},
        {"'-1'", true, 0xFFFFFFFF},
        {"0x1FF0000FF", true, 0xFF0000FF},
        {"'4294967296'", true, 0},
        {"1e15", true, 1},  // the float's text is "1e+15"
        {"255.0", true, 255},
        {"' 42abc'", true, 42},
        {"nil", false, 0},
        {"true", false, 0},
        {"{}", false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        lua_settop(L, 0);
        push(row.value);
        int type = lua_type(L, 1);
        u32 colour = 123;
        EXPECT_EQ(argColour(L, 1, &colour), row.given);
        EXPECT_EQ(colour, row.colour);
        EXPECT_EQ(lua_type(L, 1), type) << "the slot was converted";
    }
    auto needed = [](lua_State* S) -> int {
        u32 c = argColourNeeded(S, 1, "lsPrint");
        lua_pushinteger(S, c);
        return 1;
    };
    EXPECT_EQ(raised(needed), ":Missing 'color' parameter to lsPrint");
    EXPECT_EQ(raised(needed, "true"), ":Missing 'color' parameter to lsPrint");
    EXPECT_EQ(raised(needed, "'0'"), "");
}

TEST_F(ScriptArgs, RectanglesAreCutIn64Bits) {
    struct Row {
        const char* name;
        ScriptRect in;
        int width, height;
        bool left;
        ScriptRect out;
    } rows[] = {
        {"inside", {2, 3, 4, 5}, 10, 10, true, {2, 3, 4, 5}},
        {"over the right and bottom edges", {8, 7, 5, 5}, 10, 10, true, {8, 7, 2, 3}},
        {"negative corner", {-3, -2, 5, 5}, 10, 10, true, {0, 0, 2, 3}},
        {"x + w overflows 32 bits", {10, 0, INT_MAX, 1}, 100, 10, true, {10, 0, 90, 1}},
        {"the widest rectangle", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 10, 10, false, {0, 0, 0, 0}},
        {"from INT_MIN far enough", {INT_MIN, 0, INT_MAX, 1}, 10, 10, false, {0, 0, 0, 0}},
        {"zero width", {1, 1, 0, 5}, 10, 10, false, {0, 0, 0, 0}},
        {"negative height", {1, 5, 3, -2}, 10, 10, false, {0, 0, 0, 0}},
        {"right of the area", {10, 0, 3, 3}, 10, 10, false, {0, 0, 0, 0}},
        {"empty area", {0, 0, 3, 3}, 0, 0, false, {0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptRect out{-1, -1, -1, -1};
        EXPECT_EQ(scriptRectClip(row.in, row.width, row.height, &out), row.left);
        EXPECT_EQ(out.x, row.out.x);
        EXPECT_EQ(out.y, row.out.y);
        EXPECT_EQ(out.w, row.out.w);
        EXPECT_EQ(out.h, row.out.h);
    }
    push("1");
    push("'2'");
    push("3.7");
    ScriptRect r = argRect(L, 1);
    EXPECT_EQ(r.x, 1);
    EXPECT_EQ(r.y, 2);
    EXPECT_EQ(r.w, 3);
    EXPECT_EQ(r.h, 0);
}

TEST_F(ScriptArgs, FileNamesAreReadWithTheirWholeLengthAndCheckedForTheirUse) {
    struct Row {
        const char* value;  // a Lua expression; "" for a missing argument
        ScriptNameUse use;
        const char* name;  // null: refused
    } rows[] = {
        {"'dir/ok.png'", ScriptNameUse::Read, "dir/ok.png"},
        {"'x.PNG'", ScriptNameUse::SavePng, "x.PNG"},
        {"'x.txt'", ScriptNameUse::SavePng, nullptr},
        {"'a..b.txt'", ScriptNameUse::Read, "a..b.txt"},
        {"'a..b.txt'", ScriptNameUse::TextIo, nullptr},
        {"'../x.png'", ScriptNameUse::Read, nullptr},
        {"'x.png\\0.txt'", ScriptNameUse::Read, nullptr},
        {"12", ScriptNameUse::Read, "12"},
        {"''", ScriptNameUse::Read, nullptr},
        {"nil", ScriptNameUse::Read, nullptr},
        {"{}", ScriptNameUse::Read, nullptr},
        {"", ScriptNameUse::Read, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        lua_settop(L, 0);
        if (*row.value)
            push(row.value);
        const char* name = argFileName(L, 1, row.use);
        if (row.name)
            EXPECT_STREQ(name, row.name);
        else
            EXPECT_EQ(name, nullptr) << name;
    }
}

TEST_F(ScriptArgs, ChecksRaiseWithTheFunctionsName) {
    auto capture = [](lua_State* S) -> int {
        scriptNeedCapture(S, "srFindImage");
        return 0;
    };
    auto strip = [](lua_State* S) -> int {
        scriptNeedStrip(S, "srParseTextRegion");
        return 0;
    };
    EXPECT_EQ(raised(capture), ":srReadScreen must be called before using srFindImage");
    EXPECT_EQ(raised(strip), ":srStripRegion must be called before using srParseTextRegion");
    screen_image = (u32*)calloc(1, sizeof(u32));
    cap_w = cap_h = 1;
    EXPECT_EQ(raised(capture), "");
    stripped_image_valid = true;
    EXPECT_EQ(raised(strip), "");
    // A new run drops the capture: the check raises again.
    resetScreenReaderGlobals();
    EXPECT_EQ(raised(capture), ":srReadScreen must be called before using srFindImage");
    EXPECT_EQ(raised(strip), ":srStripRegion must be called before using srParseTextRegion");
}

TEST_F(ScriptArgs, ResultsAsScriptsSeeThem) {
    auto results = [](lua_State* S) -> int {
        ScriptResults out(S);
        pushColour(S, 0xFF0000FF);
        pushYes(S, false);
        pushYes(S, true);
        pushPoint(S, 3, 4);
        pushRect(S, 1, 2, 3, 4);
        return out.count();
    };
    lua_register(L, "results", results);
    ASSERT_EQ(luaL_dostring(L,
                            "local c, no, yes, p, r = results(1, 2, 3)\n"
                            "return c == 0xFF0000FF, c > 0, no == nil, select('#', results()), yes == true,\n"
                            "  p[0] == 3 and p[1] == 4 and #p == 1, r[0] == 1 and r[3] == 4 and r[4] == nil"),
              LUA_OK)
        << lua_tostring(L, -1);
    ASSERT_EQ(lua_gettop(L), 7);
    EXPECT_TRUE(lua_toboolean(L, 1)) << "colour compares with its hexadecimal literal";
    EXPECT_TRUE(lua_toboolean(L, 2)) << "colour is unsigned";
    EXPECT_TRUE(lua_toboolean(L, 3)) << "no is nil";
    EXPECT_EQ(lua_tointeger(L, 4), 5) << "results counted from the top on entry";
    EXPECT_TRUE(lua_toboolean(L, 5));
    EXPECT_TRUE(lua_toboolean(L, 6)) << "points are keyed from 0";
    EXPECT_TRUE(lua_toboolean(L, 7));
    // A pushed colour reads back as the same colour.
    lua_settop(L, 0);
    pushColour(L, 0xFFFFFFFF);
    u32 back = 0;
    EXPECT_TRUE(argColour(L, 1, &back));
    EXPECT_EQ(back, 0xFFFFFFFFu);
}

}  // namespace
