// The scripting API's bottom layer: what every scripting function may rely on
// without knowing the script host. The run's state, the one way to raise an
// error on the caller's Lua state, the texts the API raises, the current
// game's folder and the finders of its files, and the result of a save.
//
// The run's state and the raise live here; the game's name and folder are
// kept by the script host (luaDriven.cpp), the finders by
// luaDrivenFiles*.cpp, the network question by the script run
// (luaDrivenRun.cpp). Main thread only.
#pragma once

#include "utilAssert.h"

#include <cstddef>

struct lua_State;

// ---------------------------------------------------------------------------
// The run.

// The longest script name (in bytes) a run keeps as its running name.
#define SCRIPT_RUNNING_NAME_MAX 255

// The script's Lua state, null between runs.
lua_State* scriptLuaState();
// The running script's name as chosen in the script tree; "" between runs.
const char* scriptRunningName();
// For the script run: the state of the run that begins (null when it has
// ended), the running name (cut to SCRIPT_RUNNING_NAME_MAX bytes; null or ""
// clears it), and whether the state closes (its finalisers run).
void scriptContextSetState(lua_State* L);
void scriptContextSetRunningName(const char* name);
void scriptContextSetClosing(bool closing);
// Whether the run's state closes (its finalisers run).
bool scriptContextClosing();
// Raises SCRIPT_ERR_CLOSING on L for function while the state closes
// (finalisers of the closing state); frame and drawing functions call it
// first.
void scriptRunCheckActive(lua_State* L, const char* function);

// The permission for network access in this run: asks "Allow Network
// Access?" once per run (dropping input queued before the box shows) and keeps
// the answer, a denial too, until the next run. True when allowed.
bool scriptNetworkPermission();

// ---------------------------------------------------------------------------
// Raising.

// Formats a message (at most 1,023 characters) and raises it as a Lua error on
// L, the state or thread of the caller, without a position prefix; it does
// not return. The caller must hold no object with a destructor: Lua unwinds
// with longjmp.
[[noreturn]] void luaErrorf(lua_State* L, const char* format, ...) UTIL_PRINTF(2, 3);

// The texts the scripting API raises, as formats for luaErrorf. A text that
// begins with ":" is shown by the host behind the colon.
// clang-format off
#define SCRIPT_ERR_DENIED                "Request to load library denied"
#define SCRIPT_ERR_TXT_ONLY              "File IO only allowed on .txt files"
#define SCRIPT_ERR_DISALLOWED            "disallowed API call"
#define SCRIPT_ERR_MODULE_LOAD           "error loading module '%s' from file '%s':\n\t%s"
#define SCRIPT_ERR_CLOSING               ":%s called while the script's state closes"
#define SCRIPT_ERR_NOT_OWN_SOCKET        ":setfd: %s is no socket of this script"
#define SCRIPT_ERR_SOCKET_HELD           ":setfd: %s is held by a TLS connection"
#define SCRIPT_ERR_NEED_CAPTURE          ":srReadScreen must be called before using %s"
#define SCRIPT_ERR_NEED_STRIP            ":srStripRegion must be called before using %s"
#define SCRIPT_ERR_TEXT_TOO_LONG         ":%s text of %zu bytes is longer than the limit of %d bytes"
#define SCRIPT_ERR_IMAGE_SIZE            ":%s size %d x %d is not an image size: width and height of 0 or more, at most %d pixels"
#define SCRIPT_ERR_OUT_OF_RANGE          ":%s argument %d (%.10g) is outside %d .. %d"
#define SCRIPT_ERR_MISSING_COLOUR        ":Missing 'color' parameter to %s"
#define SCRIPT_ERR_MISSING_ITEMS         ":Missing 'items' table parameter to lsDropdown"
#define SCRIPT_ERR_SCROLL_AREAS_OPEN     ":lsScrollAreaBegin: %d scroll areas are open already; end one with lsScrollAreaEnd first"
#define SCRIPT_ERR_MISSING_CHARACTER     ":Missing character parameter to %s"
#define SCRIPT_ERR_INVALID_FILE_NAME     ":Invalid file name"
#define SCRIPT_ERR_VERSION               "This script requires Pickwell v%d.%d (you are running %d.%d)"
#define SCRIPT_ERR_SOUND_OUTSIDE         ":lsPlaySound %s: " SCRIPT_PATH_OUTSIDE
#define SCRIPT_ERR_IMAGE_LOAD            ":Error, failed to load image file '%s'"
#define SCRIPT_ERR_SAVE_PATH             "Attempt to write to invalid path %s/%s%s%s"
#define SCRIPT_ERR_INVALID_KEY           ":Error, invalid key '%d' passed to %s()"
#define SCRIPT_ERR_BORDER_INDEX          ":srSetWindowBorderColorRange index %d out of range"
#define SCRIPT_ERR_CAPTURE_NO_DISPLAY    ":srReadScreen: no display to capture from"
#define SCRIPT_ERR_CAPTURE_NO_WINDOW     ":srReadScreen: no capture window; call lsSetCaptureWindow first"
#define SCRIPT_ERR_CAPTURE_NO_POINTED    ":srReadScreen: no capture window: the pointer was over no window when lsSetCaptureWindow was called"
#define SCRIPT_ERR_CAPTURE_GONE          ":srReadScreen: capture window is gone"
#define SCRIPT_ERR_CAPTURE_REFUSED       ":srReadScreen: the display server refused the capture"
#define SCRIPT_ERR_ANALYSIS_CAPTURE      ":%s: the capture failed; call lsSetCaptureWindow first"
#define SCRIPT_ERR_SERVER_NOT_LISTENING  ":%s requires lsServerListen called first"
#define SCRIPT_ERR_SERVER_NOT_TEXT       ":lsServerSend requires text data"
#define SCRIPT_ERR_SERVER_NO_CLIENT      ":lsServerSend could not find client %d to send to"
// clang-format on

// ---------------------------------------------------------------------------
// The current game's folder and its files.

// What a file function says when a name resolves (through a link) outside
// the game's folder.
#define SCRIPT_PATH_OUTSIDE "File lies outside the game folder"
#define SCRIPT_PATH_NOT_REGULAR "Not a regular file (a folder, pipe, socket or device)"

// The chosen game's folder, "games/<game>"; null while no game is chosen.
const char* luaDrivenGameFolder();
// The chosen game's name, "" while no game is chosen.
const char* luaDrivenGameName();

// Whether path (as the finders below or the save functions build it) lies
// inside games/<game>/ or games/common/ once every link and folder link on the
// way has been followed; a file not there yet counts by the deepest folder
// that is. A dangling link counts as outside. This only asks: a link swapped
// in after the answer is followed by a later open by name, so files are
// opened through scriptOpenInsideGame (luaDrivenFiles.h).
bool scriptPathInsideGame(const char* path);

// Finds a script's data file name: "games/<game>/<name>" when it exists, else
// "games/common/<name>" when that exists, else the unresolved
// "games/<game>/<name>". Writes the path into out (out_size bytes, cut when it
// does not fit) and returns out. name must not be null.
const char* findScriptFile(char* out, size_t out_size, const char* name);

// Where a script's write of name goes: as findScriptFile, but only copies the
// script may write count (a copy in the program's own folders does not), and
// the unresolved name is placed where writes go (fileLocateForWrite_s). A
// name that does not fit leaves out empty.
const char* findScriptFileForWrite(char* out, size_t out_size, const char* name);

// Finds a game file in this order: games/<game>/<folder>/<name>,
// games/common/<folder>/<name>, games/<game>/<name>, games/common/<name>.
// Returns out holding the first that exists, or null with out holding "Could
// not find <name> in either games/<game>/<folder> or games/common/<folder>".
// folder and name must not be null.
const char* findGameFile(char* out, size_t out_size, const char* folder, const char* name);

// ---------------------------------------------------------------------------
// Saves.

// How a save of a file for a script ended: written; refused because the path
// is not one a script may write (raised as the script's error); or the write
// itself failed (reported, the script goes on).
enum ScriptSaveResult {
    SCRIPT_SAVED,
    SCRIPT_SAVE_PATH_REFUSED,
    SCRIPT_SAVE_WRITE_FAILED,
};
