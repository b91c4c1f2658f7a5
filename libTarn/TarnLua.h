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
// scope tree's current scope back to where it stood before the call, so scopes
// that a Lua error unwound without closing leave the tree consistent.
#pragma once

#include "utilParser.h"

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
// Records exposed by field name
// ---------------------------------------------------------------------------

// Reads or writes the field named key of a wrapped record. A getter pushes what
// the key reads; a setter sets the field from the Lua value at value_index. key
// is null when the Lua key is neither a string nor a number.
typedef void (*TarnWrappedAccessor)(lua_State* L, void* data, ParseInfo* parse_info, const char* key, int value_index);

// The Lua full userdata behind a wrapped record. The record is not owned by the
// userdata: it must outlive every Lua reference to it.
struct TarnWrappedUserStruct {
    void* data;
    ParseInfo* parse_info;
    TarnWrappedAccessor getter;
    TarnWrappedAccessor setter;
};

// Name under which the wrapped records' metatable is registered; it lives in the
// Lua registry under "tarn_meta_TarnWrapped".
inline constexpr char TarnWrapped[] = "TarnWrapped";

// Pushes field field_index of the record data described by parse_info:
// integers as Lua integers, floats through tarn_lua_pushnumber, colours, byte
// pairs and vectors as tables keyed from 0, strings (nil when null), and
// sub-records (pointed-to or embedded) as wrapped records. Field types that
// have no Lua form fail a check. data must not be null.
void parserLuaGet(lua_State* L, void* data, ParseInfo* parse_info, int field_index);

// Sets field field_index of the record data from the Lua value at value_index.
// Vectors, colours and byte pairs are set from a table read at keys 1 .. n (a
// value that is not a table, or a nil entry, prints an error and leaves the
// field or element unchanged). A string field takes a heap copy of a string or
// number and frees the old text; any other value prints an error and changes
// nothing. Arrays, sub-records and types without a Lua form fail a check.
// Leaves the Lua stack as it was. data must not be null.
void parserLuaSet(lua_State* L, void* data, ParseInfo* parse_info, int field_index, int value_index);

// Getter for wrapped records: finds the field whose token matches key ignoring
// case and pushes it (parserLuaGet). An unknown or null key prints "Invalid
// member referenced: %s\n" and pushes nil; so does nothing but push nil when
// data is null (an absent sub-record). value_index is not used.
void parserLuaGetWrap(lua_State* L, void* data, ParseInfo* parse_info, const char* key, int value_index);

// Setter for wrapped records: finds the field and sets it from the value at
// value_index (parserLuaSet). An unknown or null key prints "Invalid member
// referenced: %s\n"; a null data (an absent sub-record) prints an error; nothing
// is changed in either case.
void parserLuaSetWrap(lua_State* L, void* data, ParseInfo* parse_info, const char* key, int value_index);

// Registers a new metatable in the Lua registry under "tarn_meta_<name>", with
// "__index" and "__newindex" set to the given C functions when they are not
// null. A name may be registered once per Lua state (a second time fails a
// check). Leaves the stack as it was. name must not be null.
void registerMetatable(lua_State* L, const char* name, lua_CFunction index_func, lua_CFunction newindex_func);

// Sets the metatable registered for name on the userdata on top of the stack,
// which stays on top. The top must be a userdata and the name registered (checks).
void attachMetatable(lua_State* L, const char* name);

// Pushes a new wrapped record holding the four values, with the TarnWrapped
// metatable attached (tarnLuaRegisterWrappedMetatable must have run on L).
void tarnLuaPushWrappedUserStruct(lua_State* L, void* data, ParseInfo* parse_info, TarnWrappedAccessor getter,
                                  TarnWrappedAccessor setter);

// Registers the TarnWrapped metatable: reading a field of a wrapped record calls
// its getter, assigning calls its setter with the value at position 3. Call once
// for every new Lua state, before any script runs; a second call on the same
// state fails a check.
void tarnLuaRegisterWrappedMetatable(lua_State* L);

// ---------------------------------------------------------------------------
// Loading and running Lua text
// ---------------------------------------------------------------------------

// Loads the file at path (through the file layer, search folders and packs
// included) as Lua text, chunk named "@path" (as luaL_loadfile names a file's
// chunk, so that messages begin with "path:line:"), and runs it in protected mode
// with no arguments and no results. True on success. Failures set the last
// error ("Error loading lua lib: %s" when the file cannot be read, "Error
// running Lua(%s):%s" with the path and Lua's message for a load or run error,
// a precompiled chunk included), print it, and return false. The Lua stack is
// left as it was, and so is the perf scope tree (see the top of this file).
// path must not be null.
bool tarnLuaLoadLib(lua_State* L, const char* path);
// As tarnLuaLoadLib for a file the caller has read itself: runs the length
// bytes at text as the file at path (the chunk's name and the messages are
// the same; the failure "Error loading lua lib" is the caller's to give).
bool tarnLuaLoadLibText(lua_State* L, const char* path, const char* text, size_t length);

// Runs text as a chunk named "runGlobal" in protected mode with no arguments and
// no results. True on success; on a load or run error the last error becomes
// "Error running Lua(<text>):<message>" (cut at 2,047 characters), is printed,
// and false is returned; a run ended by tarnLuaRaiseStop (below) is kept as
// "Stopped running Lua(<text>):<message>", as tarnLuaLoadLib's is. Precompiled chunks are refused. The Lua stack and the
// perf scope tree are left as they were. text must not be null.
bool tarnLuaRunText(lua_State* L, const char* text);

// Raises on L, as luaL_error raises, the stop of a run that the user asked
// for: the message "<position>script stopped: <reason>". A script may catch it
// as any error; when it ends a run (the same message, raised again or not
// caught), the run's last error is kept as a stop, not an error.
[[noreturn]] void tarnLuaRaiseStop(lua_State* L, const char* reason);
// Whether the last error is a stop that the user asked for (tarnLuaRaiseStop).
bool tarnLuaLastErrorIsStop();

// The last load or run error text, or null when there is none.
const char* tarnLuaGetLastError();
// Forgets the last error.
void tarnLuaClearLastError();
// Makes text (cut at 2,047 characters) the last error, for a load that failed
// before any Lua text was read. text must not be null.
void tarnLuaSetLastError(const char* text);
