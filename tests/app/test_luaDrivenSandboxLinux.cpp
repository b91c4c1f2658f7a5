// The native module of the sandbox test: loading it through the dynamic loader
// leaves its marker file, so that the sandbox test's check that no script
// left the marker shows that no script loaded it. The descriptors a run's
// files leave, counted in /proc, and network objects used after their
// finaliser in the built program.
#include "testPaths.h"
#include "appStartup.h"
#include "luaDriven.h"
#include "luaDrivenRun.h"
#include "networkObjectCases.h"
#include "programTestSupport.h"
#include "scriptStateFixture.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

TEST(SandboxMarkerModule, LoadingTheModuleLeavesTheMarker) {
    TempDir work;
    ASSERT_FALSE(work.path.empty());
    std::string marker = work.file("marker");
    setenv("PICKWELL_MARKER_FILE", marker.c_str(), 1);
    ASSERT_FALSE(std::filesystem::exists(marker));
    void* module = dlopen(testBinaryPath("/tests/markerModule/markerModule.so").c_str(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    EXPECT_TRUE(std::filesystem::exists(marker));
    dlclose(module);
    unsetenv("PICKWELL_MARKER_FILE");
}

// The process's open descriptors.
int openDescriptors() {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        n++;
    }
    return n;
}

// The ways a run leaves descriptors open, each run with N set: files and
// sockets made by finalisers while the state closes (Lua frees those objects
// without finalising them), by whichever function makes them, and sockets
// that let go of their descriptor with setfd.
struct LeakRow {
    const char* name;
    const char* code;
};
const LeakRow LEAK_ROWS[] = {
    {"io.open in the last finaliser",
     "keep = setmetatable({}, {__gc = function() for i = 1, N do io.open('f.txt') end end})"},
    {"io.open and io.lines left open in the last finaliser",
     "keep = setmetatable({}, {__gc = function()\n"
     "  local kept = {} for i = 1, N do kept[i] = io.open('f.txt') end\n"
     "  for line in io.lines('f.txt') do break end end})"},
    {"io.tmpfile in the last finaliser",
     "keep = setmetatable({}, {__gc = function() local kept = {} for i = 1, N do kept[i] = pcall(io.tmpfile) end "
     "end})"},
    {"sockets tried in the last finaliser",
     "local socket = require('socket.core')\n"
     "keep = setmetatable({}, {__gc = function() for i = 1, N do pcall(socket.tcp4) end end})"},
    {"socket.connect in the last finaliser",
     "local socket = require('socket.core')\n"
     "server = assert(socket.tcp4()) assert(server:bind('127.0.0.1', 0)) assert(server:listen(512))\n"
     "local ip, port = server:getsockname()\n"
     "keep = setmetatable({}, {__gc = function() for i = 1, N do pcall(socket.connect, ip, port) end end})"},
    {"accept of a plain socket's methods in the last finaliser",
     "local socket = require('socket.core')\n"
     "server = assert(socket.tcp4()) assert(server:bind('127.0.0.1', 0)) assert(server:listen(512))\n"
     "server:settimeout(0)\n"
     // The links wait in the server's queue, their client's end closed.
     "for i = 1, N do local c = assert(socket.tcp4()) assert(c:connect(server:getsockname())) c:close() end\n"
     "local accept = getmetatable(assert(socket.tcp4())).__index.accept\n"
     "keep = setmetatable({}, {__gc = function() for i = 1, N do pcall(accept, server) end end})"},
    {"setfd(-1) on sockets and on a TLS connection during the run",
     "local socket, core = require('socket.core'), require('ssl.core')\n"
     "local ctx = require('ssl.context') local c = ctx.create('tlsv1_2') ctx.setmode(c, 'client')\n"
     "for i = 1, N do\n"
     "  assert(socket.tcp4()):setfd(-1) assert(socket.udp4()):setfd(-1)\n"
     "  local s, t = core.create(c), assert(socket.tcp4())\n"
     "  core.setfd(s, t:getfd()) t:setfd(core.SOCKET_INVALID) core.setfd(s, core.SOCKET_INVALID)\n"
     "end"},
    {"files left open by the run and by finalisers of its collections",
     "for i = 1, N do keep = io.open('f.txt') end\n"
     "setmetatable({}, {__gc = function() opened = io.open('f.txt') end}) collectgarbage()"},
};

// The inode of descriptor fd, 0 when it is not open.
ino_t inodeOf(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// The program's own descriptors, opened while a run goes on (as the program
// opens images and its server's links meanwhile): programFile() and
// programSocket() return the number of a new file or socket (one end of a
// pair), each noted with its inode.
struct ProgramDescriptor {
    int fd;
    ino_t inode;
};
std::vector<ProgramDescriptor> program_descriptors;
int noteProgramDescriptor(lua_State* L, int fd) {
    program_descriptors.push_back({fd, inodeOf(fd)});
    lua_pushinteger(L, fd);
    return 1;
}
int programFile(lua_State* L) {
    return noteProgramDescriptor(L, open("/dev/null", O_RDONLY | O_CLOEXEC));
}
int programSocket(lua_State* L) {
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return luaL_error(L, "no socket pair");
    close(pair[1]);
    return noteProgramDescriptor(L, pair[0]);
}

// Every descriptor the program opened during the run is still open and still
// the file it was; closes them all.
void expectProgramDescriptorsKept() {
    for (const ProgramDescriptor& d : program_descriptors) {
        EXPECT_EQ(inodeOf(d.fd), d.inode) << "the program's descriptor " << d.fd << " was closed or is another file";
        close(d.fd);
    }
    program_descriptors.clear();
}

// Files a run opens and never closes leave no descriptor once its state has
// closed, also those a finaliser opens while the state closes, which Lua
// frees without finalising them (3,000 of them left the program at its
// limit of descriptors, and then no script loaded until a restart); a
// finaliser makes no socket and no temporary file then. The rows open 300
// files: the close's finalisers have a second, which 3,000 opens outlast
// under the sanitizers on a loaded machine. A descriptor that a TLS
// connection took over from its socket stays its own, one that it closed is
// not closed again when the program's own file has its number by then.
TEST(SandboxFiles, ARunLeavesNoDescriptorOpen) {
    TempDir work{TempDir::ENTER};
    ASSERT_FALSE(work.path.empty());
    luaDrivenInitGame("G");
    strcpy(app_root, ".");
    work.write("games/G/f.txt", "a line\n");
    // The network question answered Yes.
    scriptSetQuestionBox([](const char*, const char*, int, float) { return 2; });
    ScriptStateFixture script;
    for (const LeakRow& row : LEAK_ROWS) {
        SCOPED_TRACE(row.name);
        int before = openDescriptors();
        lua_State* L = script.open();
        lua_pushinteger(L, strstr(row.name, "io.open in") ? 300 : 20);
        lua_setglobal(L, "N");
        EXPECT_EQ(luaL_dostring(L, row.code), LUA_OK) << lua_tostring(L, -1);
        script.close();
        EXPECT_EQ(openDescriptors(), before);
    }

    lua_State* L = script.open();
    lua_register(L, "programFile", programFile);
    EXPECT_EQ(luaL_dostring(L,
                            "local socket, core = require('socket.core'), require('ssl.core')\n"
                            "local ctx = require('ssl.context') local c = ctx.create('tlsv1_2')\n"
                            "ctx.setmode(c, 'client') local s, t = core.create(c), assert(socket.tcp4())\n"
                            "local fd = t:getfd() core.setfd(s, fd) t:setfd(core.SOCKET_INVALID)\n"
                            "assert(s:getfd() == fd) s:close()\n"
                            "assert(programFile() == fd, 'the number was not taken again')\n"),
              LUA_OK)
        << lua_tostring(L, -1);
    script.close();
    EXPECT_EQ(program_descriptors.size(), 1u);
    expectProgramDescriptorsKept();
    scriptSetQuestionBox(nullptr);
}

// A network object's setfd takes no descriptor of the program: not its files
// or sockets by number, nor the number of a socket the script closed that
// the program opened next; a TLS connection made and dropped closes none
// (its module left its descriptor unset). A descriptor moves between the
// script's own objects (so that one's close never leaves the other holding a
// number the program opens next), also into a TLS connection as the TLS
// module's own wrapping does, but not out of one, whose class cannot let go
// of it. Each row runs with the network question answered Yes; after it,
// every descriptor the program opened, and its standard ones, is still open
// and still what it was.
TEST(SandboxFiles, ANetworkObjectTakesNoDescriptorOfTheProgram) {
    const std::string start =
        "local socket, core = require('socket.core'), require('ssl.core')\n"
        "local ctx = require('ssl.context') local c = ctx.create('tlsv1_2') ctx.setmode(c, 'client')\n"
        "local function tcp() return assert(socket.tcp4()) end\n";
    const char* const not_own = "is no socket of this script";
    struct Row {
        const char* name;
        const char* code;
        const char* refusal;  // what the error says, or null when the run ends without one
    } rows[] = {
        {"the program's file by its number", "tcp():setfd(programFile())", not_own},
        {"the program's socket by its number", "tcp():setfd(programSocket())", not_own},
        {"the program's socket, to a UDP object", "assert(socket.udp4()):setfd(programSocket())", not_own},
        {"the program's socket, to a TLS connection", "core.setfd(core.create(c), programSocket())", not_own},
        {"standard error by its number", "tcp():setfd(2)", not_own},
        {"the number of a socket the script closed, now the program's",
         "local t = tcp() local fd = t:getfd() t:close() assert(programSocket() == fd) tcp():setfd(fd)", not_own},
        {"a socket out of a TLS connection",
         "local s, t = core.create(c), tcp() core.setfd(s, t:getfd()) t:setfd(core.SOCKET_INVALID)\n"
         "tcp():setfd(s:getfd())",
         "is held by a TLS connection"},
        {"the number of a TLS connection's socket, taken after its close by the script's next socket",
         "local s, t = core.create(c), tcp() local fd = t:getfd() core.setfd(s, fd) t:setfd(core.SOCKET_INVALID)\n"
         "s:close() local u = tcp() u:setfd(-1) local v = tcp() v:setfd(fd) v:close() programSocket()",
         nullptr},
        {"a TLS connection made and dropped", "local p = programSocket() core.create(c) collectgarbage()", nullptr},
        {"a socket moved between two objects, both closed while the program opens the number",
         "local a, b = tcp(), tcp() local fd = b:getfd() a:setfd(fd) assert(b:getfd() == -1, 'b still holds it')\n"
         "a:close() assert(programSocket() == fd) b:close()",
         nullptr},
        {"a socket moved on again",
         "local a, b, c = tcp(), tcp(), tcp() local fd = b:getfd() a:setfd(fd) c:setfd(fd)\n"
         "assert(a:getfd() == -1, 'a still holds it') c:close() assert(programSocket() == fd) a:close()",
         nullptr},
        {"a socket let go of and taken again",
         "local t = tcp() local fd = t:getfd() t:setfd(-1) local u = tcp() u:setfd(fd) assert(u:getfd() == fd)\n"
         "u:close() programSocket()",
         nullptr},
        {"a socket wrapped in a TLS connection",
         "local s, t = core.create(c), tcp() core.setfd(s, t:getfd()) t:setfd(core.SOCKET_INVALID)\n"
         "local fd = s:getfd() s:close() assert(programSocket() == fd) t:close()",
         nullptr},
    };
    TempDir work{TempDir::ENTER};
    ASSERT_FALSE(work.path.empty());
    luaDrivenInitGame("G");
    strcpy(app_root, ".");
    scriptSetQuestionBox([](const char*, const char*, int, float) { return 2; });
    ScriptStateFixture script;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ino_t standard[] = {inodeOf(0), inodeOf(1), inodeOf(2)};
        lua_State* L = script.open();
        lua_register(L, "programFile", programFile);
        lua_register(L, "programSocket", programSocket);
        int status = luaL_dostring(L, (start + row.code).c_str());
        std::string error = status == LUA_OK ? "" : lua_tostring(L, -1);
        script.close();
        if (row.refusal) {
            EXPECT_NE(error.find(row.refusal), std::string::npos) << "error: " << error;
        } else {
            EXPECT_EQ(error, "");
        }
        for (int fd = 0; fd <= 2; fd++) {
            EXPECT_EQ(inodeOf(fd), standard[fd]) << "the program's descriptor " << fd;
        }
        expectProgramDescriptorsKept();
    }
    scriptSetQuestionBox(nullptr);
}

// The child's part of the next test: under a limit of 256 descriptors, three
// runs of the leak row PICKWELL_LOW_LIMIT_ROW with N = 100, the count of
// descriptors they left, then a run that loads a script file. Runs only when
// the parent test starts it.
TEST(SandboxFiles, ChildUnderALowDescriptorLimit) {
    const char* row = getenv("PICKWELL_LOW_LIMIT_ROW");
    if (!row)
        GTEST_SKIP() << "runs as the child of TheNextScriptLoadsUnderALowDescriptorLimit";
    const int LIMIT = 256;
    rlimit limit{LIMIT, LIMIT};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    // Counted without opening one, which the leaks may leave none for.
    auto openDescriptors = [&] {
        int n = 0;
        for (int fd = 0; fd < LIMIT; fd++)
            n += fcntl(fd, F_GETFD) != -1;
        return n;
    };
    TempDir work{TempDir::ENTER};
    ASSERT_FALSE(work.path.empty());
    luaDrivenInitGame("G");
    strcpy(app_root, ".");
    work.write("games/G/f.txt", "a line\n");
    work.write("games/G/scripts/next.lua", "return 'the next script ran'");
    scriptSetQuestionBox([](const char*, const char*, int, float) { return 2; });
    ScriptStateFixture script;
    int before = openDescriptors();
    for (int run = 0; run < 3; run++) {
        lua_State* L = script.open();
        lua_pushinteger(L, 100);
        lua_setglobal(L, "N");
        // A run may fail for the descriptors it holds itself; what counts is after it.
        luaL_dostring(L, LEAK_ROWS[atoi(row)].code);
        script.close();
    }
    printf("descriptors left: %d\n", openDescriptors() - before);
    lua_State* L = script.open();
    luaL_dostring(L, "local ok, m = pcall(dofile, 'next.lua') return tostring(m)");
    printf("next script: %s\n", lua_tostring(L, -1));
    fflush(stdout);
    script.close();
    scriptSetQuestionBox(nullptr);
}

// Starts this test program's case filter with PICKWELL_LOW_LIMIT_ROW=row and
// returns what it printed, with how it ended when that was not status 0.
std::string runLowLimitChild(const char* filter, int row) {
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string option = std::string("--gtest_filter=") + filter;
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(option.c_str()), nullptr};
    setenv("PICKWELL_LOW_LIMIT_ROW", std::to_string(row).c_str(), 1);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
    unsetenv("PICKWELL_LOW_LIMIT_ROW");
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return "no child";
    }
    // A guard against a child that hangs, not a duration the row checks.
    std::string text;
    u64 deadline = timeGetMS() + 120000;
    while (timeGetMS() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buf[512];
        ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n <= 0)
            break;
        text.append(buf, (size_t)n);
    }
    close(fds[0]);
    int status = 0;
    if (!srtest::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return text + " (the child did not end)";
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return text + " (the child ended with status " + std::to_string(status) + ")";
    return text;
}

// An operator's view of the same: a program whose descriptors are limited to
// 256 runs a script that leaves descriptors three times, each way: none is
// left, and the next script loads (the descriptors left made every later
// script fail to load until a restart).
TEST(SandboxFiles, TheNextScriptLoadsUnderALowDescriptorLimit) {
    for (int row = 0; row < (int)(sizeof(LEAK_ROWS) / sizeof(LEAK_ROWS[0])); row++) {
        SCOPED_TRACE(LEAK_ROWS[row].name);
        std::string out = runLowLimitChild("SandboxFiles.ChildUnderALowDescriptorLimit", row);
        EXPECT_NE(out.find("descriptors left: 0\n"), std::string::npos) << out;
        EXPECT_NE(out.find("next script: the next script ran\n"), std::string::npos) << out;
    }
}

// The descriptors of process pid that lead to path.
int descriptorsOn(pid_t pid, const std::string& path) {
    int n = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        n += !error && target == path;
    }
    return n;
}

// A script author's run in the program (-run), the network question answered
// Yes with the keyboard: at the run's end every network object is finalised
// before the table whose finaliser uses it (made before it), also after each
// way of opening a module once more, a context held in a global is used by a
// finaliser, and a last finaliser opens 300 files (see above); during the run
// a closed TLS connection is used every way, and a handshake is tried again
// after its close. Each use raises an error that the script prints (the
// program crashed with SIGSEGV), the run ends, the program goes on and quits
// with status 0 at SIGTERM, holding no descriptor of the files.
TEST(SandboxProgram, NetworkObjectsAfterTheirFinaliserAndFilesAtTheCloseInAScriptRun) {
    srtest::ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/G/f.txt", "a line\n");
    std::string script = std::string("PEM = [[") + TEST_CERTIFICATE +
                         "]]\n"
                         "function doit()\n"
                         "  files = setmetatable({}, {__gc = function()\n"
                         "    for i = 1, 300 do io.open('f.txt') end print('files opened') end})\n"
                         "  print('asking for the network')\n" +
                         NETWORK_MAKERS +
                         "  print('network modules in')\n"
                         "  keep = {}\n";
    // Each line the script prints: its label, and a part of what follows.
    std::vector<std::pair<std::string, std::string>> lines;
    // A finaliser that prints label and what call on its object o raised.
    auto useAfterFinaliser = [&](const std::string& label, const char* call, const char* kind, const char* error) {
        script += "  do local h = setmetatable({}, {__gc = function(h) local ok, m = pcall(function(o) " +
                  std::string(call) + " end, h.o) print('" + label +
                  ": ' .. (ok and 'returned' or tostring(m))) end}) h.o = make." + kind +
                  "() keep[#keep + 1] = h end\n";
        lines.push_back({label, error});
    };
    int n = 0;
    for (const NetworkObjectCall& row : NETWORK_OBJECT_CALLS)
        useAfterFinaliser("row " + std::to_string(n++), row.call, row.kind, row.error);
    n = 0;
    for (const char* reopen : NETWORK_REOPENS) {
        script += std::string("  ") + reopen + "\n";
        std::string seen_kinds;
        for (const NetworkObjectCall& row : NETWORK_OBJECT_CALLS)
            if (seen_kinds.find(std::string(row.kind) + ";") == std::string::npos) {
                seen_kinds += std::string(row.kind) + ";";
                useAfterFinaliser("opened again " + std::to_string(n) + " " + row.kind, row.call, row.kind, row.error);
            }
        n++;
    }
    n = 0;
    for (const char* call : CLOSED_CONNECTION_CALLS) {
        std::string label = "closed " + std::to_string(n++);
        script += "  do local o = make.connection() o:close() local ok, m = pcall(function() return " +
                  std::string(call) + " end) print('" + label + ": ' .. (ok and 'returned' or tostring(m))) end\n";
        lines.push_back({label, "closed SSL:Connection"});
    }
    script +=
        "  do local server = assert(socket.tcp4()) assert(server:bind('127.0.0.1', 0)) assert(server:listen())\n"
        "    server:settimeout(5)\n"
        "    local t = assert(socket.tcp4()) t:settimeout(5) assert(t:connect(server:getsockname()))\n"
        "    assert(server:accept()):close()\n"
        "    local c = ctx.create('tlsv1_2') ctx.setmode(c, 'client')\n"
        "    local s = assert(core.create(c)) core.setfd(s, t:getfd()) t:setfd(core.SOCKET_INVALID)\n"
        "    s:settimeout(5) print('handshake: ' .. select(2, s:dohandshake())) s:close()\n"
        "    print('handshake again: ' .. select(2, pcall(s.dohandshake, s))) end\n"
        "  local h = setmetatable({}, {__gc = function(h) print('context in a global: ' .. select(2, "
        "pcall(ctx.setoptions, h.ctx, 'all'))) end})\n"
        "  h.ctx = ctx.create('tlsv1_2')\n"
        "end\n";
    lines.push_back({"handshake", "unexpected eof"});
    lines.push_back({"handshake again", "closed SSL:Connection"});
    lines.push_back({"context in a global", "finalised SSL:Context"});
    lines.push_back({"files opened", ""});
    dir.write("games/G/scripts/net.lua", script);
    srtest::Program p;
    Window w = srtest::startWithWindow(p, sc, dir, {"-run", "G/net.lua"});
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(srtest::waitFor([&] { return p.output().find("asking for the network") != std::string::npos; }))
        << p.output();
    // The question takes keys from its second second on: y is pressed anew
    // until the run goes on.
    KeyCode y = XKeysymToKeycode(sc.d, XK_y);
    u64 deadline = timeGetMS() + 20000;
    while (p.output().find("network modules in") == std::string::npos && timeGetMS() < deadline) {
        XSetInputFocus(sc.d, w, RevertToParent, CurrentTime);
        XTestFakeKeyEvent(sc.d, y, True, 0);
        XTestFakeKeyEvent(sc.d, y, False, 0);
        XSync(sc.d, False);
        utilSleep(200);
    }
    ASSERT_NE(p.output().find("network modules in"), std::string::npos) << p.output();
    // A label ends with ": " but for the last, which ends its line.
    auto lineOf = [](const std::string& out, const std::string& label) {
        size_t at = out.find("\n" + label + (label == "files opened" ? "\n" : ": "));
        return at == std::string::npos ? std::string() : out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    };
    ASSERT_TRUE(srtest::waitFor([&] {
        std::string out = p.output();
        for (const auto& line : lines)
            if (lineOf(out, line.first).empty())
                return false;
        return true;
    })) << p.output();
    std::string out = p.output();
    for (const auto& line : lines)
        EXPECT_NE(lineOf(out, line.first).find(line.second), std::string::npos) << lineOf(out, line.first);
    // Once the run is over none of the files is open, and the program goes on.
    int open_files = -1;
    EXPECT_TRUE(srtest::waitFor([&] { return (open_files = descriptorsOn(p.pid, dir.file("games/G/f.txt"))) == 0; }))
        << open_files << " descriptors of the files are open";
    EXPECT_EQ(waitpid(p.pid, nullptr, WNOHANG), 0) << out;
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

}  // namespace
