// Graphics core: the window with its video modes, DPI scale and vsync.
#include "TarnGraphics.h"
#include "TarnState.h"

#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGraphicsNative.h"
#include "TarnImageHandler.h"
#include "TarnPerf.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnStartup.h"
#include "utilAssert.h"
#include "utilCmd.h"
#include "utilStrSafe.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

int defaultXRES = 1024;
int defaultYRES = 768;
int tarn_auto_disable_special_effects;
int tarn_auto_disable_special_effects_frames = 5;

// --- The window: creation, video modes, DPI scale and vsync ---
SDL_Window* screen;
int screen_x_physical = 1024;
int screen_y_physical = 768;

char g_window_title[1024];
int lastWindowedResX;
int lastWindowedResY;
int window_flags = SDL_WINDOW_RESIZABLE;
bool scale_initial_resolution;
int g_screen_center_mode;
uintptr_t g_hWnd;
const char* g_window_icon;
const char* g_window_icon_file;
void* g_window_icon_handle;
int (*tarn_set_swap_interval)(int interval) = SDL_GL_SetSwapInterval;

static TarnRenderer g_used_renderer = GR_ERROR;
static bool window_lost;
static bool alt_enter_down;
static bool vsync_on;
static int applied_swap_interval = -1;

static_assert(SDL_WINDOW_RESIZABLE == 32 && SDL_WINDOW_FULLSCREEN_DESKTOP == 0x1001 && SDL_WINDOW_OPENGL == 2,
              "window flags as stored in window_flags");

// Automatic vsync: frames are classed fast, good or slow over a window of at
// least auto_vsync_min_frames frames and auto_vsync_min_time ms.
enum { FRAME_SLOW, FRAME_GOOD, FRAME_FAST };
static struct AutoVsyncState {
    bool active;
    int skip;
    int tries;
    int frames;
    int counts[3];
    unsigned total_ms;
} auto_vsync;

static int auto_vsync_show = 0;
static int auto_vsync_skip_frames = 5;
static int auto_vsync_max_tries = 2;
static int auto_vsync_min_frames = 20;
static int auto_vsync_min_time = 1000;
static int auto_vsync_overspeed_ms = 11;
static int auto_vsync_good_ms = 20;

static Cmd auto_vsync_cmds[] = {
    {"auto_vsync_show", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_show},
    {"auto_vsync_skip_frames", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_skip_frames},
    {"auto_vsync_max_tries", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_max_tries},
    {"auto_vsync_min_frames", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_min_frames},
    {"auto_vsync_min_time", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_min_time},
    {"auto_vsync_overspeed_ms", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_overspeed_ms},
    {"auto_vsync_good_ms", CMDTYPE_INT, 0, 0, nullptr, 0, &auto_vsync_good_ms},
};
static struct AutoVsyncCmdRegistration {
    AutoVsyncCmdRegistration() { cmdAddList(auto_vsync_cmds, ARRAY_SIZE(auto_vsync_cmds), -1); }
} auto_vsync_cmd_registration;

SDL_Window* tarnGraphicsGetScreen() {
    return screen;
}

void tarnGraphicsNoteWindowLost() {
    window_lost = true;
    g_hWnd = 0;
    tarnNotifyShouldQuit();
}

bool tarnGraphicsWindowLost() {
    return window_lost;
}

TarnRenderer tarnRenderer() {
    return g_used_renderer;
}

bool tarnGraphicsVsyncOn() {
    return vsync_on;
}

// A settings value that is not a usable scale (NaN, infinite, zero or
// negative) counts as "not set", so no such factor reaches a window size.
static float customDpiScale() {
    float scale = tarn_settings->custom_dpi_scale;
    return std::isfinite(scale) && scale > 0 ? scale : 0;
}

void tarnGraphicsGetDPIScale(float* x, float* y) {
    if (tarn_settings->no_high_dpi) {
        *x = *y = 1.0f;
        return;
    }
    float custom = customDpiScale();
    if (custom != 0) {
        *x = *y = custom;
        return;
    }
    tarnGraphicsGetDetectedDPIScale(x, y);
}

static float dpiScale(int axis) {
    if (tarn_settings->fullscreen == 1)
        return 1.0f;
    float scale[2];
    tarnGraphicsGetDPIScale(&scale[0], &scale[1]);
    return scale[axis];
}

float tarnGraphicsDPIScaleX() {
    return dpiScale(0);
}

float tarnGraphicsDPIScaleY() {
    return dpiScale(1);
}

void tarnGraphicsSetInitialResolution(int w, int h, bool scale_by_dpi) {
    screen_x_physical = w;
    screen_y_physical = h;
    scale_initial_resolution = scale_by_dpi;
}

static bool isFullscreenFlags(int flags) {
    return flags == SDL_WINDOW_FULLSCREEN || flags == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// The windowed size: back from full screen at the remembered size, else the
// wanted size (scaled by DPI when asked), kept on the display.
static void windowedSize(const TarnWindowRectRequest& request, const TarnWindowLimits* limits, int* w, int* h) {
    if (isFullscreenFlags(request.old_flags)) {
        *w = request.last_w ? request.last_w : 1024;
        *h = request.last_h ? request.last_h : 768;
    } else if (request.scale_by_dpi) {
        *w = (int)(request.want_w * request.dpi_x);
        *h = (int)(request.want_h * request.dpi_y);
    } else {
        *w = request.want_w;
        *h = request.want_h;
    }
    if (limits) {
        *w = std::min(*w, limits->max_w);
        *h = std::min(*h, limits->max_h);
    } else if (request.have_bounds) {
        *w = std::min(*w, request.display[2]);
        *h = std::min(*h, request.display[3] - 80);
    }
}

TarnWindowRect tarnGraphicsComputeWindowRect(const TarnWindowRectRequest& request, const TarnWindowLimits* limits) {
    TarnWindowRect rect = {(int)SDL_WINDOWPOS_UNDEFINED, (int)SDL_WINDOWPOS_UNDEFINED, 0, 0, 0};
    if (request.fullscreen) {
        rect.w = request.have_bounds ? request.display[2] : 1024;
        rect.h = request.have_bounds ? request.display[3] : 768;
        rect.flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
        windowedSize(request, limits, &rect.w, &rect.h);
        rect.flags = SDL_WINDOW_RESIZABLE;
    }
    if (request.have_bounds && request.center_mode < 0 && limits && limits->place_left)
        rect.x = limits->left_edge;
    if (request.have_bounds && request.center_mode > 0) {
        rect.x = (limits ? limits->right_edge : request.display[0] + (request.display[2] - 10)) - rect.w;
        if (request.center_mode == 2)
            rect.y = request.display[1] + request.display[3] - rect.h - 275;
    }
    return rect;
}

static bool videoModeChangeNeeded() {
    if (!screen)
        return true;
    return (window_flags == SDL_WINDOW_FULLSCREEN_DESKTOP) != (tarn_settings->fullscreen == 2);
}

static void printSdlCheckFailed(const char* call) {
    engineReportf("SDL Check Failed on %s: %s\n", call, SDL_GetError());
}

// Applies a new mode to the existing window.
static void applyToWindow(const TarnWindowRect& rect, int old_flags, int creation_flags) {
    if (rect.flags != old_flags && SDL_SetWindowFullscreen(screen, creation_flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        printSdlCheckFailed("SDL_SetWindowFullscreen(screen, flags)");
    if (tarn_settings->fullscreen != 0)
        return;
    tarnGraphicsResizeWindow(rect.w, rect.h);
    if (!lastWindowedResX)
        SDL_SetWindowPosition(screen, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void tarnGraphicsResizeWindow(int w, int h) {
    SDL_SetWindowSize(screen, w, h);
    SDL_GetWindowSize(screen, &w, &h);
    if (w != screen_x_physical || h != screen_y_physical) {
        screen_x_physical = w;
        screen_y_physical = h;
        if (grWindowResize)
            grWindowResize(w, h);
    }
}

void (*tarn_window_created_test_hook)();

// Another client destroyed the window while the start-up was still making it
// (its GL context, the renderer). Nothing more is asked of the display about
// it: the program ends as when the window is lost later, with status 0.
static void endStartWindowGone() {
    printf_wrapped("The window was destroyed by another program as it was created: quitting\n");
    tarnShutdown(false, true);
}

// Creates the window with its icon and renderer; false when SDL refused it.
static bool createWindow(const TarnWindowRect& rect, int creation_flags, TarnRenderer renderer) {
    loadstartf("Creating window...");
    screen = SDL_CreateWindow(g_window_title, rect.x, rect.y, rect.w, rect.h, creation_flags);
    loadendf("done");
    if (!screen)
        return false;
    SDL_GetWindowSize(screen, &screen_x_physical, &screen_y_physical);
    g_hWnd = tarnGraphicsNativeWindowId(screen);
    if (!tarnGraphicsNativeSetIcon(screen, g_window_icon_file, g_window_icon_handle))
        tarnGraphicsSetWindowIcon(g_window_icon);
    if (tarn_window_created_test_hook)
        tarn_window_created_test_hook();
    g_used_renderer = tarnRendererInit(screen, renderer);
    if (tarnGraphicsNativeWindowGone(screen))
        endStartWindowGone();
    UTIL_CHECK(g_used_renderer != GR_ERROR);
    tarnGraphicsNativeWindowCreated(screen);
    tarnPumpEvents(0);
    return true;
}

bool tarnGraphicsSetVideoMode(TarnRenderer renderer) {
    if (tarn_settings->fullscreen == 1)
        tarn_settings->fullscreen = 2;
    if (!videoModeChangeNeeded())
        return false;
    tarnGraphicsAutoVsyncReset();

    TarnWindowRectRequest request = {};
    SDL_Rect bounds = {};
    request.have_bounds = SDL_GetDisplayBounds(0, &bounds) == 0;
    if (!request.have_bounds)
        printSdlCheckFailed("SDL_GetDisplayBounds(0, &display_bounds)");
    request.display[0] = bounds.x;
    request.display[1] = bounds.y;
    request.display[2] = bounds.w;
    request.display[3] = bounds.h;
    if (screen && window_flags == SDL_WINDOW_RESIZABLE)
        SDL_GetWindowSize(screen, &lastWindowedResX, &lastWindowedResY);
    int old_flags = window_flags;
    if (tarn_settings->no_high_dpi)
        scale_initial_resolution = false;
    request.fullscreen = tarn_settings->fullscreen == 2;
    request.want_w = screen_x_physical;
    request.want_h = screen_y_physical;
    request.scale_by_dpi = scale_initial_resolution;
    request.dpi_x = tarnGraphicsDPIScaleX();
    request.dpi_y = tarnGraphicsDPIScaleY();
    request.old_flags = screen ? old_flags : SDL_WINDOW_RESIZABLE;
    request.last_w = lastWindowedResX;
    request.last_h = lastWindowedResY;
    request.center_mode = g_screen_center_mode;
    TarnWindowLimits limits;
    bool have_limits = request.have_bounds && tarnGraphicsNativeWindowLimits(request.display, &limits);
    TarnWindowRect rect = tarnGraphicsComputeWindowRect(request, have_limits ? &limits : nullptr);
    window_flags = rect.flags;
    int creation_flags = window_flags | SDL_WINDOW_OPENGL;

    if (screen) {
        applyToWindow(rect, old_flags, creation_flags);
    } else if (!createWindow(rect, creation_flags, renderer)) {
        // SDL_Quit clears SDL's error text: keep the reason first.
        char reason[512];
        strcpy_s(reason, SDL_GetError());
        SDL_Quit();
        Errorf("Unable to set %dx%d video: %s\n", rect.w, rect.h, reason);
        return false;
    }

    grAfterWindowCreate(screen_x_physical, screen_y_physical);
    vsync_on = tarn_settings->vsync != 0;
    tarnGraphicsApplyVsync();
    tarnCameraReapply(tarnCameraGet2D(), false);
    if (!rdr_caps.supports_fragment_program)
        tarnDisableSpecialEffects();
    return true;
}

bool tarnGraphicsApplyVideoMode() {
    return tarnGraphicsSetVideoMode((TarnRenderer)-1);
}

bool gfxToggleFullscreen() {
    tarn_settings->fullscreen = tarn_settings->fullscreen != 0 ? 0 : 2;
    return tarnGraphicsApplyVideoMode();
}

void tarnGraphicsSetWindowIcon(const char* path) {
    if (!path)
        return;
    // Asked for as RGBA whatever the file holds, so the surface masks fit.
    TarnTextureFormat format = TextureFormat_RGBA;
    TarnImage* image = getImage(path, format);
    if (!image) {
        printf_wrapped("Failed to load %s\n", path);
        return;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceFrom(image->data, image->size[0], image->size[1], 8 * image->bytesPerPixel,
                                 image->size[0] * image->bytesPerPixel, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (surface) {
        SDL_SetWindowIcon(screen, surface);
        SDL_FreeSurface(surface);
    } else {
        printSdlCheckFailed("SDL_CreateRGBSurfaceFrom(icon)");
    }
    tarnImageFree(image);
}

static bool isEnterKey(const SDL_Event* event) {
    SDL_Keycode key = event->key.keysym.sym;
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

bool tarnGraphicsHandleEvent(SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_RESIZED) {
        screen_x_physical = event->window.data1;
        screen_y_physical = event->window.data2;
        grWindowResize(screen_x_physical, screen_y_physical);
        return true;
    }
    if ((event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) || !isEnterKey(event))
        return false;
    bool alt = (event->key.keysym.mod & KMOD_ALT) != 0;
    if (event->type == SDL_KEYDOWN && alt) {
        alt_enter_down = true;
        return true;
    }
    if (event->type == SDL_KEYUP && (alt || alt_enter_down)) {
        gfxToggleFullscreen();
        alt_enter_down = false;
        return true;
    }
    return false;
}

void tarnGraphicsApplyVsync() {
    if (tarn_settings->vsync != 2)
        vsync_on = tarn_settings->vsync != 0;
    if ((int)vsync_on != applied_swap_interval) {
        applied_swap_interval = vsync_on;
        tarn_set_swap_interval(vsync_on ? 1 : 0);
    }
    tarnFPSMetricUpdateAutoVsync(auto_vsync_show != 0 && tarn_settings->vsync == 2, vsync_on);
}

void tarnGraphicsAutoVsyncReset() {
    auto_vsync = {};
    auto_vsync.skip = auto_vsync_skip_frames;
    auto_vsync.active = tarn_settings->vsync == 2;
}

static int classifyFrame(unsigned raw_ms) {
    if (raw_ms <= (unsigned)auto_vsync_overspeed_ms)
        return FRAME_FAST;
    if (raw_ms <= (unsigned)auto_vsync_good_ms)
        return FRAME_GOOD;
    return FRAME_SLOW;
}

// The verdict over the evaluation window: at least 90% fast frames is too
// fast, at least 90% fast or good frames is good, otherwise too slow.
static int autoVsyncVerdict() {
    int n = auto_vsync.frames * 9 / 10;
    if (auto_vsync.counts[FRAME_FAST] >= n)
        return FRAME_FAST;
    if (auto_vsync.counts[FRAME_FAST] + auto_vsync.counts[FRAME_GOOD] >= n)
        return FRAME_GOOD;
    return FRAME_SLOW;
}

static void autoVsyncAct(int verdict) {
    if (vsync_on && verdict != FRAME_SLOW) {
        if (auto_vsync.tries != 0) {
            printf_wrapped("Auto-vsync: Fixed problem by turning off and back on, leaving ON\n");
            auto_vsync.tries = 0;
        }
    } else if (!vsync_on && verdict == FRAME_FAST) {
        if (auto_vsync.tries < auto_vsync_max_tries) {
            auto_vsync.tries++;
            printf_wrapped("Auto-vsync: Going too fast, turning Vsync ON\n");
            vsync_on = true;
            tarnGraphicsApplyVsync();
        } else if (auto_vsync.tries == auto_vsync_max_tries) {
            printf_wrapped("Auto-vsync: Going too fast, but tried too many times, leaving OFF\n");
            auto_vsync.tries++;
        }
    } else if (vsync_on && verdict == FRAME_SLOW) {
        printf_wrapped("Auto-vsync: Going too slow, turning OFF\n");
        vsync_on = false;
        tarnGraphicsApplyVsync();
    }
}

void tarnGraphicsOncePerFrame(unsigned raw_ms) {
    if (auto_vsync.active != (tarn_settings->vsync == 2))
        tarnGraphicsAutoVsyncReset();
    if (!auto_vsync.active)
        return;
    if (auto_vsync.skip > 0) {
        auto_vsync.skip--;
        return;
    }
    auto_vsync.counts[classifyFrame(raw_ms)]++;
    auto_vsync.frames++;
    auto_vsync.total_ms += raw_ms;
    if (auto_vsync.total_ms < (unsigned)auto_vsync_min_time || auto_vsync.frames < auto_vsync_min_frames)
        return;
    autoVsyncAct(autoVsyncVerdict());
    auto_vsync.frames = 0;
    auto_vsync.total_ms = 0;
    auto_vsync.counts[0] = auto_vsync.counts[1] = auto_vsync.counts[2] = 0;
}

void tarnGraphicsShutdown() {
    if (screen)
        tarnGraphicsNativeWindowClosing(screen);
    SDL_Quit();
}

// --- The engine's shaders and tile sheet; the graphics start-up creates them. ---
TarnShader* SpriteShader;
TarnShader* SpriteTintedShader;
TarnShader* SpriteTintedShaderDual;
TarnShader* SpriteTintedShaderAuto;
TarnShader* SpriteSpecialShader;
TarnShader* FontAAShader;
TarnShader* FontAAOutlineShader;
TarnShader* FontAAGlowShader;
TarnShader* FontAAOutlineGlowShader;
TarnShader* MatSingleTexShader;
TarnShader* MatDualTexShader;
TarnTile* TarnTiles;
