// The program's window destroyed by another X client in the middle of a
// frame: on the question of a game's Update, the destruction timed before the
// frame's event pump, after it and before the frame's drawing, right before
// the check that precedes the drawing, and between the drawing and the swap;
// and while the start-up makes the window. Each row runs in a child process
// of its own, which starts the engine as the program does (the window is the
// engine's one window for the life of a process) and reports what it saw
// through a pipe.
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "screenReaderFixture.h"
#include "scriptUpdate.h"
#include "testPaths.h"
#include "testSupport.h"
#include "utilAsync.h"
#include "utilFile.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// The engine's window and display connection as the question's frames
// begin; the X errors about the window from the requests of the drawing and
// swap of the frame during which it was destroyed: from serial drawing_began
// to serial next_frame (the window system's own requests at the pumps, as it
// learns of the destruction, are not the frame's).
Window engine_window;
Display* engine_display;
unsigned long drawing_began, next_frame;
int window_errors;

int countWindowErrors(Display* d, XErrorEvent* e) {
    if (d == engine_display && e->resourceid == engine_window && drawing_began && e->serial >= drawing_began &&
        (!next_frame || e->serial < next_frame))
        window_errors++;
    return 0;
}

// Another client destroys the engine's window; the server has done so when
// this returns.
void destroyFromAnotherClient() {
    Display* other = XOpenDisplay(nullptr);
    if (!other)
        return;
    XDestroyWindow(other, engine_window);
    XSync(other, False);
    XCloseDisplay(other);
}

// When, in the question's third frame, the window is destroyed.
enum Moment {
    BEFORE_THE_PUMP,
    BEFORE_THE_DRAWING,
    // The server takes the destruction right before the round trip of the
    // check that precedes the drawing, and the program has not read its
    // notice yet: the request goes out on the engine's own connection, ahead
    // of the check's own, unflushed.
    TAKEN_BEFORE_THE_CHECK,
    BEFORE_THE_SWAP,
};
Moment moment;
// Whether the loss was known as the third frame's drawing began (before a
// destruction at that moment), and whether the frame was drawn (it reached
// the check before the swap).
bool known_at_drawing, third_frame_drawn;

// The frame hook (before the pump): counts the question's frames; in the
// third, destroys the window or arms the destruction at the row's moment.
int frames;
void armOnThirdFrame() {
    if (++frames == 4) {
        next_frame = NextRequest(engine_display);
        tarn_before_swap_test_hook = nullptr;
    }
    if (frames != 3)
        return;
    if (moment == BEFORE_THE_PUMP)
        destroyFromAnotherClient();
    tarnSetFrameEndHandler([] {
        tarnSetFrameEndHandler(nullptr);
        drawing_began = NextRequest(engine_display);
        known_at_drawing = tarnGraphicsWindowLost();
        if (moment == BEFORE_THE_DRAWING)
            destroyFromAnotherClient();
        if (moment == TAKEN_BEFORE_THE_CHECK)
            XDestroyWindow(engine_display, engine_window);
    });
    tarn_before_swap_test_hook = [] {
        tarn_before_swap_test_hook = nullptr;
        third_frame_drawn = true;
        if (moment == BEFORE_THE_SWAP)
            destroyFromAnotherClient();
    };
}

// The child's part: the engine started as the program starts it, the
// question shown until it ends; what it saw, as one line.
std::string questionWithTheWindowDestroyed() {
    // The engine's display connection falls back on this handler for errors.
    XSetErrorHandler(countWindowErrors);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    fileAddSearchDir(testBinaryPath("/generated").c_str(), false);
    tarn_settings->fullscreen = 0;
    tarn_settings->vsync = 0;
    tarn_settings->render_scale = 1;
    tarn_settings->sound_fx = 0;
    tarnGraphicsSetInitialResolution(300, 350, false);
    static char title[] = "Pickwell";
    TarnGraphicsStartupInfo info;
    info.window_title = title;
    if (!tarnGraphicsStartupEx(&info))
        return "the engine did not start";
    engine_window = (Window)g_hWnd;
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (!SDL_GetWindowWMInfo(screen, &wm) || wm.subsystem != SDL_SYSWM_X11)
        return "the window is not an X window";
    engine_display = wm.info.x11.display;
    tarn_frame_test_hook = armOnThirdFrame;
    startUpdatePerGame("G");
    tarn_frame_test_hook = nullptr;
    // What the question's last frames queued, drawn or not, is gone.
    int queued = 0;
    for (const SpritePass& pass : tarn_state.sprite_list.sprites)
        for (const SpriteBucket& bucket : pass.bucket)
            queued += bucket.count;
    return std::string("frames ") + (frames >= 3 ? "3 or more" : std::to_string(frames)) +
           ", known as the drawing began: " + (known_at_drawing ? "yes" : "no") +
           ", drawn: " + (third_frame_drawn ? "yes" : "no") + ", lost: " + (tarnGraphicsWindowLost() ? "yes" : "no") +
           ", handle: " + (g_hWnd ? "kept" : "cleared") + ", quit: " + (tarnShouldQuit() ? "yes" : "no") +
           ", sprites left queued: " + std::to_string(queued) +
           ", X errors about the window: " + std::to_string(window_errors);
}

std::string readAndReap(int fd, pid_t pid);

// Runs the child for a row; its line, or what went wrong with it.
std::string runChild(Moment row_moment, const TempDir& work) {
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    fflush(nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        srtest::endWithTestProgram(parent, SIGKILL);
        close(fds[0]);
        std::string line = chdir(work.path.c_str()) == 0 ? (moment = row_moment, questionWithTheWindowDestroyed())
                                                         : "cannot enter the folder";
        ssize_t written = write(fds[1], line.data(), line.size());
        // The process ends here: the engine's threads and atexit work are not
        // what the row looks at.
        _exit(written == (ssize_t)line.size() ? 0 : 3);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return "no child";
    }
    return readAndReap(fds[0], pid);
}

// Reads what the child pid writes to fd until it closes it, then waits for
// the child's end: the text, with what ended the child when it was not
// status 0.
std::string readAndReap(int fd, pid_t pid) {
    std::string line;
    u64 deadline = timeGetMS() + 60000;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (timeGetMS() > deadline || poll(&p, 1, 200) < 0)
            break;
        char buf[256];
        ssize_t n = p.revents ? read(fd, buf, sizeof(buf)) : -1;
        if (n == 0)
            break;
        if (n > 0)
            line.append(buf, (size_t)n);
    }
    close(fd);
    int status = 0;
    if (!srtest::waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return line + " (the child did not end)";
    }
    if (WIFSIGNALED(status))
        return line + " (the child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WEXITSTATUS(status) != 0)
        return line + " (the child ended with status " + std::to_string(WEXITSTATUS(status)) + ")";
    return line;
}

// The window destroyed during the question: before the frame's pump, the
// pump tells the loss (the engine's event watch); after it, the window is
// found gone before anything of the frame reaches the GL driver (whose
// requests about a window that is gone fail, and can crash it), also when
// the server took the destruction so shortly before the check that its
// notice had not reached the program (the check's round trip fetches it).
// Either way not one X error about the window, the loss noted (the window's
// handle cleared, the frames' queued sprites dropped undrawn), and the
// program asked to quit, which answers the question No.
TEST(AppWindowLost, AWindowDestroyedDuringAFrameGetsNothingMoreOfTheQuestion) {
    ASSERT_TRUE(srtest::PrivateDisplay::start());
    const std::string after =
        ", lost: yes, handle: cleared, quit: yes, sprites left queued: 0, X errors about the window: 0";
    struct Row {
        const char* name;
        Moment moment;
        std::string seen;
    } rows[] = {
        {"before the frame's pump", BEFORE_THE_PUMP,
         "frames 3 or more, known as the drawing began: yes, drawn: no" + after},
        {"before the frame's drawing", BEFORE_THE_DRAWING,
         "frames 3 or more, known as the drawing began: no, drawn: no" + after},
        {"taken by the server right before the check's round trip", TAKEN_BEFORE_THE_CHECK,
         "frames 3 or more, known as the drawing began: no, drawn: no" + after},
        {"between the drawing and the swap", BEFORE_THE_SWAP,
         "frames 3 or more, known as the drawing began: no, drawn: yes" + after},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir work;
        EXPECT_EQ(runChild(row.moment, work), row.seen);
    }
}

// The start-up's side: the window destroyed by another client while the
// start makes it.
enum StartMoment {
    // As soon as it exists, before the start makes its GL context.
    BEFORE_THE_CONTEXT,
    // Sent right after the start's check of the window that precedes the GL
    // context's creation: on a server free to take it at once, it is taken
    // before SDL's GL code reads the window's attributes.
    AFTER_THE_CONTEXTS_CHECK,
    // After the start's check of the window that follows the GL context, as
    // the start's own event pump begins: the pump reads the destruction.
    AT_THE_STARTS_PUMP,
};
StartMoment start_moment;

// Another client destroys the window, and the engine's connection has read
// the destruction (it waits in Xlib's queue for the next pump).
void destroyAndLetTheEngineRead() {
    destroyFromAnotherClient();
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(screen, &wm) && wm.subsystem == SDL_SYSWM_X11)
        XSync(wm.info.x11.display, False);
}

// Another client is connected; right after the start's check that precedes
// the GL context it sends the window's destruction, and does not wait for the
// server to take it.
Display* destroyer;
void armDestroyAfterTheContextsCheck() {
    destroyer = XOpenDisplay(nullptr);
    tarn_context_test_hook = [] {
        tarn_context_test_hook = nullptr;
        if (!destroyer)
            return;
        XDestroyWindow(destroyer, engine_window);
        XFlush(destroyer);
    };
}

// The child's output and errors go to the pipe; the start either ends the
// process itself or returns, which the child then says with what it left.
void startWithTheWindowDestroyed(int out) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    close(out);
    // As the program's: the requests of the start about the window that is
    // gone fail quietly.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    fileAddSearchDir(testBinaryPath("/generated").c_str(), false);
    tarn_settings->fullscreen = 0;
    tarn_settings->vsync = 0;
    tarn_settings->sound_fx = 0;
    tarnGraphicsSetInitialResolution(300, 350, false);
    tarn_window_created_test_hook = [] {
        tarn_window_created_test_hook = nullptr;
        engine_window = (Window)g_hWnd;
        if (start_moment == BEFORE_THE_CONTEXT)
            destroyFromAnotherClient();
        else if (start_moment == AFTER_THE_CONTEXTS_CHECK)
            // Connected now: a connection opened while the server is held
            // would wait for its release.
            armDestroyAfterTheContextsCheck();
        else
            // The main-thread queue is drained first thing in every event
            // pump; the start's first comes after its GL context.
            asyncNextTick(destroyAndLetTheEngineRead);
    };
    static char title[] = "Pickwell";
    TarnGraphicsStartupInfo info;
    info.window_title = title;
    bool started = tarnGraphicsStartupEx(&info);
    // Once the destroyer's request was taken, a pump tells the loss as the
    // main loop's would.
    if (started && destroyer) {
        XSync(destroyer, False);
        srtest::waitFor(
            [] {
                tarnPumpEvents(0);
                return tarnGraphicsWindowLost();
            },
            10000);
    }
    printf("\nthe start returned %s, lost: %s, handle: %s, quit: %s\n", started ? "true" : "false",
           tarnGraphicsWindowLost() ? "yes" : "no", g_hWnd ? "kept" : "cleared", tarnShouldQuit() ? "yes" : "no");
    fflush(nullptr);
    _exit(0);
}

// The window destroyed while the start-up makes it: the program ends as when
// the window is lost later (status 0), without a failed check. Before the GL
// context, the start ends the process at once, its last word saying why; it
// goes on to nothing that would ask the display about the window (a second
// try at the GL context, which crashed in SDL's GL code). A destruction sent
// by another client after the window's check never reaches SDL's GL code in
// the middle of its work (which crashed it): it is taken once the context
// exists, and either the start's check after the context or a pump tells it,
// whichever comes after the server took it. After the context, the start's
// own event pump tells the loss as every later pump does: the main loop then
// never turns and nothing is drawn into the window.
TEST(AppWindowLost, AWindowDestroyedAsTheStartCreatesItEndsTheProgram) {
    ASSERT_TRUE(srtest::PrivateDisplay::start());
    const char* start_ends = "The window was destroyed by another program as it was created: quitting";
    const char* pump_tells = "the start returned true, lost: yes, handle: cleared, quit: yes";
    struct Row {
        const char* name;
        StartMoment moment;
        const char* last_line;
        const char* or_last_line;  // another right end, when the server's order decides; null for none
    } rows[] = {
        {"before its GL context", BEFORE_THE_CONTEXT, start_ends, nullptr},
        {"sent right after the check before its GL context", AFTER_THE_CONTEXTS_CHECK, start_ends, pump_tells},
        {"at the start's event pump", AT_THE_STARTS_PUMP, pump_tells, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir work;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        fflush(nullptr);
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid == 0) {
            srtest::endWithTestProgram(parent, SIGKILL);
            close(fds[0]);
            if (chdir(work.path.c_str()) != 0)
                _exit(4);
            start_moment = row.moment;
            startWithTheWindowDestroyed(fds[1]);
        }
        close(fds[1]);
        ASSERT_GT(pid, 0);
        std::string seen = readAndReap(fds[0], pid);
        // The last line, with what ended the child when it was not status 0.
        size_t end = seen.find(" (the child ");
        size_t text_end = end == std::string::npos ? seen.size() : end;
        while (text_end > 0 && seen[text_end - 1] == '\n')
            text_end--;
        size_t last = seen.rfind('\n', text_end == 0 ? 0 : text_end - 1);
        last = last == std::string::npos ? 0 : last + 1;
        std::string last_line = seen.substr(last, text_end - last) + (end == std::string::npos ? "" : seen.substr(end));
        if (row.or_last_line && last_line == row.or_last_line)
            continue;
        EXPECT_EQ(last_line, row.last_line) << seen;
    }
}

}  // namespace
