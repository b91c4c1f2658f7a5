// The modifier key codes of the Linux build: X key symbols.
#include "Settings.h"

// XK_Shift_L, XK_Control_L and XK_Alt_L.
const SettingsKeycodes settings_keycode_defaults = {0xFFE1, 0xFFE3, 0xFFE9};

bool settingsKeycodeUsable(int code) {
    return code != 0;
}
