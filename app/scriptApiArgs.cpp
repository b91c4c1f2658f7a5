// Argument readers, checks and result pushers of the scripting API.
#include "scriptApiArgs.h"

#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "TarnLua.h"
#include "scriptContext.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

int argInt(lua_State* L, int index) {
    return tarn_lua_tointeger(L, index);
}

int argIntOr(lua_State* L, int index, int def) {
    int v = tarn_lua_tointeger(L, index);
    return v ? v : def;
}

float argNum(lua_State* L, int index) {
    return tarn_lua_tonumber(L, index);
}

bool argFlag(lua_State* L, int index) {
    return tarn_lua_toboolean(L, index);
}

const char* argText(lua_State* L, int index, size_t* len) {
    int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        if (len)
            *len = 0;
        return nullptr;
    }
    return lua_tolstring(L, index, len);
}

const char* argTextLimited(lua_State* L, int index, const char* function, size_t* len) {
    size_t length = 0;
    const char* text = argText(L, index, &length);
    if (length > SCRIPT_TEXT_MAX)
        luaErrorf(L, SCRIPT_ERR_TEXT_TOO_LONG, function, length, SCRIPT_TEXT_MAX);
    if (len)
        *len = length;
    return text;
}

namespace {

// Raises SCRIPT_ERR_OUT_OF_RANGE unless v is a number within min .. max (NaN
// is not). NaN is shown without its sign, which platforms print apart.
void needWithin(lua_State* L, double v, int min, int max, int index, const char* function) {
    if (!(v >= min && v <= max))
        luaErrorf(L, SCRIPT_ERR_OUT_OF_RANGE, function, index, v == v ? v : std::fabs(v), min, max);
}

// The argument's number as the script gave it, before argInt or argNum narrow
// it (argInt keeps an integer's low 32 bits, argNum rounds to a float): what
// the range checks look at, so that 2^32 + 10 is not taken as 10 and NaN is
// refused as infinity is. What reads as no number gives 0, as the readers
// give it.
double argUnnarrowed(lua_State* L, int index) {
    int is_num = 0;
    lua_Number n = lua_tonumberx(L, index, &is_num);
    return is_num ? n : 0;
}

}  // namespace

int argCoord(lua_State* L, int index, const char* function) {
    needWithin(L, argUnnarrowed(L, index), -SCRIPT_COORD_MAX, SCRIPT_COORD_MAX, index, function);
    return argInt(L, index);
}

float argCoordNum(lua_State* L, int index, const char* function) {
    needWithin(L, argUnnarrowed(L, index), -SCRIPT_COORD_MAX, SCRIPT_COORD_MAX, index, function);
    return argNum(L, index);
}

float argScale(lua_State* L, int index, const char* function) {
    needWithin(L, argUnnarrowed(L, index), -SCRIPT_SCALE_MAX, SCRIPT_SCALE_MAX, index, function);
    return argNum(L, index);
}

int argIndex(lua_State* L, int index, int count, const char* function) {
    needWithin(L, argUnnarrowed(L, index), 0, count - 1, index, function);
    return argInt(L, index);
}

bool argIsString(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING;
}

bool argIsNumber(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TNUMBER;
}

bool argLongForm(lua_State* L, int label_index, int long_count, int scale_index) {
    if (argIsString(L, label_index))
        return false;
    if (!scale_index)
        return lua_gettop(L) >= long_count;
    // With fewer arguments than the long form has, only the long form's label
    // (one place after the short form's) tells a scale from a colour such as
    // -1 or 5.
    bool long_count_or_label = lua_gettop(L) >= long_count || argIsString(L, label_index + 1);
    if (argIsNumber(L, scale_index) && long_count_or_label) {
        lua_Number scale = lua_tonumber(L, scale_index);
        if (scale >= -SCRIPT_SCALE_MAX && scale <= SCRIPT_SCALE_MAX)
            return true;
    }
    return argIsString(L, long_count) || (lua_type(L, long_count) == LUA_TBOOLEAN && lua_toboolean(L, long_count));
}

bool argColour(lua_State* L, int index, u32* colour) {
    *colour = 0;
    int type = lua_type(L, index);
    if (type == LUA_TNUMBER && lua_isinteger(L, index)) {
        // Its decimal text would parse back to the same 64-bit value.
        *colour = (u32)(lua_Unsigned)lua_tointeger(L, index);
        return true;
    }
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return false;
    // A float is read through its text ("1e+10" reads as 1), made from a copy
    // so the script's own slot stays a number.
    lua_pushvalue(L, index);
    const char* text = lua_tostring(L, -1);
    *colour = (u32)(unsigned long long)strtoll(text, nullptr, 10);
    lua_pop(L, 1);
    return true;
}

u32 argColourNeeded(lua_State* L, int index, const char* function) {
    u32 colour;
    if (!argColour(L, index, &colour))
        luaErrorf(L, SCRIPT_ERR_MISSING_COLOUR, function);
    return colour;
}

ScriptRect argRect(lua_State* L, int index) {
    return ScriptRect{argInt(L, index), argInt(L, index + 1), argInt(L, index + 2), argInt(L, index + 3)};
}

bool scriptRectClip(const ScriptRect& r, int width, int height, ScriptRect* out) {
    s64 x0 = std::max<s64>(r.x, 0), y0 = std::max<s64>(r.y, 0);
    s64 x1 = std::min<s64>((s64)r.x + r.w, width), y1 = std::min<s64>((s64)r.y + r.h, height);
    if (r.w <= 0 || r.h <= 0 || x0 >= x1 || y0 >= y1) {
        *out = ScriptRect{0, 0, 0, 0};
        return false;
    }
    *out = ScriptRect{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
    return true;
}

void scriptNeedCapture(lua_State* L, const char* function) {
    if (!screen_image)
        luaErrorf(L, SCRIPT_ERR_NEED_CAPTURE, function);
}

void scriptNeedStrip(lua_State* L, const char* function) {
    if (!stripped_image_valid)
        luaErrorf(L, SCRIPT_ERR_NEED_STRIP, function);
}

void scriptNeedImageSize(lua_State* L, int w, int h, const char* function) {
    if (w < 0 || h < 0 || (s64)w * h > MAKE_IMAGE_MAX_PIXELS)
        luaErrorf(L, SCRIPT_ERR_IMAGE_SIZE, function, w, h, MAKE_IMAGE_MAX_PIXELS);
}

const char* argFileName(lua_State* L, int index, ScriptNameUse use) {
    size_t len = 0;
    const char* name = argText(L, index, &len);
    return scriptFileNameProblem(name, len, use) ? nullptr : name;
}

void pushYes(lua_State* L, bool yes) {
    if (yes)
        lua_pushboolean(L, 1);
    else
        lua_pushnil(L);
}

void pushColour(lua_State* L, u32 colour) {
    lua_pushinteger(L, (lua_Integer)colour);
}

void pushPoint(lua_State* L, int x, int y) {
    int v[2] = {x, y};
    tarnLuaPushIVec2(L, v);
}

void pushRect(lua_State* L, int a, int b, int c, int d) {
    int v[4] = {a, b, c, d};
    tarnLuaPushIVec4(L, v);
}
