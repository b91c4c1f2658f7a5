// The scripts' TCP server and its three scripting functions.
#include "luaNet.h"

#include "Settings.h"
#include "TarnNet.h"
#include "luaDrivenQuit.h"
#include "luaDrivenRegister.h"
#include "scriptApiArgs.h"
#include "scriptContext.h"

#include "utilArray.h"
#include "utilSystem.h"

#include <algorithm>
#include <cstring>

namespace {

TarnNetServer* server;
// Set by lsServerListen, cleared at the end of every run.
bool listen_flag;
// The port the server listens on (tests choose another).
int server_port = SCRIPT_SERVER_PORT;
// Milliseconds between two polls of the server while a script waits for an
// event: the longest an event waits to be returned.
const u64 SERVER_POLL_MS = 5;

const luaL_Reg server_functions[] = {
    {"lsServerListen", lsServerListen},
    {"lsServerGetNextEvent", lsServerGetNextEvent},
    {"lsServerSend", lsServerSend},
    {nullptr, nullptr},
};

void setField(lua_State* L, const char* key, const char* text) {
    lua_pushstring(L, text);
    lua_setfield(L, -2, key);
}

void setField(lua_State* L, const char* key, lua_Integer value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

// The event as a script sees it: ip, client, type, cmd (data only), data (a
// payload of at least one byte, up to its first NUL).
void pushEvent(lua_State* L, TarnNetEvent* event) {
    lua_newtable(L);
    setField(L, "ip", event->link->getAddr());
    setField(L, "client", (lua_Integer)event->link->id);
    switch (event->type) {
    case TNET_EVENT_DISCONNECT: setField(L, "type", "disconnect"); break;
    case TNET_EVENT_DATA:
        setField(L, "type", "data");
        setField(L, "cmd", (lua_Integer)event->id);
        break;
    case TNET_EVENT_CONNECT: setField(L, "type", "connect"); break;
    }
    if (event->size > 0 && event->data)
        setField(L, "data", event->data);
}

// length is at most TNET_MAX_PAYLOAD (checked by the caller).
void sendTo(TarnNetLink* link, int cmd, const char* text, size_t length) {
    if (link->isConnected())
        link->sendRaw(cmd, text, (int)length);
}

}  // namespace

void (*server_wait_hook)();

int lsServerListen(lua_State* L) {
    bool any_interface = settings.script_server_any_interface != 0;
    if (any_interface && !scriptNetworkPermission())
        luaErrorf(L, SCRIPT_ERR_DENIED);
    listen_flag = true;
    if (!server) {
        server = new TarnNetServer();
        server->setMaxLinks(SCRIPT_SERVER_MAX_LINKS);
    }
    // A change of the setting takes effect at the next listen; links stay.
    if (server->getPort() && server->loopback_only == any_interface)
        server->stopListening();
    if (!server->getPort()) {
        server->loopback_only = !any_interface;
        if (server->startListening(server_port) == 0)
            printf_wrapped("TCP Server listening on port %d\n", server->getPort());
        else
            printf_wrapped("TCP Server could not listen on port %d\n", server_port);
    }
    lua_pushboolean(L, server->getPort() != 0);
    return 1;
}

int lsServerGetNextEvent(lua_State* L) {
    if (!listen_flag)
        luaErrorf(L, SCRIPT_ERR_SERVER_NOT_LISTENING, "lsServerGetNextEvent");
    int wait = argInt(L, 1);
    u64 end = timeGetMS() + (wait < 0 ? 0u : (u64)wait);
    TarnNetEvent* event = server->getNextEvent(0);
    if (!event && wait > 0 && server_wait_hook)
        server_wait_hook();
    // Nothing pending: polls in short slices of the quit-aware wait, so that
    // an event ends the wait when it comes and a quit request ends it at once.
    while (!event) {
        u64 now = timeGetMS();
        if (now >= end || !scriptWait(std::min(end - now, SERVER_POLL_MS))) {
            lua_pushnil(L);
            return 1;
        }
        event = server->getNextEvent(0);
    }
    pushEvent(L, event);
    tarnNetEventDestroy(event);
    return 1;
}

int lsServerSend(lua_State* L) {
    if (!listen_flag)
        luaErrorf(L, SCRIPT_ERR_SERVER_NOT_LISTENING, "lsServerSend");
    int client = argInt(L, 1);
    int cmd = argInt(L, 2);
    size_t length = 0;
    // A receiver drops a link that announces more than one message can carry.
    static_assert(SCRIPT_TEXT_MAX <= TNET_MAX_PAYLOAD, "a script's text fits in one message");
    const char* text = argTextLimited(L, 3, "lsServerSend", &length);
    if (!text)
        luaErrorf(L, SCRIPT_ERR_SERVER_NOT_TEXT);
    if (client == -1) {
        TarnNetLink** links = server->getLinkList();
        for (int i = 0; i < _arrayGetSize(&links); i++)
            sendTo(links[i], cmd, text, length);
        return 0;
    }
    TarnNetLink* link = server->getLink(client);
    if (!link)
        luaErrorf(L, SCRIPT_ERR_SERVER_NO_CLIENT, client);
    sendTo(link, cmd, text, length);
    return 0;
}

void luaNetAutoLuaRegisterFuncs(lua_State* L) {
    scriptApiRegisterList(L, server_functions);
}

void luaNetCleanup(lua_State*) {
    listen_flag = false;
}

void luaNetSetPort(int port) {
    server_port = port;
}

int luaNetListeningPort() {
    return server ? server->getPort() : 0;
}

void luaNetFlushMessages() {
    if (!server)
        return;
    while (TarnNetEvent* event = server->getNextEvent(0))
        tarnNetEventDestroy(event);
}
