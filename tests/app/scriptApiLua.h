// Helpers of the scripting API tests: running a chunk in a script's state and
// reading globals back as Lua shows them.
#pragma once

#include <lua.hpp>

#include <map>
#include <string>

// Runs chunk in L; "" when it ran, else the error's text.
inline std::string luaRunChunk(lua_State* L, const std::string& chunk) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "test") != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        const char* error = lua_tostring(L, -1);
        std::string text = error ? error : "(no text)";
        lua_pop(L, 1);
        return text;
    }
    return "";
}

// The global name of L as Lua's tostring gives it ("nil", "true", "250").
inline std::string luaGlobalText(lua_State* L, const char* name) {
    lua_getglobal(L, name);
    std::string text = luaL_tolstring(L, -1, nullptr);
    lua_pop(L, 2);
    return text;
}

// The entries of the global table name of L, keys and values as Lua's
// tostring gives them; empty when the global is no table.
inline std::map<std::string, std::string> luaGlobalTableText(lua_State* L, const char* name) {
    std::map<std::string, std::string> entries;
    lua_getglobal(L, name);
    if (lua_istable(L, -1)) {
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            lua_pushvalue(L, -2);
            std::string key = luaL_tolstring(L, -1, nullptr);
            lua_pop(L, 2);
            entries[key] = luaL_tolstring(L, -1, nullptr);
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);
    return entries;
}
