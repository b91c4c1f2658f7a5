// The display's pixel read on X11 (the Linux body of readPixel).
#include "ScreenReaderCapture.h"
#include "ScreenReaderLinux.h"
#include "ScreenReaderSearch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

u32 readPixel(int x, int y) {
    // The root window starts at 0, 0; the protocol carries 16-bit positions,
    // so larger ones would wrap onto the screen.
    if (!dpy || x < 0 || y < 0 || x > 0x7FFF || y > 0x7FFF)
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
