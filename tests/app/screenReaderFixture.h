// Shared fixture of the screen-reader tests that need a display: a private
// Xvfb server for the test process (so the pointer, focus and windows of
// other tests running at the same time cannot interfere), the fake game
// client started on it with a scene the test generated, and waits with
// deadlines.
#pragma once

#include "testPaths.h"
#include "ScreenReaderCapture.h"
#include "ScreenReaderLinux.h"
#include "ScreenReaderInput.h"
#include "Settings.h"
#include "testSupport.h"
#include "utilSystem.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool, Status) break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace srtest {

// Waits until cond holds or ms pass; returns whether it held. The default
// deadline only bounds a failure: a program started under ASan on a loaded
// machine took 20 seconds to run its script's first line. Conditions are
// looked at every 10 ms, as many read a window's pixels or a whole file.
inline bool waitFor(const std::function<bool()>& cond, unsigned ms = 30000) {
    u64 deadline = timeGetMS() + ms;
    for (;;) {
        if (cond())
            return true;
        if (timeGetMS() >= deadline)
            return false;
        utilSleep(10);
    }
}

// The keys (by keycode) and buttons the X server holds down, as any client
// sees them: "none" when nothing is held.
inline std::string heldOnServer(Display* d) {
    char keys[32];
    XQueryKeymap(d, keys);
    std::string held;
    for (int code = 0; code < 256; code++)
        if ((keys[code / 8] >> (code % 8)) & 1)
            held += "key " + std::to_string(code) + " ";
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
    unsigned buttons = mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
    if (buttons)
        held += "buttons " + std::to_string(buttons >> 8);
    return held.empty() ? "none" : held;
}

// Called in a child just after fork: the child gets signal sig when the test
// program ends, however it ends (a crash runs no destructor), so that no
// server or program of a test outlives it and holds ctest's output pipe. A
// test program that died before this call ends the child at once. The signal
// follows the thread that forked, so children are started from the test's
// own thread.
inline void endWithTestProgram(pid_t test_program, int sig) {
    prctl(PR_SET_PDEATHSIG, sig);
    if (getppid() != test_program)
        _exit(127);
}

// Starts args[0] (searched in PATH) with args; it ends with SIGTERM when the
// test program ends. The child's pid, or -1.
inline pid_t spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        endWithTestProgram(parent, SIGTERM);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

inline void stop(pid_t& pid) {
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

// An Xvfb server (2048 x 1200 unless asked otherwise) on a free display number; stopped with the
// object.
class XvfbServer {
public:
    // Starts the server with one screen of w x h; false when it does not report
    // its display in time. The server outlives the leave of its last client;
    // with end_at_reset it ends there instead of resetting, which makes a
    // reset seen.
    bool start(int w = 2048, int h = 1200, bool end_at_reset = false) {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                     std::to_string(w) + "x" + std::to_string(h) + "x24", "-nolisten", "tcp",
                     end_at_reset ? "-terminate" : "-noreset"});
        close(fds[1]);
        std::string text;
        u64 deadline = timeGetMS() + 20000;
        while (pid > 0 && text.find('\n') == std::string::npos && timeGetMS() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char buf[32];
                ssize_t n = read(fds[0], buf, sizeof(buf));
                if (n <= 0)
                    break;
                text.append(buf, (size_t)n);
            }
        }
        close(fds[0]);
        if (text.find('\n') == std::string::npos)
            return false;
        name = ":" + std::to_string(atoi(text.c_str()));
        return true;
    }
    void stopServer() { stop(pid); }
    // The server's process; -1 before its start and after its stop.
    pid_t serverPid() const { return pid; }
    ~XvfbServer() { stop(pid); }
    std::string name;  // ":N" once started

private:
    pid_t pid = -1;
};

// One server for the whole test process, started on first use; DISPLAY names
// it afterwards.
class PrivateDisplay {
public:
    static bool start() {
        static PrivateDisplay instance;
        return !instance.server.name.empty();
    }
    static int screenWidth() { return 2048; }
    static int screenHeight() { return 1200; }

private:
    XvfbServer server;

    PrivateDisplay() {
        if (server.start())
            setenv("DISPLAY", server.name.c_str(), 1);
    }
};

// A scene: w by h pixels 0x00RRGGBB, rows top-down.
struct Scene {
    int w = 0, h = 0;
    std::vector<u32> px;
    Scene(int width, int height, u32 fill = 0) : w(width), h(height), px((size_t)width * height, fill) {}
    u32& at(int x, int y) { return px[(size_t)y * w + x]; }
    u32 at(int x, int y) const { return px[(size_t)y * w + x]; }
    void fill(int x, int y, int fw, int fh, u32 c) {
        for (int j = y; j < y + fh; j++)
            for (int i = x; i < x + fw; i++)
                at(i, j) = c;
    }
    bool writePPM(const std::string& path) const {
        FILE* f = fopen(path.c_str(), "wb");
        if (!f)
            return false;
        fprintf(f, "P6 %d %d 255\n", w, h);
        for (u32 p : px) {
            unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
            fwrite(rgb, 1, 3, f);
        }
        return fclose(f) == 0;
    }
};

// The coordinate-coded scene: every pixel differs from its neighbours in a
// way that shows flipped rows, swapped channels and wrong strides.
inline Scene codedScene(int w, int h) {
    Scene s(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            s.at(x, y) = (u32)(x & 255) << 16 | (u32)(y & 255) << 8 | (u32)((x >> 8) | (y >> 8) << 4);
    return s;
}

// One fake game client process and its temporary folder.
class FakeGame {
public:
    unsigned long window = 0;

    // Starts the client at (x, y) showing scene; actions as in the client's
    // usage. Fails the test when it does not get ready in time.
    bool start(int x, int y, const Scene& scene, const std::string& actions = "") {
        if (folder.path.empty())
            return false;
        dir = folder.path;
        std::string scene_path = dir + "/scene.ppm";
        log_path = dir + "/events.log";
        if (!scene.writePPM(scene_path))
            return false;
        std::vector<std::string> args = {testBinaryPath("/tests/fakegame"),
                                         "--x",
                                         std::to_string(x),
                                         "--y",
                                         std::to_string(y),
                                         "--w",
                                         std::to_string(scene.w),
                                         "--h",
                                         std::to_string(scene.h),
                                         "--scene",
                                         scene_path,
                                         "--log",
                                         log_path};
        if (!actions.empty()) {
            std::ofstream(dir + "/actions.txt") << actions;
            args.push_back("--actions");
            args.push_back(dir + "/actions.txt");
        }
        pid = spawn(args);
        if (pid <= 0)
            return false;
        if (!waitFor([&] { return logText().rfind("ready ", 0) == 0; }))
            return false;
        window = strtoul(logText().c_str() + 6, nullptr, 10);
        return window != 0;
    }
    void kill() { stop(pid); }
    ~FakeGame() { stop(pid); }
    std::string logText() const {
        std::ifstream f(log_path);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Log lines after "ready", without their trailing server times.
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        std::istringstream in(logText());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("ready", 0) == 0)
                continue;
            size_t cut = line.rfind(' ');
            out.push_back(line.substr(0, cut));
        }
        return out;
    }
    // Server times of the logged events, in order.
    std::vector<unsigned long> times() const {
        std::vector<unsigned long> out;
        std::istringstream in(logText());
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("ready", 0) != 0)
                out.push_back(strtoul(line.c_str() + line.rfind(' ') + 1, nullptr, 10));
        return out;
    }

private:
    pid_t pid = -1;
    TempDir folder;
    std::string dir, log_path;
};

// Base of the display tests: a private server, the screen reader opened on
// it, zero insets, and the buffer and target reset around every test.
class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PrivateDisplay::start()) << "Xvfb did not start";
        screenReaderInit();
        ASSERT_NE(dpy, nullptr);
        setInsets(0, 0, 0, 0);
        resetScreenReaderGlobals();
        screenReaderSetShm(true);
    }
    void TearDown() override {
        resetScreenReaderGlobals();
        setInsets(0, 0, 0, 0);
    }
    static void setInsets(int x, int y, int w, int h) {
        settings.xoffs = x;
        settings.yoffs = y;
        settings.woffs = w;
        settings.hoffs = h;
    }
    // Puts the pointer at screen (x, y) and makes the window under it the target.
    static bool targetAt(int x, int y) {
        setMousePos(x, y);
        return setCaptureWindow();
    }
    // Targets game's window through the pointer at screen (x, y); waits until
    // the server reports that window under the pointer (a window of an earlier
    // client may still be going away).
    static bool targetGame(const FakeGame& game, int x, int y) {
        return waitFor([&] { return targetAt(x, y) && windowToGrab == game.window; });
    }
    // Moves the pointer to screen (x, y) and waits until the server has it there.
    static void pointerTo(int x, int y) {
        setMousePos(x, y);
        int px, py;
        ASSERT_TRUE(waitFor([&] { return mousePos(&px, &py) && px == x && py == y; }));
    }
};

}  // namespace srtest
