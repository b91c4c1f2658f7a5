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

// Another X client may destroy the window (a window manager's forced close, a
// tool's XDestroyWindow). SDL sends no close for that, and the program would
// go on without a window, a running script's keys held: the loss is noted, so
// that it quits as at the window's close and nothing asks the display for the
// window that is gone.
int eventWatch(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11)
        return 0;
    const XEvent& x = event->syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && g_hWnd && x.xdestroywindow.window == (Window)g_hWnd)
        tarnGraphicsNoteWindowLost();
    return 0;
}
