// The built program on its own Xvfb server (1280 x 1024), started in a
// temporary working folder: the menu window, the ways out, the raise above
// newer windows, "-run", "Thistle Mode", a settings file that did not read,
// and start-up without a display.
#include "programTestSupport.h"
#include "utilFileLock.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <SDL.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <sys/stat.h>

using namespace srtest;

namespace {

// How many connections to the server of sc a process makes with SDL's video,
// a GL window and its context (as the engine's window does) and a display
// connection of its own (as the screen reader's), counted as the program's
// are: the server's sockets while it runs, less base, the count with neither
// running. -1 when it did not get there, or its connections did not close as
// it ended.
int windowAndReaderConnections(ProgramScreen& sc, int base) {
    int ready[2], hold[2];
    if (pipe(ready) != 0)
        return -1;
    if (pipe(hold) != 0) {
        close(ready[0]);
        close(ready[1]);
        return -1;
    }
    fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        endWithTestProgram(parent, SIGKILL);
        close(ready[0]);
        close(hold[1]);
        setenv("DISPLAY", sc.server.name.c_str(), 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        SDL_Window* window =
            SDL_Init(SDL_INIT_VIDEO) == 0 ? SDL_CreateWindow("reference", 0, 0, 300, 350, SDL_WINDOW_OPENGL) : nullptr;
        char made = window && SDL_GL_CreateContext(window) && XOpenDisplay(nullptr) ? 'y' : 'n';
        // Held until the test closes its end.
        if (write(ready[1], &made, 1) == 1)
            while (read(hold[0], &made, 1) > 0) {
            }
        _exit(0);
    }
    close(ready[1]);
    close(hold[0]);
    char made = 0;
    pollfd p{ready[0], POLLIN, 0};
    bool up = pid > 0 && poll(&p, 1, 20000) == 1 && read(ready[0], &made, 1) == 1 && made == 'y';
    int count = up ? sc.serverSockets() - base : -1;
    close(ready[0]);
    close(hold[1]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return waitFor([&] { return sc.serverSockets() == base; }, 10000) ? count : -1;
}

TEST(AppProgram, OpensTheMenuWindowAndEndsCleanlyEveryWay) {
    enum Way { SIGTERM_SIGNAL, EXIT_BUTTON, ESCAPE_KEY };
    for (Way way : {SIGTERM_SIGNAL, EXIT_BUTTON, ESCAPE_KEY}) {
        SCOPED_TRACE(way == SIGTERM_SIGNAL ? "SIGTERM" : way == EXIT_BUTTON ? "Exit button" : "Escape");
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        // The server's sockets with the test's own connection alone, and the
        // connections of a window and a screen reader on their own.
        const int base = sc.serverSockets();
        ASSERT_GT(base, 0);
        int own = 0;
        if (way == SIGTERM_SIGNAL) {
            own = windowAndReaderConnections(sc, base);
            ASSERT_GT(own, 0);
        }
        TempDir dir;
        Program p;
        Window w = startWithWindow(p, sc, dir);
        ASSERT_NE(w, 0u) << p.output();
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(sc.d, w, &a));
        EXPECT_EQ(a.width, 300);
        EXPECT_EQ(a.height, 350);
        EXPECT_EQ(a.x, 970);
        EXPECT_EQ(a.y, 399);
        ASSERT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << p.output();
        if (way == SIGTERM_SIGNAL) {
            Scene s = sc.grab(w);
            if (const char* shot = getenv("PICKWELL_TEST_SHOT"))
                s.writePPM(shot);
            double bg = brightness(s, 5, 200, 60, 40);
            // The buttons of the menu, each brighter than the background.
            struct Button {
                const char* name;
                int x, y, w;
            } buttons[] = {{"LUA Scripts", 90, 10, 140},
                           {"Feedback / Bugs", 25, 36, 250},
                           {"Discord Channel", 25, 62, 250},
                           {"Exit", 190, 320, 100}};
            for (const Button& b : buttons)
                EXPECT_GT(brightness(s, b.x + 12, b.y + 4, b.w - 24, 12), bg + 40) << b.name;
            // "Other Links:" in its lilac colour where the link block starts (no
            // update server, so no version lines above it).
            EXPECT_GT(countLilac(s, 15, 108, 90, 16), 20);
            EXPECT_EQ(countLilac(s, 15, 200, 90, 16), 0);
            // Once the window is up the program holds no connection beyond
            // those of its window and its screen reader: the display check's
            // own is closed.
            int held = -1;
            EXPECT_TRUE(waitFor([&] { return (held = sc.serverSockets() - base) == own; }, 5000))
                << held << " connections, " << own << " of a window and a screen reader";
            kill(p.pid, SIGTERM);
        } else if (way == EXIT_BUTTON) {
            sc.click(w, 240, 332);
        } else {
            XWindowAttributes aw;
            XGetWindowAttributes(sc.d, w, &aw);
            XTestFakeMotionEvent(sc.d, -1, aw.x + 150, aw.y + 200, 0);  // focus follows the pointer
            XSync(sc.d, False);
            KeyCode esc = XKeysymToKeycode(sc.d, XK_Escape);
            // Pressed and released until the program has ended (the first
            // press may come before the window has the input focus).
            int status = 0;
            ASSERT_TRUE(waitFor([&] {
                XTestFakeKeyEvent(sc.d, esc, True, 0);
                XTestFakeKeyEvent(sc.d, esc, False, 0);
                XSync(sc.d, False);
                utilSleep(20);
                return waitpid(p.pid, &status, WNOHANG) == p.pid;
            })) << p.output();
            p.pid = -1;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << p.output();
            continue;
        }
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }
}

// Whether the key of keysym is down on the display, as the X server holds it.
bool keyDown(Display* d, KeySym sym) {
    char keys[32];
    XQueryKeymap(d, keys);
    KeyCode code = XKeysymToKeycode(d, sym);
    return keys[code / 8] & (1 << (code % 8));
}

// Whether Caps Lock is locked on the display.
bool capsLocked(Display* d) {
    XkbStateRec state{};
    return XkbGetState(d, XkbUseCoreKbd, &state) == Success && (state.locked_mods & LockMask);
}

// Another X client destroys the program's window (a tool's XDestroyWindow, a
// window manager's forced close): the program ends as at the window's close,
// status 0, the script's held key let go and Caps Lock turned back, whether
// the script takes frame steps, waits, loops without a step, or none runs,
// and on the update question "-elevate" shows before the menu.
TEST(AppProgram, AWindowDestroyedByAnotherClientEndsTheProgram) {
    struct Row {
        const char* name;
        const char* loop;  // the script's loop after it took the keys; null: no script
        bool question;     // "-elevate G": the update question first
    } rows[] = {
        {"frame steps", "while true do lsDoFrame() end", false},
        {"waits", "while true do lsSleep(100) end", false},
        {"no step", "local n = 0 while true do n = n + 1 end", false},
        {"the menu, no script", nullptr, false},
        {"the update question", nullptr, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        ASSERT_FALSE(capsLocked(sc.d));
        TempDir dir;
        std::vector<std::string> args;
        if (row.loop) {
            dir.write("games/G/scripts/s.lua", std::string("function doit() srKeyDown(65) srKeyEvent2('\\20') "
                                                           "print('keys taken') ") +
                                                   row.loop + " end\n");
            args = {"-run", "G/s.lua"};
        }
        if (row.question) {
            dir.write("games/G/scripts/s.lua", "");
            args = {"-elevate", "G"};
        }
        Program p;
        Window w = startWithWindow(p, sc, dir, args);
        ASSERT_NE(w, 0u) << p.output();
        if (row.question) {
            // The heading, white on the question's dark grey.
            ASSERT_TRUE(waitFor([&] {
                Scene s = sc.grab(w);
                return s.w > 0 && brightness(s, 10, 10, 200, 20) > 40;
            })) << p.output();
        } else if (row.loop) {
            ASSERT_TRUE(waitFor([&] { return p.output().find("keys taken") != std::string::npos; })) << p.output();
            ASSERT_TRUE(waitFor([&] { return keyDown(sc.d, XK_a) && capsLocked(sc.d); })) << p.output();
        } else {
            ASSERT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << p.output();
        }
        XDestroyWindow(sc.d, w);
        XSync(sc.d, False);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
        // The server takes what the program sent before its end in its own time.
        EXPECT_TRUE(waitFor([&] { return !keyDown(sc.d, XK_a); })) << "the script's key is still held";
        EXPECT_TRUE(waitFor([&] { return !capsLocked(sc.d); })) << "Caps Lock was not turned back";
    }
}

// The engine's options on the program's command line reach the engine, each
// argument whole as the program's own options are: the window takes the size
// or the full screen asked for, and a value that is one argument with a blank
// is refused whole (the window keeps its own size) and said on the console.
TEST(AppProgram, EngineOptionsTakeEffect) {
    struct Row {
        std::vector<std::string> args;
        int w, h;             // the window's size
        const char* console;  // a line the console shows; null for none
    } rows[] = {
        {{"-screen", "640", "480"}, 640, 480, nullptr},
        {{"-SCREEN", "512", "400", "-run", "G/s.lua"}, 512, 400, nullptr},
        {{"-fullscreen", "1"}, 1280, 1024, nullptr},
        {{"-screen", "640 480"}, 300, 350, "Unable to parse parameter as integer: \"640 480\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + " " + row.args[1]);
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir dir;
        dir.write("games/G/scripts/s.lua", "function doit() print('doit of s.lua ran') end\n");
        Program p;
        Window w = startWithWindow(p, sc, dir, row.args);
        ASSERT_NE(w, 0u) << p.output();
        XWindowAttributes a{};
        EXPECT_TRUE(waitFor([&] { return XGetWindowAttributes(sc.d, w, &a) && a.width == row.w && a.height == row.h; }))
            << a.width << " x " << a.height << "\n"
            << p.output();
        if (row.console) {
            EXPECT_NE(p.output().find(row.console), std::string::npos) << p.output();
        }
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }
}

TEST(AppProgram, RaisesItselfAboveANewerWindow) {
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    Program p;
    Window w = startWithWindow(p, sc, dir);
    ASSERT_NE(w, 0u) << p.output();
    // A newer window over the program's: mapped last, it starts on top.
    Window other = XCreateSimpleWindow(sc.d, DefaultRootWindow(sc.d), 900, 350, 400, 450, 0, 0, 0xFF00FF);
    XMapRaised(sc.d, other);
    XSync(sc.d, False);
    EXPECT_TRUE(waitFor([&] { return sc.stackIndex(w) > sc.stackIndex(other); }, 10000))
        << "still below the newer window";
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0);
}

TEST(AppProgram, RunOptionReachesTheScriptRun) {
    for (bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "another game stored" : "no game stored");
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir dir;
        dir.write("games/G/scripts/s.lua", "function doit() print('doit of s.lua ran') end\n");
        dir.write("games/Other/scripts/o.lua", "");
        if (stored)
            dir.write("settings.txt", "version 2\nPair\n\tK last_game\n\tV Other\nEndPair\n");
        Program p;
        ASSERT_TRUE(p.start(dir, sc.server.name, {"-run", "g/S.lua"}));
        EXPECT_TRUE(waitFor([&] { return p.output().find("doit of s.lua ran") != std::string::npos; })) << p.output();
        EXPECT_EQ(p.output().find("o.lua"), std::string::npos);
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
        EXPECT_NE(dir.read("settings.txt").find("\tV G\n"), std::string::npos) << "the chosen game is stored";
    }
}

// A settings file the program cannot read whole (here the pairs alone,
// without their "version 2" line, as a hurried user writes them), or one it
// may not save to (the user took its write permission away, which holds for
// root too), is named on screen, in a box that Ok or Escape closes, and on the
// console, and stays byte for byte as the user wrote it through the whole run.
// The Escape that closed the box, released once the menu shows, belongs to the
// box: the menu leaves on Escape's release, yet the program goes on.
TEST(AppProgram, ASettingsFileThatDidNotReadIsShownAndKept) {
    struct Row {
        const char* name;
        std::string file;
        mode_t mode;
        const char* console;  // what the console says
        int ok_y;             // where the box's "Ok" button is
        bool by_escape;       // closed with Escape rather than Ok
        bool held;            // another process holds the lock of its saves
    } rows[] = {
        {"the pairs alone", "Pair\n\tK update_host\n\tV http://127.0.0.1:8080\nEndPair\n", 0644,
         "The settings file settings.txt was not read: line 1 was refused (Invalid token: Pair: the file does not "
         "begin with the line \"version 2\"). No setting of it is used. It is left as it is",
         257, false, false},
        {"the pairs alone, closed with Escape", "Pair\n\tK update_host\n\tV http://127.0.0.1:8080\nEndPair\n", 0644,
         "The settings file settings.txt was not read: line 1 was refused (Invalid token: Pair: the file does not "
         "begin with the line \"version 2\"). No setting of it is used. It is left as it is",
         257, true, false},
        {"read-only, the first start's save due", "version 2\nPair\n\tK update_host\n\tV 127.0.0.1:8080\nEndPair\n",
         0444,
         "The settings file settings.txt is read-only: it is left as it is, and the settings changed in this run are "
         "not saved.",
         102, false, false},
        // A second copy stopped inside its save: the start's save waits a
        // while, the window opens and says the save was given up.
        {"another copy inside its save, the first start's save due", "version 2\n", 0644,
         "The settings file settings.txt was not saved: another copy of the program has been saving it for more "
         "than 3 seconds",
         145, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir dir;
        dir.write("settings.txt", row.file);
        ASSERT_EQ(chmod(dir.file("settings.txt").c_str(), row.mode), 0);
        bool busy = false;
        std::unique_ptr<FileLock, void (*)(FileLock*)> lock(
            row.held ? fileLockTake(dir.file("settings.txt").c_str(), 0, &busy) : nullptr, fileLockRelease);
        ASSERT_EQ(lock != nullptr, row.held);
        Program p;
        Window w = startWithWindow(p, sc, dir);
        ASSERT_NE(w, 0u) << p.output();
        EXPECT_TRUE(waitFor([&] { return p.output().find(row.console) != std::string::npos; })) << p.output();
        // The box: its "Ok" button stands out where the menu has nothing, and
        // the menu's "Exit" is not drawn.
        auto box_drawn = [&] {
            Scene s = sc.grab(w);
            return s.w == 300 && s.h == 350 &&
                   brightness(s, 20, row.ok_y, 130, 8) > brightness(s, 200, 300, 80, 30) + 40 && !menuDrawn(sc, w);
        };
        ASSERT_TRUE(waitFor(box_drawn)) << p.output();
        if (const char* shot = getenv("PICKWELL_TEST_SHOT"))
            sc.grab(w).writePPM(shot);
        if (!row.by_escape) {
            sc.click(w, 85, row.ok_y + 9);
            EXPECT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << "Ok closes the box";
        } else {
            XSetInputFocus(sc.d, w, RevertToParent, CurrentTime);
            XSync(sc.d, False);
            ASSERT_TRUE(waitFor([&] {
                Window focus;
                int revert;
                XGetInputFocus(sc.d, &focus, &revert);
                return focus == w;
            }));
            KeyCode esc = XKeysymToKeycode(sc.d, XK_Escape);
            XTestFakeKeyEvent(sc.d, esc, True, 0);
            XSync(sc.d, False);
            EXPECT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << "Escape closes the box";
            XTestFakeKeyEvent(sc.d, esc, False, 0);
            XSync(sc.d, False);
            // The program has taken the release once it has drawn a frame
            // after the one that took it: the pointer moves onto the Exit
            // button and off it again, each move sent once the last was
            // drawn, and the button must show each; or it has left.
            int status = 0;
            auto left = [&] { return waitpid(p.pid, &status, WNOHANG) == p.pid; };
            auto exit_lit = [&] {
                Scene s = sc.grab(w);
                return s.w == 300 ? brightness(s, 200, 325, 80, 10) : 0.0;
            };
            XWindowAttributes a;
            XGetWindowAttributes(sc.d, w, &a);
            double plain = 0;
            bool ended = false;
            struct Move {
                int x, y;
                bool hovered;
            } moves[] = {{100, 250, false}, {240, 331, true}, {100, 250, false}};
            for (const Move& m : moves) {
                XTestFakeMotionEvent(sc.d, -1, a.x + m.x, a.y + m.y, 0);
                XSync(sc.d, False);
                ASSERT_TRUE(waitFor([&] {
                    if ((ended = left()))
                        return true;
                    double lit = exit_lit();
                    if (!plain && !m.hovered)
                        return (plain = lit) > 90;
                    return m.hovered ? lit < plain * 0.7 : lit > plain * 0.9;
                })) << p.output();
                if (ended)
                    break;
            }
            if (ended) {
                p.pid = -1;
                ADD_FAILURE() << "the release after the box reached the menu: the program left\n" << p.output();
                continue;
            }
        }
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
        EXPECT_EQ(dir.read("settings.txt"), row.file);
    }
}

// The descriptors process pid holds open on the folder path (its real path).
int descriptorsOn(pid_t pid, const std::string& path) {
    std::error_code ec;
    const std::string real = std::filesystem::canonical(path, ec).string();
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code link_ec;
        n += std::filesystem::read_symlink(fd.path(), link_ec).string() == real;
    }
    return n;
}

// Mean red (0-255) of a rectangle of a capture.
double meanRed(const Scene& s, int x, int y, int w, int h) {
    double sum = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++)
            sum += s.at(i, j) >> 16 & 255;
    return sum / (w * h);
}

// Where the screens of the menu and the script host can be told apart: the
// menu's "LUA Scripts" button is bright only on the menu, the script tree's
// "Update" button (red for a game never updated) only on the tree.
bool menuButtonShown(const Scene& s) {
    return brightness(s, 102, 14, 116, 12) > brightness(s, 5, 200, 60, 40) + 40;
}
bool treeShown(const Scene& s) {
    return s.w == 300 && meanRed(s, 202, 246, 76, 12) > 90 && !menuButtonShown(s);
}
bool gameListShown(const Scene& s) {
    return s.w == 300 && meanRed(s, 202, 246, 76, 12) < 60 && !menuButtonShown(s);
}

// The program has taken every event sent before and finished the frame that
// took it: the pointer rests on the Exit button until it is drawn hovered,
// then beside it until it is drawn plain again (which takes a later frame).
bool settled(ProgramScreen& sc, Window w) {
    XWindowAttributes a;
    XGetWindowAttributes(sc.d, w, &a);
    auto exitBrightness = [&] { return brightness(sc.grab(w), 200, 325, 80, 10); };
    XTestFakeMotionEvent(sc.d, -1, a.x + 100, a.y + 250, 0);
    XSync(sc.d, False);
    double plain = 0;
    if (!waitFor([&] { return (plain = exitBrightness()) > 90; }))
        return false;
    XTestFakeMotionEvent(sc.d, -1, a.x + 240, a.y + 331, 0);
    XSync(sc.d, False);
    if (!waitFor([&] { return exitBrightness() < plain * 0.7; }))
        return false;
    XTestFakeMotionEvent(sc.d, -1, a.x + 100, a.y + 250, 0);
    XSync(sc.d, False);
    return waitFor([&] { return exitBrightness() > plain * 0.9; });
}

// Left-button events at a window point, timed by the X server: each waits
// its delay (ms) after the one before, as a hand's double-click does.
void buttonEvents(ProgramScreen& sc, Window w, int x, int y, std::vector<std::pair<bool, unsigned>> events) {
    XWindowAttributes a;
    XGetWindowAttributes(sc.d, w, &a);
    XTestFakeMotionEvent(sc.d, -1, a.x + x, a.y + y, 0);
    for (const auto& e : events)
        XTestFakeButtonEvent(sc.d, 1, e.first ? True : False, e.second);
    XSync(sc.d, False);
}

// A click counts only on the screen where it was pressed: a double-click on
// a game in "Choose Game" opens its script tree and starts nothing, a press
// held across the change and released there does nothing, nor does a second
// press of the same double-click, and a double-click on the tree's "Back"
// stops at the game list; a fresh click afterwards works, and so does a
// hurried click on the new screen that SDL would count as the second of a
// double-click (within its 32 pixels) but the desktop would not (further than
// a few pixels from the first press). Real button events on the real window;
// the program counts a double-click over 5 seconds, so that no pause of a
// loaded machine splits one, and within 8 pixels (32 for the hurried click).
TEST(AppProgram, AClickCountsOnlyOnTheScreenOfItsPress) {
    const int GAME_X = 60, ROW_Y = 61, FRESH_X = 130, BACK_X = 240, BACK_Y = 305, HURRIED_X = GAME_X + 20;
    const std::vector<std::pair<bool, unsigned>> double_click = {{true, 0}, {false, 30}, {true, 80}, {false, 30}};
    enum Case { DOUBLE_CLICK_ON_A_GAME, HELD_ACROSS_THE_CHANGE, DOUBLE_CLICK_ON_BACK, HURRIED_CLICK };
    for (Case c : {DOUBLE_CLICK_ON_A_GAME, HELD_ACROSS_THE_CHANGE, DOUBLE_CLICK_ON_BACK, HURRIED_CLICK}) {
        SCOPED_TRACE(c == DOUBLE_CLICK_ON_A_GAME   ? "a double-click on a game"
                     : c == HELD_ACROSS_THE_CHANGE ? "a press held across the change"
                     : c == DOUBLE_CLICK_ON_BACK   ? "a double-click on Back"
                                                   : "a hurried click 20 pixels from the one that opened the tree");
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir dir;
        // "A" is the first game, above the example game; its one script the
        // first row of its tree, where the game's row was.
        dir.write("games/A/scripts/s.lua", "function doit() print('doit of s.lua ran') end\n");
        setenv("SDL_MOUSE_DOUBLE_CLICK_TIME", "5000", 1);
        setenv("SDL_MOUSE_DOUBLE_CLICK_RADIUS", c == HURRIED_CLICK ? "32" : "8", 1);
        Program p;
        Window w = startWithWindow(p, sc, dir);
        unsetenv("SDL_MOUSE_DOUBLE_CLICK_TIME");
        unsetenv("SDL_MOUSE_DOUBLE_CLICK_RADIUS");
        ASSERT_NE(w, 0u) << p.output();
        ASSERT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << p.output();
        sc.click(w, 160, 18);  // "LUA Scripts"
        ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
        ASSERT_TRUE(settled(sc, w));
        auto ran = [&] { return p.output().find("doit of s.lua ran") != std::string::npos; };

        if (c == DOUBLE_CLICK_ON_A_GAME) {
            buttonEvents(sc, w, GAME_X, ROW_Y, double_click);
            ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << p.output();
        } else if (c == HELD_ACROSS_THE_CHANGE) {
            buttonEvents(sc, w, GAME_X, ROW_Y, {{true, 0}});
            ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << p.output();
            buttonEvents(sc, w, GAME_X, ROW_Y, {{false, 0}});
            ASSERT_TRUE(settled(sc, w));
            EXPECT_FALSE(ran()) << "released on the tree";
            // Pressed again at once: the second press of the same double-click.
            buttonEvents(sc, w, GAME_X, ROW_Y, {{true, 0}, {false, 30}});
        } else if (c == HURRIED_CLICK) {
            buttonEvents(sc, w, GAME_X, ROW_Y, {{true, 0}, {false, 30}});
            ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << p.output();
            buttonEvents(sc, w, HURRIED_X, ROW_Y, {{true, 0}, {false, 30}});
            EXPECT_TRUE(waitFor(ran)) << "the hurried click was dropped\n" << p.output();
            kill(p.pid, SIGTERM);
            EXPECT_EQ(p.waitExit(), 0) << p.output();
            continue;
        } else {
            sc.click(w, GAME_X, ROW_Y);
            ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << p.output();
            ASSERT_TRUE(settled(sc, w));
            buttonEvents(sc, w, BACK_X, BACK_Y, double_click);
            ASSERT_TRUE(waitFor([&] { return !treeShown(sc.grab(w)); })) << p.output();
        }
        ASSERT_TRUE(settled(sc, w));
        Scene s = sc.grab(w);
        if (const char* shot = getenv("PICKWELL_TEST_SHOT"))
            s.writePPM(std::string(shot) + ".doubleclick.ppm");
        if (c == DOUBLE_CLICK_ON_BACK) {
            EXPECT_TRUE(gameListShown(s)) << "the second press reached the game list's Back";
            EXPECT_FALSE(menuButtonShown(s));
        } else {
            EXPECT_TRUE(treeShown(s));
            EXPECT_FALSE(ran()) << "the second press started the script under the pointer";
            // A fresh click, away from the last press, starts it.
            sc.click(w, FRESH_X, ROW_Y);
            EXPECT_TRUE(waitFor(ran)) << p.output();
        }
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }
}

// A second copy holds the settings file (stopped inside its save) while the
// user chooses a game: the window waits a while, then says the choice was not
// saved; Ok closes the box. Going back and choosing again, while that copy
// still holds the file, asks nothing and leaves no second waiting descriptor.
// The other copy goes on and writes its own choice; at its exit the program
// writes the user's choice over it.
TEST(AppProgram, AChoiceASecondCopyHeldBackIsWrittenAtExit) {
    const int GAME_X = 60, ROW_Y = 61, BACK_X = 240, BACK_Y = 305, OK_Y = 145;
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/A/scripts/s.lua", "");
    Program p;
    Window w = startWithWindow(p, sc, dir);
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << p.output();
    const int descriptors = descriptorsOn(p.pid, dir.path);
    bool busy = false;
    std::unique_ptr<FileLock, void (*)(FileLock*)> lock(fileLockTake(dir.file("settings.txt").c_str(), 0, &busy),
                                                        fileLockRelease);
    ASSERT_NE(lock, nullptr) << "the program holds its settings' lock on the menu";
    const std::string not_saved =
        "The settings file settings.txt was not saved: another copy of the program has been saving it for more than 3 "
        "seconds";
    auto told = [&] {
        size_t n = 0;
        for (size_t at = p.output().find(not_saved); at != std::string::npos; at = p.output().find(not_saved, at + 1))
            n++;
        return n;
    };
    auto box_drawn = [&] {
        Scene s = sc.grab(w);
        return s.w == 300 && s.h == 350 && brightness(s, 20, OK_Y, 130, 8) > brightness(s, 200, 300, 80, 30) + 40 &&
               !menuDrawn(sc, w);
    };
    sc.click(w, 160, 18);  // "LUA Scripts"
    ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    sc.click(w, GAME_X, ROW_Y);
    ASSERT_TRUE(waitFor(box_drawn)) << p.output();
    if (const char* shot = getenv("PICKWELL_TEST_SHOT"))
        sc.grab(w).writePPM(std::string(shot) + ".notsaved.ppm");
    sc.click(w, 85, OK_Y + 9);
    ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << "Ok closes the box\n" << p.output();
    ASSERT_TRUE(settled(sc, w));
    // Back to the game list (no game chosen, as saved) and the game again.
    sc.click(w, BACK_X, BACK_Y);
    ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    sc.click(w, GAME_X, ROW_Y);
    ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    EXPECT_TRUE(treeShown(sc.grab(w))) << "asked again";
    EXPECT_EQ(descriptorsOn(p.pid, dir.path), descriptors + 1) << "a waiting descriptor for each change";

    // The other copy writes its own choice and lets go.
    std::string file = dir.read("settings.txt");
    const std::string no_game = "\tK last_game\nEndPair\n";
    size_t at = file.find(no_game);
    ASSERT_NE(at, std::string::npos) << "a choice was saved:\n" << file;
    dir.write("settings.txt", file.replace(at, no_game.size(), "\tK last_game\n\tV Other\nEndPair\n"));
    lock.reset();
    EXPECT_TRUE(waitFor([&] { return descriptorsOn(p.pid, dir.path) == descriptors; }))
        << "the waiting descriptor is let go with the lock";
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
    EXPECT_EQ(told(), 2u) << "each choice's save given up, on the console\n" << p.output();
    file = dir.read("settings.txt");
    EXPECT_NE(file.find("\tK last_game\n\tV A\n"), std::string::npos) << "the choice is lost:\n" << file;
    EXPECT_EQ(file.find("Other"), std::string::npos) << file;
}

TEST(AppProgram, ThistleModeHandsOverToThePlanner) {
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/ATITD11/scripts/a.lua", "");
    dir.write("games/ATITD11/config_thistle.txt", "num_ticks 1\ndesired A-\n");
    dir.write("settings.txt", "version 2\nPair\n\tK last_game\n\tV ATITD11\nEndPair\n");
    Program p;
    // The planner ends the process with exit() after the engine has shut down;
    // the graphics and audio libraries keep memory until then, which a
    // sanitizer build would report as leaks of the program.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    Window w = startWithWindow(p, sc, dir);
    unsetenv("ASAN_OPTIONS");
    ASSERT_NE(w, 0u) << p.output();
    // The tree of the stored game: find the "Thistle Mode" button, the first
    // solid band in the column right of the list (the zoomed camera shows 450
    // units in 300 pixels; the column starts at unit 274, pixel 183).
    int band = -1;
    ASSERT_TRUE(waitFor([&] {
        Scene s = sc.grab(w);
        if (s.w != 300)
            return false;
        if (const char* shot = getenv("PICKWELL_TEST_SHOT"))
            s.writePPM(std::string(shot) + ".tree.ppm");
        // A button row is bright all across; a row of text has dark gaps.
        for (int y = 60; y < 250 && band < 0; y++) {
            double darkest = 255;
            for (int x = 195; x < 275; x++)
                darkest = std::min(darkest, brightness(s, x, y, 1, 1));
            if (darkest > 70)
                band = y;
        }
        return band >= 0;
    })) << p.output();
    EXPECT_TRUE(waitFor([&] {
        sc.click(w, 235, band + 7);
        return p.output().find(
                   "NOTE: You can access thistle mode directly with the command line parameter of "
                   "-thistle ATITD11") != std::string::npos;
    })) << p.output();
    EXPECT_EQ(p.waitExit(), 0) << p.output();
    EXPECT_NE(dir.read("games/ATITD11/thistle_history.txt").find("Best for A-"), std::string::npos) << p.output();
}

TEST(AppProgram, WithoutADisplayStartUpFails) {
    TempDir dir;
    Program p;
    ASSERT_TRUE(p.start(dir, ""));
    EXPECT_EQ(p.waitExit(), 1) << p.output();
}

TEST(AppProgram, RunScriptWithoutADisplayEndsCleanly) {
    TempDir dir;
    Program p;
    // The build folder may lie anywhere: the script is told which program.
    // The run is made short, and the script hands the frame cap of the
    // window runs (Xvfb has no vsync) on to the program.
    setenv("PICKWELL_PROGRAM", testBinaryPath("/app/PickwellLinux").c_str(), 1);
    setenv("PICKWELL_RUN_SECONDS", "3", 1);
    bool started = p.start(dir, "", {"-max_fps", "60"}, testSourcePath("/scripts/run.sh"));
    unsetenv("PICKWELL_PROGRAM");
    unsetenv("PICKWELL_RUN_SECONDS");
    ASSERT_TRUE(started);
    EXPECT_EQ(p.waitExit(60000), 0) << p.output();
    EXPECT_NE(p.output().find("run.sh: no display"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("for 3 seconds"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("run.sh: the program has ended with status 0"), std::string::npos) << p.output();
}

// Every option ignores letter case, the help's too; a longer word is no help
// ("-help" is the engine's list of its own settings, printed on the way to
// the window), nor is the value of one of the program's own options. Without
// a display the window cannot open (status 1), and nothing is written.
TEST(AppProgram, HelpPrintsTheOptionsWithoutADisplay) {
    enum Does { HELP, WINDOW, PLANNER };
    struct Row {
        std::vector<std::string> args;
        Does does;
    } rows[] = {
        {{"--help"}, HELP},
        {{"--HELP"}, HELP},
        {{"--Help"}, HELP},
        {{"-h"}, HELP},
        {{"-H"}, HELP},
        {{"-run", "G/s.lua", "-H"}, HELP},
        {{"-help"}, WINDOW},
        {{"--helpme"}, WINDOW},
        {{"-THISTLE", "G"}, PLANNER},
        {{"-thistle", "G"}, PLANNER},
        // An option's value is one argument: no option is found inside it.
        {{"-run", "G/auto-thistle.lua"}, WINDOW},
        {{"-run", "G/x -THISTLE G"}, WINDOW},
        {{"-elevatebase", "-thistle"}, WINDOW},
        {{"-run", "-h"}, WINDOW},
        {{"-elevate", "--help"}, WINDOW},
        {{"-thistle", "-h"}, HELP},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[0] + (row.args.size() > 1 ? " " + row.args.back() : ""));
        TempDir dir;
        dir.write("games/G/config_thistle.txt", "num_ticks 1\ndesired A-\n");
        dir.write("games/ATITD/config_thistle.txt", "num_ticks 1\ndesired A-\n");
        Program p;
        ASSERT_TRUE(p.start(dir, "", row.args));
        EXPECT_EQ(p.waitExit(), row.does == WINDOW ? 1 : 0) << p.output();
        bool usage = p.output().find("Usage: PickwellLinux [options]") != std::string::npos;
        EXPECT_EQ(usage, row.does == HELP) << p.output();
        if (row.does == HELP) {
            for (const char* line : {"-thistle [GAME]", "-run GAME/SCRIPT", "-elevatebase VERSION", "-h, --help",
                                     "without regard to case"})
                EXPECT_NE(p.output().find(line), std::string::npos) << line << "\n" << p.output();
        }
        // Nothing of the user's files is made: neither by the help nor by a
        // start that ends for lack of a display.
        if (row.does != PLANNER) {
            EXPECT_FALSE(std::filesystem::exists(dir.file("settings.txt"))) << p.output();
        }
        EXPECT_EQ(std::filesystem::exists(dir.file("games/G/thistle_history.txt")), row.does == PLANNER) << p.output();
        EXPECT_FALSE(std::filesystem::exists(dir.file("games/ATITD/thistle_history.txt"))) << p.output();
    }
}

// Pixels of a rectangle in the light red of the host's notices and of the
// "Last LUA Error:" heading: red well above green and blue.
int countLightRed(const Scene& s, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h && j < s.h; j++)
        for (int i = x; i < x + w && i < s.w; i++) {
            int r = s.at(i, j) >> 16 & 255, g = s.at(i, j) >> 8 & 255, b = s.at(i, j) & 255;
            n += r > 160 && r > g + 60 && r > b + 60;
        }
    return n;
}

// Lines of the script tree's first row (chosen, so drawn in the selection's
// blue) that show: all of them when nothing covers the row.
int firstRowLinesShown(const Scene& s) {
    int n = 0;
    for (int y = 0; y < 200 && y < s.h; y++) {
        int r = s.at(100, y) >> 16 & 255, b = s.at(100, y) & 255;
        n += b > 120 && b > r + 60;
    }
    return n;
}

// "-run" that names a game or a script that is not there, or no script at
// all (no slash), says which, and
// where it was looked for, on standard output and in the window: the game
// list's notice beside the list, or the script tree's error box when a game
// is open (the stored game taken after the notice, or the game of a script
// not found), whose box, however long its message, leaves the list's first
// row whole. A script in a folder of the tree, however deep, or with a blank
// in its name, is found and run.
TEST(AppProgram, RunOptionNamesWhatItDidNotFind) {
    enum Shows { RAN, LIST_NOTICE, TREE_ERROR };
    struct Row {
        const char* value;
        const char* last_game;  // stored in the settings; null for none
        Shows shows;
        const char* said;  // the console's line, or the script's line when it ran
        const char* folder;
    } rows[] = {
        {"G/nosuch.lua", nullptr, TREE_ERROR,
         "Cannot start -run G/nosuch.lua: the script \"nosuch.lua\" was not found in games/G/scripts",
         "/games/G/scripts"},
        {"Nosuch/s.lua", nullptr, LIST_NOTICE,
         "Cannot start -run Nosuch/s.lua: the game \"Nosuch\" was not found in games", "/games"},
        {"Nosuch/s.lua", "G", TREE_ERROR, "Cannot start -run Nosuch/s.lua: the game \"Nosuch\" was not found in games",
         "/games"},
        // A game without its script (no slash) is told as well.
        {"G", nullptr, LIST_NOTICE, "Missing slash in -run G", nullptr},
        {"G", "G", TREE_ERROR, "Missing slash in -run G", nullptr},
        {"G/a script whose name takes a line or two of the box on its own.lua", "G", TREE_ERROR,
         "the script \"a script whose name takes a line or two of the box on its own.lua\" was not found",
         "/games/G/scripts"},
        {"G/sub/deep.lua", nullptr, RAN, "doit of deep.lua ran", nullptr},
        {"G/a/b/deeper.lua", "G", RAN, "doit of deeper.lua ran", nullptr},
        {"G/flax farm.lua", nullptr, RAN, "doit of flax farm.lua ran", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.value) + (row.last_game ? " with a stored game" : ""));
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir dir;
        for (const char* script : {"s.lua", "sub/deep.lua", "a/b/deeper.lua", "flax farm.lua"}) {
            const char* name = strrchr(script, '/') ? strrchr(script, '/') + 1 : script;
            dir.write(std::string("games/G/scripts/") + script,
                      std::string("function doit() print('doit of ") + name + " ran') end\n");
        }
        if (row.last_game)
            dir.write("settings.txt",
                      std::string("version 2\nPair\n\tK last_game\n\tV ") + row.last_game + "\nEndPair\n");
        Program p;
        Window w = startWithWindow(p, sc, dir, {"-run", row.value});
        ASSERT_NE(w, 0u) << p.output();
        EXPECT_TRUE(waitFor([&] { return p.output().find(row.said) != std::string::npos; })) << p.output();
        if (row.shows == RAN) {
            EXPECT_EQ(p.output().find("Cannot start"), std::string::npos) << p.output();
        } else {
            if (row.folder) {
                std::string where =
                    std::string("(looked in ") + std::filesystem::canonical(dir.path).string() + row.folder;
                EXPECT_NE(p.output().find(where), std::string::npos) << where << "\n" << p.output();
            }
            // No script ran (looked for by the scripts' own line: the output
            // holds the temporary folder's name, whose random letters could
            // spell "ran").
            EXPECT_EQ(p.output().find("doit of"), std::string::npos) << p.output();
            // The screen that shows says it: the notice right of the game
            // list, or the error's heading over the script tree.
            Scene s(0, 0);
            bool said = waitFor([&] {
                s = sc.grab(w);
                if (row.shows == LIST_NOTICE)
                    return gameListShown(s) && countLightRed(s, 124, 80, 176, 260) > 40;
                return treeShown(s) && countLightRed(s, 0, 0, 160, 24) > 40;
            });
            if (const char* shots = getenv("PICKWELL_TEST_SHOT_DIR"))
                s.writePPM(std::string(shots) + "/run-" + std::to_string(&row - rows) + ".ppm");
            EXPECT_TRUE(said) << "not shown in the window\n" << p.output();
            if (row.shows == TREE_ERROR) {
                EXPECT_GE(firstRowLinesShown(s), 15) << "the error's box covers the list";
            }
        }
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }
}

// A script's error is shown over the script tree in a box that takes at most
// a third of the window: the list's first row and the Back button stay in
// view however long the message; the heading says that a click clears it. The
// error is its game's: another game's tree shows its own title, and the game
// shows its error again when it is chosen again.
TEST(AppProgram, AScriptErrorStaysInItsBoxAndWithItsGame) {
    const int FIRST_ROW_Y = 61, SECOND_ROW_Y = 77, BACK_X = 240, BACK_Y = 305;
    struct Row {
        const char* name;
        const char* error;  // what the script's doit raises
    } rows[] = {
        {"a short error", "'the pump is dry'"},
        {"an error longer than the window", "string.rep('a long error word ', 200)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir dir;
        // "A" and "Aa" are the first two games of the list.
        dir.write("games/A/scripts/s.lua", std::string("function doit() error(") + row.error + ") end\n");
        dir.write("games/Aa/scripts/t.lua", "function doit() end\n");
        Program p;
        Window w = startWithWindow(p, sc, dir, {"-run", "A/s.lua"});
        ASSERT_NE(w, 0u) << p.output();
        auto error_shown = [&](const Scene& s) { return countLightRed(s, 0, 0, 100, 16) > 40; };
        Scene s(0, 0);
        ASSERT_TRUE(waitFor([&] {
            s = sc.grab(w);
            return s.w == 300 && error_shown(s) && firstRowLinesShown(s) >= 15;
        })) << "the error's box covers the list\n"
            << p.output();
        if (const char* shots = getenv("PICKWELL_TEST_SHOT_DIR"))
            s.writePPM(std::string(shots) + "/error-" + std::to_string(&row - rows) + ".ppm");
        // The heading goes on past "Last LUA Error" with how to clear it.
        EXPECT_GT(countLightRed(s, 110, 0, 160, 16), 40) << "the heading does not say how to clear the error";
        // The other game shows its title, not this game's error.
        sc.click(w, BACK_X, BACK_Y);
        ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
        sc.click(w, 60, SECOND_ROW_Y);
        EXPECT_TRUE(waitFor([&] {
            s = sc.grab(w);
            return treeShown(s) && !error_shown(s) && firstRowLinesShown(s) >= 15;
        })) << "another game's tree shows the error";
        // The game chosen again has its error back.
        sc.click(w, BACK_X, BACK_Y);
        ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
        sc.click(w, 60, FIRST_ROW_Y);
        EXPECT_TRUE(waitFor([&] { return error_shown(sc.grab(w)); })) << "the game's own error is lost";
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
    }
}

// The game list's notice of a "-run" that named no game is told once: the
// game chosen next carries it to its tree's error box, and once that is
// cleared with a click, neither the game list nor a later choice of a game
// shows it again.
TEST(AppProgram, ARunNoticeIsToldOnce) {
    const int GAME_X = 60, FIRST_ROW_Y = 61, BACK_X = 240, BACK_Y = 305;
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/A/scripts/s.lua", "function doit() end\n");
    Program p;
    Window w = startWithWindow(p, sc, dir, {"-run", "Nosuch/s.lua"});
    ASSERT_NE(w, 0u) << p.output();
    auto notice_shown = [&](const Scene& s) { return gameListShown(s) && countLightRed(s, 124, 80, 176, 260) > 40; };
    auto error_shown = [&](const Scene& s) { return countLightRed(s, 0, 0, 100, 16) > 40; };
    ASSERT_TRUE(waitFor([&] { return notice_shown(sc.grab(w)); })) << p.output();
    sc.click(w, GAME_X, FIRST_ROW_Y);
    ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)) && error_shown(sc.grab(w)); })) << p.output();
    sc.click(w, 150, 10);
    ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)) && !error_shown(sc.grab(w)); }))
        << "a click did not clear it";
    sc.click(w, BACK_X, BACK_Y);
    ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    EXPECT_FALSE(notice_shown(sc.grab(w))) << "the game list shows the notice again";
    sc.click(w, GAME_X, FIRST_ROW_Y);
    ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)); })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    EXPECT_FALSE(error_shown(sc.grab(w))) << "the notice came back with the game's choice";
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

// A "-run" whose game is not found is forgotten whole: the stored game taken
// next shows the notice in its tree and runs no script of the name asked for.
TEST(AppProgram, ARunWhoseGameIsNotFoundRunsNothingInTheNextGame) {
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/G/scripts/s.lua", "function doit() print('doit of s.lua ran') end\n");
    dir.write("settings.txt", "version 2\nPair\n\tK last_game\n\tV G\nEndPair\n");
    Program p;
    Window w = startWithWindow(p, sc, dir, {"-run", "Nosuch/s.lua"});
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(waitFor([&] { return p.output().find("Cannot start -run Nosuch/s.lua") != std::string::npos; }))
        << p.output();
    EXPECT_TRUE(waitFor([&] {
        Scene s = sc.grab(w);
        return treeShown(s) && countLightRed(s, 0, 0, 160, 24) > 40;
    })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    EXPECT_EQ(p.output().find("doit of s.lua ran"), std::string::npos) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

// A click on the error's box, below its heading, clears the error as a click
// on the heading does.
TEST(AppProgram, AClickOnTheErrorsBoxClearsIt) {
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/A/scripts/s.lua", "function doit() error('the pump is dry') end\n");
    Program p;
    Window w = startWithWindow(p, sc, dir, {"-run", "A/s.lua"});
    ASSERT_NE(w, 0u) << p.output();
    auto error_shown = [&](const Scene& s) { return countLightRed(s, 0, 0, 100, 16) > 40; };
    ASSERT_TRUE(waitFor([&] { return treeShown(sc.grab(w)) && error_shown(sc.grab(w)); })) << p.output();
    sc.click(w, 150, 25);
    EXPECT_TRUE(waitFor([&] { return treeShown(sc.grab(w)) && !error_shown(sc.grab(w)); }))
        << "a click on the box did not clear it";
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

// A stored game that is no longer there is no "-run" request: the game list
// shows without a notice, and the console names nothing as not found.
TEST(AppProgram, AStoredGameThatIsGoneIsNoRunRequest) {
    ProgramScreen sc;
    ASSERT_TRUE(sc.open());
    TempDir dir;
    dir.write("games/A/scripts/s.lua", "function doit() end\n");
    dir.write("settings.txt", "version 2\nPair\n\tK last_game\n\tV Gone\nEndPair\n");
    Program p;
    Window w = startWithWindow(p, sc, dir);
    ASSERT_NE(w, 0u) << p.output();
    ASSERT_TRUE(waitFor([&] { return gameListShown(sc.grab(w)); })) << p.output();
    ASSERT_TRUE(settled(sc, w));
    EXPECT_LE(countLightRed(sc.grab(w), 124, 80, 176, 260), 40) << "a notice beside the game list";
    EXPECT_EQ(p.output().find("Cannot start"), std::string::npos) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

// Every file below folder (relative name, size and change time), to see that
// a run wrote nothing there.
std::map<std::string, std::pair<uintmax_t, long long>> treeState(const std::string& folder) {
    std::map<std::string, std::pair<uintmax_t, long long>> state;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) == 0)
            state[e.path().string().substr(folder.size())] = {
                (uintmax_t)st.st_size, (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return state;
}

// The program as a user gets it: installed into a prefix with cmake, or its
// build tree moved away from the sources. Started in an empty working folder
// it shows the whole menu, writes its settings there and nothing into its own
// folders; without one of its data files it names the file and ends.
TEST(AppProgram, StartsFromAnInstalledPrefixOrAMovedBuild) {
    enum Layout { INSTALLED, MOVED_BUILD };
    for (Layout layout : {INSTALLED, MOVED_BUILD}) {
        SCOPED_TRACE(layout == INSTALLED ? "installed prefix" : "moved build tree");
        TempDir place;
        std::string program;
        if (layout == INSTALLED) {
            std::string command = std::string("'" PICKWELL_CMAKE_COMMAND "' --install '") + testBinaryPath() +
                                  "' --prefix '" + place.file("prefix") + "' > '" + place.file("install.log") +
                                  "' 2>&1";
            ASSERT_EQ(system(command.c_str()), 0) << place.read("install.log");
            program = place.file("prefix/bin/PickwellLinux");
        } else {
            std::filesystem::create_directories(place.file("b/app"));
            std::filesystem::create_directories(place.file("b/share"));
            std::filesystem::copy(testBinaryPath("/app/PickwellLinux"), place.file("b/app/PickwellLinux"));
            std::filesystem::copy(testBinaryPath("/share/pickwell"), place.file("b/share/pickwell"),
                                  std::filesystem::copy_options::recursive);
            program = place.file("b/app/PickwellLinux");
        }
        std::string data = std::filesystem::path(program).parent_path().parent_path().string() + "/share/pickwell";
        ASSERT_TRUE(std::filesystem::exists(data + "/LICENSE.TXT"));
        // The licence is the project's, not only a mark of the data folder.
        std::ifstream licence_file(data + "/LICENSE.TXT");
        std::string licence((std::istreambuf_iterator<char>(licence_file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 the Pickwell authors\n", 0), 0u) << licence;
        EXPECT_NE(licence.find("Permission is hereby granted, free of charge"), std::string::npos);
        // The example files keep their run bits: the client script runs as the
        // README shows it (without them its start ends with 126).
        namespace fs = std::filesystem;
        auto runBits = [](const fs::path& file) {
            return (unsigned)(fs::status(file).permissions() &
                              (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
        };
        EXPECT_NE(runBits(data + "/games/Examples/client.sh") & (unsigned)fs::perms::owner_exec, 0u);
        for (const auto& e : fs::recursive_directory_iterator(testSourcePath("/games/Examples"))) {
            if (!e.is_regular_file())
                continue;
            std::string name = e.path().string().substr(testSourcePath("/games/Examples").size());
            EXPECT_EQ(runBits(data + "/games/Examples" + name), runBits(e.path())) << name;
        }
        auto before = treeState(place.path);

        ProgramScreen sc;
        ASSERT_TRUE(sc.open());
        TempDir work;
        Program p;
        ASSERT_TRUE(p.start(work, sc.server.name, {}, program));
        Window w = sc.waitWindow("Pickwell");
        ASSERT_NE(w, 0u) << p.output();
        ASSERT_TRUE(waitFor([&] { return menuDrawn(sc, w); })) << p.output();
        Scene s = sc.grab(w);
        double bg = brightness(s, 5, 200, 60, 40);
        EXPECT_GT(brightness(s, 90 + 12, 10 + 4, 140 - 24, 12), bg + 40) << "LUA Scripts";
        EXPECT_GT(brightness(s, 25 + 12, 36 + 4, 250 - 24, 12), bg + 40) << "Feedback / Bugs";
        EXPECT_GT(countLilac(s, 15, 108, 90, 16), 20) << "Other Links:";
        kill(p.pid, SIGTERM);
        EXPECT_EQ(p.waitExit(), 0) << p.output();
        // The user's files went to the working folder; the program's folders
        // are as the install or copy left them.
        EXPECT_TRUE(std::filesystem::exists(work.file("settings.txt"))) << p.output();
        EXPECT_TRUE(std::filesystem::is_directory(work.file("games/ATITD11")));
        EXPECT_EQ(treeState(place.path), before);

        // A data file gone: a clear message, no window, status 1.
        ASSERT_TRUE(std::filesystem::remove(data + "/data/graphics/TarnTiles.png"));
        TempDir work2;
        Program broken;
        ASSERT_TRUE(broken.start(work2, sc.server.name, {}, program));
        EXPECT_EQ(broken.waitExit(), 1) << broken.output();
        EXPECT_NE(broken.output().find("Missing: data/graphics/TarnTiles.png"), std::string::npos) << broken.output();
        EXPECT_NE(broken.output().find(std::filesystem::path(program).parent_path().string() + "/../share/pickwell"),
                  std::string::npos)
            << broken.output();
    }
}

// An X server that no other client uses resets as its last client leaves:
// the start keeps a connection to the server from its display check until
// its window is up, so that the engine's connection never lands in a reset.
// The server here ends at its reset instead, which shows the moment at every
// start, where a reset shows it at about one start in ten.
TEST(AppProgram, StartsOnAServerWithNoOtherClient) {
    ProgramScreen sc;
    ASSERT_TRUE(sc.server.start(1280, 1024, true));
    TempDir dir;
    Program p;
    ASSERT_TRUE(p.start(dir, sc.server.name));
    // Nothing else connects before the engine has made its window and
    // chosen its renderer, or the program has ended.
    ASSERT_TRUE(waitFor([&] {
        std::string out = p.output();
        return out.find("Renderer selected") != std::string::npos || out.find("failed") != std::string::npos;
    })) << p.output();
    ASSERT_EQ(p.output().find("failed"), std::string::npos) << p.output();
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    sc.d = XOpenDisplay(sc.server.name.c_str());
    ASSERT_NE(sc.d, nullptr) << "the server is gone\n" << p.output();
    Window w = sc.waitWindow("Pickwell");
    EXPECT_NE(w, 0u) << p.output();
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.waitExit(), 0) << p.output();
}

}  // namespace
