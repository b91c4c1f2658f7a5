// The built program driven from outside as a user drives it: started in a
// working folder on its own Xvfb display with its output in a file, its
// window found by title, its pixels read back and clicked with XTest.
#pragma once

#include "testPaths.h"
#include "screenReaderFixture.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <dirent.h>

namespace srtest {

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
        pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            endWithTestProgram(parent, SIGKILL);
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
            // Xvfb has no vsync: a window run is capped at 60 frames a second,
            // as a display caps it, instead of drawing as fast as the
            // processor allows and starving the tests running beside it.
            static char max_fps[] = "-max_fps", sixty[] = "60";
            if (!display.empty()) {
                argv.push_back(max_fps);
                argv.push_back(sixty);
            }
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
class ProgramScreen {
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
    ~ProgramScreen() {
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
    // The server's open sockets: its listening ones and one for each client's
    // connection; -1 when they cannot be read.
    int serverSockets() const {
        std::string folder = "/proc/" + std::to_string(server.serverPid()) + "/fd";
        DIR* dir = opendir(folder.c_str());
        if (!dir)
            return -1;
        int n = 0;
        while (dirent* e = readdir(dir)) {
            char target[64];
            ssize_t len = readlinkat(dirfd(dir), e->d_name, target, sizeof(target) - 1);
            n += len > 0 && std::string(target, (size_t)len).rfind("socket:", 0) == 0;
        }
        closedir(dir);
        return n;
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
inline Window startWithWindow(Program& p, ProgramScreen& sc, const TempDir& dir,
                              const std::vector<std::string>& args = {}) {
    return p.start(dir, sc.server.name, args) ? sc.waitWindow("Pickwell") : 0;
}

// Mean brightness (0-255) of a rectangle of a capture.
inline double brightness(const Scene& s, int x, int y, int w, int h) {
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
inline int countLilac(const Scene& s, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; j++)
        for (int i = x; i < x + w; i++) {
            int r = s.at(i, j) >> 16 & 255, g = s.at(i, j) >> 8 & 255, b = s.at(i, j) & 255;
            n += b > g + 60 && r > g + 30;
        }
    return n;
}

// The menu has been drawn: the "Exit" button stands out from the background.
inline bool menuDrawn(ProgramScreen& sc, Window w) {
    Scene s = sc.grab(w);
    return s.w == 300 && s.h == 350 && brightness(s, 200, 325, 80, 10) > brightness(s, 5, 200, 60, 40) + 40;
}

}  // namespace srtest
