// The graphics core: the window with its video modes, DPI scale and vsync,
// the default window size, and the engine's shader and tile-sheet globals.
#pragma once

// Default window and full-screen size in pixels (1024 x 768).
extern int defaultXRES;
extern int defaultYRES;

// Frames during which special effects are paused; counted down by the frame
// start and set by the renderer when the window size changes.
extern int tarn_auto_disable_special_effects;
// The pause a window size change starts, in frames (5).
extern int tarn_auto_disable_special_effects_frames;

// --- The window: creation, video modes, DPI scale and vsync ---
struct SDL_Window;
union SDL_Event;
enum TarnRenderer : int;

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
// Restarts the automatic vsync measurement: counts zeroed, the first
// auto_vsync_skip_frames frames ignored, active while the vsync setting is 2.
void tarnGraphicsAutoVsyncReset();

// Window title (set by the graphics start-up).
extern char g_window_title[1024];
// Windowed size remembered when the window last left windowed mode; 0 = none.
extern int lastWindowedResX;
extern int lastWindowedResY;
// SDL flags of the current mode: SDL_WINDOW_RESIZABLE (windowed) or
// SDL_WINDOW_FULLSCREEN_DESKTOP.
extern int window_flags;
// The wanted windowed size is multiplied by the DPI scale when a mode is applied.
extern bool scale_initial_resolution;
// First placement: 0 or below, the system's; 1, 10 pixels from the display's
// right edge; 2, also 275 pixels above its bottom edge.
extern int g_screen_center_mode;
// The X11 window id of the window; 0 when there is none or SDL could not give
// one (callers that raise the window must skip 0).
extern unsigned long g_hWnd;
// Icon image file set on the window when it is created; null for none.
extern const char* g_window_icon;

// Display bounds, the request and the previous state a window rectangle is
// computed from.
struct TarnWindowRectRequest {
    bool have_bounds;        // the display bounds below could be read
    int display[4];          // x, y, w, h of display 0
    bool fullscreen;         // desktop full screen wanted
    int want_w, want_h;      // wanted windowed size
    bool scale_by_dpi;       // multiply the wanted size by the DPI scale
    float dpi_x, dpi_y;
    int old_flags;           // window_flags before the change (RESIZABLE when no window)
    int last_w, last_h;      // remembered windowed size (0 = none)
    int center_mode;         // g_screen_center_mode
};
struct TarnWindowRect {
    int x, y;   // SDL_WINDOWPOS_UNDEFINED for the system's placement
    int w, h;
    int flags;  // the new window_flags
};
// The size, first placement and flags of the window for a request. Full screen
// takes the display's size (1024 x 768 when the bounds are unknown). Windowed
// comes back from full screen at the remembered size (1024 or 768 for a part
// not remembered), otherwise takes the wanted size, scaled by the DPI scale when
// asked; it is then kept within the display's width and its height less 80
// (unclamped when the bounds are unknown). Placement applies only with known
// bounds and a center mode above 0.
TarnWindowRect tarnGraphicsComputeWindowRect(const TarnWindowRectRequest& request);

// Before the window exists: the wanted window size, and whether to scale it by
// the DPI scale when the mode is applied.
void tarnGraphicsSetInitialResolution(int w, int h, bool scale_by_dpi);
// Applies the settings to the existing window (tarnGraphicsSetVideoMode with
// -1). False when nothing needed to change or when it failed.
bool tarnGraphicsApplyVideoMode();
// Applies the full-screen, size and vsync settings; the first call creates the
// window, its icon and the renderer (renderer 1 or 2). A fullscreen setting of
// 1 becomes 2. False when nothing needed to change, or when the window could
// not be created (SDL is then shut down and the reason reported).
bool tarnGraphicsSetVideoMode(TarnRenderer renderer);
// Toggles between windowed and desktop full screen and applies it.
bool gfxToggleFullscreen();
// Window resizes and Alt+Enter; true when the event was consumed. event must
// not be null.
bool tarnGraphicsHandleEvent(SDL_Event* event);
// The renderer chosen when the window was created; GR_ERROR before.
TarnRenderer tarnRenderer();
// Sets the window's icon from an image file (loaded as RGBA). Null path does
// nothing; a file that cannot be loaded prints "Failed to load <path>".
void tarnGraphicsSetWindowIcon(const char* path);
// Gives SDL the swap interval the vsync setting asks for (automatic vsync keeps
// its last decision) and updates the FPS metric's vsync line.
void tarnGraphicsApplyVsync();
// The automatic vsync step for one frame of raw_ms milliseconds.
void tarnGraphicsOncePerFrame(unsigned raw_ms);
// Shuts SDL down; the window is gone afterwards.
void tarnGraphicsShutdown();
// Sets the swap interval (SDL_GL_SetSwapInterval unless replaced, as tests do).
extern int (*tarn_set_swap_interval)(int interval);
// Whether vsync is wanted now.
bool tarnGraphicsVsyncOn();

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

// --- Frame render, immediate quads and frame captures ---
enum DrawMode : int;
struct TarnTexture;

// Follows the window size and counts the special-effects pause down.
void tarnGraphicsTopOfFrame();
// Sets the clear colour of the engine state.
void tarnGraphicsSetClearColor(float r, float g, float b);
// Draws the frame: transitions, clear, 3D list, sprites and particles by
// depth; presents it when present is true.
void tarnRenderFrame(bool present);
// Blend mode of the next immediate quads.
void tarnDrawModeSetImmediate(DrawMode mode);
// Colour of the next immediate quads; each channel 0 .. 1.
void tarnColorImmediate(float r, float g, float b, float a);
// Draws one textured quad now, in pixels of the current orthographic
// projection; (u0, v0, u1, v1) for the first texture, the b set for the second.
void tarnDrawQuadImmediate2(TarnTexture** textures, TarnShader* shader, float x0, float y0, float x1, float y1,
                            float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b, float v1b);
// With special effects in use, copies the frame buffer (w x h, 0 = the
// viewport's) into texture, creating it when null; otherwise does nothing.
void tarnCaptureTextureImmediate(TarnTexture*& texture, int w, int h);
