// The platform's handle of the engine window. Kept apart because SDL's
// system window header brings in Xlib and its macros.
#pragma once

#include <cstdint>

struct SDL_Window;

// The platform's handle of window: the X11 window id, or the HWND on Windows;
// 0, with a printed line, when window is null or SDL cannot give one (another
// video driver).
uintptr_t tarnGraphicsNativeWindowId(SDL_Window* window);
