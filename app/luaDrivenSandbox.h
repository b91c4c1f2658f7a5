// The script's sandbox: files only through io.open and io.lines on ".txt"
// names inside the current game's folder (or games/common/), Lua text only
// (no precompiled chunks, no native modules), require only from
// <app_root>/luaLibs, a debug table with traceback and getinfo alone, and the
// socket and TLS modules only behind the run's network question. Main thread
// only.
#pragma once

#include <lua.hpp>

// The preload opener of "socket.core": LuaSocket's opener behind the network
// question; raises "Request to load library denied" without permission.
int luaopen_socket_core_protected(lua_State* L);
// Opens the libraries, installs the preloads, the library path and the io
// sandbox in the script's state (part of scriptLuaStateCreate).
void loadAppropriateLibs();
// Closes every file the script's io.open and io.lines opened that is still
// open once its state has closed (Lua frees the handles that finalisers make
// while the state closes without finalising them), and every socket that a
// network object let go of with setfd and no object closed
// (socketCloseReleased). Called after the close.
void sandboxCloseLeftFiles();
// Sets loadfile and dofile to lsLoadFile and lsDoFile in the script's state.
void overrideFileIO();

// lsLoadFile(name): the compiled chunk of a script file, or the compile error
// message as the only result. lsDoFile(name): runs it and returns its results;
// errors are raised again. Both find the name in games/<game>/scripts,
// games/common/scripts, games/<game>, games/common, and take Lua text only.
int lsLoadFile(lua_State* L);
int lsDoFile(lua_State* L);
