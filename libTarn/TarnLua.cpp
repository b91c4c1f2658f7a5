// Lua glue: conversions, vector pushers, records exposed by field name, and
// loading or running Lua text with the last error kept.
//
// No function here keeps an object with a destructor alive while it calls into
// Lua: the system's Lua library unwinds errors with longjmp, which runs no C++
// destructor.
#include "TarnLua.h"

#include "utilAssert.h"
#include "utilParserTypes.h"
#include "utilFile.h"
#include "utilPerf.h"
#include "utilStrSafe.h"

#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static char last_lua_error[2048];
// The heading of a kept stop that the user asked for.
static const char STOP_HEADING[] = "Stopped running Lua(";

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

// Truncates toward zero into the int range: NaN gives 0, values beyond the range
// (infinities included) give INT_MIN or INT_MAX.
static int clampToInt(double n) {
    if (n != n)
        return 0;
    if (n >= 2147483647.0)
        return INT_MAX;
    if (n <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(n);
}

// Rounds to float: NaN gives 0, values beyond the float range (infinities
// included) give -FLT_MAX or FLT_MAX.
static float clampToFloat(double n) {
    if (n != n)
        return 0.0f;
    if (n > FLT_MAX)
        return FLT_MAX;
    if (n < -FLT_MAX)
        return -FLT_MAX;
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
    if (!is_num)
        return 0;
    return clampToInt(n);
}

float tarn_lua_tonumber(lua_State* L, int index) {
    int is_num = 0;
    lua_Number n = lua_tonumberx(L, index, &is_num);
    if (is_num)
        return clampToFloat(n);
    // Whatever Lua's integer conversion accepts its number conversion accepts
    // too, so this is 0 for every value that gets here.
    lua_Integer i = lua_tointegerx(L, index, &is_num);
    return is_num ? static_cast<float>(i) : 0.0f;
}

bool tarn_lua_toboolean(lua_State* L, int index) {
    if (lua_isboolean(L, index))
        return lua_toboolean(L, index) != 0;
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

void tarnLuaPushVec2(lua_State* L, const float* v) {
    pushFloatTable(L, v, 2);
}
void tarnLuaPushVec3(lua_State* L, const float* v) {
    pushFloatTable(L, v, 3);
}
void tarnLuaPushVec4(lua_State* L, const float* v) {
    pushFloatTable(L, v, 4);
}
void tarnLuaPushIVec2(lua_State* L, const int* v) {
    pushIntTable(L, v, 2);
}
void tarnLuaPushIVec4(lua_State* L, const int* v) {
    pushIntTable(L, v, 4);
}

// ---------------------------------------------------------------------------
// Records exposed by field name
// ---------------------------------------------------------------------------

// Entry field_index of the table; an index outside the table is the caller's
// mistake.
static ParseInfo* fieldEntry(ParseInfo* parse_info, int field_index) {
    assert_util(parse_info && field_index >= 0 && field_index < parserParseInfoSize(parse_info));
    return &parse_info[field_index];
}

// Field getters and setters, by the field's type. p is the record's address
// plus the entry's offset.

// u8, u16 and int as Lua integers.
static void luaGetInteger(lua_State* L, const ParseInfo* field, u8* p) {
    lua_pushinteger(L, parserTypeInfo(field->type)->number->load_int(p, 0));
}

static void luaGetFloat(lua_State* L, const ParseInfo* field, u8* p) {
    (void)field;
    float v;
    memcpy(&v, p, sizeof v);
    tarn_lua_pushnumber(L, v);
}

static void luaGetDouble(lua_State* L, const ParseInfo* field, u8* p) {
    (void)field;
    double v;
    memcpy(&v, p, sizeof v);
    tarn_lua_pushnumber(L, clampToFloat(v));
}

// A byte group as a table of integers, a vector as a table of numbers, keyed
// from 0.
static void luaGetGroup(lua_State* L, const ParseInfo* field, u8* p) {
    const ParserTypeInfo* info = parserTypeInfo(field->type);
    int n = info->components;
    if (info->number->is_float) {
        float v[4];
        memcpy(v, p, sizeof(float) * n);
        pushFloatTable(L, v, n);
    } else {
        int bytes[4];
        for (int i = 0; i < n; i++)
            bytes[i] = p[i];
        pushIntTable(L, bytes, n);
    }
}

static void luaGetString(lua_State* L, const ParseInfo* field, u8* p) {
    (void)field;
    const char* s;
    memcpy(&s, p, sizeof s);
    if (s) {
        lua_pushstring(L, s);
    } else {
        lua_pushnil(L);
    }
}

// The pointer is wrapped as it is, also when null.
static void luaGetStruct(lua_State* L, const ParseInfo* field, u8* p) {
    void* sub;
    memcpy(&sub, p, sizeof sub);
    tarnLuaPushWrappedUserStruct(L, sub, field->subtable, parserLuaGetWrap, parserLuaSetWrap);
}

static void luaGetEmbedded(lua_State* L, const ParseInfo* field, u8* p) {
    tarnLuaPushWrappedUserStruct(L, p, field->subtable, parserLuaGetWrap, parserLuaSetWrap);
}

// Sets n elements of a vector field from the table at value_index (an absolute
// index), read at keys 1 .. n: bytes by tarn_lua_tointeger, else floats by
// tarn_lua_tonumber. Entries are read raw, so no script code runs here, and
// each is popped again.
static void setVector(lua_State* L, const ParseInfo* field, u8* p, int value_index, int n, bool bytes) {
    if (!lua_istable(L, value_index)) {
        printf_wrapped("Error: Vector field %s needs to be set with a table\n", field->token);
        return;
    }
    for (int i = 0; i < n; i++) {
        lua_rawgeti(L, value_index, i + 1);
        if (lua_isnil(L, -1)) {
            printf_wrapped("Error: Vector %s[%d] is nil - wrong sized table\n", field->token, i);
        } else if (bytes) {
            p[i] = static_cast<u8>(tarn_lua_tointeger(L, -1));
        } else {
            float f = tarn_lua_tonumber(L, -1);
            memcpy(p + sizeof(float) * i, &f, sizeof f);
        }
        lua_pop(L, 1);
    }
}

// u8, u16 and int from tarn_lua_tointeger, truncated to the field's width.
static void luaSetInteger(lua_State* L, const ParseInfo* field, u8* p, int value_index) {
    parserTypeInfo(field->type)->number->store_int(p, 0, tarn_lua_tointeger(L, value_index));
}

// float and double from tarn_lua_tonumber (so a double gets float precision).
static void luaSetFloat(lua_State* L, const ParseInfo* field, u8* p, int value_index) {
    parserTypeInfo(field->type)->number->store_float(p, 0, tarn_lua_tonumber(L, value_index));
}

static void luaSetGroup(lua_State* L, const ParseInfo* field, u8* p, int value_index) {
    const ParserTypeInfo* info = parserTypeInfo(field->type);
    setVector(L, field, p, value_index, info->components, !info->number->is_float);
}

static void luaSetString(lua_State* L, const ParseInfo* field, u8* p, int value_index) {
    int type = lua_type(L, value_index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        printf_wrapped("Error: String field %s needs to be set with a string\n", field->token);
        return;
    }
    // Convert a copy, so a number at value_index stays a number.
    lua_pushvalue(L, value_index);
    char* copy = strdup(lua_tostring(L, -1));
    lua_pop(L, 1);
    assert_util(copy);
    char* old;
    memcpy(&old, p, sizeof old);
    free(old);
    memcpy(p, &copy, sizeof copy);
}

namespace {

// What Lua can do with a field of one type: get and set, or the text of the
// failed check when it cannot (both null: a type the bridge does not know).
struct LuaFieldType {
    u32 type;
    void (*get)(lua_State* L, const ParseInfo* field, u8* p);
    const char* get_refusal;
    void (*set)(lua_State* L, const ParseInfo* field, u8* p, int value_index);
    const char* set_refusal;
};

constexpr const char* NOT_A_FIELD = "Should not reference this field?";
constexpr const char* NOT_SUPPORTED = "Not supported";
constexpr const char* NO_ARRAY_SET = "Can't set arrays";
constexpr const char* NO_STRUCT_SET = "Can't set substructs";

// One row per parser field type, in ParserTokenType order.
constexpr LuaFieldType lua_field_types[PARSER_TYPE_COUNT] = {
    {PARSER_START, nullptr, NOT_A_FIELD, nullptr, NOT_A_FIELD},
    {PARSER_END, nullptr, NOT_A_FIELD, nullptr, NOT_A_FIELD},
    {PARSER_IGNORE, nullptr, NOT_A_FIELD, nullptr, NOT_A_FIELD},
    {PARSER_U8, luaGetInteger, nullptr, luaSetInteger, nullptr},
    {PARSER_U16, luaGetInteger, nullptr, luaSetInteger, nullptr},
    {PARSER_INT, luaGetInteger, nullptr, luaSetInteger, nullptr},
    {PARSER_INT64, nullptr, NOT_SUPPORTED, nullptr, NOT_SUPPORTED},
    {PARSER_RGBA, luaGetGroup, nullptr, luaSetGroup, nullptr},
    {PARSER_RGB, luaGetGroup, nullptr, luaSetGroup, nullptr},
    {PARSER_U8PAIR, luaGetGroup, nullptr, luaSetGroup, nullptr},
    {PARSER_FLOAT, luaGetFloat, nullptr, luaSetFloat, nullptr},
    {PARSER_DOUBLE, luaGetDouble, nullptr, luaSetFloat, nullptr},
    {PARSER_VEC2, luaGetGroup, nullptr, luaSetGroup, nullptr},
    {PARSER_VEC3, luaGetGroup, nullptr, luaSetGroup, nullptr},
    {PARSER_VEC4, luaGetGroup, nullptr, luaSetGroup, nullptr},
    {PARSER_STRING, luaGetString, nullptr, luaSetString, nullptr},
    {PARSER_STRINGARRAY, nullptr,
     "Need special code for this - return a lua table/list of all of the strings, or special accessor callback?",
     nullptr, NO_ARRAY_SET},
    {PARSER_POOLEDSTRING, nullptr, nullptr, nullptr, nullptr},
    {PARSER_POOLEDSTRINGARRAY, nullptr, nullptr, nullptr, nullptr},
    {PARSER_STRUCTARRAY, nullptr,
     "Need special code for this - return a lua table/list of all of the structs, or special accessor callback?",
     nullptr, NO_ARRAY_SET},
    {PARSER_STRUCT, luaGetStruct, nullptr, nullptr, NO_STRUCT_SET},
    {PARSER_EMBEDDEDSTRUCT, luaGetEmbedded, nullptr, nullptr, NO_STRUCT_SET},
    {PARSER_INTARRAY, nullptr,
     "Need special code for this - return a lua table/list of all of the ints, or special accessor callback?", nullptr,
     NO_ARRAY_SET},
    {PARSER_FLOATARRAY, nullptr, nullptr, nullptr, nullptr},
};

constexpr bool luaRowsInOrder(int i) {
    return i == PARSER_TYPE_COUNT || (lua_field_types[i].type == (u32)i && luaRowsInOrder(i + 1));
}
static_assert(luaRowsInOrder(0), "lua_field_types rows must be in ParserTokenType order");

// The row of the field's type, or null (after the failed check) for a type
// outside the enumeration.
const LuaFieldType* luaFieldType(const ParseInfo* field) {
    if (field->type >= PARSER_TYPE_COUNT) {
        assert_util(!"Unhandled token type");
        return nullptr;
    }
    return &lua_field_types[field->type];
}

// Fails the check of a type the bridge cannot get or set.
void luaRefuse(const char* refusal) {
    if (refusal) {
        assertf_util(false, "%s", refusal);
    } else {
        assert_util(!"Unhandled token type");
    }
}

}  // namespace

void parserLuaGet(lua_State* L, void* data, ParseInfo* parse_info, int field_index) {
    ParseInfo* field = fieldEntry(parse_info, field_index);
    const LuaFieldType* row = luaFieldType(field);
    if (!row)
        return;
    if (!row->get) {
        luaRefuse(row->get_refusal);
        return;
    }
    row->get(L, field, static_cast<u8*>(data) + field->offset);
}

void parserLuaSet(lua_State* L, void* data, ParseInfo* parse_info, int field_index, int value_index) {
    ParseInfo* field = fieldEntry(parse_info, field_index);
    const LuaFieldType* row = luaFieldType(field);
    if (!row)
        return;
    if (!row->set) {
        luaRefuse(row->set_refusal);
        return;
    }
    row->set(L, field, static_cast<u8*>(data) + field->offset, lua_absindex(L, value_index));
}

void parserLuaGetWrap(lua_State* L, void* data, ParseInfo* parse_info, const char* key, int value_index) {
    (void)value_index;
    int index = parseInfoFindIndex(parse_info, key);
    if (index < 0) {
        printf_wrapped("Invalid member referenced: %s\n", key ? key : "(not a name)");
        lua_pushnil(L);
    } else if (!data) {
        // An absent sub-record: its fields read as nil.
        lua_pushnil(L);
    } else {
        parserLuaGet(L, data, parse_info, index);
    }
}

void parserLuaSetWrap(lua_State* L, void* data, ParseInfo* parse_info, const char* key, int value_index) {
    int index = parseInfoFindIndex(parse_info, key);
    if (index < 0) {
        printf_wrapped("Invalid member referenced: %s\n", key ? key : "(not a name)");
        return;
    }
    if (!data) {
        printf_wrapped("Error: cannot set %s of an absent record\n", key);
        return;
    }
    parserLuaSet(L, data, parse_info, index, value_index);
}

// Registry key of the metatable registered for name.
static void metatableKey(char (&key)[1024], const char* name) {
    sprintf_s(key, "tarn_meta_%s", name);
}

void registerMetatable(lua_State* L, const char* name, lua_CFunction index_func, lua_CFunction newindex_func) {
    char key[1024];
    metatableKey(key, name);
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    assert_util(!lua_istable(L, -1));
    lua_pop(L, 1);
    lua_newtable(L);
    if (index_func) {
        lua_pushcfunction(L, index_func);
        lua_setfield(L, -2, "__index");
    }
    if (newindex_func) {
        lua_pushcfunction(L, newindex_func);
        lua_setfield(L, -2, "__newindex");
    }
    lua_setfield(L, LUA_REGISTRYINDEX, key);
}

void attachMetatable(lua_State* L, const char* name) {
    assert_util(lua_isuserdata(L, -1));
    char key[1024];
    metatableKey(key, name);
    lua_getfield(L, LUA_REGISTRYINDEX, key);
    assertf_util(lua_istable(L, -1), "No metatable registered for %s", name);
    lua_setmetatable(L, -2);
}

void tarnLuaPushWrappedUserStruct(lua_State* L, void* data, ParseInfo* parse_info, TarnWrappedAccessor getter,
                                  TarnWrappedAccessor setter) {
    TarnWrappedUserStruct* w = static_cast<TarnWrappedUserStruct*>(lua_newuserdata(L, sizeof(TarnWrappedUserStruct)));
    w->data = data;
    w->parse_info = parse_info;
    w->getter = getter;
    w->setter = setter;
    attachMetatable(L, TarnWrapped);
}

// The wrapped record at position 1 and the key at position 2 of a metamethod
// call. Raises a Lua error when position 1 is not a wrapped record (a script
// that calls the metamethod directly); nothing with a destructor is alive here.
static TarnWrappedUserStruct* wrappedArgs(lua_State* L, const char** key) {
    TarnWrappedUserStruct* w = static_cast<TarnWrappedUserStruct*>(luaL_checkudata(L, 1, "tarn_meta_TarnWrapped"));
    int type = lua_type(L, 2);
    // lua_tostring turns a number key into a string in place; that slot is this
    // call's own argument.
    *key = (type == LUA_TSTRING || type == LUA_TNUMBER) ? lua_tostring(L, 2) : nullptr;
    return w;
}

// Values an accessor left above the metamethod's arguments (none when it took
// some away).
static int resultCount(lua_State* L, int top) {
    int n = lua_gettop(L) - top;
    return n > 0 ? n : 0;
}

static int wrappedIndex(lua_State* L) {
    const char* key;
    TarnWrappedUserStruct* w = wrappedArgs(L, &key);
    int top = lua_gettop(L);
    if (w->getter)
        w->getter(L, w->data, w->parse_info, key, 3);
    return resultCount(L, top);
}

static int wrappedNewIndex(lua_State* L) {
    const char* key;
    TarnWrappedUserStruct* w = wrappedArgs(L, &key);
    int top = lua_gettop(L);
    if (w->setter)
        w->setter(L, w->data, w->parse_info, key, 3);
    return resultCount(L, top);
}

void tarnLuaRegisterWrappedMetatable(lua_State* L) {
    registerMetatable(L, TarnWrapped, wrappedIndex, wrappedNewIndex);
}

// ---------------------------------------------------------------------------
// Loading and running Lua text
// ---------------------------------------------------------------------------

// The registry key of the message of the last stop raised in the state's
// current run.
static const char stop_key = 0;

// Calls the function on top of the stack with no arguments and no results in
// protected mode and returns Lua's status (the error object stays on the stack).
//
// A C function that a script called may have opened perf scopes and then raised
// a Lua error: the longjmp skips their destructors, so the perf tree's current
// scope would stay on a node that no live scope owns and the next frame's check
// would stop the program. This can happen also when the call succeeds, if the
// script caught the error with its own pcall. Every scope opened during the
// call is closed or abandoned once it returns, so the scope that was current
// before the call is put back in either case.
static int protectedCall(lua_State* L) {
    // A stop of an earlier run is no stop of this one.
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &stop_key);
    AutoTimer::AutoTimerEntry* scope = AutoTimer::current;
    int status = lua_pcall(L, 0, 0, 0);
    AutoTimer::current = scope;
    return status;
}

void tarnLuaRaiseStop(lua_State* L, const char* reason) {
    luaL_where(L, 1);
    lua_pushfstring(L, "%sscript stopped: %s", lua_tostring(L, -1), reason);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &stop_key);
    lua_error(L);
    // lua_error does not return.
    __builtin_unreachable();
}

// Whether the error object on top of the stack is the message of the state's
// last stop.
static bool isStop(lua_State* L) {
    lua_rawgetp(L, LUA_REGISTRYINDEX, &stop_key);
    bool stop = lua_type(L, -1) == LUA_TSTRING && lua_rawequal(L, -1, -2);
    lua_pop(L, 1);
    return stop;
}

// Formats "Error running Lua(<where>):<message>" (a stop: "Stopped running
// Lua(...") into last_lua_error from the error object on top of the stack
// (which stays there). An error object that is neither a string nor a number
// is described by its type.
static void keepRunError(lua_State* L, const char* where) {
    const char* message = nullptr;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        message = lua_tostring(L, -1);
    if (message && isStop(L)) {
        sprintf_s(last_lua_error, "%s%s):%s", STOP_HEADING, where, message);
    } else if (message) {
        sprintf_s(last_lua_error, "Error running Lua(%s):%s", where, message);
    } else {
        sprintf_s(last_lua_error, "Error running Lua(%s):(error object is a %s value)", where, luaL_typename(L, -1));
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
    bool ok = tarnLuaLoadLibText(L, path, text, static_cast<size_t>(length));
    free(text);
    return ok;
}

bool tarnLuaLoadLibText(lua_State* L, const char* path, const char* text, size_t length) {
    last_lua_error[0] = '\0';
    printf_wrapped("Loading %s\n", path);
    int top = lua_gettop(L);
    // Text mode only: precompiled chunks are not verified by Lua and can corrupt
    // the interpreter. The chunk is named "@path" as luaL_loadfile names it, so
    // that messages start with the file's name ("path:4: ')' expected").
    lua_pushfstring(L, "@%s", path);
    int status = luaL_loadbufferx(L, text, length, lua_tostring(L, -1), "t");
    lua_remove(L, -2);
    if (status == LUA_OK)
        status = protectedCall(L);
    if (status == LUA_OK)
        return true;
    keepRunError(L, path);
    lua_settop(L, top);
    printf_wrapped("%s\n", last_lua_error);
    return false;
}

bool tarnLuaRunText(lua_State* L, const char* text) {
    last_lua_error[0] = '\0';
    int top = lua_gettop(L);
    int status = luaL_loadbufferx(L, text, strlen(text), "runGlobal", "t");
    if (status == LUA_OK)
        status = protectedCall(L);
    if (status == LUA_OK)
        return true;
    keepRunError(L, text);
    lua_settop(L, top);
    printf_wrapped("%s\n", last_lua_error);
    return false;
}

const char* tarnLuaGetLastError() {
    return last_lua_error[0] ? last_lua_error : nullptr;
}

bool tarnLuaLastErrorIsStop() {
    return strncmp(last_lua_error, STOP_HEADING, sizeof(STOP_HEADING) - 1) == 0;
}

void tarnLuaClearLastError() {
    last_lua_error[0] = '\0';
}

void tarnLuaSetLastError(const char* text) {
    snprintf(last_lua_error, sizeof(last_lua_error), "%s", text);
}
