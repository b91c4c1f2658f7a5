// Keys held on the desktop, read from the display server (the Linux body of
// the desktop key questions).
#include "scriptApiKeys.h"

#include "ScreenReaderLinux.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstring>

bool desktopKeyHeld(int vk) {
    // 10 stands for Return only when keys are sent.
    unsigned long sym = vk == 10 ? 0 : vkToKeysym(vk);
    if (!dpy || !sym)
        return false;
    KeyCode code = XKeysymToKeycode(dpy, sym);
    if (!code)
        return false;
    char keys[32];
    XQueryKeymap(dpy, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
}

static bool baseModifier(unsigned mask) {
    if (!dpy)
        return false;
    XkbStateRec state;
    memset(&state, 0, sizeof(state));
    if (XkbGetState(dpy, XkbUseCoreKbd, &state) != Success)
        return false;
    return state.base_mods & mask;
}

bool desktopShiftHeld() {
    return baseModifier(ShiftMask);
}

bool desktopControlHeld() {
    return baseModifier(ControlMask);
}

bool desktopAltHeld() {
    return baseModifier(Mod1Mask);
}
