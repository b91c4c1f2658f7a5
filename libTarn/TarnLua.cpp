// Lua glue: conversions, vector pushers, records exposed by field name, and
// loading or running Lua text with the last error kept.
//
// No function here keeps an object with a destructor alive while it calls into
// Lua: the system's Lua library unwinds errors with longjmp, which runs no C++
// destructor.
#include "TarnLua.h"

#include "utilAssert.h"
#include "utilFile.h"
#include "utilPerf.h"
#include "utilStrSafe.h"

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <cstring>

static char last_lua_error[2048];

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

// Truncates toward zero into the int range: NaN gives 0, values beyond the range
// (infinities included) give INT_MIN or INT_MAX.
static int clampToInt(double n) {
    if (n != n) return 0;
    if (n >= 2147483647.0) return INT_MAX;
    if (n <= -2147483648.0) return INT_MIN;
    return static_cast<int>(n);
}

// Rounds to float: NaN gives 0, values beyond the float range (infinities
// included) give -FLT_MAX or FLT_MAX.
static float clampToFloat(double n) {
    if (n != n) return 0.0f;
    if (n > FLT_MAX) return FLT_MAX;
    if (n < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(n);
}

int tarn_lua_tointeger(lua_State* L, int index) {
    int is_num = 0;
    lua_Integer i = lua_tointegerx(L, index, &is_num);
    if (is_num) {
        // The low 32 bits, as two's complement.
        return static_cast<int>(static_cast<u32>(static_cast<lua_Unsigned>(i)));
    }
    lua_Number n = lua_tonumberx(L, index, &is_num);
    if (!is_num) return 0;
    return clampToInt(n);
}

float tarn_lua_tonumber(lua_State* L, int index) {
    int is_num = 0;
    lua_Number n = lua_tonumberx(L, index, &is_num);
    if (is_num) return clampToFloat(n);
    // Whatever Lua's integer conversion accepts its number conversion accepts
    // too, so this is 0 for every value that gets here.
    lua_Integer i = lua_tointegerx(L, index, &is_num);
    return is_num ? static_cast<float>(i) : 0.0f;
}

bool tarn_lua_toboolean(lua_State* L, int index) {
    if (lua_isboolean(L, index)) return lua_toboolean(L, index) != 0;
    return tarn_lua_tointeger(L, index) != 0;
}

void tarn_lua_pushnumber(lua_State* L, float x) {
    // Test the range first: converting a float outside it to int is undefined.
    if (x >= -2147483648.0f && x < 2147483648.0f) {
        int i = static_cast<int>(x);
        if (static_cast<float>(i) == x) {
            lua_pushinteger(L, i);
            return;
        }
    }
    lua_pushnumber(L, static_cast<lua_Number>(x));
}

static void pushFloatTable(lua_State* L, const float* v, int n) {
    lua_createtable(L, n - 1, 1);
    for (int i = 0; i < n; i++) {
        tarn_lua_pushnumber(L, v[i]);
        lua_rawseti(L, -2, i);
    }
}

static void pushIntTable(lua_State* L, const int* v, int n) {
    lua_createtable(L, n - 1, 1);
    for (int i = 0; i < n; i++) {
        lua_pushinteger(L, v[i]);
        lua_rawseti(L, -2, i);
    }
}

void tarnLuaPushVec2(lua_State* L, const float* v) { pushFloatTable(L, v, 2); }
void tarnLuaPushVec3(lua_State* L, const float* v) { pushFloatTable(L, v, 3); }
void tarnLuaPushVec4(lua_State* L, const float* v) { pushFloatTable(L, v, 4); }
void tarnLuaPushIVec2(lua_State* L, const int* v) { pushIntTable(L, v, 2); }
void tarnLuaPushIVec4(lua_State* L, const int* v) { pushIntTable(L, v, 4); }

// ---------------------------------------------------------------------------
// Loading and running Lua text
// ---------------------------------------------------------------------------

// Calls the function on top of the stack with no arguments and no results in
// protected mode and returns Lua's status (the error object stays on the stack).
//
// A C function that a script called may have opened perf scopes and then raised
// a Lua error: the longjmp skips their destructors, so the perf tree's current
// scope would stay on a node that no live scope owns and the next frame's check
// would stop the program. The scope that was current before the call is the
// right one afterwards, so it is put back.
static int protectedCall(lua_State* L) {
    AutoTimer::AutoTimerEntry* scope = AutoTimer::current;
    int status = lua_pcall(L, 0, 0, 0);
    if (status != LUA_OK && AutoTimer::current != scope) AutoTimer::current = scope;
    return status;
}

// Formats "Error running Lua(<where>):<message>" into last_lua_error from the
// error object on top of the stack (which stays there). An error object that is
// neither a string nor a number is described by its type.
static void keepRunError(lua_State* L, const char* where) {
    const char* message = nullptr;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) message = lua_tostring(L, -1);
    if (message) {
        sprintf_s(last_lua_error, "Error running Lua(%s):%s", where, message);
    } else {
        sprintf_s(last_lua_error, "Error running Lua(%s):(error object is a %s value)", where,
                  luaL_typename(L, -1));
    }
}

bool tarnLuaLoadLib(lua_State* L, const char* path) {
    last_lua_error[0] = '\0';
    s64 length = 0;
    char* text = fload(path, "rb", &length);
    if (!text) {
        sprintf_s(last_lua_error, "Error loading lua lib: %s", path);
        printf_wrapped("%s\n", last_lua_error);
        return false;
    }
    printf_wrapped("Loading %s\n", path);
    int top = lua_gettop(L);
    // Text mode only: precompiled chunks are not verified by Lua and can corrupt
    // the interpreter.
    int status = luaL_loadbufferx(L, text, static_cast<size_t>(length), path, "t");
    free(text);
    if (status == LUA_OK) status = protectedCall(L);
    if (status == LUA_OK) return true;
    keepRunError(L, path);
    lua_settop(L, top);
    printf_wrapped("%s\n", last_lua_error);
    return false;
}

bool tarnLuaRunText(lua_State* L, const char* text) {
    last_lua_error[0] = '\0';
    int top = lua_gettop(L);
    int status = luaL_loadbufferx(L, text, strlen(text), "runGlobal", "t");
    if (status == LUA_OK) status = protectedCall(L);
    if (status == LUA_OK) return true;
    keepRunError(L, text);
    lua_settop(L, top);
    printf_wrapped("%s\n", last_lua_error);
    return false;
}

const char* tarnLuaGetLastError() { return last_lua_error[0] ? last_lua_error : nullptr; }

void tarnLuaClearLastError() { last_lua_error[0] = '\0'; }
