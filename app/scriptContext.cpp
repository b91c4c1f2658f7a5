// The run's state and the raise of the scripting API.
#include "scriptContext.h"

#include <lua.hpp>

#include <cstdarg>
#include <cstdio>

namespace {

lua_State* script_state;
char running_name[SCRIPT_RUNNING_NAME_MAX + 1];
// Set while the state closes: frame and drawing calls from finalisers raise.
bool run_closing;

}  // namespace

lua_State* scriptLuaState() {
    return script_state;
}

const char* scriptRunningName() {
    return running_name;
}

void scriptContextSetState(lua_State* L) {
    script_state = L;
}

void scriptContextSetRunningName(const char* name) {
    snprintf(running_name, sizeof(running_name), "%s", name ? name : "");
}

void scriptContextSetClosing(bool closing) {
    run_closing = closing;
}

bool scriptContextClosing() {
    return run_closing;
}

void scriptRunCheckActive(lua_State* L, const char* function) {
    if (run_closing)
        luaErrorf(L, SCRIPT_ERR_CLOSING, function);
}

void luaErrorf(lua_State* L, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    lua_pushstring(L, message);
    lua_error(L);
    // lua_error does not return.
    __builtin_unreachable();
}
