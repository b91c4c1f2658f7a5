// Raising the program's window on X11 (the Linux body of topmostRaise).
#include "appFrame.h"

#include "ScreenReader.h"
#include "TarnGraphics.h"

#include <X11/Xlib.h>

bool topmostRaise() {
    if (!dpy || !g_hWnd)
        return false;
    XRaiseWindow(dpy, (Window)g_hWnd);
    XFlush(dpy);
    return true;
}
