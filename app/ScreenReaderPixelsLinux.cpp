// The display's pixel read on X11 (the Linux body of readPixel).
#include "ScreenReader.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

u32 readPixel(int x, int y) {
    if (!dpy)
        return 0;
    XImage* img = XGetImage(dpy, root_window, x, y, 1, 1, AllPlanes, ZPixmap);
    bool ok = screenReaderSync() && img;
    if (!ok) {
        if (img)
            XDestroyImage(img);
        return 0;  // off the screen; a real read always has alpha FF
    }
    u32 value = (u32)XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return value << 8 | 0xFF;
}
