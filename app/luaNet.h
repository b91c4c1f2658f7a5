// The scripts' TCP server: one server per process on port 3007 that scripts
// start with lsServerListen and poll with lsServerGetNextEvent, answering with
// lsServerSend. It listens on 127.0.0.1 unless the setting
// script_server_any_interface opens every interface (and then only with the
// run's network permission); it keeps at most 16 links. The server lives until
// the process ends; every run must call lsServerListen before using it. Main
// thread only.
#pragma once

#include <lua.hpp>

// The port the server listens on.
#define SCRIPT_SERVER_PORT 3007
// Most links the server keeps (queued, pending and connected); more are
// closed at once.
#define SCRIPT_SERVER_MAX_LINKS 16

// lsServerListen() -> true when the server listens, false when it could not
// (the port is held by another program); allows the other two in this run
// either way. Creates the server on the first call and starts listening when
// it is not (a failed start prints "TCP Server could not listen on port 3007"
// and is tried again next call).
int lsServerListen(lua_State* L);
// lsServerGetNextEvent(wait ms) -> {ip, client, type, cmd, data} or nil:
// when nothing is pending, waits for the next event at most wait ms (a
// negative wait counts as 0) and returns it as soon as it comes; a quit
// request ends the wait at once with nil.
int lsServerGetNextEvent(lua_State* L);
// lsServerSend(client, cmd, text): one data message to client (-1: every
// link); the text's bytes are sent whole, NUL bytes included. A text longer
// than a script's text may be (SCRIPT_TEXT_MAX, 1,048,576 bytes, what one
// message carries) raises ":lsServerSend text of <n> bytes is longer than
// the limit of 1048576 bytes".
int lsServerSend(lua_State* L);

// Registers the three functions as globals of L.
void luaNetAutoLuaRegisterFuncs(lua_State* L);
// Ends the run's use: the next run must listen again. Links stay open.
void luaNetCleanup(lua_State* L);
// The port the server starts listening on from now on (SCRIPT_SERVER_PORT
// unless changed; 0 lets the system choose). For tests, which must not depend
// on port 3007 being free; a server already listening keeps its port.
void luaNetSetPort(int port);
// The port the server listens on; 0 when it does not.
int luaNetListeningPort();
// Drops every event queued since the last run (nothing without a server).
void luaNetFlushMessages();
// Called, when set, once by lsServerGetNextEvent when it found nothing pending
// and begins to wait: tests send their event from there.
extern void (*server_wait_hook)();
