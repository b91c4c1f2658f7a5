// The script's sandbox: the io wrappers that open only checked files inside
// the game's folder, text-only load, dofile and loadfile, the package
// searchers (gated network modules, luaLibs) and the reduced debug table.
//
// Lua errors unwind with longjmp (the system's Lua library is C): the C
// functions here keep no object with a destructor alive across a call that
// can raise; texts live in stack buffers.
#include "luaDrivenSandbox.h"

#include "appStartup.h"
#include "luaDrivenFiles.h"
#include "luaDrivenSockets.h"
#include "scriptContext.h"
#include "scriptPaths.h"
#include "utilFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" {
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_ssl_core(lua_State* L);
int luaopen_ssl_context(lua_State* L);
int luaopen_ssl_config(lua_State* L);
int luaopen_ssl_x509(lua_State* L);
}

namespace {

// The modules behind the network question, opened only with permission.
struct GatedModule {
    const char* name;
    lua_CFunction opener;
};
// "socket.core" comes first: luaopen_socket_core_protected opens row 0.
const GatedModule gated_modules[] = {
    {"socket.core", luaopen_socket_core}, {"ssl.core", luaopen_ssl_core}, {"ssl.context", luaopen_ssl_context},
    {"ssl.config", luaopen_ssl_config},   {"ssl.x509", luaopen_ssl_x509},
};
const int GATED_COUNT = (int)(sizeof(gated_modules) / sizeof(gated_modules[0]));

// The library's own io.lines on an open file (its handles' "lines" method) and
// the base library's load. The wrappers call them as C functions on their
// own stack: a Lua call would leave a frame whose function debug.getinfo
// hands to any script code that runs meanwhile (a finaliser, a reader
// function).
lua_CFunction library_file_lines, library_load;

// Checks the name at index 1 and resolves it into path with findScriptFile
// (with findScriptFileForWrite when for_write, so that a script never writes
// into the program's own folders); raises the rule's message for a bad name.
void sandboxPath(lua_State* L, bool for_write, char* path, size_t path_size) {
    size_t length = 0;
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    const char* message = scriptFileNameProblem(name, length, ScriptNameUse::TextIo);
    if (message)
        luaErrorf(L, "%s", message);
    if (for_write)
        findScriptFileForWrite(path, path_size, name);
    else
        findScriptFile(path, path_size, name);
}

// A file the script has open, in the list of the run's open files. The list
// lives outside the state: Lua frees the handles that finalisers make while
// the state closes without finalising them, and their files are closed from
// the list after the close (sandboxCloseLeftFiles).
struct OpenFile {
    FILE* f;
    OpenFile* previous;
    OpenFile* next;
};
OpenFile* open_files;

// A file handle of the sandbox: the io library's handle, then the file's
// place in the list.
struct ScriptFile {
    luaL_Stream stream;
    OpenFile* listed;
};

void unlistFile(OpenFile* file) {
    if (file->previous)
        file->previous->next = file->next;
    else
        open_files = file->next;
    if (file->next)
        file->next->previous = file->previous;
    free(file);
}

// Closes a file handle that pushScriptFile made, as the io library closes its
// own.
int closeScriptFile(lua_State* L) {
    ScriptFile* file = (ScriptFile*)luaL_checkudata(L, 1, LUA_FILEHANDLE);
    unlistFile(file->listed);
    file->listed = nullptr;
    return luaL_fileresult(L, fclose(file->stream.f) == 0, nullptr);
}

// Why an open through scriptOpenInsideGame failed: its refusal of what is not
// a regular file, or the system's reason in errno.
const char* openFailure(bool not_regular) {
    return not_regular ? SCRIPT_PATH_NOT_REGULAR : strerror(errno);
}

// Pushes an io library file handle on path opened with mode through
// scriptOpenInsideGame; raises SCRIPT_PATH_OUTSIDE for a file that a link
// takes out of the game's folder. Null when it is open; else (the closed
// handle pushed, errno set) why it cannot be opened.
const char* pushScriptFile(lua_State* L, const char* path, const char* mode) {
    ScriptFile* file = (ScriptFile*)lua_newuserdata(L, sizeof(ScriptFile));
    file->stream.f = nullptr;
    file->stream.closef = nullptr;  // counts as closed until the file is in
    file->listed = nullptr;
    luaL_setmetatable(L, LUA_FILEHANDLE);
    OpenFile* listed = (OpenFile*)malloc(sizeof(OpenFile));
    if (!listed)
        luaErrorf(L, "not enough memory");
    bool outside = false, not_regular = false;
    file->stream.f = scriptOpenInsideGame(path, mode, false, &outside, &not_regular);
    if (!file->stream.f) {
        free(listed);
        if (outside)
            luaErrorf(L, SCRIPT_PATH_OUTSIDE);
        return openFailure(not_regular);
    }
    *listed = {file->stream.f, nullptr, open_files};
    if (open_files)
        open_files->previous = listed;
    open_files = listed;
    file->listed = listed;
    file->stream.closef = closeScriptFile;
    return nullptr;
}

// Whether mode is one the io library takes: "r", "w" or "a", an optional
// "+", then only "b"s.
bool ioModeValid(const char* mode) {
    if (!mode[0] || !strchr("rwa", mode[0]))
        return false;
    mode += mode[1] == '+' ? 2 : 1;
    return strspn(mode, "b") == strlen(mode);
}

// io.open(name, mode) on the checked and resolved name; a mode that writes
// ("w", "a" or "+") resolves it where writes go. Fails as the io library
// does: nil, "<path>: <reason>" and the error number.
int sandboxOpen(lua_State* L) {
    const char* mode = luaL_optstring(L, 2, "r");
    char path[4200];
    sandboxPath(L, strpbrk(mode, "wa+") != nullptr, path, sizeof(path));
    luaL_argcheck(L, ioModeValid(mode), 2, "invalid mode");
    const char* failure = pushScriptFile(L, path, mode);
    if (!failure)
        return 1;
    int error = errno;
    lua_pushnil(L);
    lua_pushfstring(L, "%s: %s", path, failure);
    lua_pushinteger(L, error);
    return 3;
}

// io.lines(name, ...): the lines iterator of the file's handle, made to close
// the file at its end as the library's io.lines does.
int sandboxLines(lua_State* L) {
    char path[4200];
    sandboxPath(L, false, path, sizeof(path));
    const char* failure = pushScriptFile(L, path, "r");
    if (failure)
        return luaL_error(L, "cannot open file '%s' (%s)", path, failure);
    lua_replace(L, 1);
    library_file_lines(L);
    // Upvalue 3 of the library's iterator: close the file when done.
    lua_pushboolean(L, 1);
    const char* flag = lua_setupvalue(L, -2, 3);
    assertf_util(flag, "the io library's lines iterator has its close flag");
    return 1;
}

int disallow(lua_State* L) {
    luaErrorf(L, SCRIPT_ERR_DISALLOWED);
}

// load(chunk, name, mode, env) with the mode forced to text. The argument
// count is kept: an explicit nil env is not the same as none.
int loadTextOnly(lua_State* L) {
    int n = lua_gettop(L);
    lua_settop(L, n < 4 ? 3 : 4);
    lua_pushstring(L, "t");
    lua_replace(L, 3);
    return library_load(L);
}

// The finaliser of a guarded class's objects: the module's own (upvalue 1),
// then the object takes the class's finalised metatable (upvalue 2), which
// no function of the module accepts and which has no methods. Lua hands a
// finalised object on to the finalisers that run after its own (a table's
// finaliser that holds it, any object at the state's close), and the
// modules' functions would use what their finaliser freed: a call on it
// raises instead.
int guardedFinaliser(lua_State* L) {
    lua_settop(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_setmetatable(L, 1);
    return 0;
}

// The C function at index when it has no upvalues (as the modules register
// theirs): a wrapper may then call it on its own stack, where it shows as no
// frame that script code could take from debug.getinfo. Null otherwise.
lua_CFunction plainCFunction(lua_State* L, int index) {
    lua_CFunction f = lua_tocfunction(L, index);
    if (f && lua_getupvalue(L, index, 1)) {
        lua_pop(L, 1);
        return nullptr;
    }
    return f;
}

// The name of the TLS module's connection class, whose close frees what
// several of its functions then use without a check.
const char* const TLS_CONNECTION = "SSL:Connection";

// A TLS connection's close: the module's close (upvalue 1, a plain C
// function), then the connection takes the closed metatable (upvalue 2),
// whose methods are the class's: every one, and every function of the
// module, refuses it, naming the closed connection (several ended the
// program with SIGSEGV). A closed connection's close returns at once, as the
// module's own close of a closed connection did.
int closeConnection(lua_State* L) {
    if (lua_getmetatable(L, 1) && lua_rawequal(L, -1, lua_upvalueindex(2)))
        return 0;
    lua_settop(L, 1);
    int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_setmetatable(L, 1);
    return results;
}

// A function that makes an object holding a descriptor (a socket, a
// temporary file; its name upvalue 2, the module's function upvalue 1, a
// plain C function called on this stack, so that a finaliser that runs
// meanwhile cannot take it from debug.getinfo): refused while the state
// closes, since Lua frees the objects that finalisers make then without
// finalising them, and the descriptor would stay open for the process's life.
int refusedWhileClosing(lua_State* L) {
    if (scriptContextClosing())
        luaErrorf(L, SCRIPT_ERR_CLOSING, lua_tostring(L, lua_upvalueindex(2)));
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
}

// Wraps the plain C functions named in names of the table at index where in
// refusedWhileClosing; prefix names them in its error.
void refuseWhileClosing(lua_State* L, int where, const char* prefix, std::initializer_list<const char*> names) {
    where = lua_absindex(L, where);
    for (const char* name : names) {
        lua_getfield(L, where, name);
        if (!plainCFunction(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_pushfstring(L, "%s%s", prefix, name);
        lua_pushcclosure(L, refusedWhileClosing, 2);
        lua_setfield(L, where, name);
    }
}

// The registry key of the table that maps every socket descriptor a network
// object of the run reported with getfd, or took with setfd, to that object
// (weak values): the object that may hold it still.
const char descriptor_holders = 0;

// Pushes the table of descriptor_holders, made when there is none yet.
void pushDescriptorHolders(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &descriptor_holders) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &descriptor_holders);
}

// Notes the object at index 1 as the holder of descriptor fd.
void noteHolder(lua_State* L, lua_Integer fd) {
    pushDescriptorHolders(L);
    lua_pushvalue(L, 1);
    lua_rawseti(L, -2, fd);
    lua_pop(L, 1);
}

// Calls plain C function f on the caller's stack as a method of the object
// at index object, with the number fd as its argument when with_fd, and
// leaves the stack as it was: f's first result as an integer (-1 when none).
lua_Integer callOnObject(lua_State* L, lua_CFunction f, int object, bool with_fd, lua_Integer fd) {
    object = lua_absindex(L, object);
    int top = lua_gettop(L), args = with_fd ? 2 : 1;
    lua_pushvalue(L, object);
    if (with_fd)
        lua_pushinteger(L, fd);
    lua_rotate(L, 1, args);
    int results = f(L);
    lua_Integer first = results > 0 && lua_isnumber(L, -results) ? lua_tointeger(L, -results) : -1;
    lua_settop(L, top + args);
    lua_rotate(L, 1, -args);
    lua_settop(L, top);
    return first;
}

int getfdNoting(lua_State* L);
int setfdNoting(lua_State* L);

// The module's own function behind wrapper, the method named name in the
// class metatable at index meta (the wrapper's upvalue 1), or null.
lua_CFunction wrappedIn(lua_State* L, int meta, const char* name, lua_CFunction wrapper) {
    lua_CFunction f = nullptr;
    int top = lua_gettop(L);
    if (lua_getfield(L, meta, "__index") == LUA_TTABLE && lua_getfield(L, -1, name) == LUA_TFUNCTION &&
        lua_tocfunction(L, -1) == wrapper && lua_getupvalue(L, -1, 1))
        f = lua_tocfunction(L, -1);
    lua_settop(L, top);
    return f;
}

// wrappedIn for the class of the object at index object, while the object
// has its class's metatable (a closed TLS connection has another, which the
// module's functions refuse).
lua_CFunction wrappedOf(lua_State* L, int object, const char* name, lua_CFunction wrapper) {
    lua_CFunction f = nullptr;
    int top = lua_gettop(L);
    if (lua_getmetatable(L, object) && lua_getfield(L, -1, "__name") == LUA_TSTRING &&
        luaL_getmetatable(L, lua_tostring(L, -1)) && lua_rawequal(L, -1, -3))
        f = wrappedIn(L, -3, name, wrapper);
    lua_settop(L, top);
    return f;
}

// The descriptor a setfd (object at index 1, descriptor at index 2) gives
// its object: -1 (the invalid descriptor, which lets go of the one held),
// or a socket of the run (socketOfTheRun), which the object that holds it
// lets go of, so that no two objects hold one descriptor (one's close would
// leave the other holding a number the program may open next). Raises for
// any other: a descriptor of the program, or one whose socket the run
// closed.
lua_Integer descriptorToTake(lua_State* L) {
    lua_Number n = luaL_checknumber(L, 2);
    if (n == -1)
        return -1;
    lua_Integer fd = -1;
    if (!lua_numbertointeger(n, &fd) || !socketOfTheRun(fd))
        luaErrorf(L, SCRIPT_ERR_NOT_OWN_SOCKET, lua_tostring(L, 2));
    pushDescriptorHolders(L);
    if (lua_rawgeti(L, -1, fd) == LUA_TUSERDATA && !lua_rawequal(L, -1, 1)) {
        int holder = lua_gettop(L);
        lua_CFunction get = wrappedOf(L, holder, "getfd", getfdNoting);
        if (get && callOnObject(L, get, holder, false, 0) == fd) {
            lua_CFunction set = wrappedOf(L, holder, "setfd", setfdNoting);
            if (!set)
                luaErrorf(L, SCRIPT_ERR_SOCKET_HELD, lua_tostring(L, 2));
            callOnObject(L, set, holder, true, -1);
        }
    }
    lua_pop(L, 2);
    return fd;
}

// A network object's getfd: the module's getfd (upvalue 1, a plain C
// function); the descriptor it reports is noted as the run's, held by the
// object.
int getfdNoting(lua_State* L) {
    lua_settop(L, 1);
    lua_tocfunction(L, lua_upvalueindex(1))(L);
    if (lua_isnumber(L, -1) && lua_tonumber(L, -1) != -1) {
        lua_Integer fd = lua_tointeger(L, -1);
        socketNoteHeld(fd);
        noteHolder(L, fd);
    }
    return 1;
}

// A network object's setfd (the object's own method, or the TLS module's
// function of a connection): the module's setfd (upvalue 1), the object's
// descriptor read first with its class's getfd (upvalue 2), both plain C
// functions. Takes only what descriptorToTake allows. The module replaces
// the descriptor without closing it: the one let go of is noted
// (socketNoteReleased) and closed after the run unless the object that took
// it over closed it by then.
int setfdNoting(lua_State* L) {
    lua_settop(L, 2);
    lua_Integer taken = descriptorToTake(L);
    lua_tocfunction(L, lua_upvalueindex(2))(L);
    lua_Integer before = lua_tointeger(L, -1);
    lua_settop(L, 2);
    int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
    if (before != taken)
        socketNoteReleased(before);
    if (taken != -1)
        noteHolder(L, taken);
    return results;
}

// Pushes a table named "<state> <class>" whose __metatable is the table at
// index shown and whose __index is the value at index methods (none when 0).
void pushStateMetatable(lua_State* L, const char* state, const char* name, int shown, int methods) {
    shown = lua_absindex(L, shown);
    methods = methods ? lua_absindex(L, methods) : 0;
    lua_createtable(L, 0, 3);
    lua_pushfstring(L, "%s %s", state, name);
    lua_setfield(L, -2, "__name");
    lua_pushvalue(L, shown);
    lua_setfield(L, -2, "__metatable");
    if (methods) {
        lua_pushvalue(L, methods);
        lua_setfield(L, -2, "__index");
    }
}

// Guards the class whose metatable is at index meta (registered as name), as
// its module's opener has just written it: its finaliser becomes
// guardedFinaliser, and getmetatable gives scripts, for its objects live,
// finalised or closed, a table with the class's methods as __index (what a
// Lua module may read there) instead of the metatable, whose finaliser would
// free an object under the script. Its methods that make a socket (accept)
// make none while the state closes, its setfd notes the descriptor it lets
// go of, and a TLS connection's close leaves it refusing every use.
void guardClass(lua_State* L, int meta, const char* name) {
    meta = lua_absindex(L, meta);
    lua_getfield(L, meta, "__index");
    int methods = lua_gettop(L);
    lua_createtable(L, 0, 1);
    int shown = lua_gettop(L);
    lua_pushvalue(L, methods);
    lua_setfield(L, shown, "__index");
    lua_getfield(L, meta, "__gc");
    pushStateMetatable(L, "finalised", name, shown, 0);
    lua_pushcclosure(L, guardedFinaliser, 2);
    lua_setfield(L, meta, "__gc");
    if (lua_istable(L, methods)) {
        refuseWhileClosing(L, methods, "", {"accept"});
        lua_getfield(L, methods, "getfd");
        lua_CFunction getfd = plainCFunction(L, -1);
        lua_pop(L, 1);
        lua_getfield(L, methods, "setfd");
        if (getfd && plainCFunction(L, -1)) {
            lua_pushcfunction(L, getfd);
            lua_pushcclosure(L, setfdNoting, 2);
            lua_setfield(L, methods, "setfd");
        } else {
            lua_pop(L, 1);
        }
        if (getfd) {
            lua_pushcfunction(L, getfd);
            lua_pushcclosure(L, getfdNoting, 1);
            lua_setfield(L, methods, "getfd");
        }
        lua_getfield(L, methods, "close");
        if (strcmp(name, TLS_CONNECTION) == 0 && plainCFunction(L, -1)) {
            pushStateMetatable(L, "closed", name, shown, methods);
            lua_pushcclosure(L, closeConnection, 2);
            lua_setfield(L, methods, "close");
        } else {
            lua_pop(L, 1);
        }
    }
    lua_setfield(L, meta, "__metatable");
    lua_pop(L, 1);
}

// The TLS module's create: the module's create (upvalue 1) and setfd
// (upvalue 2), plain C functions. The module leaves a new connection's
// descriptor unset (what its memory held: often 0 or 1, the program's
// standard streams), and its finaliser closes that number, whatever the
// program has open with it: the connection is given the invalid one.
int createWithoutDescriptor(lua_State* L) {
    int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
    if (results >= 1 && lua_type(L, -results) == LUA_TUSERDATA)
        callOnObject(L, lua_tocfunction(L, lua_upvalueindex(2)), -results, true, -1);
    return results;
}

// Wraps the TLS module's create (of the module table at index module) in
// createWithoutDescriptor, and its setfd, which gives a connection its
// descriptor, in setfdNoting with the connection class's own getfd (the
// class is guarded by then).
void guardConnectionDescriptor(lua_State* L, int module) {
    module = lua_absindex(L, module);
    lua_getfield(L, module, "setfd");
    lua_CFunction setfd = plainCFunction(L, -1);
    lua_getfield(L, module, "create");
    lua_CFunction create = plainCFunction(L, -1);
    lua_pop(L, 2);
    luaL_getmetatable(L, TLS_CONNECTION);
    lua_CFunction getfd = lua_istable(L, -1) ? wrappedIn(L, -1, "getfd", getfdNoting) : nullptr;
    lua_pop(L, 1);
    if (!setfd || !getfd)
        return;
    if (create) {
        lua_pushcfunction(L, create);
        lua_pushcfunction(L, setfd);
        lua_pushcclosure(L, createWithoutDescriptor, 2);
        lua_setfield(L, module, "create");
    }
    lua_pushcfunction(L, setfd);
    lua_pushcfunction(L, getfd);
    lua_pushcclosure(L, setfdNoting, 2);
    lua_setfield(L, module, "setfd");
}

// The registry key of the set of the names the registry held before the
// run's first network module opened: every class named since is a network
// module's.
const char names_before_network = 0;

// Pushes the set of names_before_network, made from the names the registry
// holds now when there is none yet.
void pushNamesBeforeNetwork(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &names_before_network) == LUA_TTABLE)
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TSTRING) {
            lua_pushvalue(L, -1);
            lua_pushboolean(L, 1);
            lua_rawset(L, -4);
        }
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &names_before_network);
}

// Guards every class of the network modules (a registered table not in the
// set at index before) whose finaliser is a C function other than
// guardedFinaliser: an opener that runs again writes its classes' finaliser
// and methods anew, into the metatables they already had.
void guardNetworkClasses(lua_State* L, int before) {
    before = lua_absindex(L, before);
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE) {
            lua_pushvalue(L, -2);
            bool network = lua_rawget(L, before) == LUA_TNIL;
            lua_pushliteral(L, "__gc");
            lua_rawget(L, -3);
            lua_CFunction finaliser = lua_tocfunction(L, -1);
            lua_pop(L, 2);
            if (network && finaliser && finaliser != guardedFinaliser)
                guardClass(L, -1, lua_tostring(L, -2));
        }
        lua_pop(L, 1);
    }
}

// Opens gated module index with the caller's arguments when the run has the
// network permission; raises the denial otherwise. The classes of the
// network modules are guarded after every open (guardClass), and the
// sockets' module makes no socket while the state closes
// (refusedWhileClosing).
int openGated(lua_State* L, int index) {
    if (!scriptNetworkPermission())
        luaErrorf(L, SCRIPT_ERR_DENIED);
    pushNamesBeforeNetwork(L);
    int before = lua_gettop(L);
    // No finaliser runs between an opener's writing of its classes and their
    // guard: the collector would finalise their objects unguarded.
    bool collecting = lua_gc(L, LUA_GCISRUNNING, 0) != 0;
    lua_gc(L, LUA_GCSTOP, 0);
    // "ssl.config" lists a table that "ssl.context" registers when it opens,
    // and ends the program when that was not done: the context's opener runs
    // first, its module dropped.
    if (gated_modules[index].opener == luaopen_ssl_config) {
        luaopen_ssl_context(L);
        lua_settop(L, before);
    }
    // Called as a C function, not through Lua: the opener never shows as a
    // frame that script code could take from debug.getinfo. Its results are
    // the top of the stack, above the caller's arguments and the set.
    int results = gated_modules[index].opener(L);
    guardNetworkClasses(L, before);
    if (collecting)
        lua_gc(L, LUA_GCRESTART, 0);
    if (gated_modules[index].opener == luaopen_socket_core && results == 1 && lua_istable(L, -1))
        refuseWhileClosing(L, -1, "socket.", {"tcp", "tcp4", "tcp6", "udp", "udp4", "udp6", "connect"});
    if (gated_modules[index].opener == luaopen_ssl_core && results == 1 && lua_istable(L, -1))
        guardConnectionDescriptor(L, -1);
    return results;
}

// The opener of gated module upvalue 1 (an index into gated_modules).
int gatedOpener(lua_State* L) {
    return openGated(L, (int)lua_tointeger(L, lua_upvalueindex(1)));
}

// The gated opener of module index ("socket.core" has its own name).
void pushGatedOpener(lua_State* L, int index) {
    if (index == 0) {
        lua_pushcfunction(L, luaopen_socket_core_protected);
        return;
    }
    lua_pushinteger(L, index);
    lua_pushcclosure(L, gatedOpener, 1);
}

// Searcher for the gated names, kept in C so that clearing package.preload
// cannot reach their openers without the question.
int gatedSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    for (int i = 0; i < GATED_COUNT; i++)
        if (strcmp(name, gated_modules[i].name) == 0) {
            pushGatedOpener(L, i);
            lua_pushstring(L, ":gated:");
            return 2;
        }
    lua_pushfstring(L, "\n\tno gated module '%s'", name);
    return 1;
}

// Whether a module name is letters, digits, "_" and "-" in components joined
// by single dots.
bool moduleNameIsSafe(const char* name) {
    if (!name[0] || name[0] == '.')
        return false;
    for (const char* p = name; *p; p++) {
        char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (c == '.' && (p[1] == '.' || p[1] == '\0'))
            return false;
        if (!plain && c != '.')
            return false;
    }
    return true;
}

// Searcher of Lua modules in <app_root>/luaLibs: "a.b" is luaLibs/a/b.lua.
// package.path is not consulted.
int luaLibsSearcher(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    if (!moduleNameIsSafe(name)) {
        lua_pushfstring(L, "\n\tno module name '%s' allowed", name);
        return 1;
    }
    char path[4096];
    int n = snprintf(path, sizeof(path), "%s/luaLibs/%s.lua", app_root, name);
    if (n >= (int)sizeof(path)) {
        lua_pushstring(L, "\n\tmodule path too long");
        return 1;
    }
    for (char* p = path + strlen(app_root) + 9; *p && strcmp(p, ".lua") != 0; p++)
        if (*p == '.')
            *p = '/';
    if (!fileExistsRaw(path)) {
        lua_pushfstring(L, "\n\tno file '%s'", path);
        return 1;
    }
    if (luaL_loadfilex(L, path, "t") != LUA_OK)
        luaErrorf(L, SCRIPT_ERR_MODULE_LOAD, name, path, lua_tostring(L, -1));
    lua_pushstring(L, path);
    return 2;
}

// Finds a script file for lsLoadFile and lsDoFile and compiles it (text
// only) as luaL_loadfilex does, from the file checked where it was opened.
// Leaves the chunk or the error on the stack and returns the load status;
// raises for a bad or missing name or a file outside the game's folder.
int loadScriptFile(lua_State* L) {
    size_t length = 0;
    const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tolstring(L, 1, &length) : nullptr;
    const char* message = scriptFileNameProblem(name, length, ScriptNameUse::LoadScript);
    if (message)
        luaErrorf(L, "%s", message);
    char path[4200];
    if (!findGameFile(path, sizeof(path), "scripts", name))
        luaErrorf(L, "%s", path);
    bool outside = false, not_regular = false;
    size_t size = 0;
    char* data = scriptReadInsideGame(path, &size, &outside, &not_regular);
    if (outside)
        luaErrorf(L, SCRIPT_PATH_OUTSIDE);
    if (!data) {
        lua_pushfstring(L, "cannot open %s: %s", path, openFailure(not_regular));
        return LUA_ERRFILE;
    }
    // As luaL_loadfilex: a UTF-8 signature is skipped, and a first line
    // starting with "#" is dropped but for its line end.
    const char* text = data;
    if (size >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        size -= 3;
    }
    if (size && text[0] == '#') {
        const char* end = (const char*)memchr(text, '\n', size);
        size_t skipped = end ? (size_t)(end - text) : size;
        text += skipped;
        size -= skipped;
    }
    lua_pushlstring(L, text, size);
    free(data);
    lua_pushfstring(L, "@%s", path);
    int status = luaL_loadbufferx(L, lua_tostring(L, -2), size, lua_tostring(L, -1), "t");
    lua_replace(L, -3);
    lua_pop(L, 1);
    return status;
}

void setGlobalFunction(lua_State* L, const char* table, const char* field, lua_CFunction f, int upvalues) {
    lua_pushcclosure(L, f, upvalues);
    if (!table) {
        lua_setglobal(L, field);
        return;
    }
    lua_getglobal(L, table);
    lua_insert(L, -2);
    lua_setfield(L, -2, field);
    lua_pop(L, 1);
}

// The C function behind table.field (a global when table is null).
lua_CFunction libraryFunction(lua_State* L, const char* table, const char* field) {
    if (table) {
        lua_getglobal(L, table);
        lua_getfield(L, -1, field);
        lua_remove(L, -2);
    } else {
        lua_getglobal(L, field);
    }
    lua_CFunction f = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    assertf_util(f, "%s is a C function", field);
    return f;
}

void installIoSandbox(lua_State* L) {
    luaL_getmetatable(L, LUA_FILEHANDLE);
    lua_getfield(L, -1, "lines");
    library_file_lines = lua_tocfunction(L, -1);
    lua_pop(L, 2);
    assertf_util(library_file_lines, "file handles have a lines method");
    setGlobalFunction(L, "io", "open", sandboxOpen, 0);
    setGlobalFunction(L, "io", "lines", sandboxLines, 0);
    for (const char* name : {"input", "output", "popen"})
        setGlobalFunction(L, "io", name, disallow, 0);
    lua_getglobal(L, "io");
    refuseWhileClosing(L, -1, "io.", {"tmpfile"});
    lua_pop(L, 1);
}

// package: no native loading, gated names first, then Lua preloads, then
// <app_root>/luaLibs.
void restrictPackage(lua_State* L) {
    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushnil(L);
    lua_setfield(L, -2, "searchpath");
    lua_pushnil(L);
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "searchers");
    lua_rawgeti(L, -1, 1);  // the preload searcher
    lua_newtable(L);
    lua_pushcfunction(L, gatedSearcher);
    lua_rawseti(L, -2, 1);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 2);
    lua_pushcfunction(L, luaLibsSearcher);
    lua_rawseti(L, -2, 3);
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 2);

    char path[4096];
    snprintf(path, sizeof(path), "%s/luaLibs/?.lua", app_root);
    lua_getglobal(L, "package");
    lua_pushstring(L, path);
    lua_setfield(L, -2, "path");
    lua_getfield(L, -1, "preload");
    lua_pushcfunction(L, luaopen_mime_core);
    lua_setfield(L, -2, "mime.core");
    for (int i = 0; i < GATED_COUNT; i++) {
        pushGatedOpener(L, i);
        lua_setfield(L, -2, gated_modules[i].name);
    }
    lua_pop(L, 2);
}

// debug keeps traceback and getinfo only.
void restrictDebug(lua_State* L) {
    lua_getglobal(L, "debug");
    lua_newtable(L);
    for (const char* name : {"traceback", "getinfo"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_setglobal(L, "debug");
    lua_pop(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getglobal(L, "debug");
    lua_setfield(L, -2, "debug");
    lua_pop(L, 2);
}

}  // namespace

void sandboxCloseLeftFiles() {
    while (open_files) {
        fclose(open_files->f);
        unlistFile(open_files);
    }
    socketCloseReleased();
}

int luaopen_socket_core_protected(lua_State* L) {
    return openGated(L, 0);
}

void loadAppropriateLibs() {
    lua_State* L = scriptLuaState();
    // clang-format off
    const luaL_Reg libraries[] = {
        {"", luaopen_base},          {"package", luaopen_package}, {"table", luaopen_table},
        {"io", luaopen_io},          {"string", luaopen_string},   {"math", luaopen_math},
        {"debug", luaopen_debug},
    };
    // clang-format on
    for (const luaL_Reg& library : libraries) {
        luaL_requiref(L, library.name, library.func, 1);
        lua_pop(L, 1);
    }
    restrictPackage(L);
    restrictDebug(L);
    library_load = libraryFunction(L, nullptr, "load");
    setGlobalFunction(L, nullptr, "load", loadTextOnly, 0);
    installIoSandbox(L);
}

void overrideFileIO() {
    lua_State* L = scriptLuaState();
    lua_getglobal(L, "lsLoadFile");
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "lsDoFile");
    lua_setglobal(L, "dofile");
}

int lsLoadFile(lua_State* L) {
    lua_settop(L, 1);
    loadScriptFile(L);
    return 1;
}

int lsDoFile(lua_State* L) {
    lua_settop(L, 1);
    if (loadScriptFile(L) != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}
