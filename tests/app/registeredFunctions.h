// The functions a script run registers, for the tests that hold them against
// another list (the scripting reference, the scripting table's rows).
#pragma once

#include "luaDrivenRegister.h"
#include "luaNet.h"

#include <lua.hpp>

#include <set>
#include <string>

// The names of the global functions that the scripting API and the scripts'
// server register in a bare Lua state (none of Lua's own libraries).
inline std::set<std::string> registeredScriptFunctions() {
    auto globalFunctions = [](lua_State* L) {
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
    };
    lua_State* L = luaL_newstate();
    if (!L)
        return {};
    std::set<std::string> before = globalFunctions(L);
    scriptApiRegister(L);
    luaNetAutoLuaRegisterFuncs(L);
    std::set<std::string> registered;
    for (const std::string& name : globalFunctions(L))
        if (!before.count(name))
            registered.insert(name);
    lua_close(L);
    return registered;
}

// The names of a that b lacks, each followed by a blank; "" when none.
inline std::string namesMissingFrom(const std::set<std::string>& a, const std::set<std::string>& b) {
    std::string missing;
    for (const std::string& name : a)
        if (!b.count(name))
            missing += name + " ";
    return missing;
}
