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
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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

// Files a run opens and never closes leave no descriptor once its state has
// closed, also those a finaliser opens while the state closes, which Lua
// frees without finalising them (3,000 of them left the program at its
// limit of descriptors, and then no script loaded until a restart); a
// finaliser makes no socket then. The rows open 300 files: the close's
// finalisers have a second, which 3,000 opens outlast under the sanitizers
// on a loaded machine.
TEST(SandboxFiles, ARunLeavesNoDescriptorOpen) {
    TempDir work{TempDir::ENTER};
    ASSERT_FALSE(work.path.empty());
    luaDrivenInitGame("G");
    strcpy(app_root, ".");
    work.write("games/G/f.txt", "a line\n");
    struct Row {
        const char* name;
        const char* code;
    } rows[] = {
        {"300 io.open in the last finaliser",
         "keep = setmetatable({}, {__gc = function() for i = 1, 300 do io.open('f.txt') end end})"},
        {"io.open and io.lines left open in the last finaliser",
         "keep = setmetatable({}, {__gc = function()\n"
         "  local kept = {} for i = 1, 20 do kept[i] = io.open('f.txt') end\n"
         "  for line in io.lines('f.txt') do break end end})"},
        {"sockets tried in the last finaliser",
         "local socket = require('socket.core')\n"
         "keep = setmetatable({}, {__gc = function() for i = 1, 50 do pcall(socket.tcp4) end end})"},
        {"files left open by the run and by finalisers of its collections",
         "for i = 1, 20 do keep = io.open('f.txt') end\n"
         "setmetatable({}, {__gc = function() opened = io.open('f.txt') end}) collectgarbage()"},
    };
    // The network question answered Yes.
    scriptSetQuestionBox([](const char*, const char*, int, float) { return 2; });
    ScriptStateFixture script;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int before = openDescriptors();
        lua_State* L = script.open();
        EXPECT_EQ(luaL_dostring(L, row.code), LUA_OK) << lua_tostring(L, -1);
        script.close();
        EXPECT_EQ(openDescriptors(), before);
    }
    scriptSetQuestionBox(nullptr);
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
// before the table whose finaliser uses it (made before it), as in the
// issue's own script, and a last finaliser opens 300 files (see above). Each use raises
// an error the finaliser prints (the program crashed with SIGSEGV), the run
// ends, the program goes on and quits with status 0 at SIGTERM, holding no
// descriptor of the files.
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
    int n = 0;
    for (const NetworkObjectCall& row : NETWORK_OBJECT_CALLS) {
        script += "  do local h = setmetatable({}, {__gc = function(h) local ok, m = pcall(function(o) " +
                  std::string(row.call) + " end, h.o) print('row " + std::to_string(n++) +
                  ": ' .. (ok and 'returned' or tostring(m))) end}) h.o = make." + row.kind +
                  "() keep[#keep + 1] = h end\n";
    }
    script +=
        "  local c = require('ssl.context')\n"
        "  local h = setmetatable({}, {__gc = function(h) print('the issue: ' .. select(2, pcall(c.setoptions, "
        "h.ctx, 'all'))) end})\n"
        "  h.ctx = c.create('tlsv1_2')\n"
        "end\n";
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
    std::string last = "row " + std::to_string(n - 1) + ": ";
    ASSERT_TRUE(srtest::waitFor([&] {
        std::string out = p.output();
        return out.find(last) != std::string::npos && out.find("the issue: ") != std::string::npos &&
               out.find("files opened") != std::string::npos;
    })) << p.output();
    std::string out = p.output();
    n = 0;
    for (const NetworkObjectCall& row : NETWORK_OBJECT_CALLS) {
        SCOPED_TRACE(std::string(row.kind) + ": " + row.call);
        size_t at = out.find("row " + std::to_string(n++) + ": ");
        ASSERT_NE(at, std::string::npos) << out;
        std::string line = out.substr(at, out.find('\n', at) - at);
        EXPECT_NE(line.find(row.error), std::string::npos) << line;
    }
    size_t at = out.find("the issue: ");
    EXPECT_NE(out.substr(at, out.find('\n', at) - at).find("finalised SSL:Context"), std::string::npos) << out;
    // Once the run is over none of the files is open, and the program goes on.
    int open_files = -1;
    EXPECT_TRUE(srtest::waitFor([&] { return (open_files = descriptorsOn(p.pid, dir.file("games/G/f.txt"))) == 0; }))
        << open_files << " descriptors of the files are open";
    EXPECT_EQ(waitpid(p.pid, nullptr, WNOHANG), 0) << out;
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

}  // namespace
