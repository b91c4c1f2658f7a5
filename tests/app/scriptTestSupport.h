// Helpers of the script-run tests.
#pragma once

#include <lua.hpp>

#include <string>

// The precompiled chunk of source (empty when it does not compile), for
// checking that scripts cannot load bytecode.
inline std::string luaBytecodeOf(const char* source) {
    std::string bytes;
    lua_State* L = luaL_newstate();
    if (luaL_loadstring(L, source) == LUA_OK)
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* ud) {
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &bytes, 0);
    lua_close(L);
    return bytes;
}
