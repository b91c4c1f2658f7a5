// The master controller: controller buttons and stick or d-pad movement past a
// threshold become presses and releases of the engine's controller keys
// (TARN_PAD_RIGHT .. TARN_PAD_BACK), injected like keyboard keys so that
// bindings and UI code treat a controller as a keyboard. It can restrict input
// to one master device, lets a device take over by entering a fixed sequence,
// drops input for a moment after a switch or when a screen opens, and
// remembers which device was used last. Times are frame timestamps (ms),
// compared by unsigned difference: a stamp later than now (time restarts in a
// pushed engine state) counts as expired. Main thread only.
#pragma once

#include "TarnInput.h"

enum TarnMasterControllerMode : int {
    MASTER_CONTROLLER_ALL = 0,     // every controller drives input (start)
    MASTER_CONTROLLER_MASTER = 1,  // only the master device
    MASTER_CONTROLLER_SWITCH = 2,  // as 1, and the switch sequence makes its device master
    MASTER_CONTROLLER_NONE = 3,    // no controller drives input
};

// The sound the switch sequence plays.
#define MASTER_CONTROLLER_SWITCH_SOUND "data/sounds/controller_mode_switch.wav"

// A button's key (A, B, X, Y, Back, Start, shoulders, triggers) pressed or
// released; other buttons do nothing.
void tarnMasterControllerButtonDownHandler(int device, TarnControllerButton button);
void tarnMasterControllerButtonReleaseHandler(int device, TarnControllerButton button);
// Movement crossing 0.75 (strictly) presses or releases the direction keys,
// checked in the order right, left, down, up.
void tarnMasterControllerMovementHandler(int device, float previous_x, float previous_y, float x, float y);
// Sets the mode; a device other than 0 becomes master and last device. Then
// every controller key is released. Nothing when the mode is unchanged and
// device is 0 or the master.
void tarnMasterControllerSetMode(TarnMasterControllerMode mode, int device);
// The master device (2 at start).
int tarnMasterControllerGetMasterDevice();
// The device used last; when that is a keyboard index, -1 or gone, the first
// connected controller takes its place (unchanged when there is none).
int tarnMasterControllerGetLastDevice();
// True when a controller was used within the last 14,999 ms.
bool tarnMasterControllerActive();
// The lowest device that pressed within 400 ms a key that tarnInputKeyDownHit
// asked about this frame; -1 when none.
int tarnMasterControllerGetActivatingDevice();
// A screen opens: every device that pressed within 400 ms is held off until it
// has been quiet for 400 ms, except device and (for device -1) devices whose
// last key this frame's code took. Then every controller key is released.
void tarnMasterControllerEnteringUI(int device);
// Called with the device of every event refused because it is not the master.
void tarnMasterControllerSetDiscardedEventCallback(void (*callback)(int device));
