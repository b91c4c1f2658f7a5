// The platform's side of the engine window: its handle, the display's DPI
// scale, and the platform's hooks on the window. Kept apart because SDL's
// system window header brings in Xlib and its macros.
#pragma once

#include <cstdint>

struct SDL_Window;

// The platform's handle of window: the X11 window id, or the HWND on Windows;
// 0, with a printed line, when window is null or SDL cannot give one (another
// video driver).
uintptr_t tarnGraphicsNativeWindowId(SDL_Window* window);

// The display's DPI scale as the platform detects it: Linux detects none (1
// on both axes); Windows asks the system once and keeps the answer until the
// window's DPI changes. x and y must not be null.
void tarnGraphicsGetDetectedDPIScale(float* x, float* y);
// After the engine window and its renderer exist: the platform's hooks on it
// (Windows: the window-message hook; nothing on Linux). window is not null.
void tarnGraphicsNativeWindowCreated(SDL_Window* window);
// Before the engine window is destroyed: removes those hooks.
void tarnGraphicsNativeWindowClosing(SDL_Window* window);
// The platform's limits of a windowed window on display (x, y, w, h): false
// on Linux, whose limits come from the display alone; Windows keeps the
// window with its frame and caption inside the desktop's work area.
struct TarnWindowLimits;
bool tarnGraphicsNativeWindowLimits(const int display[4], TarnWindowLimits* limits);
// Sets the window's icon from an icon file or an icon handle of the platform
// (either may be null); false when it set none (always on Linux), so the
// caller takes the image icon instead.
bool tarnGraphicsNativeSetIcon(SDL_Window* window, const char* icon_file, void* icon_handle);
// Whether another client has destroyed window though no pump has told it
// yet. Linux: one round trip to the X server, then a look among the events
// read for the window's destruction, which stay queued for the next pump.
// Windows, where no other process can destroy the window: false. False for
// a null window.
bool tarnGraphicsNativeWindowGone(SDL_Window* window);
// Holds the display for this program's own requests until the release, so
// that no other client can destroy window in between. Linux: a grab of the X
// server on window's connection; Windows: nothing. Each hold is followed by
// one release; a null window holds nothing.
void tarnGraphicsNativeHoldDisplay(SDL_Window* window);
// Ends the hold of tarnGraphicsNativeHoldDisplay; nothing when none is held.
void tarnGraphicsNativeReleaseDisplay();
