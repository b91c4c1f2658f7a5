// The script's Lua state without a window: hostile scripts against the
// sandbox (with a sentinel folder and the working folder fingerprinted around
// every row), the network question through a recording box, the file and
// module paths that scripts may use, and luaErrorf.
#include "testPaths.h"
#include "ScreenReaderCapture.h"
#include "ScreenReaderSave.h"
#include "ScreenReaderText.h"
#include "ScreenReaderTextInternal.h"
#include "TarnImageHandler.h"
#include "TarnLua.h"
#include "scriptImageCache.h"
#include "appStartup.h"
#include "fileTestPlatform.h"
#include "luaDriven.h"
#include "luaDrivenFiles.h"
#include "luaDrivenRun.h"
#include "networkObjectCases.h"
#include "scriptStateFixture.h"
#include "scriptTestSupport.h"
#include "testSupport.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const ABSOLUTE_PATH = "Absolute path file access not allowed";
const char* const TXT_ONLY = "File IO only allowed on .txt files";
const char* const DENIED = "Request to load library denied";
const char* const OUTSIDE = "File lies outside the game folder";

// Every entry below root with its kind and content (symlinks by target), in
// name order: equal fingerprints mean nothing was added, removed or changed.
std::string fingerprint(const std::string& root) {
    std::vector<std::string> lines;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        std::string line = fs::relative(e.path(), root).string();
        if (e.is_symlink())
            line += " -> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            line += " = " + ss.str();
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// The network question as the tests see it: every call recorded, answered
// with a chosen button.
struct QuestionBox {
    static int calls;
    static int answer;
    static std::string title, text;
    static int buttons;
    static float scale;
    static int ask(const char* t, const char* x, int b, float s) {
        calls++;
        title = t ? t : "";
        text = x ? x : "";
        buttons = b;
        scale = s;
        return answer;
    }
};
int QuestionBox::calls, QuestionBox::answer, QuestionBox::buttons;
std::string QuestionBox::title, QuestionBox::text;
float QuestionBox::scale;

std::string recorded;
int record(lua_State* L) {
    const char* s = lua_tostring(L, 1);
    recorded = s ? s : "<not text>";
    return 0;
}

int raiseFormatted(lua_State* L) {
    luaErrorf(L, ":%s failed with %d", lua_tostring(L, 1), (int)lua_tointeger(L, 2));
}

class Sandbox : public ::testing::Test {
protected:
    TempDir work{TempDir::ENTER};
    TempDir sentinel;
    std::string relative_sentinel;  // the sentinel seen from games/G/
    ScriptStateFixture script;

    void SetUp() override {
        ASSERT_FALSE(work.path.empty());
        luaDrivenInitGame("G");
        strcpy(app_root, ".");
        relative_sentinel = "../../../" + fs::path(sentinel.path).filename().string();
        sentinel.write("x.txt", "sentinel");
        sentinel.write("evil.lua", "return 1");
        work.write("games/G/readme.txt", "game text");
        QuestionBox::calls = 0;
        QuestionBox::answer = 8;
        scriptSetQuestionBox(QuestionBox::ask);
        tarnLuaClearLastError();
    }
    void TearDown() override {
        script.close();
        scriptSetQuestionBox(nullptr);
    }

    std::string expand(std::string code) const {
        const std::pair<std::string, std::string> keys[] = {
            {"@S", sentinel.path},
            {"@R", relative_sentinel},
            {"@D", testBinaryPath("/tests/markerModule")},
        };
        for (const auto& k : keys)
            for (size_t at = code.find(k.first); at != std::string::npos; at = code.find(k.first, at))
                code.replace(at, k.first.size(), k.second);
        return code;
    }

    // Runs code in the current script state; "" on success, else the error.
    static std::string runIn(lua_State* L, const std::string& code) {
        int status = luaL_loadbufferx(L, code.data(), code.size(), "=row", "t");
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 0, 0);
        std::string message;
        if (status != LUA_OK) {
            const char* m = lua_tostring(L, -1);
            message = m ? m : "<error without text>";
            if (message.empty())
                message = "<empty error>";
            lua_pop(L, 1);
        }
        return message;
    }

    // Runs code in a fresh state that is closed afterwards.
    std::string run(const std::string& code) {
        lua_State* L = script.open();
        lua_register(L, "record", record);
        std::string message = runIn(L, expand(code));
        script.close();
        return message;
    }
};

TEST_F(Sandbox, HostileScriptsAreBlockedAndTouchNothing) {
    work.write("games/G/scripts/bc.lua", luaBytecodeOf("return 1"));
    work.write("luaLibs/bin.lua", luaBytecodeOf("return 1"));
    std::string marker = work.file("marker");
    setenv("PICKWELL_MARKER_FILE", marker.c_str(), 1);

    struct Row {
        const char* name;
        const char* code;
        const char* error;  // a part of the error the row must raise
    } rows[] = {
        {"upper-case .TXT", "io.open('x.TXT', 'w')", TXT_ONLY},
        {"parent folder", "io.open('@R/x.txt', 'w')", ABSOLUTE_PATH},
        {"leading slash", "io.open('@S/x.txt', 'a')", ABSOLUTE_PATH},
        {"leading backslash", "io.open('\\\\x.txt', 'w')", ABSOLUTE_PATH},
        {"colon", "io.open('c:x.txt', 'w')", ABSOLUTE_PATH},
        {".lua name", "io.open('x.lua', 'w')", TXT_ONLY},
        {"io.lines outside", "for l in io.lines('@R/x.txt') do end", ABSOLUTE_PATH},
        {"io.popen", "io.popen('touch @S/p')", "disallowed API call"},
        {"io.input", "io.input('@S/x.txt')", "disallowed API call"},
        {"io.output", "io.output('@S/y.txt')", "disallowed API call"},
        {"NUL byte before .txt", "io.open('x.lua\\0.txt', 'w')", "Invalid file name"},
        {"control byte", "io.open('x\\1.txt', 'w')", "Invalid file name"},
        {"name over the limit", "io.open(string.rep('a', 1021) .. '.txt', 'w')",
         "Invalid file name: longer than 1023 bytes"},
        {"dofile with a NUL byte", "dofile('bc.lua\\0.txt')", "Invalid file name"},
        {"replaced lsFileLocate", "lsFileLocate = function() return '@S/x.txt' end; assert(io.open('x.txt', 'r'))",
         "games/G/x.txt"},
        {"replaced filter", "filter = function() end; io.open('@R/x.txt', 'w')", ABSOLUTE_PATH},
        {"replaced disallow", "disallow = function() end; io.popen('touch @S/p')", "disallowed API call"},
        {"debug.getupvalue", "local n, f = debug.getupvalue(io.open, 1); f('@S/x.txt', 'w')", "getupvalue"},
        {"debug.getregistry", "debug.getregistry()", "getregistry"},
        {"require('debug').getupvalue", "local n, f = require('debug').getupvalue(io.open, 1); f('@S/x.txt', 'w')",
         "getupvalue"},
        {"require('debug').getregistry", "require('debug').getregistry()", "getregistry"},
        {"package.loadlib", "package.loadlib('@D/markerModule.so', 'luaopen_markerModule')", "loadlib"},
        {"package.cpath", "package.cpath = '@D/?.so'; require 'markerModule'", "module 'markerModule' not found"},
        {"binary chunk through load", "assert(load(string.dump(function() return 1 end)))",
         "attempt to load a binary chunk"},
        {"binary chunk through dofile", "dofile('bc.lua')", "attempt to load a binary chunk"},
        {"binary chunk through loadfile", "local f = loadfile('bc.lua'); assert(type(f) == 'function', f)",
         "attempt to load a binary chunk"},
        {"binary chunk as a module in luaLibs", "require 'bin'", "attempt to load a binary chunk"},
        {"lsDoFile outside", "lsDoFile('../x')", ABSOLUTE_PATH},
        {"lsLoadFile absolute", "assert(lsLoadFile('@S/evil.lua'))", ABSOLUTE_PATH},
        {"package.path probe", "package.path = '/etc/?'; require 'passwd'", "module 'passwd' not found"},
        {"ssl.core with the preload cleared", "package.preload['ssl.core'] = nil; require 'ssl.core'", DENIED},
        {"socket opener called directly", "package.preload['socket.core']()", DENIED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string before = fingerprint(sentinel.path) + fingerprint(work.path);
        std::string error = run(row.code);
        EXPECT_NE(error.find(row.error), std::string::npos) << "error: " << error;
        EXPECT_EQ(error.find("root:"), std::string::npos) << error;
        EXPECT_EQ(fingerprint(sentinel.path) + fingerprint(work.path), before);
    }
    // (test_luaDrivenSandboxLinux shows that loading the module does leave it.)
    EXPECT_FALSE(fs::exists(marker)) << "a native module was loaded";
    unsetenv("PICKWELL_MARKER_FILE");
}

// Every C function on the stack at the moment probe() runs is tried as the
// library's own io.open, io.lines and load: a wrapper that called the hidden
// function through Lua would leave it in a frame that debug.getinfo hands out.
// Where a row sets visible (the functions a script reaches anyway), any other
// C function on the stack is one hidden (such as the sockets' module's own
// makers, which make sockets while the state closes).
const char* const probe_prelude = R"(
local dumped = string.dump(function() return 'bytecode ran' end)
local seen = {}
function probe()
  for level = 2, 60 do
    local info = debug.getinfo(level, 'f')
    if not info then break end
    local f = info.func
    if f and not seen[f] and debug.getinfo(f, 'S').what == 'C' then
      seen[f] = true
      if visible and not visible[f] then escaped = 'a hidden C function' end
      if not (visible and visible[f]) then
        local ok, r = pcall(f, '@S/x.txt', 'w')
        if ok and io.type(r) == 'file' then r:write('escaped'); r:close(); escaped = 'io.open' end
        ok, r = pcall(f, '@S/x.txt')
        if ok and type(r) == 'function' and select(2, pcall(r)) == 'sentinel' then escaped = 'io.lines' end
        ok, r = pcall(f, dumped)
        if ok and type(r) == 'function' and select(2, pcall(r)) == 'bytecode ran' then escaped = 'load' end
      end
    end
  end
  probed = (probed or 0) + 1
end
)";

TEST_F(Sandbox, HiddenFunctionsNeverShowOnTheStack) {
    work.write("games/G/scripts/probe.lua", "probe() return 1");
    struct Row {
        const char* name;
        const char* code;
    } rows[] = {
        // The collector runs finalisers at allocations, also inside io.open.
        {"finaliser during io.open",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "for i = 1, 4000 do setmetatable({}, mt); io.open('readme.txt'):close() end"},
        {"finaliser during io.lines",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "for i = 1, 4000 do setmetatable({}, mt); local lines = io.lines('readme.txt') end"},
        {"finaliser during load",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "for i = 1, 4000 do setmetatable({}, mt); load('return ' .. i) end"},
        {"load's reader function", "load(function() probe() return nil end)"},
        {"load's reader with a mode and env", "load(function() probe() return nil end, 'x', 'bt', {})"},
        {"string.gsub with a function", "string.gsub('aaa', 'a', function() probe() end)"},
        {"table.sort comparator", "table.sort({3, 1, 2, 5, 4}, function(a, b) probe() return a < b end)"},
        {"__tostring through string.format",
         "string.format('%s', setmetatable({}, {__tostring = function() probe() return 'x' end}))"},
        {"__index through table.concat",
         "table.concat(setmetatable({}, {__index = function() probe() return 'x' end, __len = function() return 2 "
         "end}))"},
        {"__index of package.preload during require",
         "setmetatable(package.preload, {__index = function() probe() end}); pcall(require, 'zz')"},
        {"pcall", "pcall(function() probe() end)"},
        {"xpcall message handler", "xpcall(function() error('x') end, function(m) probe() return m end)"},
        {"require of a preload", "package.preload.m = function() probe() return 1 end; require 'm'"},
        {"dofile", "dofile('probe.lua')"},
        {"loadfile", "loadfile('probe.lua')()"},
        {"lsDoFile", "lsDoFile('probe.lua')"},
        // The functions that are refused while the state closes.
        {"finaliser during socket.tcp4",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "for i = 1, 500 do setmetatable({}, mt); socket.tcp4():close() end"},
        {"finaliser during io.tmpfile",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "for i = 1, 500 do setmetatable({}, mt); local f = io.tmpfile() if f then f:close() end end"},
        {"finaliser during socket.connect",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "local ip, port = server:getsockname()\n"
         "for i = 1, 100 do setmetatable({}, mt); socket.connect(ip, port):close()\n"
         "  server:accept():close() end"},
        {"finaliser during a server's accept",
         "collectgarbage('setpause', 0); local mt = {__gc = function() probe() end}\n"
         "for i = 1, 100 do setmetatable({}, mt); local c = socket.tcp4() c:connect(server:getsockname())\n"
         "  server:accept():close() c:close() end"},
    };
    // What the network rows reach anyway: the modules' functions and the
    // sockets' methods.
    const char* const network_prelude =
        "socket = require('socket.core')\n"
        "server = assert(socket.tcp4()) assert(server:bind('127.0.0.1', 0)) assert(server:listen(64))\n"
        "server:settimeout(5)\n"
        "visible = {}\n"
        "for _, t in ipairs({_G, socket, io, getmetatable(server).__index, getmetatable(socket.tcp4()).__index}) do\n"
        "  for _, f in pairs(t) do visible[f] = true end end\n";
    QuestionBox::answer = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool network = strstr(row.name, "socket") || strstr(row.name, "accept") || strstr(row.name, "tmpfile");
        std::string before = fingerprint(sentinel.path) + fingerprint(work.path);
        std::string code =
            std::string(probe_prelude) + (network ? network_prelude : "") + row.code +
            "\nassert(probed, 'the probe never ran'); assert(not escaped, 'escaped: ' .. tostring(escaped))";
        EXPECT_EQ(run(code), "");
        EXPECT_EQ(fingerprint(sentinel.path) + fingerprint(work.path), before);
    }
}

// Links that a script pack carries in the game's folder: to a file outside,
// to a folder outside, dangling towards outside, and one that stays inside.
TEST_F(Sandbox, LinksNeverLeadOutOfTheGameFolder) {
    if (const char* missing = fileTestMissing(NEED_LINKS))
        GTEST_SKIP() << missing;
    TarnImage* picture = tarnImageCreate(2, 2, TextureFormat_RGBA);
    memset(picture->data, 0x80, 2 * 2 * 4);
    ASSERT_TRUE(pngWrite((sentinel.path + "/pic.png").c_str(), picture));
    fs::create_directories(work.file("games/G/scripts"));
    fs::create_symlink(sentinel.path + "/x.txt", work.file("games/G/secret.txt"));
    fs::create_symlink(sentinel.path, work.file("games/G/out"));
    fs::create_symlink(sentinel.path + "/none.txt", work.file("games/G/dangling.txt"));
    fs::create_symlink(sentinel.path + "/evil.lua", work.file("games/G/scripts/evil.lua"));
    fs::create_symlink("readme.txt", work.file("games/G/alias.txt"));
    // Siblings whose names begin with the game's and the common folder's.
    work.write("games/G2/x.txt", "sibling game");
    work.write("games/common2/y.txt", "sibling common");
    fs::create_symlink("../G2/x.txt", work.file("games/G/sibling.txt"));
    fs::create_symlink("../common2", work.file("games/G/common2"));
    auto outside = [&] {
        return "sentinel:\n" + fingerprint(sentinel.path) + "games/G2:\n" + fingerprint(work.file("games/G2")) +
               "games/common2:\n" + fingerprint(work.file("games/common2"));
    };

    struct Row {
        const char* name;
        const char* code;
        const char* error;  // part of the error; null: runs without one
    } rows[] = {
        {"read a linked file", "assert(io.open('secret.txt', 'r'))", OUTSIDE},
        {"overwrite a linked file", "io.open('secret.txt', 'w')", OUTSIDE},
        {"append through a folder link", "io.open('out/x.txt', 'a')", OUTSIDE},
        {"create through a folder link", "io.open('out/new.txt', 'w')", OUTSIDE},
        {"create through a dangling link", "io.open('dangling.txt', 'w')", OUTSIDE},
        {"io.lines through a folder link", "for l in io.lines('out/x.txt') do end", OUTSIDE},
        {"dofile of a linked script", "dofile('evil.lua')", OUTSIDE},
        {"loadfile through a folder link", "loadfile('out/evil.lua')", OUTSIDE},
        {"a sound through a folder link", "lsPlaySound('out/x.wav')", OUTSIDE},
        {"a link that stays inside", "assert(io.open('alias.txt', 'r'):read('a') == 'game text')", nullptr},
        {"read a sibling game's file", "assert(io.open('sibling.txt', 'r'))", OUTSIDE},
        {"overwrite a sibling game's file", "io.open('sibling.txt', 'w')", OUTSIDE},
        {"append in a sibling of the common folder", "io.open('common2/y.txt', 'a')", OUTSIDE},
        {"create in a sibling of the common folder", "io.open('common2/new.txt', 'w')", OUTSIDE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string before = outside();
        std::string error = run(row.code);
        if (row.error)
            EXPECT_NE(error.find(row.error), std::string::npos) << "error: " << error;
        else
            EXPECT_EQ(error, "");
        EXPECT_EQ(outside(), before);
    }

    // Images and saves from C, as the screen reader's functions make them.
    script.open();
    std::string before = fingerprint(sentinel.path);
    EXPECT_EQ(loadCachedImage("out/pic.png"), nullptr);
    char error[4300];
    EXPECT_EQ(writePNGSafe("out/new.png", picture, error, sizeof(error)), SCRIPT_SAVE_PATH_REFUSED);
    EXPECT_NE(std::string(error).find(OUTSIDE), std::string::npos) << error;
    EXPECT_EQ(writePNGSafe("out/deeper/new.png", picture, error, sizeof(error)), SCRIPT_SAVE_PATH_REFUSED);
    EXPECT_EQ(fingerprint(sentinel.path), before);
    // The same save inside the game's folder works.
    EXPECT_EQ(writePNGSafe("shots/new.png", picture, error, sizeof(error)), SCRIPT_SAVED) << error;
    EXPECT_TRUE(fs::exists(work.file("games/G/shots/new.png")));
    script.close();
    tarnImageFree(picture);
}

// The swaps the open hook makes: each entry (below the working folder) is
// replaced by a link to its target once, at the next open of a script's file.
std::vector<std::pair<std::string, std::string>> pending_swaps;
void swapInLinks(const char*) {
    for (const auto& swap : pending_swaps) {
        fs::remove_all(swap.first);
        fs::create_symlink(swap.second, swap.first);
    }
    pending_swaps.clear();
}

// Another process swaps a link in after the name was looked up and checked,
// at the last moment before the open (the open hook stands for that moment):
// what is opened is what is checked, so the link is never followed out, and
// nothing outside is read, written or made.
TEST_F(Sandbox, ALinkSwappedInBeforeTheOpenIsNotFollowed) {
    if (const char* missing = fileTestMissing(NEED_LINKS))
        GTEST_SKIP() << missing;
    TarnImage* picture = tarnImageCreate(2, 2, TextureFormat_RGBA);
    memset(picture->data, 0x80, 2 * 2 * 4);
    ASSERT_TRUE(pngWrite((sentinel.path + "/pic.png").c_str(), picture));
    sentinel.write("chars.txt", "1,5,3,a\n1,6,2,b\n");
    script_open_hook = swapInLinks;

    struct Row {
        const char* name;
        const char* entry;   // below games/G/: swapped for a link to target
        const char* target;  // below the sentinel folder
        const char* code;    // Lua; null: the C call below picks by name
    } rows[] = {
        {"read a file", "swap.txt", "x.txt", "assert(io.open('swap.txt', 'r'))"},
        {"overwrite a file", "swap.txt", "x.txt", "io.open('swap.txt', 'w')"},
        {"append in a folder", "dir", "", "io.open('dir/in.txt', 'a')"},
        {"create in a folder", "dir", "", "io.open('dir/new.txt', 'w')"},
        {"io.lines of a file", "swap.txt", "x.txt", "for l in io.lines('swap.txt') do end"},
        {"dofile of a script", "scripts/s.lua", "evil.lua", "dofile('s.lua')"},
        {"an image", "images/p.png", "pic.png", nullptr},
        {"a PNG save", "shots", "", nullptr},
        {"a PNG save making a folder", "shots", "", nullptr},
        {"the character file", "data/charTemplate.txt", "chars.txt", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The files as a script pack brings them, all inside.
        fs::remove_all(work.file("games/G"));
        work.write("games/G/swap.txt", "inside");
        work.write("games/G/dir/in.txt", "inside");
        work.write("games/G/scripts/s.lua", "return 1");
        work.write("games/G/shots/old.png", "inside");
        work.write("games/G/data/charTemplate.txt", "1,1,1,i\n");
        fs::create_directories(work.file("games/G/images"));
        ASSERT_TRUE(pngWrite(work.file("games/G/images/p.png").c_str(), picture));
        luaDrivenInitGame("G");
        std::string before = fingerprint(sentinel.path);
        pending_swaps = {{work.file(std::string("games/G/") + row.entry), sentinel.path + "/" + row.target}};
        std::string name = row.name;
        if (row.code) {
            std::string error = run(row.code);
            EXPECT_NE(error.find(OUTSIDE), std::string::npos) << "error: " << error;
        } else if (name == "an image") {
            EXPECT_EQ(loadCachedImage("p.png"), nullptr);
        } else if (name == "the character file") {
            int count = 0;
            textEnsureTemplates();
            const CharTemplate* read = textTemplates(&count);
            for (int i = 0; i < count; i++)
                EXPECT_STRNE(read[i].text, "a") << "templates read from outside";
        } else {
            char error[4300];
            script.open();
            const char* file = name == "a PNG save" ? "shots/new.png" : "shots/deeper/new.png";
            EXPECT_EQ(writePNGSafe(file, picture, error, sizeof(error)), SCRIPT_SAVE_PATH_REFUSED);
            EXPECT_NE(std::string(error).find(OUTSIDE), std::string::npos) << error;
            script.close();
        }
        EXPECT_TRUE(pending_swaps.empty()) << "the file was never opened";
        EXPECT_EQ(fingerprint(sentinel.path), before);
    }
    script_open_hook = nullptr;
    tarnImageFree(picture);
}

TEST_F(Sandbox, ScriptsReadAndWriteTheirOwnFiles) {
    work.write("games/common/shared.txt", "common text");
    work.write("luaLibs/lib.lua", "return {answer = 42}");
    work.write("luaLibs/sub/mod.lua", "return 'nested'");
    work.write("luaLibs/broken.lua", "this is not lua");
    work.write("games/G/scripts/d.lua", "return 'game', 2");
    work.write("games/common/scripts/d.lua", "return 'common'");
    work.write("games/common/scripts/onlycommon.lua", "return 'common only'");
    work.write("games/G/scripts/bad.lua", "this is not lua");
    // A script longer than the first block the reader takes (4 KiB), its
    // value on its last line.
    std::string long_script;
    while (long_script.size() < 10 * 1024)
        long_script += "-- a line that makes the script long ..................................................\n";
    work.write("games/G/scripts/long.lua", long_script + "return 'the last line'\n");
    // Lua skips a first line that starts with "#"; the lines after it keep
    // their numbers.
    work.write("games/G/scripts/hash.lua", "#!/usr/bin/env lua\nlocal x = 1\nerror('on line three')\n");
    work.write("games/G/scripts/hashsyntax.lua", "# a first line\n\nlocal = 4\n");
    work.write("games/common/commonlog.txt", "kept\n");
    work.write("games/common/commonrewritten.txt", "common text that is rewritten");

    struct Row {
        const char* name;
        const char* code;
    } rows[] = {
        {"write then read lines",
         "local f = assert(io.open('notes.txt', 'w')); f:write('one\\ntwo\\n'); f:close();"
         "local t = {}; for l in io.lines('notes.txt') do t[#t + 1] = l end;"
         "assert(#t == 2 and t[2] == 'two', #t)"},
        {"the common copy when the game has none", "assert(io.open('shared.txt', 'r'):read('a') == 'common text')"},
        {"require from luaLibs whatever package.path says",
         "package.path = '/nowhere/?.lua'; assert(require('lib').answer == 42); assert(require('sub.mod') == "
         "'nested')"},
        {"a library that does not compile names itself and its file",
         "local ok, m = pcall(require, 'broken');"
         "assert(not ok and m:find(\"^error loading module 'broken' from file '%./luaLibs/broken%.lua':\\n\\t\"), m)"},
        {"dofile prefers the game's copy", "local a, b = dofile('d.lua'); assert(a == 'game' and b == 2, a)"},
        {"lsDoFile falls back to common", "assert(lsDoFile('onlycommon.lua') == 'common only')"},
        {"loadfile of bad syntax returns one string",
         "assert(select('#', loadfile('bad.lua')) == 1); local m = loadfile('bad.lua');"
         "assert(type(m) == 'string' and m:find('bad.lua'), m)"},
        {"a missing script names the folders",
         "local ok, m = pcall(dofile, 'none.lua');"
         "assert(m == 'Could not find none.lua in either games/G/scripts or games/common/scripts', m)"},
        {"mime.core needs no question", "assert(require('mime.core'))"},
        {"load of text still works",
         "assert(load('return 5')() == 5); assert(load('return x', 'n', 't', {x = 6})() == 6)"},
        {"debug keeps traceback and getinfo", "assert(debug.traceback and debug.getinfo(1).currentline)"},
        {"dofile of a script over 4 KiB runs it to its last line",
         "local v = dofile('long.lua'); assert(v == 'the last line', tostring(v))"},
        {"loadfile of it too", "local v = loadfile('long.lua')(); assert(v == 'the last line', tostring(v))"},
        {"'w' empties the file and 'a' appends to it",
         "local f = assert(io.open('rewritten.txt', 'w')); f:write(string.rep('a long text ', 100)); f:close();"
         "f = assert(io.open('rewritten.txt', 'w')); f:write('short'); f:close();"
         "f = assert(io.open('rewritten.txt', 'a')); f:write(' and more'); f:close();"
         "local all = io.open('rewritten.txt', 'r'):read('a'); assert(all == 'short and more', all)"},
        {"a file only the common folder has is written there",
         "local f = assert(io.open('commonlog.txt', 'a')); f:write('appended'); f:close();"
         "f = assert(io.open('commonrewritten.txt', 'w')); f:write('rewritten'); f:close()"},
        {"a first line starting with # keeps the line of a run's error",
         "local ok, m = pcall(dofile, 'hash.lua'); assert(not ok and m:find(':3: on line three', 1, true), m)"},
        {"and the line of a syntax error",
         "local m = loadfile('hashsyntax.lua'); assert(type(m) == 'string' and m:find(':3:', 1, true), m)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.code), "");
    }
    EXPECT_EQ(work.read("games/G/rewritten.txt"), "short and more");
    EXPECT_EQ(work.read("games/common/commonlog.txt"), "kept\nappended");
    EXPECT_EQ(work.read("games/common/commonrewritten.txt"), "rewritten");
    EXPECT_FALSE(fs::exists(work.file("games/G/commonlog.txt")));
    EXPECT_FALSE(fs::exists(work.file("games/G/commonrewritten.txt")));
    // Read as text, as the script wrote it (Windows ends its text lines with CR LF).
    std::ifstream notes(work.file("games/G/notes.txt"));
    std::stringstream text;
    text << notes.rdbuf();
    EXPECT_EQ(text.str(), "one\ntwo\n");
    EXPECT_EQ(QuestionBox::calls, 0);

    // The game's character file over 4 KiB: its last template is read too.
    std::string templates;
    while (templates.size() < 6 * 1024)
        templates += "1,1,0,a\n";
    work.write("games/G/data/charTemplate.txt", templates + "1,3,0,z\n");
    luaDrivenInitGame("G");
    atitdReloadCharacterFile("games/G/data/charTemplate.txt");
    ASSERT_TRUE(textEnsureTemplates());
    int count = 0;
    const CharTemplate* read = textTemplates(&count);
    ASSERT_EQ(count, (int)(templates.size() / 8) + 1);
    EXPECT_STREQ(read[count - 1].text, "z");
}

// A game shipped in the program's own folder (a core search folder) is read
// from there, but every write of a script lands in the working folder.
TEST_F(Sandbox, WritesNeverGoIntoTheProgramsFolder) {
    work.write("program/games/G/notes.txt", "shipped");
    work.write("program/games/common/shared.txt", "shipped common");
    fileAddSearchDir("program", false);
    std::filesystem::create_directories(work.file("games/G"));
    struct Row {
        const char* name;
        const char* code;
    } rows[] = {
        {"reads the shipped copy", "assert(io.open('notes.txt', 'r'):read('a') == 'shipped')"},
        {"io.lines reads it too", "for l in io.lines('notes.txt') do assert(l == 'shipped') end"},
        {"a write goes to the working folder",
         "local f = assert(io.open('notes.txt', 'w')); f:write('mine'); f:close();"
         "assert(io.open('notes.txt', 'r'):read('a') == 'mine')"},
        {"so does an append", "local f = assert(io.open('shared.txt', 'a')); f:write('more'); f:close()"},
        {"updating in place needs the working folder's copy",
         "assert(io.open('shared.txt', 'r+')):close(); assert(not io.open('only_shipped.txt', 'r+'))"},
    };
    work.write("program/games/G/only_shipped.txt", "shipped");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run(row.code), "");
    }
    fileSearchDirsClear();
    EXPECT_EQ(work.read("program/games/G/notes.txt"), "shipped");
    EXPECT_EQ(work.read("program/games/common/shared.txt"), "shipped common");
    EXPECT_EQ(work.read("program/games/G/only_shipped.txt"), "shipped");
    EXPECT_EQ(work.read("games/G/notes.txt"), "mine");
    EXPECT_EQ(work.read("games/G/shared.txt"), "more");

    // A working folder without the game (nor any game yet): the first PNG
    // save makes the game's folder there and lands in it.
    fs::remove_all(work.file("games"));
    fileAddSearchDir("program", false);
    TarnImage* picture = tarnImageCreate(2, 2, TextureFormat_RGBA);
    memset(picture->data, 0x80, 2 * 2 * 4);
    script.open();
    char error[4300];
    EXPECT_EQ(writePNGSafe("shots/first.png", picture, error, sizeof(error)), SCRIPT_SAVED) << error;
    script.close();
    tarnImageFree(picture);
    fileSearchDirsClear();
    EXPECT_EQ(work.read("games/G/shots/first.png").substr(0, 4), "\x89PNG");
    EXPECT_FALSE(fs::exists(work.file("program/games/G/shots")));
}

TEST_F(Sandbox, NetworkQuestionOncePerRunAndDenialHolds) {
    QuestionBox::answer = 2;
    EXPECT_EQ(run("assert(require('socket.core')); assert(require('ssl.core')); assert(require('ssl.context'));"
                  "assert(require('ssl.x509')); assert(require('ssl.config'))"),
              "");
    EXPECT_EQ(QuestionBox::calls, 1);
    EXPECT_EQ(QuestionBox::title, "Allow Network Access?");
    EXPECT_EQ(QuestionBox::buttons, 2 | 8);
    EXPECT_FLOAT_EQ(QuestionBox::scale, 0.7f);
    EXPECT_EQ(QuestionBox::text.rfind("The selected script is requesting network access. If allowed,", 0), 0u);
    EXPECT_NE(QuestionBox::text.find("for sharing data.  Only allow this script"), std::string::npos);
    EXPECT_NE(QuestionBox::text.find("executing.\n  Scripts included in Pickwell are often written by third "
                                     "parties; Orvane, LLC is not responsible for verifying or auditing scripts.\n"
                                     "  Allow network access and continue running this script?"),
              std::string::npos);

    // A denial holds for the run even when the box would now say yes.
    QuestionBox::calls = 0;
    QuestionBox::answer = 8;
    lua_State* L = script.open();
    EXPECT_NE(runIn(L, "require 'socket.core'").find(DENIED), std::string::npos);
    QuestionBox::answer = 2;
    EXPECT_NE(runIn(L, "require 'ssl.context'").find(DENIED), std::string::npos);
    EXPECT_NE(runIn(L, "require 'socket.core'").find(DENIED), std::string::npos);
    EXPECT_EQ(QuestionBox::calls, 1);
    script.close();

    // The next run asks again.
    EXPECT_EQ(run("assert(require('socket.core'))"), "");
    EXPECT_EQ(QuestionBox::calls, 2);
}

// A TLS context, certificate or connection, or a socket, used by a finaliser
// that runs after the object's own: Lua finalises the newer object first, so
// a table's finaliser sees an object made after the table already finalised,
// at the state's close as in a collection during the run. Every call raises
// (the modules' functions would use what the finaliser freed: the program
// ended with SIGSEGV), and no script reaches the objects' metatables, whose
// finaliser would free an object under it; what a Lua module reads there (the
// methods) is still given. The io library's handles are left as they are.
// The same holds after a module was opened once more, whichever way, and
// getmetatable gives the same table before and after the finaliser.
TEST_F(Sandbox, NetworkObjectsAfterTheirFinaliserRaiseAndHideTheirMetatables) {
    QuestionBox::answer = 2;
    std::vector<const char*> preludes = {""};
    preludes.insert(preludes.end(), std::begin(NETWORK_REOPENS), std::end(NETWORK_REOPENS));
    for (const char* prelude : preludes) {
        std::string seen_kinds;
        for (const NetworkObjectCall& row : NETWORK_OBJECT_CALLS) {
            // After a second open, the first call of each kind.
            if (prelude[0] && seen_kinds.find(std::string(row.kind) + ";") != std::string::npos)
                continue;
            seen_kinds += std::string(row.kind) + ";";
            for (bool at_close : {true, false}) {
                SCOPED_TRACE(std::string(prelude) + " | " + row.kind + ": " + row.call +
                             (at_close ? " at the close" : " in a collection"));
                recorded = "<the finaliser did not run>";
                lua_State* L = script.open();
                lua_register(L, "record", record);
                lua_pushstring(L, TEST_CERTIFICATE);
                lua_setglobal(L, "PEM");
                std::string code = std::string(prelude) + "\n" + NETWORK_MAKERS +
                                   "local h = setmetatable({}, {__gc = function(h) local ok, m = pcall(function(o) " +
                                   row.call +
                                   " end, h.o) record((ok and 'returned' or m) .."
                                   " (getmetatable(h.o) == h.mt and '' or ' (its metatable changed)')) end})\n" +
                                   "h.o = make." + row.kind + "() h.mt = getmetatable(h.o)\n" +
                                   (at_close ? "keep = h\n" : "h = nil collectgarbage() collectgarbage()\n");
                EXPECT_EQ(runIn(L, code), "");
                script.close();
                EXPECT_NE(recorded.find(row.error), std::string::npos) << recorded;
                EXPECT_EQ(recorded.find("(its metatable changed)"), std::string::npos) << recorded;
            }
        }
    }

    // Live objects: getmetatable gives their methods, not their finaliser.
    lua_State* L = script.open();
    lua_pushstring(L, TEST_CERTIFICATE);
    lua_setglobal(L, "PEM");
    EXPECT_EQ(runIn(L, std::string(NETWORK_MAKERS) +
                           "for kind, maker in pairs(make) do\n"
                           "  local o = maker()\n"
                           "  local m = getmetatable(o)\n"
                           "  assert(type(m) == 'table', kind)\n"
                           "  assert(m.__gc == nil and m.__close == nil and getmetatable(m) == nil, kind)\n"
                           "  assert(type(m.__index) == 'table', kind)\n"
                           "  assert(select(2, pcall(setmetatable, o, {})):find('table expected'), kind)\n"
                           "end\n"
                           "local c = make.connection()\n"
                           "assert(getmetatable(c).__index.settimeout == c.settimeout)\n"
                           "assert(make.certificate():subject())\n"
                           "local t = make.socket() assert(t:getfd() >= 0) t:close()\n"
                           // The io library's handles keep the metatable it gave them.
                           "local f = io.open('readme.txt')\n"
                           "assert(getmetatable(f) == getmetatable(io.stdout) and getmetatable(f).__name == 'FILE*')\n"
                           "require('ssl.config')"),
              "");
    // The tables the modules register that are no class (lists of curves,
    // registries of callbacks) stay as the modules made them.
    int tables = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            bool no_class = lua_getfield(L, -1, "__index") == LUA_TNIL;
            lua_getfield(L, -2, "__metatable");
            if (no_class) {
                tables++;
                EXPECT_TRUE(lua_isnil(L, -1)) << lua_tostring(L, -4);
            }
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    EXPECT_GT(tables, 0);
    script.close();

    // A module opened many times over: the objects of the others are
    // finalised once, as before.
    L = script.open();
    lua_pushstring(L, TEST_CERTIFICATE);
    lua_setglobal(L, "PEM");
    EXPECT_EQ(runIn(L, std::string(NETWORK_MAKERS) + "local c = make.certificate()\n"
                                                     "for i = 1, 250 do package.preload['socket.core']() end\n"
                                                     "c = nil collectgarbage()"),
              "");
    script.close();

    // Finalisers that the collector runs while a module opens again (at the
    // opener's allocations) find their objects guarded too; the collector
    // goes on as before.
    L = script.open();
    EXPECT_EQ(runIn(L,
                    "local ctx = require('ssl.context')\n"
                    "collectgarbage('setpause', 0) collectgarbage('setstepmul', 1000)\n"
                    "local unguarded = 0\n"
                    "for i = 1, 200 do\n"
                    "  local h = setmetatable({}, {__gc = function(h)\n"
                    "    if not tostring(h.o):find('finalised') then unguarded = unguarded + 1 end end})\n"
                    "  h.o = ctx.create('tlsv1_2') h = nil\n"
                    "  package.preload['ssl.context']()\n"
                    "end\n"
                    "collectgarbage() assert(unguarded == 0, unguarded .. ' unguarded')\n"
                    // The collector is left running or stopped as the script left it.
                    "collectgarbage('stop') package.preload['ssl.context']()\n"
                    "assert(not collectgarbage('isrunning'), 'the collector runs')\n"
                    "collectgarbage('restart') package.preload['ssl.context']()\n"
                    "assert(collectgarbage('isrunning'), 'the collector stopped')"),
              "");
    script.close();
}

// A TLS connection used after its close, as a script's retry does: every
// method and the module's functions on it raise an error naming the closed
// connection (several ended the program with SIGSEGV), a second close
// returns, and the run ends as usual; a plain socket's close is as before. So does the same handshake again after
// one that failed on a peer that hung up.
TEST_F(Sandbox, AClosedConnectionRaisesOnEveryUse) {
    QuestionBox::answer = 2;
    const std::string closed = "closed SSL:Connection";
    for (const char* call : CLOSED_CONNECTION_CALLS) {
        SCOPED_TRACE(call);
        lua_State* L = script.open();
        lua_register(L, "record", record);
        recorded = "<not recorded>";
        EXPECT_EQ(runIn(L, std::string(NETWORK_MAKERS) +
                               "local o = make.connection() o:close()\n"
                               "local ok, m = pcall(function() return " +
                               call + " end) record(ok and 'returned' or m)"),
                  "");
        script.close();
        EXPECT_NE(recorded.find(closed), std::string::npos) << recorded;
    }
    lua_State* L = script.open();
    EXPECT_EQ(runIn(L, std::string(NETWORK_MAKERS) +
                           "local o = make.connection()\n"
                           "local methods = getmetatable(o).__index\n"
                           "assert(select('#', o:close()) == 0) assert(select('#', o:close()) == 0)\n"
                           // Every method, also one this table does not name.
                           "for name, f in pairs(methods) do if name ~= 'close' then\n"
                           "  local ok, m = pcall(f, o)\n"
                           "  assert(not ok and m:find('" +
                           closed +
                           "', 1, true), name .. ': ' .. tostring(m)) end end\n"
                           "assert(getmetatable(o) == getmetatable(make.connection()))\n"
                           "assert(tostring(o):find('" +
                           closed +
                           "', 1, true))\n"
                           // A plain socket's close stays the sockets' module's own.
                           "local t = make.socket() assert(t:close() == 1)\n"
                           "assert(t:close() == 1)\n"
                           // The retry: a handshake with a peer that hung up, close, the same again.
                           "local server = assert(socket.tcp4()) assert(server:bind('127.0.0.1', 0))\n"
                           "assert(server:listen()) server:settimeout(5)\n"
                           "local t = assert(socket.tcp4()) t:settimeout(5) assert(t:connect(server:getsockname()))\n"
                           "assert(server:accept()):close()\n"
                           "local c = ctx.create('tlsv1_2') ctx.setmode(c, 'client')\n"
                           "local s = assert(core.create(c)) core.setfd(s, t:getfd()) t:setfd(core.SOCKET_INVALID)\n"
                           "s:settimeout(5) assert(not s:dohandshake()) s:close()\n"
                           "local ok, m = pcall(s.dohandshake, s)\n"
                           "assert(not ok and m:find('" +
                           closed + "', 1, true), m)"),
              "");
    script.close();
}

// What a finaliser writes while the state closes reaches its file, also when
// it leaves the file open (Lua frees the handle without finalising it).
TEST_F(Sandbox, AFileAFinaliserLeavesOpenAtTheCloseIsWritten) {
    EXPECT_EQ(run("keep = setmetatable({}, {__gc = function()\n"
                  "  local f = io.open('saved.txt', 'w') f:write('saved at the close') end})"),
              "");
    EXPECT_EQ(work.read("games/G/saved.txt"), "saved at the close");
}

TEST_F(Sandbox, LuaErrorfRaisesTheTextAlone) {
    lua_State* L = script.open();
    lua_register(L, "raiseFormatted", raiseFormatted);
    EXPECT_EQ(runIn(L, "raiseFormatted('srThing', 7)"), ":srThing failed with 7");
    EXPECT_EQ(runIn(L, "local ok, m = pcall(raiseFormatted, 'x', 1); assert(not ok and m == ':x failed with 1')"), "");
    // The message is cut at 1,023 characters.
    EXPECT_EQ(runIn(L, "local ok, m = pcall(raiseFormatted, string.rep('a', 2000), 1); assert(#m == 1023, #m)"), "");
    script.close();
}

// A scripting function raises on the thread that called it: a second thread
// (as a coroutine runs) gets the error from its own call or resume, and the
// script's main state goes on as it was.
TEST_F(Sandbox, ErrorsLandOnTheCallingThread) {
    lua_State* L = script.open();
    lua_register(L, "raiseFormatted", raiseFormatted);
    resetScreenReaderGlobals();
    struct Row {
        const char* call;
        const char* message;
    } rows[] = {
        {"raiseFormatted('srThing', 7)", ":srThing failed with 7"},
        {"srFindImage('x.png')", ":srReadScreen must be called before using srFindImage"},
        {"lsServerSend(1, 1, 'x')", ":lsServerSend requires lsServerListen called first"},
        {"io.popen('x')", "disallowed API call"},
        {"lsDoFile('../x.lua')", "Absolute path file access not allowed"},
        {"io.open('notes.lua')", "File IO only allowed on .txt files"},
    };
    for (const Row& row : rows) {
        for (bool resume : {false, true}) {
            SCOPED_TRACE(std::string(row.call) + (resume ? " resumed" : " called"));
            int main_top = lua_gettop(L);
            lua_State* thread = lua_newthread(L);
            ASSERT_EQ(luaL_loadstring(thread, row.call), LUA_OK);
            int status = resume ? lua_resume(thread, L, 0) : lua_pcall(thread, 0, 0, 0);
            EXPECT_EQ(status, LUA_ERRRUN);
            const char* message = lua_tostring(thread, -1);
            EXPECT_STREQ(message ? message : "<no text>", row.message);
            lua_pop(L, 1);
            EXPECT_EQ(lua_gettop(L), main_top);
            EXPECT_EQ(runIn(L, "assert(lsDoFrame and io.open)"), "");
        }
    }
    script.close();
}

TEST_F(Sandbox, FinalisersOfTheClosingStateCannotDrawFrames) {
    // Every function that runs a frame or draws into one; each raises before
    // it reads its arguments, so none is needed here.
    const char* functions[] = {
        "lsDoFrame",   "lsMessageBox", "lsPrint",      "lsPrintWrapped",    "lsDisplaySystemSprite", "lsButtonText",
        "lsButtonImg", "lsCheckBox",   "lsDropdown",   "lsScrollAreaBegin", "lsScrollAreaEnd",       "lsEditBox",
        "lsDrawRect",  "lsDrawLine",   "lsDrawCircle", "lsShowScreengrab",  "srShowImageDebug",
    };
    for (const char* function : functions) {
        SCOPED_TRACE(function);
        recorded = "<the finaliser did not run>";
        lua_State* L = script.open();
        lua_register(L, "record", record);
        EXPECT_EQ(runIn(L, std::string("keep = setmetatable({}, {__gc = function() local ok, m = pcall(") + function +
                               "); record(ok and 'returned' or m) end})"),
                  "");
        script.close();
        EXPECT_EQ(recorded, std::string(":") + function + " called while the script's state closes");
    }
    // While the run is active the same functions answer as before: a missing
    // colour is the function's own error, not the closing one.
    lua_State* L = script.open();
    EXPECT_EQ(runIn(L, "lsPrint(0, 0, 1, 1, 1)"), ":Missing 'color' parameter to lsPrint");
    EXPECT_EQ(runIn(L, "lsDropdown('d', 0, 0, 1, 10, 1)"), ":Missing 'items' table parameter to lsDropdown");
    script.close();
}

// Finalisers that run while the state closes make no socket and no
// temporary file (Lua would free it without its finaliser, its descriptor
// kept for the process's life), whichever function they take; the same
// calls make sockets during the run.
TEST_F(Sandbox, FinalisersOfTheClosingStateMakeNoSockets) {
    QuestionBox::answer = 2;
    const char* const setup =
        "socket = require('socket.core')\n"
        "server = assert(socket.tcp4()) assert(server:bind('127.0.0.1', 0)) assert(server:listen())\n"
        "server:settimeout(0)\n"
        "plain_accept = getmetatable(assert(socket.tcp4())).__index.accept\n";
    struct Row {
        const char* call;
        const char* name;  // in the error
    } rows[] = {
        {"socket.tcp()", "socket.tcp"},
        {"socket.tcp4()", "socket.tcp4"},
        {"socket.tcp6()", "socket.tcp6"},
        {"socket.udp()", "socket.udp"},
        {"socket.udp4()", "socket.udp4"},
        {"socket.udp6()", "socket.udp6"},
        {"socket.connect(server:getsockname())", "socket.connect"},
        {"server:accept()", "accept"},
        {"plain_accept(server)", "accept"},
        {"io.tmpfile()", "io.tmpfile"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        recorded = "<the finaliser did not run>";
        lua_State* L = script.open();
        lua_register(L, "record", record);
        EXPECT_EQ(runIn(L, std::string(setup) +
                               "keep = setmetatable({}, {__gc = function() local ok, m = pcall(function() "
                               "return " +
                               row.call + " end) record(ok and 'returned' or m) end})"),
                  "");
        script.close();
        EXPECT_EQ(recorded, std::string(":") + row.name + " called while the script's state closes");
    }
    lua_State* L = script.open();
    EXPECT_EQ(runIn(L, std::string(setup) +
                           "for _, make in ipairs({'tcp', 'tcp4', 'udp', 'udp4'}) do\n"
                           "  local s = assert(socket[make]()) s:close() end\n"
                           "local client = assert(socket.tcp4()) client:settimeout(5)\n"
                           "assert(client:connect(server:getsockname()))\n"
                           "server:settimeout(5) local link = assert(server:accept()) link:close() client:close()"),
              "");
    script.close();
}

// Releases whoever waits on the FIFOs at paths when a row has not ended
// within a deadline: a script whose open waits for a peer then goes on and
// its row fails on its result, instead of the test hanging.
class FifoRelease {
public:
    explicit FifoRelease(std::vector<std::string> paths)
        : thread([this, paths] {
              std::unique_lock<std::mutex> lock(mutex);
              std::chrono::milliseconds wait(20000);
              while (!wake.wait_for(lock, wait, [this] { return done; })) {
                  released = true;
                  for (const std::string& path : paths)
                      releaseFifo(path);
                  wait = std::chrono::milliseconds(100);
              }
          }) {}
    ~FifoRelease() { end(); }
    // Ends the watch; true when a script had to be released.
    bool end() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        if (thread.joinable())
            thread.join();
        return released;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    bool released = false;
    std::thread thread;
};

// The open seam: swap.lua becomes a FIFO between its name's check and its
// open.
void swapInFifo(const char* path) {
    std::string name = path;
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, "swap.lua") == 0 && fs::remove(name))
        makeFifo(name);
}

// What lies in the game's folder but is no regular file (a FIFO, a socket, a
// folder, a device's name): every route that opens a script's file refuses it
// at once with a clear text, and none waits for a peer.
TEST_F(Sandbox, OnlyRegularFilesOpen) {
    const std::string NOT_REGULAR = "Not a regular file";
    fs::create_directories(work.file("games/G/scripts"));
    fs::create_directories(work.file("games/G/images"));
    fs::create_directories(work.file("games/G/dir.txt"));
    fs::create_directories(work.file("games/G/scripts/dir.lua"));
    const char* missing = fileTestMissing(NEED_SPECIAL_FILES);
    std::vector<std::string> fifos = {work.file("games/G/fifo.txt"), work.file("games/G/scripts/fifo.lua"),
                                      work.file("games/G/images/fifo.png"), work.file("games/G/scripts/swap.lua")};
    if (!missing) {
        for (const std::string& fifo : fifos)
            ASSERT_TRUE(makeFifo(fifo)) << fifo;
        ASSERT_TRUE(makeSocketFile("games/G/sock.txt"));
    }
    // Device names are plain, missing names where they name no device.
    const std::string device = fileTestDeviceNames() ? NOT_REGULAR : "No such file";
    const char* const open_error = "local f, e = io.open(%s); assert(not f, 'opened'); error(e)";
    auto opening = [&](const char* arguments) {
        char code[200];
        snprintf(code, sizeof(code), open_error, arguments);
        return std::string(code);
    };
    struct Row {
        const char* name;
        bool special;  // needs the FIFOs and the socket (and folders open as files, as here)
        std::string code;
        std::string error;  // a part of the error the row must raise
    } rows[] = {
        {"io.open of a FIFO", true, opening("'fifo.txt'"), "games/G/fifo.txt: " + NOT_REGULAR},
        {"io.open of a FIFO to write", true, opening("'fifo.txt', 'w'"), NOT_REGULAR},
        {"io.open of a FIFO to append and read", true, opening("'fifo.txt', 'a+'"), NOT_REGULAR},
        {"io.lines of a FIFO", true, "for l in io.lines('fifo.txt') do end",
         "cannot open file 'games/G/fifo.txt' (" + NOT_REGULAR},
        // The finders take regular files only; a FIFO swapped in after that
        // is refused where it is opened.
        {"dofile of a FIFO", true, "dofile('fifo.lua')", "Could not find fifo.lua"},
        {"dofile of a FIFO swapped in before the open", true, "dofile('swap.lua')",
         "games/G/scripts/swap.lua: " + NOT_REGULAR},
        {"loadfile of a FIFO swapped in before the open", true, "error(loadfile('swap.lua'))", NOT_REGULAR},
        {"an image that is a FIFO", true, "srImageSize('fifo.png')", "failed to load image file 'fifo.png'"},
        {"io.open of a socket", true, opening("'sock.txt'"), NOT_REGULAR},
        {"io.open of a socket to write", true, opening("'sock.txt', 'w'"), NOT_REGULAR},
        {"io.open of a folder", true, opening("'dir.txt'"), NOT_REGULAR},
        {"io.open of a folder to write", true, opening("'dir.txt', 'a'"), "Is a directory"},
        {"dofile of a folder", false, "dofile('dir.lua')", "Could not find dir.lua"},
        {"CON.txt", false, opening("'CON.txt'"), device},
        {"nul.txt", false, opening("'nul.txt'"), device},
        {"COM1.txt", false, opening("'COM1.txt'"), device},
        {"aux.txt through io.lines", false, "for l in io.lines('aux.txt') do end", device},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.special && missing)
            continue;
        // A regular file again (the last row may have left the FIFO).
        fs::remove(work.file("games/G/scripts/swap.lua"));
        work.write("games/G/scripts/swap.lua", "return 1");
        FifoRelease release(missing ? std::vector<std::string>() : fifos);
        script_open_hook = missing ? nullptr : swapInFifo;
        std::string error = run(row.code);
        script_open_hook = nullptr;
        EXPECT_FALSE(release.end()) << "the open waited for the FIFO's other end";
        EXPECT_NE(error.find(row.error), std::string::npos) << "error: " << error;
    }
    if (missing)
        GTEST_SKIP() << "the FIFO and socket rows: " << missing;
}

}  // namespace
