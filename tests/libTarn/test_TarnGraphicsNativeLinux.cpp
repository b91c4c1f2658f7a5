// The Linux body of the engine window's event watch and of its check before a
// frame's drawing, on a real X server: only the destruction of the engine's
// own window is its loss.
#include "TarnGraphics.h"

#include "TarnFrame.h"
#include "TarnGraphicsNative.h"
#include "TarnSettings.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilStrSafe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

namespace {

// The X events of one type about one window that have passed the engine's
// event watch (the recorder is added after it).
struct SeenEvent {
    int type;
    Window window;
    bool seen;
};
int recordSeen(void* user, SDL_Event* event) {
    SeenEvent* want = (SeenEvent*)user;
    if (event->type == SDL_SYSWMEVENT && event->syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event->syswm.msg->msg.x11.event;
        // DestroyNotify and ConfigureNotify name their window at the same place.
        if (x.type == want->type && x.xdestroywindow.window == want->window)
            want->seen = true;
    }
    return 0;
}

// The X id of an SDL window.
Window xWindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window : 0;
}

// The engine's event watch takes only the engine window's destruction for the
// window's loss: another window SDL watches destroyed (by the program or by
// another client), and the engine window's own structure events (a resize's
// ConfigureNotify names the window where a DestroyNotify does), leave the
// engine window in place and the program running.
TEST(EngineWindow, OnlyTheEngineWindowsDestructionIsItsLoss) {
    ASSERT_TRUE(renderHarnessInitVideo());
    atexit(tarnGraphicsShutdown);
    tarn_settings->fullscreen = 0;
    tarn_settings->vsync = 0;
    tarnGraphicsSetInitialResolution(300, 350, false);
    strcpy_s(g_window_title, "Pickwell");
    ASSERT_TRUE(tarnGraphicsSetVideoMode(GR_OPENGL31));
    SDL_AddEventWatch(eventWatch, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    const uintptr_t engine = g_hWnd;
    ASSERT_NE(engine, 0u);
    // SDL's requests about the window another client destroyed fail, as they
    // do in the program (whose handler only records them).
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    enum Way { CLOSED_BY_THE_PROGRAM, DESTROYED_BY_ANOTHER_CLIENT, ENGINE_WINDOW_RESIZED };
    struct Row {
        const char* name;
        Way way;
    } rows[] = {
        {"a second window closed by the program", CLOSED_BY_THE_PROGRAM},
        {"a second window destroyed by another client", DESTROYED_BY_ANOTHER_CLIENT},
        {"the engine window resized", ENGINE_WINDOW_RESIZED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SeenEvent want = {DestroyNotify, 0, false};
        SDL_Window* second = nullptr;
        if (row.way == ENGINE_WINDOW_RESIZED) {
            want = {ConfigureNotify, (Window)engine, false};
            SDL_AddEventWatch(recordSeen, &want);
            SDL_SetWindowSize(screen, 310, 360);
        } else {
            second = SDL_CreateWindow("second", 0, 0, 40, 40, SDL_WINDOW_HIDDEN);
            ASSERT_NE(second, nullptr) << SDL_GetError();
            want.window = xWindowOf(second);
            ASSERT_NE(want.window, 0u);
            SDL_AddEventWatch(recordSeen, &want);
            if (row.way == CLOSED_BY_THE_PROGRAM) {
                SDL_DestroyWindow(second);
                second = nullptr;
            } else {
                Display* other = XOpenDisplay(nullptr);
                ASSERT_NE(other, nullptr);
                XDestroyWindow(other, want.window);
                XSync(other, False);
                XCloseDisplay(other);
            }
        }
        // The frame's own check before the pump reads the event too, and
        // leaves it queued for the pump.
        EXPECT_FALSE(tarnGraphicsNativeWindowGone(screen));
        EXPECT_TRUE(waitUntil([&] {
            SDL_PumpEvents();
            return want.seen;
        })) << "the event did not come";
        SDL_DelEventWatch(recordSeen, &want);
        if (second)
            SDL_DestroyWindow(second);
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        EXPECT_FALSE(tarnGraphicsWindowLost());
        EXPECT_FALSE(tarnShouldQuit());
        EXPECT_EQ(g_hWnd, engine);
    }
    SDL_SetWindowSize(screen, 300, 350);
    SDL_DelEventWatch(eventWatch, nullptr);
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    XSetErrorHandler(previous);
}

}  // namespace
