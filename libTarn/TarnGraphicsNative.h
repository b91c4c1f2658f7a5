// The platform's handle of the engine window. Kept apart because SDL's
// system window header brings in Xlib and its macros.
#pragma once

struct SDL_Window;

// The X11 window id of window; 0, with a printed line, when window is null or
// SDL cannot give an X11 id (another video driver).
unsigned long tarnGraphicsNativeWindowId(SDL_Window* window);
