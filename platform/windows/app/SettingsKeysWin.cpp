// The modifier key codes of the Windows build: virtual-key codes.
#include "Settings.h"

// VK_SHIFT, VK_CONTROL and VK_MENU.
const SettingsKeycodes settings_keycode_defaults = {16, 17, 18};

// A settings file written by the Linux build holds X key symbols (0xFFE1 and
// the like), which no virtual-key code reaches: those get the default.
bool settingsKeycodeUsable(int code) {
    return code >= 1 && code <= 255;
}
