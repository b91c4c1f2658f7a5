// Key names and the key functions of the scripting API.
#include "scriptApiKeys.h"

#include "ScreenReaderInput.h"
#include "TarnInput.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptApiKeyNames.h"
#include "utilAssert.h"
#include "utilHashTable.h"

#include <cctype>
#include <cstdint>
#include <cstring>

// Name to code, built on the first lookup and kept for the process.
static HashTable* key_name_table;

int keyToEnum(const char* key) {
    if (!key || !key[0])
        return 0;
    if (!key[1])
        return tolower((unsigned char)key[0]);
    if (!key_name_table) {
        key_name_table = hashtableCreate(64, 1);
        for (const ScriptKeyName& row : key_names)
            hashtableAdd(key_name_table, row.name, (void*)(intptr_t)row.code);
    }
    void* code = nullptr;
    if (hashtableFind(key_name_table, key, &code))
        return (int)(intptr_t)code;
    Errorf("Unknown key name passed to UI function \"%s\"", key);
    return 0;
}

// ---- Lua entry points -----------------------------------------------------------

static int lsKeyDownHit(lua_State* L) {
    pushYes(L, tarnInputKeyDownHit(keyToEnum(argTextLimited(L, 1, "lsKeyDownHit"))));
    return 1;
}

static int lsKeyDownUnhit(lua_State* L) {
    tarnInputKeyDownUnhit(keyToEnum(argTextLimited(L, 1, "lsKeyDownUnhit")));
    return 0;
}

static int lsKeyUpHit(lua_State* L) {
    pushYes(L, tarnInputKeyUpHit(keyToEnum(argTextLimited(L, 1, "lsKeyUpHit"))));
    return 1;
}

static int lsKeyDown(lua_State* L) {
    pushYes(L, tarnInputKeyDown(keyToEnum(argTextLimited(L, 1, "lsKeyDown"))));
    return 1;
}

static int lsKeyHeld(lua_State* L) {
    pushYes(L, desktopKeyHeld(argInt(L, 1)));
    return 1;
}

static int lsShiftHeld(lua_State* L) {
    pushYes(L, desktopShiftHeld());
    return 1;
}

static int lsAltHeld(lua_State* L) {
    pushYes(L, desktopAltHeld());
    return 1;
}

static int lsControlHeld(lua_State* L) {
    pushYes(L, desktopControlHeld());
    return 1;
}

static int lsMouseIsDown(lua_State* L) {
    pushYes(L, mouseButtonDown(argInt(L, 1)));
    return 1;
}

// clang-format off
const luaL_Reg script_api_key_functions[] = {
    {"lsMouseIsDown", lsMouseIsDown},   {"lsKeyHeld", lsKeyHeld},         {"lsShiftHeld", lsShiftHeld},
    {"lsAltHeld", lsAltHeld},           {"lsControlHeld", lsControlHeld}, {"lsKeyDownHit", lsKeyDownHit},
    {"lsKeyDownUnhit", lsKeyDownUnhit}, {"lsKeyUpHit", lsKeyUpHit},       {"lsKeyDown", lsKeyDown},
    {nullptr, nullptr},
};
// clang-format on
