// The scripting reference (docs/scripting.md) against the functions a script
// run registers: every registered function has its line, and every line names
// a registered function.
#include "testPaths.h"
#include "luaDrivenRegister.h"
#include "luaNet.h"
#include "testSupport.h"

#include <lua.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace {

// The names of the global functions of L.
std::set<std::string> globalFunctions(lua_State* L) {
    std::set<std::string> names;
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1))
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
}

// The functions the reference describes: its lines "- `name(...)`".
std::set<std::string> documentedFunctions(const std::string& path, std::string* duplicates) {
    std::set<std::string> names;
    std::ifstream in(path);
    std::string line;
    const std::regex entry("^- `([A-Za-z_][A-Za-z0-9_]*)\\(");
    std::smatch m;
    while (std::getline(in, line))
        if (std::regex_search(line, m, entry) && !names.insert(m[1]).second)
            *duplicates += m[1].str() + " ";
    return names;
}

TEST(ScriptingReference, NamesEveryRegisteredFunctionAndNoOther) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    std::set<std::string> before = globalFunctions(L);
    scriptApiRegister(L);
    luaNetAutoLuaRegisterFuncs(L);
    std::set<std::string> registered;
    for (const std::string& name : globalFunctions(L))
        if (!before.count(name))
            registered.insert(name);
    lua_close(L);

    std::string duplicates;
    std::set<std::string> documented = documentedFunctions(testSourcePath("/docs/scripting.md"), &duplicates);
    EXPECT_EQ(duplicates, "") << "described twice";
    std::string missing, unknown;
    for (const std::string& name : registered)
        if (!documented.count(name))
            missing += name + " ";
    for (const std::string& name : documented)
        if (!registered.count(name))
            unknown += name + " ";
    EXPECT_EQ(missing, "") << "registered but not in docs/scripting.md";
    EXPECT_EQ(unknown, "") << "in docs/scripting.md but not registered";
}

}  // namespace
