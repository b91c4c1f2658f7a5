// The platform's side of the engine window, Linux bodies: no DPI is detected,
// the window needs no hooks, the display alone limits it, its icon is an
// image, and its destruction by another client is a request to quit.
#include "TarnGraphicsNative.h"

#include "TarnGraphics.h"

#include <SDL.h>
#include <SDL_syswm.h>

void tarnGraphicsGetDetectedDPIScale(float* x, float* y) {
    *x = 1.0f;
    *y = 1.0f;
}

void tarnGraphicsNativeWindowCreated(SDL_Window*) {}

void tarnGraphicsNativeWindowClosing(SDL_Window*) {}

bool tarnGraphicsNativeWindowLimits(const int*, TarnWindowLimits*) {
    return false;
}

bool tarnGraphicsNativeSetIcon(SDL_Window*, const char*, void*) {
    return false;
}

// Whether x tells the destruction of the engine's window (other windows SDL
// watches are destroyed too: a second window of the program, SDL's own).
static bool destroysEngineWindow(const XEvent& x) {
    return x.type == DestroyNotify && g_hWnd && x.xdestroywindow.window == (Window)g_hWnd;
}

// Another X client may destroy the window (a window manager's forced close, a
// tool's XDestroyWindow). SDL sends no close for that, and the program would
// go on without a window, a running script's keys held: the loss is noted, so
// that it quits as at the window's close and nothing asks the display for the
// window that is gone.
int eventWatch(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    if (destroysEngineWindow(event->syswm.msg->msg.x11.event))
        tarnGraphicsNoteWindowLost();
    return 0;
}

// XCheckIfEvent's predicate: notes the window's destruction and takes no
// event off the queue.
static Bool noteDestroy(Display*, XEvent* x, XPointer found) {
    if (destroysEngineWindow(*x))
        *(bool*)found = true;
    return False;
}

// The destruction may have come after the frame's pump: the GL driver would
// then draw into a window that is gone, which can crash it. The round trip
// makes every event the server sent before it readable here.
bool tarnGraphicsNativeWindowGone(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    XSync(info.info.x11.display, False);
    bool found = false;
    XEvent unused;
    XCheckIfEvent(info.info.x11.display, &unused, noteDestroy, (XPointer)&found);
    return found;
}

// The connection whose grab is held; null when none is.
static Display* held_display;

void tarnGraphicsNativeHoldDisplay(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (held_display || !window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    held_display = info.info.x11.display;
    XGrabServer(held_display);
}

void tarnGraphicsNativeReleaseDisplay() {
    if (!held_display)
        return;
    XUngrabServer(held_display);
    XFlush(held_display);
    held_display = nullptr;
}
