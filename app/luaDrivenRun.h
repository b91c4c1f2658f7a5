// A script run: a fresh sandboxed Lua state, the script's file and its doit
// function called inside one host frame, the frame step scripts call in their
// own loops, and the clean-up. One script runs at a time, in the one Lua state
// held here. Main thread only. The sandbox the state gets is in
// luaDrivenSandbox.h, how a run stops in luaDrivenQuit.h; one network question
// per run is asked here before the socket and TLS modules open.
#pragma once

#include "scriptContext.h"

#include <lua.hpp>

struct SDL_Window;

// Runs the chosen script (its path relative to games/<game>/scripts of the current game) from start to end, inside this call. On return the host shows the script tree (host state 2).
void luaDrivenRunScript(const char* script);

// Creates the script's Lua state with libraries, preloads, library path, io
// sandbox, the scripting API, the server functions and the file overrides
// (collectgarbage collects nothing while the state closes, see below);
// drops the server's queued events and clears the run's network answer. Needs
// no window. There must be no script state yet (check). Returns the state,
// which scriptLuaState() also gives until scriptLuaStateClose. The run's quit
// watch (luaDrivenQuit.h) starts with it.
lua_State* scriptLuaStateCreate();
// Ends the run's server use and closes the state, then lets go of every key
// and button the script left held (releaseHeldInput). Finalisers that run
// while it closes get errors from the frame and drawing functions, and their
// collectgarbage("collect"), ("step") and ("restart") do nothing: the close
// frees everything, and Lua's collector, driven on from a finaliser during
// the close, may never end its cycle. Finalisers that have not ended a second
// after the close began (one that does not end, where no quit request can be
// seen) end the program with status 0 and a message; freeing the heap after
// them takes the time it needs. Nothing when there is no state.
void scriptLuaStateClose();

// The box that asks the network question of scriptNetworkPermission; null
// restores the default, the engine's question box, which takes no answer in
// its first second on screen, so a key meant for something else cannot grant
// the rights. Tests record or answer the question with their own. Returns the
// chosen button's bit.
typedef int (*ScriptQuestionBox)(const char* title, const char* text, int buttons, float scale);
void scriptSetQuestionBox(ScriptQuestionBox box);

// The frame step: lets go of what the script holds when quitting is
// requested, and ends the process (status 0) when it was requested at this
// step and the previous one; renders the frame, begins the next, sets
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
