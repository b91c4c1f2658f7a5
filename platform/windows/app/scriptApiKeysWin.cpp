// Keys held on the desktop, read from the asynchronous key state (the Windows
// body of the desktop key questions).
#include "scriptApiKeys.h"

#include "Settings.h"
#include "utilAssert.h"

#include <windows.h>

bool desktopKeyHeld(int vk) {
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

bool desktopShiftHeld() {
    assertf_util(settings.keycode_shift, "settings.keycode_shift");
    return desktopKeyHeld(settings.keycode_shift);
}

bool desktopControlHeld() {
    assertf_util(settings.keycode_control, "settings.keycode_control");
    return desktopKeyHeld(settings.keycode_control);
}

bool desktopAltHeld() {
    assertf_util(settings.keycode_alt, "settings.keycode_alt");
    return desktopKeyHeld(settings.keycode_alt);
}
