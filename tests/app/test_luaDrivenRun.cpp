// Script runs with the engine's window on a private Xvfb server: what a run
// leaves behind for the host and on the display (no key or button held), the
// frame step's quit at the second step after SIGTERM (in a child copy of this
// program), and the network question that keys sent just before it cannot
// answer.
#include "testPaths.h"
#include "ScreenReaderCapture.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnGraphicsNative.h"
#include "TarnLua.h"
#include "TarnOptions.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnUI.h"
#include "TarnUIModalDialogs.h"
#include "TarnFont.h"
#include "exitThreads.h"
#include "fileTestPlatform.h"
#include "luaDriven.h"
#include "luaDrivenQuit.h"
#include "luaDrivenRun.h"
#include "luaNet.h"
#include "scriptTestSupport.h"
#include "utilFile.h"

#include <SDL.h>

#include "screenReaderFixture.h"
#include "scriptStateFixture.h"

#include <SDL_syswm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// The window closes, and SDL's and Mesa's threads end, after the last test,
// while the process's own X server still runs: the server's owner stops it
// at exit, before the exit-time handler would close the window. The script
// runs' quit watchdog stays, idle, as in the program.
class CloseWindowAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override { endGraphicsAndThreads(1); }
};
[[maybe_unused]] ::testing::Environment* const close_window_at_the_end =
    ::testing::AddGlobalTestEnvironment(new CloseWindowAtTheEnd);

// A child of the run's quit table whose row needs neither the engine's window
// nor its frames (PICKWELL_QUIT_CHILD_WINDOWLESS): starting the graphics
// (the GL driver, shaders) is most of a child's cost.
bool windowlessChild() {
    return getenv("PICKWELL_QUIT_CHILD_WINDOWLESS") != nullptr;
}

// Starts the engine's graphics once per process, as the program does, on the
// process's own X server (a windowless child: only the window system).
bool openWindow() {
    static bool started, ok;
    if (started)
        return ok;
    started = true;
    // A child of this program uses its parent's server: it ends with _exit,
    // which would leave a server of its own running.
    if (!getenv("PICKWELL_FRAME_LOOP_CHILD") && !srtest::PrivateDisplay::start())
        return false;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    fileAddSearchDir(testBinaryPath("/generated").c_str(), false);
    tarn_settings->fullscreen = 0;
    tarn_settings->vsync = 0;
    // Xvfb has no vsync: frames are capped at 60 a second, as a display caps
    // them, so the runs that wait on frames leave the processor to others.
    g_max_fps = 60;
    tarn_settings->render_scale = 1;
    tarn_settings->sound_fx = 0;
    tarnGraphicsSetInitialResolution(320, 240, false);
    if (windowlessChild()) {
        // The window system without the engine's window: its signal
        // handlers and event queue, as the quit watch finds them in the
        // program.
        ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    } else {
        static char title[] = "Pickwell";
        static TarnGraphicsStartupInfo info;
        info.window_title = title;
        ok = tarnGraphicsStartupEx(&info);
    }
    // The input functions' own display connection, as the program opens it.
    screenReaderInit();
    return ok;
}

using srtest::heldOnServer;

// Lets go of every key and button the X server holds down.
void releaseAllOnServer(Display* d) {
    char keys[32];
    XQueryKeymap(d, keys);
    for (int code = 8; code < 256; code++)
        if ((keys[code / 8] >> (code % 8)) & 1)
            XTestFakeKeyEvent(d, (unsigned)code, False, 0);
    for (unsigned button = 1; button <= 5; button++)
        XTestFakeButtonEvent(d, button, False, 0);
    XSync(d, False);
}

// heldOnServer for scripts, on a connection of its own.
int serverHeld(lua_State* L) {
    Display* d = XOpenDisplay(nullptr);
    lua_pushstring(L, d ? heldOnServer(d).c_str() : "no display");
    if (d)
        XCloseDisplay(d);
    return 1;
}

class ScriptRun : public ::testing::Test {
protected:
    TempDir work{TempDir::ENTER};
    void SetUp() override {
        ASSERT_TRUE(openWindow());
        luaDrivenInitGame("G");
    }
    void TearDown() override { scriptSetQuestionBox(nullptr); }
};

TEST_F(ScriptRun, WhatTheHostFindsAfterARun) {
    // 250 bytes fit the name but not the 260-byte path; a path cut to fit
    // would name the script that writes "cut".
    std::string long_name(250, 'n');
    std::string cut_path = std::string("games/G/scripts/" + long_name).substr(0, 259);
    work.write(cut_path, "function doit() io.open('out.txt', 'w'):write('cut') end");
    enum Entry { TEXT_FILE, FIFO, FOLDER };
    struct Row {
        const char* name;
        std::string script;
        std::string file;         // the script's text
        const char* error;        // part of the last error; null: none
        const char* out;          // what games/G/out.txt holds afterwards
        Entry entry = TEXT_FILE;  // what the script's name is on disk
    } rows[] = {
        {"doit runs after the top level", "ok.lua",
         "top = 'top'\nfunction doit() io.open('out.txt', 'w'):write(top, ' ', lsScreenX, ' ', lsScreenY) end", nullptr,
         "top 320 240"},
        {"a top-level error skips doit", "sub/bad.lua",
         "error(':boom')\nfunction doit() io.open('out.txt', 'w'):write('doit') end",
         "Error running Lua(games/G/scripts/sub/bad.lua):", "<missing>"},
        {"no doit", "nodoit.lua", "x = 1", "Error running Lua(doit();):", "<missing>"},
        {"an error inside doit", "fails.lua", "function doit() error(':inside') end", ":inside", "<missing>"},
        // Scroll areas left open over frames (an end never called, an error
        // inside one caught with pcall) and when the run ends.
        {"scroll areas left open", "areas.lua",
         "function doit() for i = 1, 6 do lsScrollAreaBegin('kept', 0, 0, 1, 100, 100) pcall(function() "
         "lsScrollAreaBegin('raised in', 0, 0, 1, 50, 50) error('inside') end) lsDoFrame() end "
         "lsScrollAreaBegin('at the end', 0, 0, 1, 20, 20) io.open('out.txt', 'w'):write('ended') end",
         nullptr, "ended"},
        {"a precompiled script", "bc.lua", "", "binary chunk", "<missing>"},
        {"a path longer than its buffer", long_name, "function doit() io.open('out.txt', 'w'):write('ran') end",
         "Error loading lua lib: games/G/scripts/nnnn", "<missing>"},
        // "games/G/scripts/" is 16 bytes: paths of 259, 260 and 261 bytes
        // around the 260-byte buffer with its NUL.
        {"a path of 259 bytes", std::string(243, 'p'), "function doit() io.open('out.txt', 'w'):write('ran') end",
         nullptr, "ran"},
        {"a path of 260 bytes", std::string(244, 'p'), "function doit() io.open('out.txt', 'w'):write('ran') end",
         "Error loading lua lib: games/G/scripts/pppp", "<missing>"},
        {"a path of 261 bytes", std::string(245, 'p'), "function doit() io.open('out.txt', 'w'):write('ran') end",
         "Error loading lua lib: games/G/scripts/pppp", "<missing>"},
        // The chosen script is read as every file a script reads: a FIFO
        // would hold the run before its first line until a writer came.
        {"a FIFO named like a script", "fifo.lua", "", "Error loading lua lib: games/G/scripts/fifo.lua (Not a regular",
         "<missing>", FIFO},
        {"a folder named like a script", "folder.lua", "",
         "Error loading lua lib: games/G/scripts/folder.lua (Not a regular", "<missing>", FOLDER},
        // Finalisers run while the state closes, after the run's frame: every
        // scripting function called from one raises or works, and the close
        // goes on. The scripts' server's port is left alone, and so are the
        // clicks, the drag and the arrow keys, whose default waits between
        // events would take most of the finalisers' second (a drag waits up
        // to its limit for the captured pixels to change once a capture
        // exists, which depends on the order pairs() gives). The rest take
        // tens of milliseconds, but a loaded machine under the sanitizers
        // stretched them past the second once: the table widens the bound.
        {"a finaliser calling every scripting function", "finaliser.lua",
         "function doit() keep = setmetatable({}, {__gc = function()\n"
         "  local called = 0\n"
         "  for name, f in pairs(_G) do\n"
         "    if type(f) == 'function' and name:match('^[ls][rs]%u') and name ~= 'lsServerListen' and\n"
         "        not name:match('Click') and not name:match('Drag') and not name:match('Arrow') then\n"
         "      pcall(f) called = called + 1\n"
         "    end\n"
         "  end\n"
         "  local out = io.open('out.txt', 'w') out:write(called > 100 and 'called' or 'only ' .. called) out:close()\n"
         "end}) end",
         nullptr, "called"},
    };
    struct WideFinaliserBound {
        WideFinaliserBound() { finalisers_bound_ms = 30000; }
        ~WideFinaliserBound() { finalisers_bound_ms = 1000; }
    } wide_bound;
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.script == "bc.lua")
            row.file = luaBytecodeOf("function doit() io.open('out.txt', 'w'):write('ran') end");
        std::error_code ec;
        std::filesystem::remove(work.file("games/G/out.txt"), ec);
        if (row.entry == FIFO)
            ASSERT_TRUE(makeFifo(work.file("games/G/scripts/" + row.script)));
        else if (row.entry == FOLDER)
            std::filesystem::create_directories(work.file("games/G/scripts/" + row.script));
        else
            work.write("games/G/scripts/" + row.script, row.file);
        luaDrivenRunScript(row.script.c_str());
        const char* error = tarnLuaGetLastError();
        if (row.error) {
            ASSERT_NE(error, nullptr);
            EXPECT_NE(std::string(error).find(row.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, nullptr) << error;
        }
        EXPECT_EQ(work.read("games/G/out.txt"), row.out);
        EXPECT_EQ(scriptLuaState(), nullptr);
        EXPECT_STREQ(scriptRunningName(), "");
        EXPECT_EQ(spriteListClipperCount(), 0);
    }
}

// What the script tree shows of a run's error: Lua's message with the
// script's file and line, as Lua names a file's chunk; the scripting API's
// own errors without a position.
TEST_F(ScriptRun, TheShownErrorNamesTheScript) {
    struct Row {
        const char* name;
        const char* script;
        const char* file;   // the script's text; null: no file
        std::string shown;  // the start of what the script tree shows
    } rows[] = {
        {"a syntax error", "syntax.lua", "x = 1\n\n\nf(()\n", "games/G/scripts/syntax.lua:4: unexpected symbol"},
        {"a syntax error in a folder", "sub/paren.lua", "function doit()\n  f(1\nend\n",
         "games/G/scripts/sub/paren.lua:3: ')' expected (to close '(' at line 2)"},
        {"an error inside doit", "index.lua", "function doit()\n  local t\n  t.x = 1\nend\n",
         "games/G/scripts/index.lua:3: attempt to index a nil value (local 't')"},
        {"a scripting function's error", "server.lua", "function doit() lsServerGetNextEvent(1) end",
         "lsServerGetNextEvent requires lsServerListen called first"},
        {"a missing script", "none.lua", nullptr, " games/G/scripts/none.lua"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.file)
            work.write(std::string("games/G/scripts/") + row.script, row.file);
        luaDrivenRunScript(row.script);
        const char* error = tarnLuaGetLastError();
        ASSERT_NE(error, nullptr);
        const char* shown = luaErrorShownText(error);
        ASSERT_NE(shown, nullptr) << error;
        EXPECT_EQ(std::string(shown).substr(0, row.shown.size()), row.shown) << error;
    }
    // An error without ":" shows only the heading.
    EXPECT_EQ(luaErrorShownText("no colon"), nullptr);
    // A stop the user asked for shows its message whole, as an error does.
    EXPECT_STREQ(luaErrorShownText("Stopped running Lua(doit();):games/G/scripts/x.lua:3: script stopped: quitting"),
                 "games/G/scripts/x.lua:3: script stopped: quitting");
}

// The error box shows a message whole when it fits its lines; a longer one is
// cut to a start that fits with the note that the whole message is on the
// console, at a whole UTF-8 character, and of plain text the longest such
// start. The box's width and lines are those of the call: a wider box or more
// lines cut the same message anew.
TEST_F(ScriptRun, TheErrorBoxCutsALongMessageToItsLines) {
    const std::string note = " ... (the whole message is on the console)";
    TarnFont* font = tarnDefaultFont();
    const float size = tarn_ui_style.text_size * 0.8f;  // the box's text size
    auto lines = [&](const std::string& text, float width) {
        return font->WrapLines(width, 0, size, text.c_str(), {});
    };
    std::string words, accents;
    for (int i = 0; i < 200; i++)
        words += "a long error word ";
    for (int i = 0; i < 300; i++)
        accents += i % 5 == 4 ? "\xC3\xA9 " : "\xC3\xA9";
    const std::string dry = "games/G/scripts/s.lua:1: the pump is dry";
    struct Row {
        const char* name;
        const std::string& text;
        float width;
        int max_lines;
        bool cut;
    } rows[] = {
        {"a short message", dry, 300, 3, false},          {"a long message", words, 300, 3, true},
        {"the same, in more lines", words, 300, 6, true}, {"the same, wider", words, 600, 6, true},
        {"two-byte characters", accents, 211, 3, true},   {"two-byte characters", accents, 230, 3, true},
        {"two-byte characters", accents, 250, 2, true},   {"two-byte characters", accents, 270, 2, true},
        {"two-byte characters", accents, 299, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " at " + std::to_string((int)row.width) + " in " +
                     std::to_string(row.max_lines));
        std::string shown = luaErrorBoxText(row.text.c_str(), row.width, row.max_lines);
        ASSERT_EQ(lines(row.text, row.width) > row.max_lines, row.cut);
        if (!row.cut) {
            EXPECT_EQ(shown, row.text);
            continue;
        }
        ASSERT_GE(shown.size(), note.size());
        ASSERT_EQ(shown.substr(shown.size() - note.size()), note);
        size_t kept = shown.size() - note.size();
        EXPECT_EQ(row.text.compare(0, kept, shown, 0, kept), 0) << shown;
        EXPECT_LE(lines(shown, row.width), row.max_lines) << shown;
        EXPECT_NE((unsigned char)row.text[kept] & 0xC0, 0x80) << "cut inside a character: " << shown;
        // One more character does not fit.
        if (&row.text == &words) {
            EXPECT_GT(lines(row.text.substr(0, kept + 1) + note, row.width), row.max_lines) << shown;
        }
    }
}

// Keys and buttons a script holds are let go when its run ends, however it
// ends: the X server holds none afterwards. Each script first checks that
// what it pressed is held (its answer in games/G/out.txt); the pointer is
// moved away from the program's window first.
TEST_F(ScriptRun, NothingIsHeldAfterARun) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(heldOnServer(d), "none");
    const std::string away = "srSetMousePos(1500, 1000) ";
    const std::string answer = "io.open('out.txt', 'w'):write(tostring(";
    struct Row {
        const char* name;
        std::string file;  // the script's text
        const char* out;   // what games/G/out.txt holds afterwards
    } rows[] = {
        {"counted keys and the left button, returning",
         "function doit() " + away + "srKeyDown(16) srKeyDown(65) srMouseDown(5, 5) " + answer +
             "lsKeyHeld(16) and lsKeyHeld(65) and lsMouseIsDown(1))) end",
         "true"},
        {"desktop keys and the right button, failing",
         "function doit() " + away + "srKeyDown2(17) srKeyDown2(66) srMouseDown(5, 5, true) " + answer +
             "lsKeyHeld(17) and lsKeyHeld(66) and lsMouseIsDown(3))) error(':fails') end",
         "true"},
        {"the same key held twice by each function, and Return as 10",
         "function doit() " + away +
             "srKeyDown(65) srKeyDown(65) srKeyDown2(65) srKeyDown2(65) srKeyDown2(10) srKeyDown2(16) " + answer +
             "lsKeyHeld(65) and lsKeyHeld(13) and lsKeyHeld(16))) end",
         "true"},
        {"both buttons, one released with the other's flag",
         "function doit() " + away + "srMouseDown(5, 5) srMouseDown(5, 5, true) srMouseUp(5, 5, true) " + answer +
             "lsMouseIsDown(1) and not lsMouseIsDown(3))) end",
         "true"},
        {"srKeyUp(-1) leaves a key pressed with srKeyDown2",
         "function doit() " + away + "srKeyDown(18) srKeyDown2(17) srKeyUp(-1) " + answer +
             "lsKeyHeld(17) and not lsKeyHeld(18))) end",
         "true"},
        {"an error caught, then the script returns",
         "function doit() " + away + "pcall(function() srKeyDown(16) srMouseDown(5, 5) error('inside') end) " + answer +
             "lsKeyHeld(16) and lsMouseIsDown(1))) end",
         "true"},
        {"a top-level error after the keys", away + "srKeyDown2(17) srKeyDown(16) error(':at the top')", "<missing>"},
        {"a finaliser pressing as the state closes",
         "function doit() " + away +
             "keep = setmetatable({}, {__gc = function() srKeyDown(16) srKeyDown2(65) srMouseDown(5, 5) "
             "local f = io.open('out.txt', 'w') f:write(tostring(lsKeyHeld(16) and lsKeyHeld(65) and "
             "lsMouseIsDown(1))) f:close() end}) end",
         "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::error_code ec;
        std::filesystem::remove(work.file("games/G/out.txt"), ec);
        work.write("games/G/scripts/held.lua", row.file);
        luaDrivenRunScript("held.lua");
        EXPECT_EQ(work.read("games/G/out.txt"), row.out) << (tarnLuaGetLastError() ? tarnLuaGetLastError() : "");
        std::string held;
        srtest::waitFor([&] { return (held = heldOnServer(d)) == "none"; });
        EXPECT_EQ(held, "none");
    }
    XCloseDisplay(d);
}

// ---------------------------------------------------------------------------
// Quit during a script's own frame loop

int quitSeen(lua_State* L) {
    lua_pushboolean(L, tarnShouldQuit());
    return 1;
}

// stepNoting(): the frame step, printing "step with the request" first when
// quitting is requested as it begins (what the step's quit looks at; no hook
// runs between the two).
int stepNoting(lua_State* L) {
    if (tarnShouldQuit()) {
        fputs("step with the request\n", stdout);
        fflush(stdout);
    }
    return lsDoFrame(L);
}

// The child's part: loops on frame steps, printing "looping" once and "step
// with the request" at every step that begins with quitting requested. Runs
// only when the parent test starts it.
TEST_F(ScriptRun, ChildLoopingOnFrames) {
    if (!getenv("PICKWELL_FRAME_LOOP_CHILD"))
        GTEST_SKIP() << "runs as the child of QuitEndsTheProcessAtTheSecondStep";
    ScriptStateFixture state;
    lua_State* L = state.open();
    lua_register(L, "stepNoting", stepNoting);
    lsBeginFrame(L);
    tarnLuaRunText(L,
                   "lsDoFrame()\n"
                   "io.stdout:write('looping\\n') io.stdout:flush()\n"
                   "while true do stepNoting() end");
    ADD_FAILURE() << "the loop ended: " << (tarnLuaGetLastError() ? tarnLuaGetLastError() : "");
}

// A copy of this test program running one of its cases as a child, its
// standard output read back through a pipe.
struct ChildCase {
    pid_t pid = -1;
    int out = -1;
    int in = -1;       // the child's standard input: a pipe kept open that sends nothing
    std::string text;  // what the child has printed so far
    u64 ended_ms = 0;  // when waitEnd saw the child end (timeGetMS)

    // Starts the case named filter with the environment variables env set
    // (PICKWELL_FRAME_LOOP_CHILD among them); false when it could not start.
    bool start(const char* filter, const std::vector<std::pair<const char*, std::string>>& env) {
        int fds[2], input[2];
        if (pipe(fds) != 0)
            return false;
        if (pipe(input) != 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string option = std::string("--gtest_filter=") + filter;
        char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(option.c_str()), nullptr};
        for (const auto& e : env)
            setenv(e.first, e.second.c_str(), 1);
        // The child makes its own working folder and ends through the quit
        // path's fast exit, which removes nothing: it makes it inside this
        // case's folder, which goes when the case ends.
        const char* tmpdir = getenv("TMPDIR");
        std::string saved_tmpdir = tmpdir ? tmpdir : "";
        setenv("TMPDIR", std::filesystem::current_path().c_str(), 1);
        int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ);
        if (tmpdir)
            setenv("TMPDIR", saved_tmpdir.c_str(), 1);
        else
            unsetenv("TMPDIR");
        for (const auto& e : env)
            unsetenv(e.first);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        close(input[0]);
        out = fds[0];
        in = input[1];
        return spawned == 0;
    }
    // Reads what arrives within ms; false when nothing did.
    bool readSome(int ms) {
        pollfd p{out, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buf[512];
        ssize_t n = read(out, buf, sizeof(buf));
        if (n <= 0)
            return false;
        text.append(buf, (size_t)n);
        return true;
    }
    // The waits for a child's line and for its end are guards against a
    // child that hangs, not durations the rows check (the rows check the
    // program's own deadlines by what the child prints): a loaded machine
    // stretches a child's start and its end far beyond the unloaded second.
    static const int HANG_GUARD_MS = 120000;
    // Reads until the child has printed line, for at most HANG_GUARD_MS.
    bool readUntil(const char* line) {
        u64 deadline = timeGetMS() + HANG_GUARD_MS;
        while (text.find(line) == std::string::npos && timeGetMS() < deadline)
            readSome(100);
        return text.find(line) != std::string::npos;
    }
    // Waits up to within_ms for the child to end (then kills it) and reads
    // the rest of its output; true when it ended by itself, its status in
    // *status.
    bool waitEnd(int* status, int within_ms = HANG_GUARD_MS) {
        bool ended = srtest::waitFor([&] { return waitpid(pid, status, WNOHANG) == pid; }, within_ms);
        ended_ms = timeGetMS();
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
        }
        while (readSome(0)) {
        }
        close(out);
        close(in);
        pid = -1;
        return ended;
    }
    // A child the test left behind (a failed check) is ended with it.
    ~ChildCase() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(out);
            close(in);
        }
    }
};

// The process ends at the second frame step that begins with quitting
// requested, on the main thread: the first returns, so a script sees the
// request once. On a loaded machine a step (or the time between two) can
// outlast the watchdog's 0.75 s, which then ends the process first, from its
// own thread: a step that began with the request may have returned by then,
// but no second one ended it. Which thread ended the process, not how long
// it took, tells the two apart, so load cannot fail the case.
TEST_F(ScriptRun, QuitEndsTheProcessAtTheSecondStep) {
    ChildCase child;
    ASSERT_TRUE(child.start("ScriptRun.ChildLoopingOnFrames",
                            {{"PICKWELL_FRAME_LOOP_CHILD", "1"}, {"PICKWELL_QUIT_CHILD_TELL_END", "1"}}));
    ASSERT_TRUE(child.readUntil("looping\n")) << child.text;
    kill(child.pid, SIGTERM);
    int status = 0;
    ASSERT_TRUE(child.waitEnd(&status)) << "the child did not end after SIGTERM: " << child.text;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string after = child.text.substr(child.text.find("looping\n") + 8);
    const std::string step = "step with the request\n";
    if (after.find("ended on another thread\n") != std::string::npos) {
        EXPECT_TRUE(after == "ended on another thread\n" || after == step + "ended on another thread\n" ||
                    after == step + step + "ended on another thread\n")
            << after;
    } else {
        EXPECT_EQ(after, step + step + "ended on the main thread\n");
    }
}

// ---------------------------------------------------------------------------
// Quit while a script never reaches a frame step

// stepAfter(ms): prints "step" and takes a frame step ms after the step it
// took before (the first: ms after the call), waiting in one C call that
// looks at no quit request (no hook runs in it). The steps start ms apart
// however long each frame takes.
u64 step_after_last;
int stepAfter(lua_State* L) {
    u64 now = timeGetMS();
    u64 due = (step_after_last ? step_after_last : now) + (u64)luaL_checkinteger(L, 1);
    if (due > now)
        utilSleep((unsigned)(due - now));
    fputs("step\n", stdout);
    fflush(stdout);
    step_after_last = timeGetMS();
    return lsDoFrame(L);
}

// sleepUnlooked(ms [, quiet]): prints "waiting" (unless quiet), then waits ms
// milliseconds, in one C call that looks at no quit request (a signal does not
// cut the wait short).
int sleepUnlooked(lua_State* L) {
    if (!lua_toboolean(L, 2)) {
        fputs("waiting\n", stdout);
        fflush(stdout);
    }
    u64 end = timeGetMS() + (u64)luaL_checkinteger(L, 1);
    for (u64 now = timeGetMS(); now < end; now = timeGetMS())
        utilSleep((unsigned)(end - now));
    return 0;
}

// clockMs(): the clock of timeGetMS, which every process of the machine
// shares; callEnded(start): prints "call <length> <end> <heard>", the
// milliseconds since start, the clock's time now and whether quitting is
// requested (1) or not (0). Neither looks for a quit request.
int clockMs(lua_State* L) {
    lua_pushinteger(L, (lua_Integer)timeGetMS());
    return 1;
}
int callEnded(lua_State* L) {
    u64 now = timeGetMS();
    printf("call %lld %llu %d\n", (long long)(now - (u64)luaL_checkinteger(L, 1)), (unsigned long long)now,
           tarnShouldQuit() ? 1 : 0);
    fflush(stdout);
    return 0;
}

// The network question of a child's run, answered Yes.
int answerYes(const char*, const char*, int, float) {
    return 2;
}

// The state's own allocator, and how many of the next frees it still makes
// slow: a heap that takes long to free, without the memory of a large one.
lua_Alloc state_alloc;
void* state_alloc_data;
int slow_frees_left;
void* slowFreeing(void* data, void* block, size_t old_size, size_t new_size) {
    if (new_size == 0 && block && slow_frees_left > 0) {
        slow_frees_left--;
        utilSleep(1);
    }
    return state_alloc(data, block, old_size, new_size);
}

// What the child says when the look signal's handler sets the state's hook
// where Lua does not allow it: from a thread other than the script's (a race
// with the thread that runs the state), or once the state's close had begun
// (the close frees the state). Runs in the signal handler: write alone.
void tellHookSet(bool script_thread, bool closing) {
    const char* line = !script_thread ? "the hook was set from another thread\n"
                       : closing      ? "the hook was set on a closing state\n"
                                      : nullptr;
    if (line && write(1, line, strlen(line)) < 0)
        return;
}

// The child's part: runs the script in PICKWELL_QUIT_CHILD_SCRIPT, prints
// "window <id>" first, "error <message>" when the script failed, "closing"
// before its state closes and "closed" after, and the hook's sets that Lua
// does not allow (tellHookSet), and ends as the program's main
// loop would: status 0 when quitting was requested, 3 otherwise. With
// PICKWELL_QUIT_CHILD_AWAIT set it runs the host's frames after the close
// until a request comes (30 s at most); PICKWELL_QUIT_CHILD_SLOW_FREE=n
// makes the first n frees of the close take a millisecond each. A windowless
// child prints "window 0", takes no frame and looks for the window system's
// quit event where the host's frames would.
TEST_F(ScriptRun, ChildRunningAScriptUntilQuit) {
    const char* script = getenv("PICKWELL_QUIT_CHILD_SCRIPT");
    if (!script)
        GTEST_SKIP() << "runs as the child of QuitStopsScriptsThatNeverStep";
    bool windowless = windowlessChild();
    printf("window %lu\n", windowless ? 0ul : (unsigned long)tarnGraphicsNativeWindowId(tarnGraphicsGetScreen()));
    fflush(stdout);
    // The scripts' server on a port the system chooses.
    luaNetSetPort(0);
    quit_hook_set = tellHookSet;
    ScriptStateFixture state;
    lua_State* L = state.open();
    state_alloc = lua_getallocf(L, &state_alloc_data);
    lua_setallocf(L, slowFreeing, state_alloc_data);
    lua_register(L, "quitSeen", quitSeen);
    lua_register(L, "stepAfter", stepAfter);
    lua_register(L, "sleepUnlooked", sleepUnlooked);
    lua_register(L, "serverHeld", serverHeld);
    lua_register(L, "clockMs", clockMs);
    lua_register(L, "callEnded", callEnded);
    scriptSetQuestionBox(answerYes);
    if (!windowless)
        lsBeginFrame(L);
    tarnLuaClearLastError();
    tarnLuaRunText(L, script);
    if (tarnLuaGetLastError())
        printf("error %s\n", tarnLuaGetLastError());
    printf("closing\n");
    fflush(stdout);
    if (const char* slow = getenv("PICKWELL_QUIT_CHILD_SLOW_FREE"))
        slow_frees_left = atoi(slow);
    state.close();
    // What the display holds now, while this program's connections are still
    // open (the server lets go of a client's keys once it disconnects).
    Display* d = XOpenDisplay(nullptr);
    printf("held %s\n", d ? heldOnServer(d).c_str() : "no display");
    if (d)
        XCloseDisplay(d);
    printf("closed\n");
    fflush(stdout);
    if (!windowless)
        lsEndFrame(nullptr);
    u64 deadline = timeGetMS() + 30000;
    // As the program's main loop, no frame once quitting is requested: the
    // keys a script typed into this program's own window are still queued, and
    // the window system reads thousands of them in tens of seconds.
    while (getenv("PICKWELL_QUIT_CHILD_AWAIT") && !tarnShouldQuit() && timeGetMS() < deadline) {
        if (windowless) {
            // What the host's frame does with the window system's quit.
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0)
                tarnNotifyShouldQuit();
            else
                utilSleep(10);
        } else {
            tarnOncePerFrame();
            tarnRenderFrame(true);
        }
    }
    _exit(tarnShouldQuit() ? 0 : 3);
}

// Sends the window manager's close request to window on the display.
void closeWindow(Display* d, Window window) {
    XEvent e;
    memset(&e, 0, sizeof(e));
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False);
}

// Sends the close request to the window a child of the quit tables named
// ("window <id>"), on a connection of its own.
void closeChildWindow(const ChildCase& child) {
    Display* d = XOpenDisplay(nullptr);
    unsigned long window = 0;
    size_t at = child.text.find("window ");
    if (d && at != std::string::npos)
        window = strtoul(child.text.c_str() + at + 7, nullptr, 10);
    if (d && window)
        closeWindow(d, (Window)window);
    if (d)
        XCloseDisplay(d);
}

TEST_F(ScriptRun, QuitStopsScriptsThatNeverStep) {
    const char* const print_looping = "io.stdout:write('looping\\n') io.stdout:flush()\n";
    const char* const heap = "keep = {} for i = 1, 1000 do keep[i] = {} end\n";
    // A loop that catches every error, nested once more: the hook may look
    // at the first instruction after a caught error (the watchdog asked for
    // a look while the error was raised), which a single catch leaves outside
    // every pcall; the next look comes 1,000 instructions later, inside.
    const char* const catch_all =
        "while true do pcall(function() while true do pcall(function() while true do end end) end end) end";
    // Leaves Lua's collector in the sweep of a cycle that ran no finaliser,
    // after one that did: a heap, a full collection that finalises garbage,
    // the steps of a whole cycle counted, then all but the last 100 of the
    // next (the sweep takes some 1,000 steps of this heap).
    const char* const mid_sweep =
        "keep = {} for i = 1, 100000 do keep[i] = {} end\n"
        "setmetatable({}, {__gc = function() end}) collectgarbage()\n"
        "local steps = 0 repeat steps = steps + 1 until collectgarbage('step')\n"
        "for i = 1, steps - 100 do collectgarbage('step') end\n";
    // A line left in the output buffer: only the quit path's flush prints it
    // (the child's own end prints more before it, a plain exit loses it).
    const char* const unflushed = "io.stdout:write('unflushed\\n')\n";
    // Slow frees that take longer in all than the bound on the finalisers,
    // and, where a request comes during them, far longer than the quit path
    // takes to end the process.
    const int SLOW = 1200, VERY_SLOW = 5000;
    enum Request { SIGTERM_SENT, WINDOW_CLOSED, NO_REQUEST };
    struct Row {
        const char* name;
        std::string script;
        const char* wait_for;  // the child's line after which the request comes
        Request request;
        const char* output;            // a part of the child's output afterwards
        const char* tail;              // when set: all the child prints after wait_for
        int slow_frees = 0;            // how many of the close's frees are slow
        int status = 0;                // the child's exit status
        const char* absent = nullptr;  // what the child must not print
        const char* end = nullptr;     // when set: the end of what the child prints
        int ends_within_s = 120;       // how long the child may take to end after the request
    } rows[] = {
        // The hook's end of the script is a stop, not an error.
        {"a plain loop", std::string(print_looping) + "while true do end", "looping\n", SIGTERM_SENT,
         "error Stopped running Lua(", nullptr, 0, 0, "Error running Lua"},
        {"a plain loop, closing the window", std::string(print_looping) + "while true do end", "looping\n",
         WINDOW_CLOSED, "quitting was requested", nullptr},
        // The rows whose script is stuck where nothing but the quit path
        // ends it (the state never closes) find its flush of the unflushed
        // line and nothing else.
        {"a loop that catches every error", std::string(print_looping) + unflushed + catch_all, "looping\n",
         SIGTERM_SENT, "unflushed", "unflushed\n"},
        // The hook stops the script half a second after SIGTERM and the
        // finaliser loops where no hook runs: the request's quit ends the
        // process a quarter of a second into the close, before the bound
        // on the finalisers would (its message) and with what the finaliser
        // left in the output buffer.
        {"a finaliser that loops while the state closes",
         std::string(print_looping) +
             "keep = setmetatable({}, {__gc = function() io.stdout:write('finalising\\n') while true do end end})\n"
             "while true do end",
         "looping\n", SIGTERM_SENT, "quitting was requested", nullptr, 0, 0, "within a second",
         "closing\nfinalising\n"},
        {"a finaliser that loops while the state closes, closing the window",
         std::string(print_looping) + "keep = setmetatable({}, {__gc = function() while true do end end})", "closing\n",
         WINDOW_CLOSED, "A finaliser of the script did not end within a second", nullptr},
        // Nothing but the bound ends a finaliser that loops.
        {"a finaliser that loops while the state closes, no request",
         std::string(print_looping) + "keep = setmetatable({}, {__gc = function() while true do end end})", "closing\n",
         NO_REQUEST, "A finaliser of the script did not end within a second", nullptr},
        // Freeing a heap takes the time it needs: the run ends as any other.
        {"a heap slow to free", std::string(print_looping) + heap, "closing\n", NO_REQUEST, "closed", nullptr, SLOW, 3,
         "within a second"},
        {"a heap slow to free after an error", std::string(print_looping) + heap + "error('failed')", "closing\n",
         NO_REQUEST, "closed", nullptr, SLOW, 3, "within a second"},
        {"finalisers that allocate, sleep, call the API and fail, then a heap slow to free",
         std::string(print_looping) + heap +
             "for i = 1, 3 do keep[#keep + 1] = setmetatable({}, {__gc = function()\n"
             "  local t = {} for j = 1, 1000 do t[j] = {j} end\n"
             "  lsSleep(20) pcall(lsDoFrame) lsGetTimer() error('finaliser ' .. i) end}) end",
         "closing\n", NO_REQUEST, "closed", nullptr, SLOW, 3, "within a second"},
        {"a finaliser that loops, with a heap slow to free",
         std::string(print_looping) + "loop = setmetatable({}, {__gc = function() while true do end end})\n" + heap,
         "closing\n", NO_REQUEST, "A finaliser of the script did not end within a second", nullptr, SLOW},
        // A request while the heap is freed ends the program, without the
        // finalisers' message: SIGTERM at once (before the close ends: no
        // line after "closing"), the window's close once the host's next
        // frame sees it.
        {"a heap slow to free, SIGTERM during the close", std::string(print_looping) + heap, "closing\n", SIGTERM_SENT,
         "closing", "", VERY_SLOW, 0, "within a second"},
        {"a heap slow to free, closing the window during the close", std::string(print_looping) + heap, "closing\n",
         WINDOW_CLOSED, "closed", nullptr, SLOW, 0, "within a second"},
        // A read of standard input (an open pipe that sends nothing) holds
        // its stream's lock: the quit path must not wait for it.
        {"io.read on standard input that sends nothing", std::string(print_looping) + unflushed + "io.read()",
         "looping\n", SIGTERM_SENT, "unflushed", "unflushed\n"},
        // Waits that scripting functions make end early on the window's
        // close; the script then goes on and ends.
        {"lsSleep for 2^31-1 ms, closing the window", std::string(print_looping) + "lsSleep(2147483647)", "looping\n",
         WINDOW_CLOSED, "closing", nullptr},
        {"lsSleep in a loop, closing the window", std::string(print_looping) + "while true do lsSleep(1000) end",
         "looping\n", WINDOW_CLOSED, "quitting was requested", nullptr},
        {"lsServerGetNextEvent with a huge wait, closing the window",
         "lsServerListen() " + std::string(print_looping) + "lsServerGetNextEvent(2147483647)", "looping\n",
         WINDOW_CLOSED, "closing", nullptr},
        {"lsServerGetNextEvent with a huge wait, SIGTERM",
         "lsServerListen() " + std::string(print_looping) + "lsServerGetNextEvent(2147483647)", "looping\n",
         SIGTERM_SENT, "closing", nullptr},
        {"srClickMouse with huge delays, closing the window",
         std::string(print_looping) + "srClickMouse(0, 0, false, 2147483647, 2147483647, 2147483647)", "looping\n",
         WINDOW_CLOSED, "closing", nullptr},
        // Long key sequences end soon on the window's close or SIGTERM, the
        // key being typed let go; a script that goes on typing after it is
        // stopped by the hook.
        {"srKeyEvent of 100,000 characters, closing the window",
         std::string(print_looping) + "srKeyEvent(string.rep('q', 100000))", "looping\n", WINDOW_CLOSED,
         "closing\nheld none\n", nullptr},
        {"srKeyEvent2 of 100,000 key codes, closing the window",
         std::string(print_looping) + "srKeyEvent2(string.rep('Q', 100000))", "looping\n", WINDOW_CLOSED,
         "closing\nheld none\n", nullptr},
        {"srCharEvent in a loop, closing the window",
         std::string(print_looping) + "while true do srCharEvent(string.rep('w', 1000)) end", "looping\n",
         WINDOW_CLOSED, "quitting was requested\nclosing\nheld none\n", nullptr},
        {"srClickMouse holding the right button for 2^31-1 ms, closing the window",
         std::string(print_looping) + "srClickMouse(0, 0, true, 0, 2147483647, 0)", "looping\n", WINDOW_CLOSED,
         "closing\nheld none\n", nullptr},
        {"srMouseWheel in a loop, closing the window",
         std::string(print_looping) + "while true do srMouseWheel(0, 0, 20) end", "looping\n", WINDOW_CLOSED,
         "quitting was requested\nclosing\nheld none\n", nullptr},
        // Keys and buttons held by a script that is stopped (it never steps)
        // are let go as its state closes.
        {"keys and buttons held in a plain loop, closing the window",
         "srKeyDown(16) srKeyDown2(65) srMouseDown(0, 0) srMouseDown(0, 0, true) " + std::string(print_looping) +
             "while true do end",
         "looping\n", WINDOW_CLOSED, "quitting was requested\nclosing\nheld none\n", nullptr},
        {"keys and buttons held in a plain loop, SIGTERM",
         "srKeyDown(17) srKeyDown2(18) srMouseDown(0, 0) " + std::string(print_looping) + "while true do end",
         "looping\n", SIGTERM_SENT, "closing\nheld none\n", nullptr},
        // A script that takes frame steps ends the process at the second step
        // after the request: what it holds is let go before that.
        {"keys and buttons held over frame steps, closing the window",
         "srKeyDown(16) srKeyDown2(65) srMouseDown(0, 0, true) " + std::string(print_looping) +
             "while true do lsDoFrame() if quitSeen() then "
             "io.stdout:write('quit seen, held ', serverHeld(), '\\n') io.stdout:flush() end end",
         "looping\n", WINDOW_CLOSED, "quit seen, held none\n", nullptr},
        // The program ends while the script still runs: the display still
        // holds nothing afterwards (see below).
        {"keys and buttons held in a loop that catches every error, SIGTERM",
         "srKeyDown(16) srKeyDown2(65) srMouseDown(0, 0, true) " + std::string(print_looping) + unflushed + catch_all,
         "looping\n", SIGTERM_SENT, "unflushed", "unflushed\n"},
        {"keys held while io.read waits, SIGTERM",
         "srKeyDown(17) srKeyDown2(66) srMouseDown(0, 0) " + std::string(print_looping) + unflushed + "io.read()",
         "looping\n", SIGTERM_SENT, "unflushed", "unflushed\n"},
        // Each function that holds, alone: the quit path lets go of what it
        // holds, through the connection it opened for the release.
        {"a key held by srKeyDown alone in a loop that catches every error, closing the window",
         "srKeyDown(16) " + std::string(print_looping) + catch_all, "looping\n", WINDOW_CLOSED, "looping", ""},
        {"a key held by srKeyDown alone in a loop that catches every error, SIGTERM",
         "srKeyDown(17) " + std::string(print_looping) + catch_all, "looping\n", SIGTERM_SENT, "looping", ""},
        {"the left button held by srMouseDown alone in a loop that catches every error, closing the window",
         "srMouseDown(0, 0) " + std::string(print_looping) + catch_all, "looping\n", WINDOW_CLOSED, "looping", ""},
        {"the right button held by srMouseDown alone in a loop that catches every error, SIGTERM",
         "srMouseDown(0, 0, true) " + std::string(print_looping) + catch_all, "looping\n", SIGTERM_SENT, "looping", ""},
        // The window closes once the finaliser's input calls are behind it:
        // one that saw the request would end the run on the quit's own
        // deadline, without the finalisers' message.
        {"keys held by a finaliser that loops while the state closes",
         std::string(print_looping) +
             "keep = setmetatable({}, {__gc = function() srKeyDown(18) srMouseDown(0, 0)\n"
             "  io.stdout:write('finaliser looping\\n') io.stdout:flush() while true do end end})",
         "finaliser looping\n", WINDOW_CLOSED, "A finaliser of the script did not end within a second", nullptr},
        // Steps 150 ms apart (working in Lua between them) once the request
        // is seen: the first step after it returns, the second ends the
        // process a third of a second after the request, while the hook would
        // raise only after half a second without a step (room for a frame made
        // slow by a loaded machine).
        {"a script that still steps, slowly",
         std::string(print_looping) + "while not quitSeen() do end\n"
                                      "while true do\n"
                                      "  local start = lsGetTimer() while lsGetTimer() - start < 150 do end\n"
                                      "  lsDoFrame()\n"
                                      "  io.stdout:write('stepped\\n') io.stdout:flush()\n"
                                      "end",
         "looping\n", SIGTERM_SENT, "stepped", "stepped\n"},
        // The request seen, two steps 300 ms apart, the first 300 ms after it,
        // working in Lua before each: the hook looks while the script works
        // more than half a second after the request, but less than that after
        // its last step, so the script still ends cleanly at its second step
        // (a raise on the request's age alone would end it with an error).
        // The program's half second is the point: each side leaves 200 ms of
        // it for a slow step on a loaded machine.
        {"a script that still steps, its second step more than half a second after the request",
         std::string(print_looping) + "while not quitSeen() do end\n"
                                      "local start = lsGetTimer() while lsGetTimer() - start < 300 do end\n"
                                      "start = lsGetTimer() lsDoFrame()\n"
                                      "io.stdout:write('stepped\\n') io.stdout:flush()\n"
                                      "while lsGetTimer() - start < 300 do end\n"
                                      "lsDoFrame()\n"
                                      "io.stdout:write('not ended\\n') io.stdout:flush()",
         "looping\n", SIGTERM_SENT, "stepped", "stepped\n"},
        // SIGTERM comes while the script waits in a C call that looks at no
        // request: the watchdog notices it first. The hook's next look still
        // tells the engine, which the script sees.
        {"SIGTERM noticed by the watchdog first, then a loop waiting to see the quit",
         "sleepUnlooked(400)\n"
         "while not quitSeen() do end\n"
         "io.stdout:write('quit seen\\n') io.stdout:flush()",
         "waiting\n", SIGTERM_SENT, "quit seen\nclosing\n", nullptr, 0, 0, "stopped"},
        // Steps 450 ms apart, waiting in a C call: the request comes during
        // the first wait. The second step after the request comes later than
        // the watchdog's 0.75 s after it, but each step is less than that
        // after the one before: the run goes on to the second step, which
        // ends it.
        {"a script that still steps, half a second of C apart",
         std::string(print_looping) + "while true do\n"
                                      "  stepAfter(450)\n"
                                      "  if quitSeen() then io.stdout:write('quit seen\\n') io.stdout:flush() end\n"
                                      "end",
         "looping\n", SIGTERM_SENT, "quit seen", nullptr, 0, 0, nullptr, "quit seen\nstep\nquit seen\nstep\n"},
        // Loops of scripting calls that each return but take long reach the
        // count hook seldom: every scripting function looks for the request
        // itself. Searches: string.gsub calls srFindImage 20,000 times (about
        // a second) for a black image that is not in the grey capture, and
        // runs no Lua instruction in between; prints: most of a second per
        // call, some 140 calls per look of the hook. Without the look at each
        // call the close is not heard for minutes (the child is killed). The
        // rows check the child's end with status 0: the hook's error or the
        // watchdog, whichever comes first, ends it.
        {"a loop of long searches, closing the window",
         "lsDoFrame() lsDoFrame() srSetMousePos(1024, 600) lsSetCaptureWindow()\n"
         "srReadScreen() srXorScreen() srMakeImage('black', 100, 100, 16, 16) srReadScreen()\n"
         "local searches = string.rep('black 100 ', 20000)\n" +
             std::string(print_looping) + "while true do searches:gsub('(%a+) (%d+)', srFindImage) end",
         "looping\n", WINDOW_CLOSED, "looping\n", nullptr},
        {"a loop of big prints, closing the window",
         "local text = string.rep('word ', 40000)\n" + std::string(print_looping) +
             "while true do lsPrint(0, 0, 1, 1, 1, 0xFFFFFFFF, text) end",
         "looping\n", WINDOW_CLOSED, "looping\n", nullptr},
        // A loop of long library calls runs few instructions. The window's
        // close is seen once the watchdog has the script's thread look (it
        // sees no window events itself, but asks when the thread has not
        // looked for 100 ms), SIGTERM by the watchdog at once; from then on
        // the hook looks at least every 50 ms, and the script is stopped by
        // the hook's error (its message, then the state's close) about half
        // a second later, where a look only every 1,000 instructions left the
        // watchdog to end the program without a close (the watchdog may still
        // end it during the close, a quarter of a second later). Each call
        // here waits 10 or 20 ms of the clock: a call that takes processor
        // time (a 16 MiB string.rep) can outlast the quarter of a second
        // between the hook's raise and the watchdog's end on a loaded machine
        // under the sanitizers, where the watchdog's end is the program's
        // bound, not a fault. The 10 s end is not the program's bound but
        // room for a loaded machine.
        {"a loop of long library calls, closing the window",
         std::string(print_looping) + "while true do sleepUnlooked(10, true) end", "looping\n", WINDOW_CLOSED,
         "quitting was requested\nclosing\n", nullptr, 0, 0, nullptr, nullptr, 10},
        {"a loop of long library calls, SIGTERM",
         std::string(print_looping) + "while true do sleepUnlooked(20, true) end", "looping\n", SIGTERM_SENT,
         "quitting was requested\nclosing\n", nullptr, 0, 0, nullptr, nullptr, 10},
        // A finaliser's collectgarbage() collects nothing while the state
        // closes: the other finalisers, the end mark's last, run after it,
        // and the heap's slow freeing after them is not bounded.
        {"a finaliser calling collectgarbage(), then a heap slow to free",
         std::string(print_looping) + heap +
             "keep[#keep + 1] = setmetatable({}, {__gc = function() collectgarbage() end})\n"
             "for i = 1, 3 do keep[#keep + 1] = setmetatable({}, {__gc = function() lsSleep(10) end}) end",
         "closing\n", NO_REQUEST, "closed", nullptr, SLOW, 3, "within a second"},
        // ... and the finaliser that called it is still bounded when it goes
        // on without end after it.
        {"a finaliser calling collectgarbage(), then looping",
         std::string(print_looping) + heap +
             "keep[#keep + 1] = setmetatable({}, {__gc = function() collectgarbage()\n"
             "  io.stdout:write('collected\\n') io.stdout:flush() while true do end end})",
         "closing\n", NO_REQUEST, "collected\nA finaliser of the script did not end within a second", nullptr},
        // A finaliser's collection while the state closes returns, whatever
        // state the run left the collector in: the run's own end (doit defines
        // the finaliser and returns), a heap of a million tables, and the
        // collector left on purpose mid-cycle (a full collection that ran a
        // finaliser, then one step) or in its sweep (all but the last 100 steps
        // of a cycle), where a cycle driven on from a finaliser would wait for
        // the close's own finalisers. collectgarbage's other options still work.
        {"a finaliser calling collectgarbage() at the run's end",
         std::string(print_looping) +
             "function doit() setmetatable({}, {__gc = function() collectgarbage() end}) end doit()",
         "closing\n", NO_REQUEST, "closed", nullptr, 0, 3, "within a second"},
        {"a finaliser calling collectgarbage(), a heap of a million tables",
         std::string(print_looping) + "keep = {} for i = 1, 1000000 do keep[i] = {} end\n" +
             "setmetatable({}, {__gc = function() collectgarbage()\n"
             "  io.stdout:write(collectgarbage('count') > 1000 and 'counted\\n' or 'no count\\n') end})",
         "closing\n", NO_REQUEST, "closing\ncounted\n", nullptr, 0, 3, "within a second"},
        {"a finaliser calling collectgarbage(), the collector mid-cycle",
         std::string(print_looping) +
             "setmetatable({}, {__gc = function() end}) collectgarbage() collectgarbage('step')\n"
             "setmetatable({}, {__gc = function() collectgarbage() end})",
         "closing\n", NO_REQUEST, "closed", nullptr, 0, 3, "within a second"},
        {"a finaliser stepping the collector until its cycle ends, the collector in its sweep",
         std::string(print_looping) + mid_sweep +
             "setmetatable({}, {__gc = function() repeat until collectgarbage('step') end})",
         "closing\n", NO_REQUEST, "closed", nullptr, 0, 3, "within a second"},
        {"a finaliser stepping the collector by a large size, the collector in its sweep",
         std::string(print_looping) + mid_sweep +
             "setmetatable({}, {__gc = function() collectgarbage('step', 100000) end})",
         "closing\n", NO_REQUEST, "closed", nullptr, 0, 3, "within a second"},
        {"a finaliser restarting the collector and allocating, the collector in its sweep",
         std::string(print_looping) + mid_sweep +
             "setmetatable({}, {__gc = function() collectgarbage('restart')\n"
             "  local t = {} for i = 1, 100000 do t[i] = {} end end})",
         "closing\n", NO_REQUEST, "closed", nullptr, 0, 3, "within a second"},
        // A run that works for a while in one C call with no request: the
        // watchdog asks its thread to look, which goes on with its call.
        {"a script working for 300 ms, no request", std::string(print_looping) + "sleepUnlooked(300, true)",
         "closing\n", NO_REQUEST, "closed", nullptr, 0, 3},
        // Finalisers have a second: one taking most of it ends normally.
        {"a finaliser taking 450 ms",
         std::string(print_looping) + "keep = setmetatable({}, {__gc = function() lsSleep(450) end})", "closing\n",
         NO_REQUEST, "closed", nullptr, 0, 3, "within a second"},
        // The finalisers' end mark is out of scripts' reach: a walk of every
        // table a script can reach without the debug library (globals, loaded
        // modules, metatables) finds no userdata whose metatable holds only a
        // finaliser.
        {"the finalisers' end mark out of reach",
         "local seen, marks = {}, 0\n"
         "local function walk(v)\n"
         "  if seen[v] then return end\n"
         "  local kind = type(v)\n"
         "  if kind ~= 'table' and kind ~= 'userdata' and kind ~= 'function' then return end\n"
         "  seen[v] = true\n"
         "  local meta = getmetatable(v)\n"
         "  if kind == 'userdata' and type(meta) == 'table' and meta.__gc and next(meta, next(meta)) == nil then\n"
         "    marks = marks + 1\n"
         "  end\n"
         "  if type(meta) == 'table' then walk(meta) end\n"
         "  if kind == 'table' then for k, x in next, v do walk(k) walk(x) end end\n"
         "end\n"
         "walk(_G) walk(getmetatable('')) walk(package.loaded)\n"
         "io.stdout:write('marks ', marks, '\\n') io.stdout:flush()",
         "closing\n", NO_REQUEST, "marks 0\nclosing\n", nullptr, 0, 3},
    };
    // Whatever the child held, the display holds nothing once it has ended
    // (this program's own connections keep the server from resetting).
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ChildCase child;
        std::vector<std::pair<const char*, std::string>> env = {{"PICKWELL_FRAME_LOOP_CHILD", "1"},
                                                                {"PICKWELL_QUIT_CHILD_SCRIPT", row.script}};
        if (row.slow_frees)
            env.push_back({"PICKWELL_QUIT_CHILD_SLOW_FREE", std::to_string(row.slow_frees)});
        if (row.request != NO_REQUEST)
            env.push_back({"PICKWELL_QUIT_CHILD_AWAIT", "1"});
        // Only the window's close and frame steps need the engine's window.
        if (row.request != WINDOW_CLOSED && row.script.find("lsDoFrame") == std::string::npos &&
            row.script.find("stepAfter") == std::string::npos)
            env.push_back({"PICKWELL_QUIT_CHILD_WINDOWLESS", "1"});
        ASSERT_TRUE(child.start("ScriptRun.ChildRunningAScriptUntilQuit", env));
        const std::string& text = child.text;
        bool reached = child.readUntil(row.wait_for);
        if (reached && row.request == WINDOW_CLOSED) {
            closeChildWindow(child);
        } else if (reached && row.request == SIGTERM_SENT) {
            kill(child.pid, SIGTERM);
        }

        int status = 0;
        bool ended = child.waitEnd(&status, row.ends_within_s * 1000);
        EXPECT_TRUE(reached) << text;
        EXPECT_TRUE(ended) << "the child did not end: " << text;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == row.status) << "status " << status << ": " << text;
        EXPECT_NE(text.find(row.output), std::string::npos) << text;
        if (row.absent) {
            EXPECT_EQ(text.find(row.absent), std::string::npos) << text;
        }
        // The hook is set on the script's thread alone, and never on a state
        // whose close began.
        EXPECT_EQ(text.find("the hook was set"), std::string::npos) << text;
        if (row.tail && reached) {
            EXPECT_EQ(text.substr(text.find(row.wait_for) + strlen(row.wait_for)), row.tail);
        }
        if (row.end) {
            EXPECT_TRUE(text.size() >= strlen(row.end) &&
                        text.compare(text.size() - strlen(row.end), std::string::npos, row.end) == 0)
                << text;
        }
        std::string held;
        srtest::waitFor([&] { return (held = heldOnServer(display)) == "none"; });
        EXPECT_EQ(held, "none") << "after the child ended";
        // What a failed row left held would fail the rows after it too.
        if (held != "none")
            releaseAllOnServer(display);
    }
    XCloseDisplay(display);
}

// A loop of long library calls runs few Lua instructions, so the hook's look
// every 1,000 of them comes seldom: a search of 0.2 s, a 16 MiB string.rep, a
// poller's socket.sleep(0.5). The window's close must still be heard at the
// end of the call under way (the watchdog asks a script's thread that has not
// looked for 100 ms), SIGTERM likewise, and the script stop within three
// quarters of a second of hearing it (the hook's stop half a second after the
// request is heard, the watchdog's end a quarter of a second later). The child
// prints, after each call, the call's length and end by the clock that every
// process shares and whether quitting was requested then. The rows hold the
// hearing to a second and two calls of the request, the longest call after
// it measured, and the calls heard before the stop to those that fit twice
// in its 750 ms, the shortest call measured: a loaded machine stretches the
// calls and the bounds alike, and what the child's end takes after the script
// stopped (the state's frees, a sanitizer's checks at exit) is no part of
// them. Heard only at the hook's count, the close came tens of calls (tens of
// seconds) after the request, and a stop left to it as late after hearing.
TEST_F(ScriptRun, QuitEndsLoopsOfLongLibraryCallsWithinTwoCalls) {
    // A string of 'a's doubled until one search for another letter, which
    // reads it all, takes 0.2 s.
    const std::string searches =
        "local text, n = nil, 2^15\n"
        "repeat n = n * 2 text = string.rep('a', n) local t = clockMs() text:find('[^a]') until clockMs() - t >= 200\n";
    struct Row {
        const char* name;
        std::string setup;  // what the script does before its loop
        const char* call;   // the loop's one library call
        bool close_window;  // the window's close, or SIGTERM
    } rows[] = {
        {"searches of 0.2 s, closing the window", searches, "text:find('[^a]')", true},
        {"searches of 0.2 s, SIGTERM", searches, "text:find('[^a]')", false},
        {"string.rep of 16 MiB, closing the window", "", "string.rep('y', 2^24)", true},
        {"string.rep of 16 MiB, SIGTERM", "", "string.rep('y', 2^24)", false},
        {"a poller's socket.sleep(0.5), closing the window", "local socket = require('socket.core')\n",
         "socket.sleep(0.5)", true},
        {"a poller's socket.sleep(0.5), SIGTERM", "local socket = require('socket.core')\n", "socket.sleep(0.5)",
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string script = row.setup + "io.stdout:write('looping\\n') io.stdout:flush()\n" +
                             "while true do local start = clockMs() " + row.call + " callEnded(start) end";
        std::vector<std::pair<const char*, std::string>> env = {{"PICKWELL_FRAME_LOOP_CHILD", "1"},
                                                                {"PICKWELL_QUIT_CHILD_SCRIPT", script},
                                                                {"PICKWELL_QUIT_CHILD_AWAIT", "1"}};
        if (!row.close_window)
            env.push_back({"PICKWELL_QUIT_CHILD_WINDOWLESS", "1"});
        ChildCase child;
        ASSERT_TRUE(child.start("ScriptRun.ChildRunningAScriptUntilQuit", env));
        bool reached = child.readUntil("looping\n") && child.readUntil("\ncall ");
        u64 requested = 0;
        if (reached) {
            if (row.close_window)
                closeChildWindow(child);
            else
                kill(child.pid, SIGTERM);
            requested = timeGetMS();
        }
        int status = 0;
        bool ended = child.waitEnd(&status, 30000);
        const std::string& text = child.text;
        ASSERT_TRUE(reached) << text;
        EXPECT_TRUE(ended) << "the child did not end within 30 s: " << text;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ": " << text;
        // The calls that ended after the request: the end of the first heard
        // one, how many were heard, the longest and the shortest.
        u64 heard_at = 0, longest = 0, shortest = ~0ull;
        int heard_calls = 0;
        for (size_t at = text.find("call "); at != std::string::npos; at = text.find("\ncall ", at + 1)) {
            unsigned long long length = 0, end = 0;
            int heard = 0;
            if (sscanf(text.c_str() + at + (text[at] == '\n' ? 6 : 5), "%llu %llu %d", &length, &end, &heard) != 3 ||
                end < requested)
                continue;
            longest = std::max<u64>(longest, length);
            shortest = std::min<u64>(shortest, length);
            if (heard && !heard_calls++)
                heard_at = end;
        }
        // The window's close is heard only by the script's thread, at the end
        // of a call, which the stop follows by half a second; SIGTERM, which
        // the watchdog hears itself, may end the child inside a call.
        if (row.close_window) {
            EXPECT_GT(heard_calls, 0) << "the close was not heard: " << text;
        }
        if (heard_calls) {
            EXPECT_LE(heard_at - requested, 1000 + 2 * longest) << "longest call " << longest << " ms: " << text;
        }
        EXPECT_LE((u64)heard_calls, 2 * 750 / std::max<u64>(shortest, 1) + 2)
            << "shortest call " << shortest << " ms: " << text;
        EXPECT_EQ(text.find("the hook was set"), std::string::npos) << text;
    }
}

// The watchdog asks the script's thread to look only when it has not looked
// for a while: one C call of 400 ms is asked, the hook set on its own thread;
// a loop of short library calls, which looks at the hook's count, is left
// alone (asked every 50 ms, its thread would be interrupted twenty times a
// second, and each wait it makes cut short).
std::atomic<int> hook_sets, hook_sets_elsewhere;
void countHookSet(bool script_thread, bool) {
    hook_sets++;
    if (!script_thread)
        hook_sets_elsewhere++;
}

TEST_F(ScriptRun, OnlyAScriptThatDoesNotLookIsAskedTo) {
    struct Row {
        const char* name;
        const char* script;
        bool asked;
    } rows[] = {
        {"one C call of 400 ms", "sleepUnlooked(400, true)", true},
        {"short library calls for 600 ms", "local t = clockMs() repeat string.rep('y', 100) until clockMs() - t >= 600",
         false},
    };
    quit_hook_set = countHookSet;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptStateFixture state;
        lua_State* L = state.open();
        lua_register(L, "sleepUnlooked", sleepUnlooked);
        lua_register(L, "clockMs", clockMs);
        hook_sets = 0;
        hook_sets_elsewhere = 0;
        u64 start = timeGetMS();
        EXPECT_TRUE(tarnLuaRunText(L, row.script)) << (tarnLuaGetLastError() ? tarnLuaGetLastError() : "");
        u64 took = timeGetMS() - start;
        state.close();
        if (row.asked) {
            EXPECT_GE(hook_sets.load(), 1);
        } else {
            // Fewer than one ask in 100 ms, half of what asking every 50 ms
            // makes.
            EXPECT_LE((u64)hook_sets.load() * 100, took) << hook_sets.load() << " asks in " << took << " ms";
        }
        EXPECT_EQ(hook_sets_elsewhere.load(), 0);
    }
    quit_hook_set = nullptr;
}

// ---------------------------------------------------------------------------
// The network question under real input

bool question_shown;
int realBox(const char* title, const char* text, int buttons, float scale) {
    question_shown = true;
    return tarnUIModalMessageBox(title, text, buttons, scale);
}

void sendKey(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
}

void sendKeyState(Display* d, KeySym sym, bool down) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, sym), down ? True : False, 0);
    XSync(d, False);
}

// Keys a script sends (through the input functions, which use XTest the same
// way) before it asks for the network: tapped, or held over a few frames so
// that the engine's key repeat would type them again while the box is open.
// Only a key pressed while the box shows answers it.
// Gives the program's window the keyboard focus and waits until it has it.
void focusProgramWindow(Display* d) {
    Window window = (Window)tarnGraphicsNativeWindowId(tarnGraphicsGetScreen());
    ASSERT_NE(window, 0u);
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(srtest::waitFor([&] {
        Window focus;
        int revert;
        XGetInputFocus(d, &focus, &revert);
        return focus == window;
    }));
}

// tapEnter(n): the script taps Enter n times, each sent and synchronised on a
// connection of its own, as the script's input functions send keys.
Display* tap_display;
int tapEnter(lua_State* L) {
    for (lua_Integer i = luaL_checkinteger(L, 1); i > 0; i--)
        sendKey(tap_display, XK_Return);
    return 0;
}

TEST_F(ScriptRun, KeysSentBeforeTheQuestionDoNotAnswerIt) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    focusProgramWindow(d);
    ASSERT_FALSE(HasFatalFailure());
    tap_display = d;

    const KeySym no_key = 0;
    struct Row {
        const char* name;
        KeySym tapped[2];  // pressed and released before
        KeySym held;       // pressed before and held
        bool press_again;  // the answer: release held and press it again (else Escape)
        const char* result;
        int script_taps = 0;  // Enter taps the script sends right before it asks
    } rows[] = {
        {"y and Enter tapped", {XK_y, XK_Return}, no_key, false, "Request to load library denied"},
        {"y held", {no_key, no_key}, XK_y, false, "Request to load library denied"},
        {"Enter held", {no_key, no_key}, XK_Return, false, "Request to load library denied"},
        {"y held, then released and pressed in the box", {no_key, no_key}, XK_y, true, "loaded"},
        // No frame between the keys and the question: they are still to be
        // read, or unread in the window's queue, when it asks.
        {"300 Enter taps by the script right before it asks",
         {no_key, no_key},
         no_key,
         false,
         "Request to load library denied",
         300},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptStateFixture state;
        lua_State* L = state.open();
        lsBeginFrame(L);
        scriptSetQuestionBox(realBox);
        question_shown = false;
        // The answer comes once the box has been open a second, well past the
        // first repeat of a held key (a third of a second). A held key is let
        // go first and pressed half a second later: a release and a press at
        // the same moment would read as the system's own key repeat. A box
        // still open half a minute later is a failure, ended by a quit request.
        u64 shown_at = 0;
        int step = 0;  // 0: nothing sent, 1: held key released, 2: answered
        bool answered = false;
        tarn_frame_test_hook = [&] {
            if (!question_shown)
                return;
            u64 now = timeGetMS();
            if (!shown_at)
                shown_at = now;
            if (step == 0 && now - shown_at >= 1000) {
                if (row.press_again) {
                    sendKeyState(d, row.held, false);
                    step = 1;
                } else {
                    sendKey(d, XK_Escape);
                    step = 2;
                }
            } else if (step == 1 && now - shown_at >= 1500) {
                sendKey(d, row.held);
                step = 2;
            }
            answered = step == 2;
            if (now - shown_at >= 30000 && !tarnShouldQuit()) {
                ADD_FAILURE() << "the question was not answered";
                tarnNotifyShouldQuit();
            }
        };
        for (KeySym key : row.tapped)
            if (key)
                sendKey(d, key);
        if (row.held)
            sendKeyState(d, row.held, true);
        lua_register(L, "tapEnter", tapEnter);
        std::string code = "lsDoFrame() lsDoFrame() lsDoFrame() tapEnter(" + std::to_string(row.script_taps) +
                           ") return require 'socket.core'";
        int status = luaL_loadstring(L, code.c_str());
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 1, 0);
        std::string result = status == LUA_OK ? "loaded" : lua_tostring(L, -1);
        tarn_frame_test_hook = nullptr;
        if (row.held)
            sendKeyState(d, row.held, false);
        state.close();
        EXPECT_TRUE(question_shown);
        EXPECT_TRUE(answered) << "answered before the test's key";
        EXPECT_EQ(result, row.result);
    }
    XCloseDisplay(d);
}

// Before the question, the window's own connection makes a round trip: every
// request it had sent has been answered, so every event the X server made
// before the round trip (for the keys a script sent and synchronised on its
// own connection just before) has reached the window and is dropped with the
// rest, however the server orders its clients.
TEST_F(ScriptRun, TheWindowsConnectionMakesARoundTripBeforeTheQuestion) {
    SDL_Window* window = tarnGraphicsGetScreen();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* d = info.info.x11.display;
    XNoOp(d);  // a request without a reply, left in the connection's buffer
    unsigned long sent = NextRequest(d) - 1;
    ASSERT_LT(LastKnownRequestProcessed(d), sent);
    waitForWindowInput(window);
    EXPECT_GE(LastKnownRequestProcessed(d), sent);
}

// The program's question box takes no key in its first second: a key
// pressed as the question shows arrives while it is open and is let go (held
// on, it still does not count), and only a key pressed after the second
// answers.
bool questionBoxShown;
int questionBox(const char* title, const char* text, int buttons, float scale) {
    questionBoxShown = true;
    return tarnUIModalQuestionBox(title, text, buttons, scale);
}

// When the window last received a press and a release of one key (SDL's
// event watch sees them as they are read, inside the frame that takes them).
struct KeyArrivals {
    SDL_Keycode key;
    u64 down_ms, up_ms;
};
int watchKeys(void* data, SDL_Event* e) {
    KeyArrivals* k = (KeyArrivals*)data;
    if ((e->type == SDL_KEYDOWN || e->type == SDL_KEYUP) && e->key.keysym.sym == k->key && !e->key.repeat)
        (e->type == SDL_KEYDOWN ? k->down_ms : k->up_ms) = timeGetMS();
    return 0;
}

TEST_F(ScriptRun, TheQuestionTakesNoKeyInItsFirstSecond) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    focusProgramWindow(d);
    ASSERT_FALSE(HasFatalFailure());
    struct Row {
        const char* name;
        KeySym early;
        SDL_Keycode early_sdl;
        bool held;  // the early key stays down past the second, then is let go
        KeySym late;
        const char* result;
    } rows[] = {
        {"Enter in the first second, Escape after it", XK_Return, SDLK_RETURN, false, XK_Escape,
         "Request to load library denied"},
        {"Escape in the first second, Enter after it", XK_Escape, SDLK_ESCAPE, false, XK_Return, "loaded"},
        {"Enter pressed in the first second and held past it, then Escape", XK_Return, SDLK_RETURN, true, XK_Escape,
         "Request to load library denied"},
    };
    const u64 ARM = TARN_UI_QUESTION_ARM_MS;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptStateFixture state;
        lua_State* L = state.open();
        lsBeginFrame(L);
        scriptSetQuestionBox(questionBox);
        questionBoxShown = false;
        KeyArrivals early = {row.early_sdl, 0, 0};
        SDL_AddEventWatch(watchKeys, &early);
        // Steps: 0 the question not shown yet; 1 the early key sent; 2 the
        // held key let go; 3 the late key sent. The early key must have
        // arrived while the box stayed open (a later frame still runs it).
        int step = 0;
        u64 shown_at = 0, early_seen_open = 0;
        tarn_frame_test_hook = [&] {
            if (!questionBoxShown)
                return;
            u64 now = timeGetMS();
            if (step == 0) {
                shown_at = now;
                if (row.held)
                    sendKeyState(d, row.early, true);
                else
                    sendKey(d, row.early);
                step = 1;
            } else if (step == 1) {
                if (early.down_ms && !early_seen_open && now > early.down_ms)
                    early_seen_open = now;
                if (early_seen_open && now - shown_at >= ARM + 300) {
                    if (row.held) {
                        sendKeyState(d, row.early, false);
                        step = 2;
                    } else {
                        sendKey(d, row.late);
                        step = 3;
                    }
                }
            } else if (step == 2 && early.up_ms && now - early.up_ms >= 300) {
                sendKey(d, row.late);
                step = 3;
            }
            if (now - shown_at >= 30000 && !tarnShouldQuit()) {
                ADD_FAILURE() << "the question was not answered";
                tarnNotifyShouldQuit();
            }
        };
        int status = luaL_loadstring(L, "return require 'socket.core'");
        if (status == LUA_OK)
            status = lua_pcall(L, 0, 1, 0);
        std::string result = status == LUA_OK ? "loaded" : lua_tostring(L, -1);
        tarn_frame_test_hook = nullptr;
        SDL_DelEventWatch(watchKeys, &early);
        state.close();
        ASSERT_TRUE(questionBoxShown);
        ASSERT_NE(early.down_ms, 0u) << "the early key never reached the window";
        if (early.down_ms - shown_at >= ARM - 200)
            GTEST_SKIP() << "the early key reached the window only " << early.down_ms - shown_at
                         << " ms after the question showed";
        EXPECT_NE(early_seen_open, 0u) << "the early key answered the question";
        EXPECT_EQ(step, 3) << "answered before the late key";
        EXPECT_EQ(result, row.result);
    }
    XCloseDisplay(d);
}

}  // namespace
