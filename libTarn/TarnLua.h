// Lua glue: the thin layer between engine data and Lua 5.3 values.
//
// - Tolerant conversions that accept Lua integers, floats and numeric strings
//   and never fail (non-numbers become 0, false for booleans).
// - Pushers that turn engine vectors into small Lua tables keyed from 0.
// - A bridge that exposes any record described by a ParseInfo table to Lua as a
//   userdata whose fields are read and written by name.
// - Loading and running Lua text (text only: precompiled chunks are refused),
//   with the last error kept as text.
//
// Main thread only, on the lua_State the caller owns.
//
// Errors and C++ frames: the system's Lua library is C, so a Lua error unwinds
// with longjmp and runs no C++ destructor. Nothing in this module keeps an
// object with a destructor alive across a Lua call that can raise. C functions
// that scripts call must follow the same rule: convert arguments with the
// tarn_lua_* functions (they never raise) and raise errors only where no
// AutoTimer, std::string or other guard is alive. As a safety net, the two
// protected-call boundaries here (tarnLuaLoadLib, tarnLuaRunText) put the perf
// scope tree back to where it stood before the call when a script error
// unwound through scopes that were left open.
#pragma once

#include <lua.hpp>

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

// The value at index as an int. A value that Lua's integer conversion accepts
// (integers, integral floats, strings holding such a number) is cut to its low
// 32 bits, so 0xRRGGBBAA colours above 0x7FFFFFFF keep their bits. Any other
// number is truncated toward zero and clamped to [INT_MIN, INT_MAX]; NaN gives 0.
// Not a number (nil, tables, other strings): 0. Never raises.
int tarn_lua_tointeger(lua_State* L, int index);

// The value at index as a float: Lua's number conversion rounded to float. Finite
// values beyond the float range clamp to -FLT_MAX / FLT_MAX, infinities too; NaN
// gives 0. Not a number: 0. Never raises.
float tarn_lua_tonumber(lua_State* L, int index);

// A Lua boolean as it is; any other value is true when tarn_lua_tointeger of it
// is not 0 (so nil, a string that is not a number, 0 and 0.5 are false, 2 is
// true). Never raises.
bool tarn_lua_toboolean(lua_State* L, int index);

// Pushes the Lua integer (int)x when x is a whole number in the int range (so
// 2.0 pushes 2 and -0.0 pushes 0); otherwise pushes x as a Lua float (3e9, 2.5,
// infinities and NaN).
void tarn_lua_pushnumber(lua_State* L, float x);

// Push a new table {[0]=v[0], [1]=v[1], ...} of 2, 3 or 4 entries, each value
// pushed by tarn_lua_pushnumber. v must point to that many floats.
void tarnLuaPushVec2(lua_State* L, const float* v);
void tarnLuaPushVec3(lua_State* L, const float* v);
void tarnLuaPushVec4(lua_State* L, const float* v);
// The same with Lua integers, 2 or 4 entries keyed from 0.
void tarnLuaPushIVec2(lua_State* L, const int* v);
void tarnLuaPushIVec4(lua_State* L, const int* v);

// ---------------------------------------------------------------------------
// Loading and running Lua text
// ---------------------------------------------------------------------------

// Loads the file at path (through the file layer, search folders and packs
// included) as Lua text, chunk named by the path, and runs it in protected mode
// with no arguments and no results. True on success. Failures set the last
// error ("Error loading lua lib: %s" when the file cannot be read, "Error
// running Lua(%s):%s" with the path and Lua's message for a load or run error,
// a precompiled chunk included), print it, and return false. The Lua stack is
// left as it was. path must not be null.
bool tarnLuaLoadLib(lua_State* L, const char* path);

// Runs text as a chunk named "runGlobal" in protected mode with no arguments and
// no results. True on success; on a load or run error the last error becomes
// "Error running Lua(<text>):<message>" (cut at 2,047 characters), is printed,
// and false is returned. Precompiled chunks are refused. The Lua stack is left
// as it was. text must not be null.
bool tarnLuaRunText(lua_State* L, const char* text);

// The last load or run error text, or null when there is none.
const char* tarnLuaGetLastError();
// Forgets the last error.
void tarnLuaClearLastError();
