// The built program on its own Xvfb server (1280 x 1024), started in a
// temporary working folder: the menu window, the ways out, the raise above
// newer windows, "-run", "Thistle Mode", and start-up without a display.
#include "testPaths.h"
#include "screenReaderFixture.h"

#include <X11/Xutil.h>
#include <algorithm>
#include <filesystem>
#include <map>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace srtest;

namespace {

// The program running on a display in a folder, its output in a file there.
class Program {
public:
    pid_t pid = -1;
    std::string out_path;

    // Starts PickwellLinux in folder with args; display "" leaves DISPLAY unset.
    bool start(const TempDir& folder, const std::string& display, const std::vector<std::string>& args = {},
               const std::string& program = testBinaryPath("/app/PickwellLinux")) {
        out_path = folder.path + "/program_output.txt";
        fflush(stdout);
        pid = fork();
        if (pid == 0) {
            if (chdir(folder.path.c_str()) != 0)
                _exit(90);
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            close(out);
            int devnull = open("/dev/null", O_RDONLY);
            dup2(devnull, 0);
            if (display.empty())
                unsetenv("DISPLAY");
            else
                setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            unsetenv("SDL_VIDEODRIVER");
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(92);
        }
        return pid > 0;
    }
    // Waits for the end; the exit status, or -1 when it did not end in time
    // (it is then killed) or was ended by a signal.
    int waitExit(unsigned ms = 20000) {
        int status = 0;
        bool ended = waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, ms);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() const {
        std::ifstream f(out_path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    ~Program() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A private display with an Xlib connection for looking at it.
class Screen {
public:
    XvfbServer server;
    Display* d = nullptr;

    bool open() {
        // Windows come and go while the test looks at them: an error about a
        // window that just went away is no reason to end the test program.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (!server.start(1280, 1024))
            return false;
        d = XOpenDisplay(server.name.c_str());
        return d != nullptr;
    }
    ~Screen() {
        if (d)
            XCloseDisplay(d);
    }
    // The mapped top-level window titled title; 0 when there is none.
    Window find(const char* title) {
        Window root_ret, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; i++) {
                char* name = nullptr;
                XWindowAttributes a;
                if (XFetchName(d, children[i], &name) && name && !strcmp(name, title) &&
                    XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
                    found = children[i];
                if (name)
                    XFree(name);
            }
            XFree(children);
        }
        return found;
    }
    Window waitWindow(const char* title, unsigned ms = 20000) {
        Window w = 0;
        waitFor([&] { return (w = find(title)) != 0; }, ms);
        return w;
    }
    // Position of a among the root's children (higher is further up); -1 when absent.
    int stackIndex(Window a) {
        Window root_ret, parent, *children = nullptr;
        unsigned n = 0;
        int at = -1;
        if (XQueryTree(d, DefaultRootWindow(d), &root_ret, &parent, &children, &n)) {
            for (unsigned i = 0; i < n; i++)
                if (children[i] == a)
                    at = (int)i;
            XFree(children);
        }
        return at;
    }
    // The window's pixels, 0x00RRGGBB rows top-down (empty when it cannot be read).
    Scene grab(Window w) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a))
            return Scene(0, 0);
        XImage* img = XGetImage(d, w, 0, 0, (unsigned)a.width, (unsigned)a.height, AllPlanes, ZPixmap);
        if (!img)
            return Scene(0, 0);
        Scene s(a.width, a.height);
        for (int y = 0; y < a.height; y++)
            for (int x = 0; x < a.width; x++)
                s.at(x, y) = (u32)XGetPixel(img, x, y) & 0xFFFFFF;
        XDestroyImage(img);
        return s;
    }
    void click(Window w, int x, int y) {
        XWindowAttributes a;
        XGetWindowAttributes(d, w, &a);
        XTestFakeMotionEvent(d, -1, a.x + x, a.y + y, 0);
        XSync(d, False);
        utilSleep(50);  // let the motion arrive before the press
        XTestFakeButtonEvent(d, 1, True, 0);
        XSync(d, False);
        utilSleep(50);
        XTestFakeButtonEvent(d, 1, False, 0);
        XSync(d, False);
    }
};

// Starts the program in dir on the screen and waits for its window; 0 when
// it did not start or show its window in time.
Window startWithWindow(Program& p, Screen& sc, const TempDir& dir, const std::vector<std::string>& args = {}) {
    return p.start(dir, sc.server.name, args) ? sc.waitWindow("Pickwell") : 0;
}

// Mean brightness (0-255) of a rectangle of a capture.
double brightness(const Scene& s, int x, int y, int w, int h) {
    double sum = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            u32 p = s.at(i, j);
            sum += ((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3.0;
        }
    return sum / (w * h);
}

// Pixels of a rectangle in the lilac of the link texts: blue well above green,
// red above green.
int countLilac(const Scene& s, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            int r = s.at(i, j) >> 16 & 255, g = s.at(i, j) >> 8 & 255, b = s.at(i, j) & 255;
            n += b > g + 60 && r > g + 30;
        }
    return n;
}

// The menu has been drawn: the "Exit" button stands out from the background.
bool menuDrawn(Screen& sc, Window w) {
    Scene s = sc.grab(w);
    return s.w == 300 && s.h == 350 && brightness(s, 200, 325, 80, 10) > brightness(s, 5, 200, 60, 40) + 40;
}

TEST(AppProgram, OpensTheMenuWindowAndEndsCleanlyEveryWay) {
    enum Way { SIGTERM_SIGNAL, EXIT_BUTTON, ESCAPE_KEY };
    for (Way way : {SIGTERM_SIGNAL, EXIT_BUTTON, ESCAPE_KEY}) {
        SCOPED_TRACE(way == SIGTERM_SIGNAL ? "SIGTERM" : way == EXIT_BUTTON ? "Exit button" : "Escape");
        Screen sc;
        ASSERT_TRUE(sc.open());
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

TEST(AppProgram, RaisesItselfAboveANewerWindow) {
    Screen sc;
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
        Screen sc;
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

TEST(AppProgram, ThistleModeHandsOverToThePlanner) {
    Screen sc;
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
    setenv("PICKWELL_PROGRAM", testBinaryPath("/app/PickwellLinux").c_str(), 1);
    bool started = p.start(dir, "", {}, testSourcePath("/scripts/run.sh"));
    unsetenv("PICKWELL_PROGRAM");
    ASSERT_TRUE(started);
    EXPECT_EQ(p.waitExit(60000), 0) << p.output();
    EXPECT_NE(p.output().find("run.sh: no display"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("run.sh: the program has ended with status 0"), std::string::npos) << p.output();
}

TEST(AppProgram, HelpPrintsTheOptionsWithoutADisplay) {
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        TempDir dir;
        Program p;
        ASSERT_TRUE(p.start(dir, "", {option}));
        EXPECT_EQ(p.waitExit(), 0) << p.output();
        for (const char* line : {"Usage: PickwellLinux [options]", "-thistle [GAME]", "-run GAME/SCRIPT",
                                 "-elevatebase VERSION", "-h, --help"})
            EXPECT_NE(p.output().find(line), std::string::npos) << line << "\n" << p.output();
        // Nothing of the user's files is made.
        EXPECT_FALSE(std::filesystem::exists(dir.file("settings.txt")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("games")));
    }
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
        auto before = treeState(place.path);

        Screen sc;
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

}  // namespace
