// Keeping the program's window on top on X11 (the Linux bodies of topmostRaise
// and restoreTopmost): the window is raised at most once a second, and when
// its size or the wish changed, while the wish holds.
#include "appFrame.h"

#include "ScreenReaderLinux.h"
#include "TarnGraphics.h"
#include "utilSystem.h"

#include <X11/Xlib.h>

static TopmostState topmost_state;

bool topmostRaise() {
    if (!dpy || !g_hWnd)
        return false;
    XRaiseWindow(dpy, (Window)g_hWnd);
    XFlush(dpy);
    return true;
}

void restoreTopmost() {
    if (topmostStep(&topmost_state, screen_x_physical, screen_y_physical, g_want_topmost, timeGetMS()))
        topmostRaise();
}
