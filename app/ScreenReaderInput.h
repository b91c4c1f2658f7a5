// Input synthesis (ScreenReaderInput.cpp; the platform bodies in
// ScreenReaderInputLinux.cpp and platform/windows/app/ScreenReaderInputWin.cpp).
// Linux sends everything through XTest like a user's input. Windows sends
// the desktop operations (moves, clicks at the pointer, keyDown2 and the like)
// through SendInput, and the target operations (mouseDownWindowPos,
// clickMouse2WindowPos, keyEvent, charEvent, sendKey, functionKeyEvent,
// keyDown, keyUp) as messages posted to windowToGrab, which need neither the
// pointer nor the focus. Every wait between two events of an operation ends
// early on a quit request (scriptWait), a pressed button or key still being
// released. Main thread only.
#pragma once

// Move, wait delay1 ms, press, wait delay2, release, wait delay3.
void clickMouse(int x, int y, bool right, int delay1, int delay2, int delay3);
void clickMouseWindowPos(int x, int y, bool right, int delay1, int delay2, int delay3);
// Clicks at the window position without leaving the pointer there: Linux
// clicks with 100, 50, 50 ms and puts the pointer back; Windows posts the
// button-down and button-up there to the target, no delay.
void clickMouse2WindowPos(int x, int y, bool right);
// Linux: clicks at the window position with 100, 50, 50 ms. Windows: presses,
// 15 ms, releases where the pointer is (x and y have no effect).
void clickMouse3WindowPos(int x, int y, bool right);
void setMousePos(int x, int y);
void setMouseWindowPos(int x, int y);
// Press or release where the pointer is; x and y have no effect.
void mouseDown(int x, int y, bool right);
void mouseUp(int x, int y, bool right);
// Press or release for the target: Linux where the pointer is, Windows a
// button message at window position (x, y) posted to the target.
void mouseDownWindowPos(int x, int y, bool right);
void mouseUpWindowPos(int x, int y, bool right);
// |clicks| wheel steps (at most 20), up for positive, where the pointer is.
void mouseWheel(int clicks);
// Moves to the window position when the pointer is elsewhere, then wheel
// steps. Positions outside the capture rectangle do nothing.
void scrollWindowPos(int x, int y, int clicks);
void scrollWindowPos(int clicks);
// Drags from (x0, y0) to (x1, y1), releasing once the pixel at the end point
// changed or after 2 seconds.
void dragScreenPos(int x0, int y0, int x1, int y1, bool right);
// The same between window positions with the left button; positions outside
// the capture rectangle do nothing.
void dragWindowPos(int x0, int y0, int x1, int y1, bool right);
// The pointer's screen or window position; false (outputs 0) without display.
bool mousePos(int* x, int* y);
bool mouseWindowPos(int* x, int* y);
// Whether button 1, 2 or 3 is held; false for any other on Linux. Windows
// follows swapped buttons (1 and 3 exchange), then 3 asks for the right
// button, 2 the middle one and any other value the left one.
bool mouseButtonDown(int button);
// Presses a button of a virtual joystick through the outside program
// vJoyClient.exe. Windows: starts it from the executable's own folder (by its
// absolute path) with the button number as its argument, minimised and not
// activated, without waiting; prints one line and returns false when it cannot
// be started. Linux: does nothing and returns false.
bool joyPress(int button);
// Press or release the key of a virtual-key code; keys without a keycode send
// nothing.
void keyDown2(int vk);
void keyUp2(int vk);
// Press, 10 ms, release. False when a quit request cut the wait short, so
// that a caller typing a sequence stops there.
bool keyEvent2(int vk);
// Types the key of a character (upper-cased, newline as Return); bytes 0x80
// and above send nothing. False as keyEvent2.
bool keyEvent(char ch);
// Types a character (newline as 13): Linux as keyEvent, Windows as a
// character message. False as keyEvent2.
bool charEvent(char ch);
// Arrow key 0 Left, 1 Right, 2 Up, 3 Down: press, 50 ms, release.
void sendKey(int direction);
// Function key Fn: press, 50 ms, release. Reports n outside 1..12; sends only
// for 1..24.
void functionKeyEvent(int n);
// Presses a key and counts it (saturating at 255); false outside 1..255.
// Windows posts the key-down with lParam 0 for the first press, else the
// count before the call OR 0x20000000.
bool keyDown(int vk);
// Releases a counted key (-1: every counted key, ascending); false outside
// 1..255 and -1.
bool keyUp(int vk);
// Lets go of everything the operations above left held: the counted keys (as
// keyUp(-1)), the keys keyDown2 pressed that no keyUp2 released, and the
// buttons mouseDown or mouseDownWindowPos pressed that no matching up
// released (the window-position one at its press position). Each is released
// once. Then each lock key (Caps Lock, Num Lock, Scroll Lock) the operations
// sent since the last call is turned back to the state it had before they
// first sent it, and the display has all of it. A script run ends with it.
void releaseHeldInput();
// The same at the program's end (the lock keys on Linux only), from any thread (the quit path may end the
// program while the main thread is stuck in a call): without the main
// thread's display connection (Linux opens one of its own, and only when
// something is held) and without changing what is recorded as held.
void releaseHeldInputAtExit();
