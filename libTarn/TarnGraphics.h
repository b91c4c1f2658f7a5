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

// --- The engine's shaders and tile sheet, created by the graphics start-up
// and kept for the process; null until then. ---
class TarnShader;
struct TarnTile;
extern TarnShader* SpriteShader;
extern TarnShader* SpriteTintedShader;
extern TarnShader* SpriteTintedShaderDual;
extern TarnShader* SpriteTintedShaderAuto;
extern TarnShader* SpriteSpecialShader;
extern TarnShader* FontAAShader;
extern TarnShader* FontAAOutlineShader;
extern TarnShader* FontAAGlowShader;
extern TarnShader* FontAAOutlineGlowShader;
extern TarnShader* MatSingleTexShader;
extern TarnShader* MatDualTexShader;
extern TarnTile* TarnTiles;

// --- The 3D look-at the particle billboards face ---
// The nine floats eye, target and up of the current 3D view; never null.
float* tarnGraphicsGet3DLookAt();
