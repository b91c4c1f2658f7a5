// The scripting API's general functions: the script's own files and name,
// time and a stopwatch that spans runs, sleeping, console output, the
// clipboard, sounds, the modal message box, the version check and the wish to
// keep the window on top. Main thread only.
#include "TarnCamera.h"
#include "TarnClipboard.h"
#include "TarnLua.h"
#include "TarnSound.h"
#include "TarnTimer.h"
#include "TarnUIModalDialogs.h"
#include "appFrame.h"
#include "appInfo.h"
#include "luaDrivenFiles.h"
#include "luaDrivenQuit.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptContext.h"
#include "utilAssert.h"
#include "utilSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// The last result of lsFileLocate and the last sound path; both are copied
// into Lua before the call returns. Each holds a game's folder and a file
// name of the longest a script may give (SCRIPT_FILE_NAME_MAX) whole.
char located_path[4096];
char sound_path[4096];

// The script stopwatch: started by the first lsGetTimer of the process and
// never restarted, so its time spans script runs.
TarnTimer* script_timer;

// The name at index when it passes the script-name rule (no NUL byte, no
// absolute path, no ":" and no ".." component); raises ":Invalid file name"
// otherwise, also for a missing name.
const char* argScriptFileName(lua_State* L, int index) {
    const char* name = argFileName(L, index, ScriptNameUse::Read);
    if (!name)
        luaErrorf(L, SCRIPT_ERR_INVALID_FILE_NAME);
    return name;
}

int lsFileLocate(lua_State* L) {
    ScriptResults results(L);
    size_t len = 0;
    const char* name = argText(L, 1, &len);
    if (scriptFileNameProblem(name, len, ScriptNameUse::Locate))
        luaErrorf(L, SCRIPT_ERR_INVALID_FILE_NAME);
    lua_pushstring(L, findScriptFile(located_path, sizeof(located_path), name));
    return results.count();
}

int lsScriptName(lua_State* L) {
    ScriptResults results(L);
    lua_pushstring(L, scriptRunningName());
    return results.count();
}

int lsSleep(lua_State* L) {
    int ms = argInt(L, 1);
    // A negative count would become a sleep of some 49 days as unsigned. A
    // quit request ends the sleep early.
    if (ms <= 0)
        return 0;
    // The sleep lasts ms by both clocks a script reads: lsTimeGetTime's and
    // the stopwatch of lsGetTimer, which counts on a clock of its own, cut to
    // whole milliseconds at other instants (a wait of ms on one may show
    // ms - 1 on the other).
    u64 clock_start = timeGetMS();
    unsigned timer_start = script_timer ? script_timer->GetValue() : 0;
    for (;;) {
        u64 passed = timeGetMS() - clock_start;
        if (script_timer)
            passed = std::min<u64>(passed, (u32)(script_timer->GetValue() - timer_start));
        if (passed >= (u64)ms || !scriptWait((u64)ms - passed))
            return 0;
    }
}

int lsRequireVersion(lua_State* L) {
    int major = argInt(L, 1);
    int minor = argInt(L, 2);
    int have_major = 0, have_minor = 0;
    sscanf(PICKWELL_VERSION, "%d.%d", &have_major, &have_minor);
    if (major > have_major || (major == have_major && minor > have_minor))
        luaErrorf(L, SCRIPT_ERR_VERSION, major, minor, have_major, have_minor);
    return 0;
}

int lsGetUtcNowString(lua_State* L) {
    ScriptResults results(L);
    lua_pushstring(L, timeUTCString());
    return results.count();
}

int lsGetLocalTimeString(lua_State* L) {
    ScriptResults results(L);
    lua_pushstring(L, timeLocalString());
    return results.count();
}

// Sets t[key] = value in the table on the top of the stack.
void setIntField(lua_State* L, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

int lsGetLocalTimeTable(lua_State* L) {
    ScriptResults results(L);
    bool with_date = argFlag(L, 1);
    struct tm now = *timeLocalGet();
    lua_createtable(L, 0, with_date ? 6 : 3);
    if (with_date) {
        setIntField(L, "year", now.tm_year + 1900);
        setIntField(L, "mon", now.tm_mon + 1);
        setIntField(L, "day", now.tm_mday);
    }
    setIntField(L, "hour", now.tm_hour);
    setIntField(L, "min", now.tm_min);
    setIntField(L, "sec", now.tm_sec);
    return results.count();
}

int lsGetWindowSize(lua_State* L) {
    ScriptResults results(L);
    const TarnCamera2D* camera = tarnCameraGet2D();
    float edges[2] = {camera->x1, camera->y1};
    tarnLuaPushVec2(L, edges);
    return results.count();
}

int lsPrintln(lua_State* L) {
    const char* text = argTextLimited(L, 1, "lsPrintln");
    printf_wrapped("%s\n", text ? text : "");
    return 0;
}

// Set by readSound when the sound's file, as opened, lies outside the game's
// folder.
bool sound_outside;

// The sound module's reader for a script's sound: the file checked where it
// was opened.
char* readSound(const char* file, s64* length) {
    size_t size = 0;
    char* bytes = scriptReadInsideGame(file, &size, &sound_outside);
    *length = (s64)size;
    return bytes;
}

int lsPlaySound(lua_State* L) {
    const char* name = argScriptFileName(L, 1);
    if (!findGameFile(sound_path, sizeof(sound_path), "sounds", name) &&
        !findGameFile(sound_path, sizeof(sound_path), "images", name))
        snprintf(sound_path, sizeof(sound_path), "games/%s/%s", luaDrivenGameName(), name);
    // Asked first so that the refusal is the same with sound off; the sound
    // itself is read through the check made where it is opened.
    sound_outside = !scriptPathInsideGame(sound_path);
    if (!sound_outside)
        tarnSoundPlayRead(sound_path, false, readSound);
    if (sound_outside)
        luaErrorf(L, SCRIPT_ERR_SOUND_OUTSIDE, name);
    return 0;
}

int lsMessageBox(lua_State* L) {
    ScriptResults results(L);
    const char* title = argTextLimited(L, 1, "lsMessageBox");
    const char* text = argTextLimited(L, 2, "lsMessageBox");
    int buttons = argIntOr(L, 3, 1);
    lua_pushinteger(L, tarnUIModalMessageBox(title, text, buttons, 1.0f));
    return results.count();
}

int lsTopmost(lua_State* L) {
    int mode = argInt(L, 1);
    g_want_topmost = mode == 0 ? false : mode == 1 ? true : !g_want_topmost;
    restoreTopmost();
    return 0;
}

int lsGetTimer(lua_State* L) {
    ScriptResults results(L);
    if (!script_timer) {
        script_timer = new TarnTimer();
        script_timer->Reset();
    }
    lua_pushinteger(L, (lua_Integer)script_timer->GetValue());
    return results.count();
}

int lsTimeGetTime(lua_State* L) {
    ScriptResults results(L);
    lua_pushinteger(L, (lua_Integer)(s32)(u32)timeGetMS());
    return results.count();
}

int lsClipboardGet(lua_State* L) {
    ScriptResults results(L);
    lua_pushstring(L, clipboardGet());
    return results.count();
}

int lsClipboardSet(lua_State* L) {
    clipboardSet(argTextLimited(L, 1, "lsClipboardSet"));
    return 0;
}

}  // namespace

const luaL_Reg script_api_general_functions[] = {
    {"lsFileLocate", lsFileLocate},
    {"lsScriptName", lsScriptName},
    {"lsSleep", lsSleep},
    {"lsRequireVersion", lsRequireVersion},
    {"lsGetUtcNowString", lsGetUtcNowString},
    {"lsGetLocalTimeString", lsGetLocalTimeString},
    {"lsGetLocalTimeTable", lsGetLocalTimeTable},
    {"lsGetWindowSize", lsGetWindowSize},
    {"lsPrintln", lsPrintln},
    {"lsPlaySound", lsPlaySound},
    {"lsMessageBox", lsMessageBox},
    {"lsTopmost", lsTopmost},
    {"lsGetTimer", lsGetTimer},
    {"lsTimeGetTime", lsTimeGetTime},
    {"lsClipboardGet", lsClipboardGet},
    {"lsClipboardSet", lsClipboardSet},
    {nullptr, nullptr},
};
