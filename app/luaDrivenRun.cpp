// The script run: the sandboxed Lua state, the run itself, the frame step and
// the network question.
#include "luaDrivenRun.h"

#include "ScreenReaderCapture.h"
#include "ScreenReaderInput.h"
#include "ScreenReaderInputInternal.h"
#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnLua.h"
#include "TarnState.h"
#include "TarnUIModalDialogs.h"
#include "appFrame.h"
#include "appStartup.h"
#include "luaDriven.h"
#include "luaDrivenFiles.h"
#include "luaDrivenQuit.h"
#include "luaDrivenRegister.h"
#include "luaDrivenSandbox.h"
#include "luaNet.h"
#include "scriptPaths.h"
#include "utilFile.h"
#include "utilStrSafe.h"
#include "utilSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace {

enum NetworkAnswer { NETWORK_UNASKED, NETWORK_ALLOWED, NETWORK_DENIED };
NetworkAnswer network_answer = NETWORK_UNASKED;
ScriptQuestionBox question_box = tarnUIModalQuestionBox;

// The question's buttons, as the modal message box numbers them.
const int BOX_YES = 2;
const int BOX_CANCEL = 8;
const char* const NETWORK_TITLE = "Allow Network Access?";
const char* const NETWORK_TEXT =
    "The selected script is requesting network access. If allowed, this script can make any kind of network "
    "requests from your computer. Some scripts may need this functionality to contact an external server for "
    "sharing data.  Only allow this script to continue running if you trust the script and its author. To be "
    "safe, DO NOT enter any private data (e.g. passwords) in any program while this script is executing.\n"
    "  Scripts included in Pickwell are often written by third parties; Orvane, LLC is not responsible for "
    "verifying or auditing scripts.\n"
    "  Allow network access and continue running this script?";

// Drops the input that reached the window before the question shows and
// lets go of every key held now, so that neither keys a script sent itself
// nor the engine's repeat of a held key can answer it: a held key counts again
// only after it was released and pressed anew.
void dropQueuedInput() {
    SDL_Window* window = tarnGraphicsGetScreen();
    if (!window)
        return;
    // The script's own input requests reach the server first, then the
    // window's events are fetched up to that point.
    inputFlush();
    waitForWindowInput(window);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
    tarnInputStealKeyEvents();
    tarnInputReleaseAll(false);
    tarnInputQueueClear();
}

void beginScriptFrame(lua_State* L) {
    tarnOncePerFrame();
    tarnGraphicsTopOfFrame();
    tarnGraphicsSetClearColor(0.1f, 0.1f, 0.1f);
    tarnCameraSet2DScreenDPIAware();
    const TarnCamera2D* camera = tarnCameraGet2D();
    lua_pushinteger(L, (lua_Integer)(int)camera->x1);
    lua_setglobal(L, "lsScreenX");
    lua_pushinteger(L, (lua_Integer)(int)camera->y1);
    lua_setglobal(L, "lsScreenY");
}

// Reads the chosen script at path (under games/<game>/scripts) as every file
// a script reads is read: only a regular file inside the game's folders, a
// FIFO or device refused without waiting for a peer; then runs its top level.
// False, with the last error set and printed, when it cannot be read or fails.
bool loadChosenScript(lua_State* L, const char* path) {
    char located[FILE_PATH_MAX];
    // path is a row of the script tree, which lists names as they are on disk
    // (-run's name in another letter case is matched to its row), so it is
    // located as it is.
    fileLocate_s(located, sizeof(located), path);
    bool outside = false, not_regular = false;
    size_t length = 0;
    char* text = located[0] ? scriptReadInsideGame(located, &length, &outside, &not_regular) : nullptr;
    if (!text) {
        char message[FILE_PATH_MAX + 200];
        const char* why = outside ? SCRIPT_PATH_OUTSIDE : not_regular ? SCRIPT_PATH_NOT_REGULAR : nullptr;
        int n = snprintf(message, sizeof(message), "Error loading lua lib: %s", path);
        if (why && n > 0 && (size_t)n < sizeof(message))
            snprintf(message + n, sizeof(message) - (size_t)n, " (%s)", why);
        tarnLuaSetLastError(message);
        printf_wrapped("%s\n", message);
        return false;
    }
    bool ok = tarnLuaLoadLibText(L, path, text, length);
    free(text);
    return ok;
}

// collectgarbage as the base library gives it (its C function the upvalue),
// but while the state closes a collection ("collect", "step", "restart")
// does nothing. Lua runs the close's finalisers with the collector where the
// run left it, often mid-cycle; a cycle driven on from a finaliser then comes
// to the finalisers' phase with the close's own finalisers queued and none it
// may run, and never ends. The close frees everything anyway. A step answers
// that the cycle ended, so a finaliser stepping until then ends too.
int collectGarbage(lua_State* L) {
    if (scriptContextClosing()) {
        const char* option = luaL_optstring(L, 1, "collect");
        if (strcmp(option, "step") == 0) {
            lua_pushboolean(L, 1);
            return 1;
        }
        if (strcmp(option, "collect") == 0 || strcmp(option, "restart") == 0) {
            lua_pushinteger(L, 0);
            return 1;
        }
    }
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

}  // namespace

bool scriptNetworkPermission() {
    if (network_answer == NETWORK_UNASKED) {
        dropQueuedInput();
        int answer = question_box(NETWORK_TITLE, NETWORK_TEXT, BOX_YES | BOX_CANCEL, 0.7f);
        network_answer = answer == BOX_YES ? NETWORK_ALLOWED : NETWORK_DENIED;
    }
    return network_answer == NETWORK_ALLOWED;
}

void scriptSetQuestionBox(ScriptQuestionBox box) {
    question_box = box ? box : tarnUIModalQuestionBox;
}

lua_State* scriptLuaStateCreate() {
    assertf_util(!scriptLuaState(), "one script state at a time");
    lua_State* L = luaL_newstate();
    scriptContextSetState(L);
    scriptContextSetClosing(false);
    scriptQuitWatchBegin(L, releaseHeldInputAtExit);
    network_answer = NETWORK_UNASKED;
    loadAppropriateLibs();
    lua_getglobal(L, "collectgarbage");
    lua_pushcclosure(L, collectGarbage, 1);
    lua_setglobal(L, "collectgarbage");
    scriptApiRegister(L);
    luaNetAutoLuaRegisterFuncs(L);
    luaNetFlushMessages();
    overrideFileIO();
    tarnLuaRegisterWrappedMetatable(L);
    return L;
}

void scriptLuaStateClose() {
    lua_State* L = scriptLuaState();
    if (!L)
        return;
    luaNetCleanup(L);
    scriptContextSetClosing(true);
    scriptQuitCloseBegin();
    lua_close(L);
    sandboxCloseLeftFiles();
    scriptQuitCloseEnd();
    scriptContextSetState(nullptr);
    network_answer = NETWORK_UNASKED;
    scriptQuitWatchEnd();
    // The run leaves no key or button held, also none a finaliser pressed.
    releaseHeldInput();
}

void lsBeginFrame(lua_State* L) {
    beginScriptFrame(L);
}

void lsEndFrame(lua_State*) {
    tarnRenderFrame(true);
}

int lsDoFrame(lua_State* L) {
    // A step after a quit request may end the process: what the script holds
    // is let go first (Windows keeps keys pressed by SendInput held after the
    // program ends).
    if (tarnShouldQuit())
        releaseHeldInput();
    scriptQuitFrameStep();
    tarnRenderFrame(true);
    beginScriptFrame(L);
    restoreTopmost();
    return 0;
}

void luaDrivenRunScript(const char* script) {
    tarnLuaClearLastError();
    char full_path[260];
    char wanted[8192];
    snprintf(wanted, sizeof(wanted), "games/%s/scripts/%s", luaDrivenGameName(), script);
    if (strlen(wanted) >= sizeof(full_path) || strlen(script) > SCRIPT_RUNNING_NAME_MAX) {
        char message[8300];
        snprintf(message, sizeof(message), "Error loading lua lib: %s", wanted);
        tarnLuaSetLastError(message);
        printf_wrapped("%s\n", message);
        return;
    }
    strcpy_s(full_path, sizeof(full_path), wanted);

    lua_State* L = scriptLuaStateCreate();
    scriptContextSetRunningName(script);
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    scriptApiTextStyleReset();
    resetScreenReaderGlobals();
    beginScriptFrame(L);
    if (loadChosenScript(L, full_path))
        tarnLuaRunText(L, "doit();");

    scriptContextSetRunningName(nullptr);
    tarnRenderFrame(true);
    luaNetCleanup(L);
    tarnStatePop();
    scriptLuaStateClose();
}

const luaL_Reg script_api_run_functions[] = {
    {"lsLoadFile", lsLoadFile},
    {"lsDoFile", lsDoFile},
    {"lsDoFrame", lsDoFrame},
    {nullptr, nullptr},
};
