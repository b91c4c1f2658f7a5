// Lua glue: conversions both ways, vector pushers, loading and running text
// with the last error kept, precompiled chunks refused, and the perf tree after
// a script error that skipped open scopes.
#include "TarnLua.h"

#include "testSupport.h"
#include "utilPerf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cstddef>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

class LuaTest : public ::testing::Test {
protected:
    lua_State* L = nullptr;

    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        tarnLuaClearLastError();
    }
    void TearDown() override {
        lua_close(L);
        tarnLuaClearLastError();
    }

    // Pushes the value of a Lua expression.
    void pushExpr(const char* expr) {
        std::string chunk = std::string("return ") + expr;
        ASSERT_EQ(luaL_loadstring(L, chunk.c_str()), LUA_OK) << expr;
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), LUA_OK) << expr;
    }
    // Global g as an integer, or -999 when it is not one.
    lua_Integer globalInt(const char* g) {
        lua_getglobal(L, g);
        lua_Integer v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : -999;
        lua_pop(L, 1);
        return v;
    }
};

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

TEST_F(LuaTest, ToIntegerTable) {
    struct Case {
        const char* expr;
        int expected;
    } cases[] = {
        {"7", 7},
        {"-7", -7},
        {"3.0", 3},
        {"2.9", 2},
        {"-2.9", -2},
        {"'7'", 7},
        {"'  12  '", 12},
        {"'2.5'", 2},
        {"'0x10'", 16},
        {"'abc'", 0},
        {"{}", 0},
        {"nil", 0},
        {"true", 0},
        // Lua integers (and integral floats) keep their low 32 bits, so colours
        // written as 0xRRGGBBAA survive.
        {"0xFF0000FF", static_cast<int>(0xFF0000FFu)},
        {"(1 << 40) | 5", 5},
        {"2^40", 0},
        {"2^32 + 9.0", 9},
        // Other numbers clamp instead of being undefined.
        {"1e20", INT_MAX},
        {"-1e20", INT_MIN},
        {"1e300", INT_MAX},
        {"2147483647.5", INT_MAX},
        {"-2147483648.5", INT_MIN},
        {"math.huge", INT_MAX},
        {"-math.huge", INT_MIN},
        {"0/0", 0},
        {"'1e20'", INT_MAX},
        {"'nan'", 0},
    };
    for (const Case& c : cases) {
        pushExpr(c.expr);
        EXPECT_EQ(tarn_lua_tointeger(L, -1), c.expected) << c.expr;
        lua_pop(L, 1);
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaTest, ToNumberTable) {
    struct Case {
        const char* expr;
        float expected;
    } cases[] = {
        {"2.9", 2.9f},
        {"-2.9", -2.9f},
        {"7", 7.0f},
        {"'7'", 7.0f},
        {"'1e2'", 100.0f},
        {"2^40", 1099511627776.0f},
        {"1 << 62", 4611686018427387904.0f},
        {"{}", 0.0f},
        {"nil", 0.0f},
        {"true", 0.0f},
        {"'abc'", 0.0f},
        {"1e300", FLT_MAX},
        {"-1e300", -FLT_MAX},
        {"math.huge", FLT_MAX},
        {"-math.huge", -FLT_MAX},
        {"0/0", 0.0f},
        {"1e-300", 0.0f},
    };
    for (const Case& c : cases) {
        pushExpr(c.expr);
        float got = tarn_lua_tonumber(L, -1);
        EXPECT_FALSE(std::isnan(got)) << c.expr;
        EXPECT_EQ(got, c.expected) << c.expr;
        lua_pop(L, 1);
    }
}

TEST_F(LuaTest, ToBooleanTable) {
    struct Case {
        const char* expr;
        bool expected;
        // clang-format off
    } cases[] = {
        {"false", false}, {"true", true},  {"'abc'", false}, {"3", true},     {"0.5", false},
        {"0", false},     {"nil", false},  {"'2'", true},    {"2.0", true},   {"{}", false},
        {"-1", true},     {"0/0", false},  {"1e20", true},   {"-0.9", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        pushExpr(c.expr);
        EXPECT_EQ(tarn_lua_toboolean(L, -1), c.expected) << c.expr;
        lua_pop(L, 1);
    }
}

TEST_F(LuaTest, PushNumberPicksIntegerOnlyForWholeNumbersInRange) {
    struct Case {
        float x;
        bool integer;
        // clang-format off
    } cases[] = {
        {2.0f, true},           {2.5f, false},         {3e9f, false},       {-0.0f, true},
        {-2147483648.0f, true}, {2147483648.0f, false}, {-3e9f, false},      {1e-3f, false},
        {NAN, false},           {INFINITY, false},      {-INFINITY, false},  {16777216.0f, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        tarn_lua_pushnumber(L, c.x);
        EXPECT_EQ(lua_isinteger(L, -1) != 0, c.integer) << c.x;
        if (c.integer) {
            EXPECT_EQ(static_cast<float>(lua_tointeger(L, -1)), c.x) << c.x;
        } else if (std::isnan(c.x)) {
            EXPECT_TRUE(std::isnan(lua_tonumber(L, -1)));
        } else {
            EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(c.x)) << c.x;
        }
        lua_pop(L, 1);
    }
}

TEST_F(LuaTest, PushedNumbersConvertBack) {
    const float values[] = {0.0f, 1.0f, -1.0f, 2.5f, -2.5f, 123456.0f, 3e9f, 1e-7f, -1e30f, FLT_MAX};
    for (float x : values) {
        tarn_lua_pushnumber(L, x);
        EXPECT_EQ(tarn_lua_tonumber(L, -1), x) << x;
        lua_pop(L, 1);
    }
    // A whole float converts as a Lua integer and keeps its low 32 bits; a float
    // with a fraction beyond the int range clamps.
    tarn_lua_pushnumber(L, 3e9f);
    EXPECT_EQ(tarn_lua_tointeger(L, -1), static_cast<int>(3000000000u));
    lua_pop(L, 1);
    lua_pushnumber(L, 3e9 + 0.5);
    EXPECT_EQ(tarn_lua_tointeger(L, -1), INT_MAX);
    lua_pop(L, 1);
}

// ---------------------------------------------------------------------------
// Vector pushers
// ---------------------------------------------------------------------------

// Number of keys of the table on top of the stack.
static int countKeys(lua_State* L) {
    int n = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        n++;
        lua_pop(L, 1);
    }
    return n;
}

TEST_F(LuaTest, VectorPushersKeyFromZero) {
    const float v2[] = {1.5f, 2.0f};
    tarnLuaPushVec2(L, v2);
    ASSERT_TRUE(lua_istable(L, -1));
    EXPECT_EQ(countKeys(L), 2);
    EXPECT_EQ(lua_geti(L, -1, 0), LUA_TNUMBER);
    EXPECT_FALSE(lua_isinteger(L, -1));
    EXPECT_EQ(lua_tonumber(L, -1), 1.5);
    lua_pop(L, 1);
    lua_geti(L, -1, 1);
    EXPECT_TRUE(lua_isinteger(L, -1));
    EXPECT_EQ(lua_tointeger(L, -1), 2);
    lua_pop(L, 2);

    const float v4[] = {0.25f, -1.0f, 3e9f, 7.0f};
    tarnLuaPushVec4(L, v4);
    EXPECT_EQ(countKeys(L), 4);
    for (int i = 0; i < 4; i++) {
        lua_geti(L, -1, i);
        EXPECT_EQ(lua_tonumber(L, -1), static_cast<double>(v4[i])) << i;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    const float v3[] = {1.0f, 2.0f, 3.0f};
    tarnLuaPushVec3(L, v3);
    EXPECT_EQ(countKeys(L), 3);
    EXPECT_EQ(lua_geti(L, -1, 3), LUA_TNIL);
    lua_pop(L, 2);

    const int iv4[] = {-5, 0, INT_MAX, INT_MIN};
    tarnLuaPushIVec4(L, iv4);
    EXPECT_EQ(countKeys(L), 4);
    for (int i = 0; i < 4; i++) {
        lua_geti(L, -1, i);
        EXPECT_TRUE(lua_isinteger(L, -1));
        EXPECT_EQ(lua_tointeger(L, -1), iv4[i]) << i;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    const int iv2[] = {640, 480};
    tarnLuaPushIVec2(L, iv2);
    lua_setglobal(L, "size");
    ASSERT_TRUE(tarnLuaRunText(L, "w = size[0]; h = size[1]; n = #size"));
    EXPECT_EQ(globalInt("w"), 640);
    EXPECT_EQ(globalInt("h"), 480);
    EXPECT_EQ(globalInt("n"), 1);  // the length operator sees keys 1.. only
    EXPECT_EQ(lua_gettop(L), 0);
}


// ---------------------------------------------------------------------------
// Records exposed by field name
// ---------------------------------------------------------------------------

struct LuaInner {
    int a;
    char* name;
};

struct LuaRecord {
    u8 byte_value;
    u16 word;
    int integer;
    u8 colour[4];
    u8 rgb[3];
    u8 pair[2];
    float real;
    double wide;
    float v2[2];
    float v3[3];
    float v4[4];
    char* name;
    LuaInner* sub;
    LuaInner embedded;
    s64 big;
    int* ints;
    char** strings;
    void** subs;
    const char* pooled;
};

static ParseInfo parse_LuaInner[] = {
    {"A", PARSER_INT, offsetof(LuaInner, a), 0, nullptr, 0, {nullptr}},
    {"Name", PARSER_STRING, offsetof(LuaInner, name), 0, nullptr, 0, {nullptr}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {nullptr}},
    {nullptr, 0, 0, 0, nullptr, 0, {nullptr}},
};

static ParseInfo parse_LuaRecord[] = {
    {"Start", PARSER_START, 0, 0, nullptr, 0, {nullptr}},
    {"Byte", PARSER_U8, offsetof(LuaRecord, byte_value), 0, nullptr, 0, {nullptr}},
    {"Word", PARSER_U16, offsetof(LuaRecord, word), 0, nullptr, 0, {nullptr}},
    {"Int", PARSER_INT, offsetof(LuaRecord, integer), 0, nullptr, 0, {nullptr}},
    {"Colour", PARSER_RGBA, offsetof(LuaRecord, colour), 0, nullptr, 0, {nullptr}},
    {"Rgb", PARSER_RGB, offsetof(LuaRecord, rgb), 0, nullptr, 0, {nullptr}},
    {"Pair", PARSER_U8PAIR, offsetof(LuaRecord, pair), 0, nullptr, 0, {nullptr}},
    {"Real", PARSER_FLOAT, offsetof(LuaRecord, real), 0, nullptr, 0, {nullptr}},
    {"Wide", PARSER_DOUBLE, offsetof(LuaRecord, wide), 0, nullptr, 0, {nullptr}},
    {"V2", PARSER_VEC2, offsetof(LuaRecord, v2), 0, nullptr, 0, {nullptr}},
    {"V3", PARSER_VEC3, offsetof(LuaRecord, v3), 0, nullptr, 0, {nullptr}},
    {"V4", PARSER_VEC4, offsetof(LuaRecord, v4), 0, nullptr, 0, {nullptr}},
    {"Name", PARSER_STRING, offsetof(LuaRecord, name), 0, nullptr, 0, {nullptr}},
    {"Sub", PARSER_STRUCT, offsetof(LuaRecord, sub), sizeof(LuaInner), parse_LuaInner, 0, {nullptr}},
    {"Embedded", PARSER_EMBEDDEDSTRUCT, offsetof(LuaRecord, embedded), sizeof(LuaInner), parse_LuaInner, 0, {nullptr}},
    {"Big", PARSER_INT64, offsetof(LuaRecord, big), 0, nullptr, 0, {nullptr}},
    {"Ints", PARSER_INTARRAY, offsetof(LuaRecord, ints), 0, nullptr, 0, {nullptr}},
    {"Strings", PARSER_STRINGARRAY, offsetof(LuaRecord, strings), 0, nullptr, 0, {nullptr}},
    {"Subs", PARSER_STRUCTARRAY, offsetof(LuaRecord, subs), sizeof(LuaInner), parse_LuaInner, 0, {nullptr}},
    {"Pooled", PARSER_POOLEDSTRING, offsetof(LuaRecord, pooled), 0, nullptr, 0, {nullptr}},
    {"Skip", PARSER_IGNORE, 0, 0, nullptr, 0, {nullptr}},
    {"End", PARSER_END, 0, 0, nullptr, 0, {nullptr}},
    {nullptr, 0, 0, 0, nullptr, 0, {nullptr}},
};

// A record with every field set, exposed to Lua as the global "rec".
class LuaRecordTest : public LuaTest {
protected:
    LuaRecord rec{};
    LuaInner inner{};

    void SetUp() override {
        LuaTest::SetUp();
        tarnLuaRegisterWrappedMetatable(L);
        rec.byte_value = 200;
        rec.word = 65000;
        rec.integer = -5;
        const u8 colour[4] = {1, 2, 3, 255};
        memcpy(rec.colour, colour, 4);
        rec.rgb[0] = 10, rec.rgb[1] = 20, rec.rgb[2] = 30;
        rec.pair[0] = 7, rec.pair[1] = 8;
        rec.real = 2.5f;
        rec.wide = 0.1;
        rec.v2[0] = 1.5f, rec.v2[1] = 2.0f;
        rec.v3[0] = 4.0f, rec.v3[1] = 5.5f, rec.v3[2] = -6.0f;
        rec.v4[0] = 0.25f, rec.v4[1] = 1.0f, rec.v4[2] = 2.0f, rec.v4[3] = 3e9f;
        rec.name = strdup("hello");
        inner.a = 11;
        inner.name = strdup("inner");
        rec.sub = &inner;
        rec.embedded.a = 12;
        tarnLuaPushWrappedUserStruct(L, &rec, parse_LuaRecord, parserLuaGetWrap, parserLuaSetWrap);
        lua_setglobal(L, "rec");
    }
    void TearDown() override {
        free(rec.name);
        free(rec.embedded.name);
        free(inner.name);
        LuaTest::TearDown();
    }
    void runOk(const char* script) {
        EXPECT_TRUE(tarnLuaRunText(L, script)) << (tarnLuaGetLastError() ? tarnLuaGetLastError() : "");
        EXPECT_EQ(lua_gettop(L), 0);
    }
};

TEST_F(LuaRecordTest, ReadsEveryFieldTypeByName) {
    runOk(R"(
        assert(rec.byte == 200 and math.type(rec.byte) == 'integer')
        assert(rec.WORD == 65000 and rec.word == 65000)
        assert(rec.int == -5)
        local c = rec.colour
        assert(c[0] == 1 and c[1] == 2 and c[2] == 3 and c[3] == 255 and c[4] == nil)
        local rgb = rec.rgb
        assert(rgb[0] == 10 and rgb[1] == 20 and rgb[2] == 30 and rgb[3] == nil)
        assert(rec.pair[0] == 7 and rec.pair[1] == 8 and rec.pair[2] == nil)
        assert(rec.real == 2.5 and math.type(rec.real) == 'float')
        assert(math.type(rec.wide) == 'float' and math.abs(rec.wide - 0.1) < 1e-7 and rec.wide ~= 0.1)
        assert(rec.v2[0] == 1.5 and rec.v2[1] == 2 and math.type(rec.v2[1]) == 'integer')
        assert(rec.v3[0] == 4 and rec.v3[1] == 5.5 and rec.v3[2] == -6)
        assert(rec.v4[3] == 3e9 and math.type(rec.v4[3]) == 'float')
        assert(rec.name == 'hello')
        assert(rec.sub.a == 11 and rec.sub.name == 'inner')
        assert(rec.embedded.a == 12 and rec.embedded.name == nil)
    )");
}

TEST_F(LuaRecordTest, WritesEveryFieldTypeByName) {
    runOk(R"(
        rec.byte = 300
        rec.Word = 70000
        rec.int = 2.9
        rec.colour = {255, 256, -1, 7.9}
        rec.rgb = {'1', 2, 3}
        rec.pair = {9, 10}
        rec.real = '1.5'
        rec.wide = 0.1
        rec.v2 = {-1, 0.5}
        rec.v3 = {1, 2, 3}
        rec.v4 = {1e300, -1e300, 0/0, 4}
        rec.name = 'changed'
        rec.sub.a = 99
        rec.sub.name = 'renamed'
        rec.embedded.a = -3
        rec.embedded.name = 42
    )");
    EXPECT_EQ(rec.byte_value, 44);  // 300 cut to 8 bits
    EXPECT_EQ(rec.word, 70000 - 65536);
    EXPECT_EQ(rec.integer, 2);
    EXPECT_EQ(rec.colour[0], 255);
    EXPECT_EQ(rec.colour[1], 0);
    EXPECT_EQ(rec.colour[2], 255);
    EXPECT_EQ(rec.colour[3], 7);
    EXPECT_EQ(rec.rgb[0], 1);
    EXPECT_EQ(rec.rgb[2], 3);
    EXPECT_EQ(rec.pair[0], 9);
    EXPECT_EQ(rec.pair[1], 10);
    EXPECT_EQ(rec.real, 1.5f);
    EXPECT_EQ(rec.wide, static_cast<double>(0.1f));  // float precision, stored as double
    EXPECT_EQ(rec.v2[0], -1.0f);
    EXPECT_EQ(rec.v2[1], 0.5f);
    EXPECT_EQ(rec.v3[0], 1.0f);
    EXPECT_EQ(rec.v3[1], 2.0f);
    EXPECT_EQ(rec.v3[2], 3.0f);
    EXPECT_EQ(rec.v4[0], FLT_MAX);
    EXPECT_EQ(rec.v4[1], -FLT_MAX);
    EXPECT_EQ(rec.v4[2], 0.0f);
    EXPECT_EQ(rec.v4[3], 4.0f);
    ASSERT_NE(rec.name, nullptr);
    EXPECT_STREQ(rec.name, "changed");
    EXPECT_EQ(inner.a, 99);
    EXPECT_STREQ(inner.name, "renamed");
    EXPECT_EQ(rec.embedded.a, -3);
    ASSERT_NE(rec.embedded.name, nullptr);
    EXPECT_STREQ(rec.embedded.name, "42");
    // Reading back gives what was written.
    runOk("assert(rec.byte == 44 and rec.v3[2] == 3 and rec.name == 'changed' and rec.embedded.name == '42')");
}

TEST_F(LuaRecordTest, VectorSetReadsKeysFromOne) {
    // The getter's own table is keyed from 0, so assigning it back shifts the
    // elements down by one and reports the last as nil.
    runOk("rec.v3 = rec.v3");
    EXPECT_EQ(lastConsoleLine(), "Error: Vector V3[2] is nil - wrong sized table\n");
    EXPECT_EQ(rec.v3[0], 5.5f);
    EXPECT_EQ(rec.v3[1], -6.0f);
    EXPECT_EQ(rec.v3[2], -6.0f);  // unchanged

    runOk("rec.v2 = 5");
    EXPECT_EQ(lastConsoleLine(), "Error: Vector field V2 needs to be set with a table\n");
    EXPECT_EQ(rec.v2[0], 1.5f);
    EXPECT_EQ(rec.v2[1], 2.0f);

    runOk("rec.colour = {nil, 77}");
    EXPECT_EQ(lastConsoleLine(), "Error: Vector Colour[3] is nil - wrong sized table\n");
    EXPECT_EQ(rec.colour[0], 1);
    EXPECT_EQ(rec.colour[1], 77);
    EXPECT_EQ(rec.colour[3], 255);
}

TEST_F(LuaRecordTest, SetFromCKeepsTheStack) {
    // Called directly with a relative value index: the entries read are popped,
    // and a number value stays a number.
    lua_createtable(L, 3, 0);
    for (int i = 1; i <= 3; i++) {
        lua_pushnumber(L, i * 10.0);
        lua_rawseti(L, -2, i);
    }
    int v3 = parseInfoFindIndex(parse_LuaRecord, "v3");
    ASSERT_GE(v3, 0);
    parserLuaSet(L, &rec, parse_LuaRecord, v3, -1);
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(rec.v3[2], 30.0f);
    lua_settop(L, 0);

    lua_pushinteger(L, 5);
    parserLuaSet(L, &rec, parse_LuaRecord, parseInfoFindIndex(parse_LuaRecord, "name"), -1);
    EXPECT_STREQ(rec.name, "5");
    EXPECT_EQ(lua_type(L, -1), LUA_TNUMBER);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    parserLuaGet(L, &rec, parse_LuaRecord, parseInfoFindIndex(parse_LuaRecord, "int"));
    EXPECT_EQ(lua_tointeger(L, -1), -5);
    lua_settop(L, 0);
}

TEST_F(LuaRecordTest, BadNamesAndValuesChangeNothing) {
    runOk("assert(rec.nosuch == nil)");
    EXPECT_EQ(lastConsoleLine(), "Invalid member referenced: nosuch\n");
    runOk("rec.nosuch = 5");
    EXPECT_EQ(lastConsoleLine(), "Invalid member referenced: nosuch\n");
    runOk("assert(rec[true] == nil); rec[{}] = 1; assert(rec[1] == nil)");
    EXPECT_EQ(lastConsoleLine(), "Invalid member referenced: 1\n");

    // A string field takes strings and numbers only.
    runOk("rec.name = {}; rec.name = nil; rec.name = true");
    EXPECT_EQ(lastConsoleLine(), "Error: String field Name needs to be set with a string\n");
    EXPECT_STREQ(rec.name, "hello");

    // An absent sub-record reads as nil and is not written.
    rec.sub = nullptr;
    runOk("local s = rec.sub; assert(s ~= nil and s.a == nil and s.name == nil); s.a = 5");
    EXPECT_EQ(lastConsoleLine(), "Error: cannot set a of an absent record\n");

    // The metamethods refuse anything but a wrapped record.
    EXPECT_FALSE(tarnLuaRunText(L, "getmetatable(rec).__index({}, 'int')"));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    EXPECT_NE(strstr(tarnLuaGetLastError(), "bad argument #1"), nullptr) << tarnLuaGetLastError();
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaRecordTest, MetatableRegistry) {
    lua_getfield(L, LUA_REGISTRYINDEX, "tarn_meta_TarnWrapped");
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);

    lua_pushinteger(L, 3);
    registerMetatable(L, "Other", nullptr, nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, "tarn_meta_Other");
    ASSERT_TRUE(lua_istable(L, -1));
    EXPECT_EQ(lua_getfield(L, -1, "__index"), LUA_TNIL);
    lua_pop(L, 2);

    lua_newuserdata(L, 8);
    attachMetatable(L, "Other");
    EXPECT_TRUE(lua_isuserdata(L, -1));
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_getfield(L, LUA_REGISTRYINDEX, "tarn_meta_Other");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
}

using LuaRecordDeathTest = LuaRecordTest;

TEST_F(LuaRecordDeathTest, MistakesFailChecks) {
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(tarnLuaRegisterWrappedMetatable(L), "!lua_istable\\(L, -1\\)");
    struct Case {
        const char* script;
        const char* regex;
    } cases[] = {
        {"return rec.big", "Not supported"},
        {"rec.big = 1", "Not supported"},
        {"return rec.start", "Should not reference this field\\?"},
        {"rec.skip = 1", "Should not reference this field\\?"},
        {"return rec.strings", "all of the strings"},
        {"return rec.subs", "all of the structs"},
        {"return rec.ints", "all of the ints"},
        {"rec.ints = {}", "Can't set arrays"},
        {"rec.subs = {}", "Can't set arrays"},
        {"rec.sub = {}", "Can't set substructs"},
        {"rec.embedded = {}", "Can't set substructs"},
        {"return rec.pooled", "!\"Unhandled token type\""},
        {"rec.pooled = 'x'", "!\"Unhandled token type\""},
    };
    for (const Case& c : cases) {
        EXPECT_CHECK_FAILS(tarnLuaRunText(L, c.script), c.regex) << c.script;
    }
}

// ---------------------------------------------------------------------------
// Loading and running
// ---------------------------------------------------------------------------

TEST_F(LuaTest, RunTextRunsAndKeepsNoError) {
    lua_pushinteger(L, 5);  // something of the caller's on the stack
    EXPECT_TRUE(tarnLuaRunText(L, "x = 41 + 1"));
    EXPECT_EQ(globalInt("x"), 42);
    EXPECT_EQ(tarnLuaGetLastError(), nullptr);
    EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(LuaTest, RunTextErrorsAreKept) {
    struct Case {
        const char* text;
        const char* message_part;
    } cases[] = {
        {"x = = 1", "unexpected symbol"},
        {"error('boom')", "boom"},
        {"local t = nil; t.x = 1", "attempt to index"},
        {"error({})", "(error object is a table value)"},
        {"error(nil)", "(error object is a nil value)"},
        {"error(12)", ":12"},
    };
    for (const Case& c : cases) {
        lua_pushinteger(L, 5);
        EXPECT_FALSE(tarnLuaRunText(L, c.text)) << c.text;
        EXPECT_EQ(lua_gettop(L), 1) << c.text;
        lua_settop(L, 0);
        const char* err = tarnLuaGetLastError();
        ASSERT_NE(err, nullptr) << c.text;
        std::string expected_start = std::string("Error running Lua(") + c.text + "):";
        EXPECT_EQ(std::string(err).compare(0, expected_start.size(), expected_start), 0) << err;
        EXPECT_NE(strstr(err, c.message_part), nullptr) << err;
    }
    // A later success empties the error; so does clearing it.
    EXPECT_TRUE(tarnLuaRunText(L, "y = 1"));
    EXPECT_EQ(tarnLuaGetLastError(), nullptr);
    EXPECT_FALSE(tarnLuaRunText(L, "error('again')"));
    EXPECT_NE(tarnLuaGetLastError(), nullptr);
    tarnLuaClearLastError();
    EXPECT_EQ(tarnLuaGetLastError(), nullptr);
}

// stop(): the stop of a run that the user asked for.
int raiseStop(lua_State* L) {
    tarnLuaRaiseStop(L, "asked");
}

// A run ended by the stop the user asked for is kept and printed as a stop;
// the same message raised again after a catch is still that stop, but a
// script's own error, also one with the stop's words, stays an error.
TEST_F(LuaTest, AStopIsKeptAsAStop) {
    lua_register(L, "stop", raiseStop);
    struct Case {
        const char* text;
        bool stop;            // kept as a stop
        const char* message;  // what the kept text ends with
    } cases[] = {
        {"stop()", true, "runGlobal\"]:1: script stopped: asked"},
        {"local function inner() stop() end\ninner()", true, "runGlobal\"]:1: script stopped: asked"},
        {"local ok, e = pcall(stop) error(e, 0)", true, ":script stopped: asked"},
        {"local ok, e = pcall(stop) error('other', 0)", false, ":other"},
        {"local ok, e = pcall(stop) error(e .. '!', 0)", false, ":script stopped: asked!"},
        {"error('script stopped: asked', 0)", false, ":script stopped: asked"},
        {"error(12)", false, ":12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(tarnLuaRunText(L, c.text));
        const char* err = tarnLuaGetLastError();
        ASSERT_NE(err, nullptr);
        std::string heading = std::string(c.stop ? "Stopped running Lua(" : "Error running Lua(") + c.text + "):";
        EXPECT_EQ(std::string(err).compare(0, heading.size(), heading), 0) << err;
        std::string message = c.message;
        EXPECT_TRUE(strlen(err) >= message.size() && err + strlen(err) - message.size() == message) << err;
        EXPECT_EQ(tarnLuaLastErrorIsStop(), c.stop) << err;
    }
    // A message like a stop's from an earlier run is an error.
    EXPECT_TRUE(tarnLuaRunText(L, "local ok, e = pcall(stop) message = e"));
    EXPECT_FALSE(tarnLuaRunText(L, "error(message, 0)"));
    EXPECT_FALSE(tarnLuaLastErrorIsStop()) << tarnLuaGetLastError();
    // A library's load ended by the stop; then a load that fails before any
    // Lua text is read is no stop.
    EXPECT_FALSE(tarnLuaLoadLibText(L, "lib.lua", "stop()", 6));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    EXPECT_EQ(std::string(tarnLuaGetLastError()), "Stopped running Lua(lib.lua):lib.lua:1: script stopped: asked");
    EXPECT_TRUE(tarnLuaLastErrorIsStop());
    tarnLuaSetLastError("Error loading lua lib: x.lua");
    EXPECT_FALSE(tarnLuaLastErrorIsStop());
}

TEST_F(LuaTest, LongErrorIsCutAt2047Characters) {
    std::string text = "error('x')--" + std::string(3000, 'a');
    EXPECT_FALSE(tarnLuaRunText(L, text.c_str()));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    EXPECT_EQ(strlen(tarnLuaGetLastError()), 2047u);
    EXPECT_EQ(strncmp(tarnLuaGetLastError(), "Error running Lua(error('x')--aaa", 33), 0);
}

// A fresh folder under /tmp for the file cases, removed afterwards.
class LuaFileTest : public LuaTest {
protected:
    TempDir folder;
    std::string root = folder.path;
    std::string put(const char* name, const std::string& content) { return folder.write(name, content); }
    // string.dump of a small function: a precompiled chunk.
    std::string dumpedChunk() {
        EXPECT_EQ(luaL_dostring(L, "return string.dump(function() loaded_binary = true end)"), LUA_OK);
        size_t len = 0;
        const char* p = lua_tolstring(L, -1, &len);
        std::string out(p, len);
        lua_pop(L, 1);
        return out;
    }
};

TEST_F(LuaFileTest, LoadLibRunsAFile) {
    std::string path = put("lib.lua", "function twice(n) return n * 2 end\r\nloaded = twice(21)\n");
    EXPECT_TRUE(tarnLuaLoadLib(L, path.c_str()));
    EXPECT_EQ(globalInt("loaded"), 42);
    EXPECT_EQ(tarnLuaGetLastError(), nullptr);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaFileTest, LoadLibErrors) {
    std::string missing = root + "/missing.lua";
    EXPECT_FALSE(tarnLuaLoadLib(L, missing.c_str()));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    EXPECT_EQ(std::string(tarnLuaGetLastError()), "Error loading lua lib: " + missing);

    std::string bad = put("bad.lua", "local a = 1\nerror('broken lib')\n");
    EXPECT_FALSE(tarnLuaLoadLib(L, bad.c_str()));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    std::string err = tarnLuaGetLastError();
    EXPECT_EQ(err.compare(0, 18 + bad.size() + 2, "Error running Lua(" + bad + "):"), 0) << err;
    EXPECT_NE(err.find("broken lib"), std::string::npos) << err;
    EXPECT_NE(err.find(":2:"), std::string::npos) << err;  // the line of the error

    std::string syntax = put("syntax.lua", "function (\n");
    EXPECT_FALSE(tarnLuaLoadLib(L, syntax.c_str()));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaFileTest, PrecompiledChunksAreRefused) {
    std::string chunk = dumpedChunk();
    ASSERT_GT(chunk.size(), 4u);
    ASSERT_EQ(chunk[0], '\x1b');
    // The same bytes do load where binary chunks are allowed, so the refusal
    // below comes from the text-only mode.
    ASSERT_EQ(luaL_loadbufferx(L, chunk.data(), chunk.size(), "chunk", "b"), LUA_OK);
    lua_pop(L, 1);

    std::string path = put("compiled.lua", chunk);
    EXPECT_FALSE(tarnLuaLoadLib(L, path.c_str()));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    EXPECT_NE(strstr(tarnLuaGetLastError(), "binary chunk"), nullptr) << tarnLuaGetLastError();

    EXPECT_FALSE(tarnLuaRunText(L, chunk.c_str()));
    ASSERT_NE(tarnLuaGetLastError(), nullptr);
    EXPECT_NE(strstr(tarnLuaGetLastError(), "binary chunk"), nullptr) << tarnLuaGetLastError();

    lua_getglobal(L, "loaded_binary");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

// ---------------------------------------------------------------------------
// Script errors and perf scopes
// ---------------------------------------------------------------------------

// A C function that opens two perf scopes and then raises a Lua error, as a
// careless script function would. The scopes live in static storage whose
// lifetime simply never ends, which is what the longjmp leaves behind.
static int openScopesAndFail(lua_State* L) {
    alignas(AutoTimer) static unsigned char storage[2][sizeof(AutoTimer)];
    new (storage[0]) AutoTimer("lua test inner");
    new (storage[1]) AutoTimer("lua test innermost");
    EXPECT_NE(AutoTimer::current->parentEntry, &AutoTimer::root);
    return luaL_error(L, "failed inside a perf scope");
}

// Opens and closes a scope properly, so a successful call leaves the tree alone.
static int timedWork(lua_State* L) {
    {
        AutoTimer t("lua test work");
        lua_pushinteger(L, 1);
    }
    return 1;
}

TEST_F(LuaFileTest, ScriptErrorInsidePerfScopesLeavesTreeConsistent) {
    lua_register(L, "openScopesAndFail", openScopesAndFail);
    lua_register(L, "timedWork", timedWork);
    ASSERT_EQ(AutoTimer::current, &AutoTimer::root);
    {
        AutoTimer outer("lua test outer");
        EXPECT_TRUE(tarnLuaRunText(L, "timedWork()"));
        EXPECT_EQ(AutoTimer::current, outer.instanceEntry);

        EXPECT_FALSE(tarnLuaRunText(L, "local a = timedWork(); openScopesAndFail()"));
        EXPECT_NE(strstr(tarnLuaGetLastError(), "failed inside a perf scope"), nullptr);
        EXPECT_EQ(AutoTimer::current, outer.instanceEntry);

        std::string path = put("scoped.lua", "openScopesAndFail()\n");
        EXPECT_FALSE(tarnLuaLoadLib(L, path.c_str()));
        EXPECT_EQ(AutoTimer::current, outer.instanceEntry);

        // Nested: a protected call inside a script keeps its own boundary.
        EXPECT_FALSE(tarnLuaRunText(L, "assert(not pcall(openScopesAndFail)); openScopesAndFail()"));
        EXPECT_EQ(AutoTimer::current, outer.instanceEntry);

        // The script catches the error itself and succeeds.
        EXPECT_TRUE(tarnLuaRunText(L, "assert(not pcall(openScopesAndFail))"));
        EXPECT_EQ(AutoTimer::current, outer.instanceEntry);

        // New scopes still nest under the right parent.
        AutoTimer after("lua test after");
        EXPECT_EQ(after.instanceEntry->parentEntry, outer.instanceEntry);
    }
    EXPECT_EQ(AutoTimer::current, &AutoTimer::root);
    AutoTimer::beginNewFrame();  // checks that no scope is open
    EXPECT_EQ(AutoTimer::current, &AutoTimer::root);
}

}  // namespace
