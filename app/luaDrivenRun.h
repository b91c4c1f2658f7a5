// A script run: a fresh sandboxed Lua state, the script's file and its doit
// function called inside one host frame, the frame step scripts call in their
// own loops, and the clean-up. One script runs at a time, in the one Lua state
// held here. Main thread only.
//
// The sandbox: files only through io.open and io.lines on ".txt" names inside
// the current game's folder (or games/common/), Lua text only (no precompiled
// chunks, no native modules), require only from <app_root>/luaLibs, a debug
// table with traceback and getinfo alone, and one network question per run
// before the socket and TLS modules open.
#pragma once

#include "scriptContext.h"

#include <lua.hpp>

struct SDL_Window;

// Runs the chosen script (its path relative to games/<game>/scripts of the current game) from start to end, inside this call. On return the host shows the script tree (host state 2).
void luaDrivenRunScript(const char* script);

// Creates the script's Lua state with libraries, preloads, library path, io
// sandbox, the scripting API, the server functions and the file overrides;
// drops the server's queued events and clears the run's network answer. Needs
// no window. There must be no script state yet (check). Returns the state,
// which scriptLuaState() also gives until scriptLuaStateClose.
//
// Quitting (the window's close, SIGTERM) also ends a script that takes no
// frame steps: a hook raises an error in its code once it has taken no step
// for half a second after the request, and a watchdog ends the program with
// status 0 when the run still goes on without steps a second after it.
lua_State* scriptLuaStateCreate();
// Ends the run's server use and closes the state. Finalisers that run while it
// closes get errors from the frame and drawing functions. A close that has not
// ended a second after it began (a finaliser that does not end, where no quit
// request can be seen) ends the program with status 0 and a message. Nothing
// when there is no state.
void scriptLuaStateClose();

// The box that asks the network question of scriptNetworkPermission; null
// restores the engine's modal message box. The program sets the engine's
// question box at its start (one that takes no answer in its first second);
// tests record or answer the question with their own. Returns the chosen
// button's bit.
typedef int (*ScriptQuestionBox)(const char* title, const char* text, int buttons, float scale);
void scriptSetQuestionBox(ScriptQuestionBox box);

// The preload opener of "socket.core": LuaSocket's opener behind the network
// question; raises "Request to load library denied" without permission.
int luaopen_socket_core_protected(lua_State* L);
// Opens the libraries, installs the preloads, the library path and the io
// sandbox in the script's state (part of scriptLuaStateCreate).
void loadAppropriateLibs();
// Sets loadfile and dofile to lsLoadFile and lsDoFile in the script's state.
void overrideFileIO();

// lsLoadFile(name): the compiled chunk of a script file, or the compile error
// message as the only result. lsDoFile(name): runs it and returns its results;
// errors are raised again. Both find the name in games/<game>/scripts,
// games/common/scripts, games/<game>, games/common, and take Lua text only.
int lsLoadFile(lua_State* L);
int lsDoFile(lua_State* L);
// The frame step: ends the process (status 0) when quitting was requested at
// this step and the previous one; renders the frame, begins the next, sets
// lsScreenX and lsScreenY and keeps the window on top when wished.
int lsDoFrame(lua_State* L);
// The second half of the frame step alone (frame begin and the two globals),
// and the first (render) alone.
void lsBeginFrame(lua_State* L);
void lsEndFrame(lua_State* L);
// Waits until the window system has handed the program's window all input
// sent to it so far (Linux: a round trip to SDL's X display; Windows: nothing,
// the input already sits in the thread's queue that SDL reads). window is not
// null.
void waitForWindowInput(SDL_Window* window);
// Installs, once and only after the window system's own handler is in place,
// a watch on the system's requests to end the program (Linux: SIGTERM and
// SIGINT, passed on to the handler that was there before; Windows: nothing,
// the window's close is the request there). Called at every state creation.
void scriptWatchTermination();
// Whether such a request arrived since the watch was installed (any thread).
bool scriptTerminationRequested();
