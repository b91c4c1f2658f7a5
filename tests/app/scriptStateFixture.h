// The script's Lua state of a test, owned as the script host owns it for a
// run: created by open() (or nextRun()), closed by close() or with the object,
// so that no test leaves a state behind for the next one, whatever check
// failed before its end.
#pragma once

#include "luaDrivenRun.h"

#include <lua.hpp>

class ScriptStateFixture {
public:
    ScriptStateFixture() = default;
    ScriptStateFixture(const ScriptStateFixture&) = delete;
    ScriptStateFixture& operator=(const ScriptStateFixture&) = delete;
    ~ScriptStateFixture() { close(); }

    // A fresh state, as a run begins with; a state this object held is closed first.
    lua_State* open() {
        close();
        L = scriptLuaStateCreate();
        return L;
    }
    // Closes the state (its finalisers run), as a run ends; nothing when none is open.
    void close() {
        if (L)
            scriptLuaStateClose();
        L = nullptr;
    }
    // The next run: close, then open.
    lua_State* nextRun() { return open(); }

    lua_State* L = nullptr;
};
