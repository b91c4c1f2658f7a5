// The graphics core: window, video modes, frame start and render. Only the
// default window size is here so far; the rest of the module comes later.
#pragma once

// Default window and full-screen size in pixels (1024 x 768).
extern int defaultXRES;
extern int defaultYRES;

// Frames during which special effects are paused; counted down by the frame
// start and set by the renderer when the window size changes.
extern int tarn_auto_disable_special_effects;
// The pause a window size change starts, in frames (5).
extern int tarn_auto_disable_special_effects_frames;

// --- Window globals and queries the input module and the camera read, with
// the effects_debug option variable ---
struct SDL_Window;

// The engine's window; null until the window is created.
extern SDL_Window* screen;
// Window size in physical pixels (before the window exists, the size wanted
// for it); 1024 x 768 at start.
extern int screen_x_physical;
extern int screen_y_physical;
// Option effects_debug: frame captures are shown as thumbnails (0 at start).
extern int g_effects_debug;

// The window (screen); null before it exists.
SDL_Window* tarnGraphicsGetScreen();
// The window's DPI scale on each axis; above 0.
float tarnGraphicsDPIScaleX();
float tarnGraphicsDPIScaleY();
// Restarts the automatic vsync measurement.
void tarnGraphicsAutoVsyncReset();
