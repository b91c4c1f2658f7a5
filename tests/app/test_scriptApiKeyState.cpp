// The key functions that read the program's own window, by key name, with
// key events sent through the engine's input cycle in the UI harness.
#include "luaDrivenRun.h"
#include "renderHarness.h"
#include "utilAssert.h"
#include "scriptStateFixture.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace {

// The values of a Lua expression list as "true"/"nil" words.
std::string eval(lua_State* L, const std::string& exprs) {
    int top = lua_gettop(L);
    if (luaL_dostring(L, ("return " + exprs).c_str()) != LUA_OK)
        return std::string("error ") + lua_tostring(L, -1);
    std::string out;
    for (int i = top + 1; i <= lua_gettop(L); i++)
        out += std::string(i > top + 1 ? " " : "") + (lua_isnil(L, i) ? "nil" : lua_toboolean(L, i) ? "true" : "?");
    lua_settop(L, top);
    return out;
}

TEST(ScriptKeyState, KeysOfTheProgramsWindowByName) {
    ASSERT_TRUE(uiHarnessOpen());
    ScriptStateFixture state;
    lua_State* L = state.open();
    struct Row {
        SDL_Keycode key;
        SDL_Keycode modifier;  // 0: none
        const char* exprs;
        const char* expected;
    } rows[] = {
        // Taken once; put back by lsKeyDownUnhit; names in any letter case.
        {SDLK_F5, 0,
         "lsKeyDownHit('f5'), lsKeyDownHit('F5'), (function() lsKeyDownUnhit('F5') return lsKeyDownHit('F5') end)()",
         "true nil true"},
        // One character names its key in either letter case.
        {SDLK_a, 0, "lsKeyDownHit('A'), lsKeyDownHit('a')", "true nil"},
        // Escape has no name: its one character names it; "ESCAPE" tests code 0.
        {SDLK_ESCAPE, 0, "lsKeyDownHit('ESCAPE'), lsKeyDownHit('\\27')", "nil true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.exprs);
        if (row.modifier)
            harnessKey(row.key, {row.modifier});
        else
            harnessKey(row.key);
        std::string seen;
        uiHarnessFrame([&] { seen = eval(L, row.exprs); });
        EXPECT_EQ(seen, row.expected);
        uiHarnessFrame([] {});
    }
    EXPECT_STREQ(last_error, "Unknown key name passed to UI function \"ESCAPE\"");
    state.close();
}

}  // namespace
