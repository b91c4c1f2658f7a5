// Between the input's shared part (ScreenReaderInput.cpp) and its platform
// bodies (ScreenReaderInputLinux.cpp on Linux,
// platform/windows/app/ScreenReaderInputWin.cpp on Windows): the primitives
// the shared operations are made of. Main thread only; each does nothing
// when input cannot be sent (no display).
#pragma once

// Whether input can be sent at all.
bool inputReady();
// Waits until the display has handled the input sent so far, so that the
// events it causes can be fetched (Linux: the server has answered; Windows
// delivers input when the call returns, nothing to wait for). Does nothing
// when input cannot be sent.
void inputFlush();
// Moves the pointer to screen (x, y).
void inputMoveTo(int x, int y);
// Presses or releases the left (right: the right) button where the pointer is.
void inputButton(bool right, bool press);
// One wheel step up or down where the pointer is, with its own pauses.
void inputWheelStep(bool up);
// The pointer's screen position; false (outputs 0) when it cannot be read.
bool inputPointer(int* x, int* y);
// Presses or releases the key of a virtual-key code on the desktop (10 is
// sent as 13); codes without a key send nothing.
void inputKey(int vk, bool press);
// The same for the capture target: Windows posts the key message to it (a
// key-down with held presses before it carries them as its repeat form),
// Linux sends it like inputKey.
void inputTargetKey(int vk, bool press, int held_before);
// Whether the lock key of a virtual-key code (20 Caps Lock, 144 Num Lock, 145
// Scroll Lock) is on now for the whole desktop (Linux: the keyboard indicator
// of that name on the server; Windows: the key's toggle state); false when it
// cannot be read.
bool inputLockOn(int vk);
// Sends one character to the capture target; false when a quit request cut a
// wait of it short (Linux types it as keyEvent).
bool inputTargetChar(char ch);
// Presses or releases a button for the capture target at window position
// (x, y): Windows posts the button message there, Linux presses where the
// pointer is.
void inputTargetButton(int x, int y, bool right, bool press);
// How long keyEvent holds a key between press and release, in ms.
extern const unsigned input_key_event_hold_ms;

// The lock keys a run leaves as it found them, by virtual-key code: Caps Lock,
// Num Lock, Scroll Lock.
const int input_lock_keys[3] = {20, 144, 145};

// What the operations left held, for inputReleaseAtExit: per virtual-key code
// the counted keys (keyDown) and the desktop keys (keyDown2); per button (0
// left, 1 right) the target presses with their window position and the
// desktop presses; per lock key of input_lock_keys whether the run sent it,
// and whether it was on before.
struct HeldInput {
    bool counted_keys[256];
    bool desktop_keys[256];
    bool target_buttons[2];
    int target_x[2], target_y[2];
    bool desktop_buttons[2];
    bool lock_sent[3];
    bool lock_was_on[3];
};
// Makes ready what inputReleaseAtExit needs, when something is pressed that
// stays held (Linux: the connection of its own, once). Main thread.
void inputPrepareRelease();
// Releases all of held from any thread, not through the main thread's
// display connection (Linux: on the one inputPrepareRelease opened, then
// closed: a second call sends nothing), then turns back each lock key that
// was sent and is the other way now (Linux only: Windows tells a key's
// toggle state only to the thread that reads the keyboard's messages).
void inputReleaseAtExit(const HeldInput& held);
