// A small frame driver for input tests: events go in through SDL_PushEvent and
// are read by the input entry points in the order the engine's frame driver
// calls them; frame times are set directly.
#pragma once

#include <SDL.h>

// Starts SDL's event subsystem (once), keeps the focus the test's own (below),
// puts the input module back to a clean frame (no keys held or pending, window
// active, text input off, no mouse events) and resets the engine state and
// g_AppState to 0.
void inputTestReset();
// From now until SDL quits, the window system's focus changes never reach the
// queue: other programs' windows on the shared display cannot take the test's
// keys; the focus changes a test needs it pushes (pushFocus).
void inputTestKeepFocus();

// Runs one frame of raw_ms: counts steal_key_frames down, advances the frame
// clock, then fix-frame, every queued event through filter, frame events and
// handle, key repeat, and the once-per-frame step.
void runInputFrame(unsigned raw_ms = 16);

// Event pushers: the events are read by the next runInputFrame.
void pushKey(SDL_Keycode key, bool down, bool os_repeat = false);
void pushFocus(bool gained);
void pushTextInput(const char* text);
void pushTextEditing(const char* text, int start, int length);
// clicks: SDL's count of the press in its multi-click (1 single, 2 double; 0
// leaves it unset).
void pushMouseButton(int x, int y, int button, bool down, Uint32 mouse = 0, Uint8 clicks = 0);
void pushMouseMotion(int x, int y);
void pushWheel(int y);
void pushFinger(float x, float y, bool down);
