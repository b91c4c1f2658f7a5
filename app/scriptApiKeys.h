// The scripting API's key and mouse-button functions: keys of the program's
// own window by name (engine key state), and keys and buttons physically held
// on the desktop (the display server's state). Main thread only.
#pragma once

// The engine key code of a script's key: no text or "" gives 0; one character
// gives its byte in lower case (so "A" and "a" are the A key, "\27" Escape);
// longer text is looked up among the key names without regard to case, and an
// unknown name is reported ("Unknown key name passed to UI function \"%s\"",
// through Errorf) and gives 0.
int keyToEnum(const char* key);

// Whether the key of a Windows virtual-key code is held on the desktop. On
// Linux only codes 3..165 that have a key symbol can be, false without a
// display; Windows asks the asynchronous key state of vk.
bool desktopKeyHeld(int vk);
// Linux: whether the display's base (physically pressed) modifiers include
// Shift, Control or Mod1 (Alt); latched and locked ones (Caps Lock) do not
// count; false without a display. Windows: whether the settings' key code
// (keycode_shift, keycode_control, keycode_alt) is held.
bool desktopShiftHeld();
bool desktopControlHeld();
bool desktopAltHeld();
