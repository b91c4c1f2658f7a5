// The graphics core: the window with its video modes, DPI scale and vsync,
// the default window size, and the engine's shader and tile-sheet globals.
#pragma once

#include <cstdint>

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
// Option effects_debug (defined with the engine options): frame captures are
// shown as thumbnails.
extern int g_effects_debug;

// The window (screen); null before it exists.
SDL_Window* tarnGraphicsGetScreen();
// The window's DPI scale on each axis; above 0.
float tarnGraphicsDPIScaleX();
float tarnGraphicsDPIScaleY();
// The DPI scale the settings and the platform give, full screen or not: 1 on
// both axes with no_high_dpi, else custom_dpi_scale when it is a usable
// factor, else the platform's detected scale. x and y must not be null.
void tarnGraphicsGetDPIScale(float* x, float* y);
// Sets the windowed window's size and takes the size the window got as the
// physical size (the renderer is told when it changed). Needs the window.
void tarnGraphicsResizeWindow(int w, int h);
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
// The platform's handle of the window (the X11 window id, or the HWND on
// Windows); 0 when there is none or SDL could not give one (callers that raise
// the window must skip 0).
extern uintptr_t g_hWnd;
// Icon image file set on the window when it is created; null for none.
extern const char* g_window_icon;
// Windows build only: an icon file (.ico) and an icon handle for the window,
// taken before the image above; null for none.
extern const char* g_window_icon_file;
extern void* g_window_icon_handle;

// Display bounds, the request and the previous state a window rectangle is
// computed from.
struct TarnWindowRectRequest {
    bool have_bounds;    // the display bounds below could be read
    int display[4];      // x, y, w, h of display 0
    bool fullscreen;     // desktop full screen wanted
    int want_w, want_h;  // wanted windowed size
    bool scale_by_dpi;   // multiply the wanted size by the DPI scale
    float dpi_x, dpi_y;
    int old_flags;       // window_flags before the change (RESIZABLE when no window)
    int last_w, last_h;  // remembered windowed size (0 = none)
    int center_mode;     // g_screen_center_mode
};
// The platform's limits of a windowed window on a display.
struct TarnWindowLimits {
    int max_w, max_h;  // largest windowed size
    int right_edge;    // where a positive placement mode puts the window's right edge
    bool place_left;   // a negative placement mode puts the left edge at left_edge
    int left_edge;
};
struct TarnWindowRect {
    int x, y;  // SDL_WINDOWPOS_UNDEFINED for the system's placement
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
// With limits, the windowed size is kept within them instead, a positive
// mode puts the right edge at limits->right_edge and, where the limits say so,
// a negative mode the left edge at limits->left_edge.
TarnWindowRect tarnGraphicsComputeWindowRect(const TarnWindowRectRequest& request,
                                             const TarnWindowLimits* limits = nullptr);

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

// --- Graphics start-up, top of frame and frame render ---
struct TarnTexture;

// What the graphics start-up needs of its caller.
struct TarnGraphicsStartupInfo {
    char* window_title = nullptr;             // required
    TarnRenderer renderer = (TarnRenderer)0;  // 0 asks for OpenGL 3.1 and is written back as 2
    void* icon_handle = nullptr;              // Windows build only
    const char* icon_file = nullptr;          // Windows build only
    const char* icon_image = nullptr;         // image set as the window icon; null = none
};

// Frame captures of this frame shown as thumbnails (effects_debug); a growable
// array, emptied at the start of every frame's drawing.
extern TarnTexture** effects_debug_textures;
// The frame copy the render scale magnifies; made on first use and kept.
extern TarnTexture* render_scale_texture;

// Starts the graphics side once, after the general start-up: SDL, the event
// watch (eventWatch, from before the window exists, so that a destruction read
// while the window is made is its loss too), the window and renderer, the
// engine's shaders and tile sheet, particles, one event pump, input and
// sound. info must not be null and must name a title (check). False
// when SDL cannot start (the engine is shut down and "SDL initialization
// failed" shows SDL's reason) or the window cannot be made. A renderer of 0 is
// written back into info as 2. Ends with the viewport set to the window.
bool tarnGraphicsStartupEx(TarnGraphicsStartupInfo* info);
// tarnGraphicsStartupEx with this title and renderer and no icons.
bool tarnGraphicsStartup(const char* title, TarnRenderer renderer);
// Registers the image reload callback for folder (not null).
void tarnGraphicsMonitorExtraImageDirectory(const char* folder);
// Follows the window size (the renderer is told of a change) and counts the
// special-effects pause down by one frame.
void tarnGraphicsTopOfFrame();
// The colour the next frames clear to (the default is 1, 0, 1).
void tarnGraphicsSetClearColor(float r, float g, float b);
// Draws the frame: the state's frame-end handler first
// (tarnSetFrameEndHandler), transitions, clear, the 3D list when needed, the
// sprite list and particles merged by depth, capture thumbnails; with present,
// the reduced-resolution frame is scaled up and the buffers swapped (swap time
// in the FPS ring). The renderer must be started. Before the drawing and again
// right before the swap the window is checked (tarnGraphicsNativeWindowGone):
// once another client has destroyed it, the loss is noted
// (tarnGraphicsNoteWindowLost) and nothing more of the frame is drawn.
void tarnRenderFrame(bool present);
// Called right before the window check that precedes each swap, when set
// (tests time another client's requests into the frame with it).
extern void (*tarn_before_swap_test_hook)();
// Called when the start-up has created the window and before it makes the
// window's GL context, when set (tests time another client's destruction of
// the window into the start with it).
extern void (*tarn_window_created_test_hook)();
// Empties the thumbnail list, clears to the clear colour and resets the viewport.
void tarnGraphicsInitBeforeDrawing();
// Resets the viewport (tarnViewportReset).
void tarnGraphicsInitBeforeSprites();
// Stores the viewport and projection size in the engine state (an ortho size
// of 0 takes the viewport's) and hands them to the renderer.
void tarnViewport(int w, int h, int ortho_w, int ortho_h);
// The viewport of ceil(window size x render_scale) pixels with the projection
// of the whole window.
void tarnViewportReset();
// Clears to the clear colour.
void tarnGraphicsClear();
// Draws sprite pass pass and the particle systems with z in [z_min, z_max).
void tarnGraphicsDrawAuxPass(float z_min, float z_max, int pass);
// Draws the sorted sprites of pass and the particle systems merged by z,
// lowest first, within [z_min, z_max): one renderer call per run of sprites
// between particle systems and the other way round.
void combinedListDraw(int pass, float z_min, float z_max);
// Reads one pixel back so that the GPU has finished its work.
void tarnSyncGPU();
// Reports GL errors (grCheckError) at file and line.
void tarnGLCheckError_(const char* file, int line);
// The engine's SDL event watch; returns 0. On Windows, while the user drags
// or sizes the window (WM_ENTERSIZEMOVE to WM_EXITSIZEMOVE) the deadlock
// watcher is off. On Linux, the window destroyed by another X client is noted
// (tarnGraphicsNoteWindowLost).
int eventWatch(void* user, SDL_Event* event);
// The window is gone from under the program (another client destroyed it):
// g_hWnd is cleared, nothing is drawn into it any more (a frame's render only
// empties the frame's lists; the shutdown plays no animation) and the engine
// is asked to quit, as at the window's close. Drawing into a window that is
// gone can crash the GL driver.
void tarnGraphicsNoteWindowLost();
// Whether tarnGraphicsNoteWindowLost was called.
bool tarnGraphicsWindowLost();

// Shader choices for tiles (GetShaderFunc): set *pass_count and return the
// shader of pass, null for a pass past the count. Regular: one pass,
// SpriteShader. Tinted: one pass below three layers, else two; pass 0 the
// automatic tint for one layer, else the tint; pass 1 the special shader.
// Dual: as tinted with the dual tint in pass 0; a one-layer tile fails a
// development check (production mode gets the automatic tint). tile must not
// be null.
TarnShader* tarnRegularSpriteGetShaderFunc(TarnTile* tile, int pass, int* pass_count);
TarnShader* tarnColorTintGetShaderFunc(TarnTile* tile, int pass, int* pass_count);
TarnShader* tarnColorTintDualGetShaderFunc(TarnTile* tile, int pass, int* pass_count);

// --- Immediate quads, frame captures and the 3D view ---
enum DrawMode : int;

// Blend mode of the next immediate quads.
void tarnDrawModeSetImmediate(DrawMode mode);
// Colour of the next immediate quads: each channel x 255, truncated and cut to
// its low 8 bits (so 1.5 wraps to 0x7E); NaN counts as 0.
void tarnColorImmediate(float r, float g, float b, float a);
// Draws one textured quad now, outside the sprite list order: positions in
// pixels of the current projection, (u0, v0, u1, v1) the first texture's
// coordinates, the b set the second's. On OpenGL 3.1 it passes through the
// sprite list and leaves it, its queued flag and the camera as they were; no
// clip rectangle or pre-sort bucket may be active (checks). A texture range of
// zero width or height draws nothing. textures must be a growable array of at
// least one texture (null is allowed on OpenGL 3.1 only when the shader needs none).
void tarnDrawQuadImmediate2(TarnTexture** textures, TarnShader* shader, float x0, float y0, float x1, float y1,
                            float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b, float v1b);
// The quad over the whole window showing textures[0] (and textures[1], half a
// texel inside its edges, when the array holds two). textures must hold at
// least one texture.
void tarnDrawFullScreenQuadImmediate2(TarnTexture** textures, TarnShader* shader);
// When special effects are in use, copies the w x h top-left part of the
// frame buffer (0 = the viewport's size) into texture (made when null) and,
// with effects_debug, lists it for the thumbnails; otherwise does nothing.
void tarnCaptureTextureImmediate(TarnTexture*& texture, int w, int h);
// The same copy without the special-effects gate.
void tarnCaptureTextureUngated(TarnTexture*& texture, int w, int h);
// Sets or reads the 3D view's eye, target and up vectors (none null).
void tarnGraphicsSet3DLookAt(const float eye[3], const float target[3], const float up[3]);
void tarnGraphicsGet3DLookAt(float eye[3], float target[3], float up[3]);
// Saves the look-at, clear colour and aspect setting; Pop brings them back.
void tarnGraphicsPush3DView();
void tarnGraphicsPop3DView();
// The UI z value of the engine state (1000 by default).
void tarnGraphicsSetUIZ(float z);
float tarnGraphicsGetUIZ();
