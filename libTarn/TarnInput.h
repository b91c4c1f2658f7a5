// The input module: keyboard, key queue and key bindings, mouse, controllers
// and text input. So far only the types the engine state needs and the call
// that matches the system cursor to the state are here; the rest of the
// module comes later.
#pragma once

// When a key binding fires.
enum KeyAction : int {
    KEY_ACTION_UP = 1,    // on release
    KEY_ACTION_DOWN = 2,  // on press
};

// A controller button number: 1 A, 2 B, 3 X, 4 Y, 5 Back, 6 Guide, 7 Start,
// 8 and 9 the sticks, 10 and 11 the shoulders, 16 and 17 the triggers.
typedef int TarnControllerButton;

// Shows or hides the system cursor when SDL's cursor state disagrees with
// hide_system_mouse of the engine state. Safe before SDL's video start-up.
void tarnMouseApplyState();
