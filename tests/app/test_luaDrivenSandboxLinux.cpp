// The native module of the sandbox test: loading it through the dynamic loader
// leaves its marker file, so that the sandbox test's check that no script
// left the marker shows that no script loaded it. The descriptors a run's
// files leave, counted in /proc.
#include "testPaths.h"
#include "appStartup.h"
#include "luaDriven.h"
#include "scriptStateFixture.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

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
// limit of descriptors, and then no script loaded until a restart).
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
        {"3,000 io.open in the last finaliser",
         "keep = setmetatable({}, {__gc = function() for i = 1, 3000 do io.open('f.txt') end end})"},
        {"io.open and io.lines left open in the last finaliser",
         "keep = setmetatable({}, {__gc = function()\n"
         "  local kept = {} for i = 1, 20 do kept[i] = io.open('f.txt') end\n"
         "  for line in io.lines('f.txt') do break end end})"},
        {"files left open by the run and by finalisers of its collections",
         "for i = 1, 20 do keep = io.open('f.txt') end\n"
         "setmetatable({}, {__gc = function() opened = io.open('f.txt') end}) collectgarbage()"},
    };
    ScriptStateFixture script;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int before = openDescriptors();
        lua_State* L = script.open();
        EXPECT_EQ(luaL_dostring(L, row.code), LUA_OK) << lua_tostring(L, -1);
        script.close();
        EXPECT_EQ(openDescriptors(), before);
    }
}

}  // namespace
