// Graphics start-up and the frame: SDL and the window, the engine's shaders
// and tile sheet, the top of each frame, and the frame render that merges the
// sprite list with the particle systems by depth, shows capture thumbnails,
// scales a reduced-resolution frame up and swaps buffers.
#include "TarnGraphics.h"

#include "TarnCamera.h"
#include "TarnDrawList.h"
#include "TarnFrame.h"
#include "TarnGraphicsNative.h"
#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnParticles.h"
#include "TarnPerf.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnShader.h"
#include "TarnSound.h"
#include "TarnSpriteList.h"
#include "TarnStartup.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "TarnTimer.h"
#include "TarnTransition.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilPerf.h"
#include "utilStrSafe.h"
#include "utilString.h"
#include "utilSystem.h"

#include <SDL.h>

#include <cfloat>
#include <cmath>

TarnTexture** effects_debug_textures;
TarnTexture* render_scale_texture;
void (*tarn_before_swap_test_hook)();
static TarnTimer* swap_timer;

static_assert(SDL_INIT_VIDEO + SDL_INIT_JOYSTICK + SDL_INIT_GAMECONTROLLER == 0x2220,
              "the subsystems the graphics start-up asks SDL for");

// --- Reload callbacks (never fired on Linux, where no folder is watched) ---

static void imageReloadCallback(const char* path) {
    static const char* const image_extensions[] = {".bmp", ".png", ".jpg", ".gif"};
    for (const char* ext : image_extensions) {
        if (strEndsWith(path, ext)) {
            TarnTextures::reloadSpecificTexture(path);
            return;
        }
    }
}

static void shaderReloadCallback(const char*) {
    TarnShader::reloadAllShaders();
}

void tarnGraphicsMonitorExtraImageDirectory(const char* folder) {
    addReloadCallback(folder, imageReloadCallback);
}

// --- Shader choices for tiles ---

TarnShader* tarnRegularSpriteGetShaderFunc(TarnTile*, int pass, int* pass_count) {
    *pass_count = 1;
    return pass == 0 ? SpriteShader : nullptr;
}

static int tintPassCount(TarnTile* tile) {
    return _arrayGetSize(&tile->layers) < 3 ? 1 : 2;
}

TarnShader* tarnColorTintGetShaderFunc(TarnTile* tile, int pass, int* pass_count) {
    *pass_count = tintPassCount(tile);
    if (pass == 0)
        return _arrayGetSize(&tile->layers) == 1 ? SpriteTintedShaderAuto : SpriteTintedShader;
    return pass == 1 ? SpriteSpecialShader : nullptr;
}

TarnShader* tarnColorTintDualGetShaderFunc(TarnTile* tile, int pass, int* pass_count) {
    *pass_count = tintPassCount(tile);
    if (pass == 0) {
        if (_arrayGetSize(&tile->layers) == 1) {
            // The dual tint needs a second layer to read.
            UTIL_DEVCHECKF(false, "false");
            return SpriteTintedShaderAuto;
        }
        return SpriteTintedShaderDual;
    }
    return pass == 1 ? SpriteSpecialShader : nullptr;
}

// --- Start-up ---

static void loadEngineShaders() {
    SpriteShader = new TarnShader("data/shaders/sprite.fp");
    SpriteTintedShader = new TarnShader("data/shaders/sprite_tinted.fp");
    SpriteTintedShaderDual = new TarnShader("data/shaders/sprite_tint_dual.fp");
    SpriteTintedShaderAuto = new TarnShader("data/shaders/sprite_tinted_auto.fp");
    SpriteSpecialShader = new TarnShader("data/shaders/sprite_effects.fp");
    FontAAShader = new TarnShader("data/shaders/font.fp");
    FontAAOutlineShader = new TarnShader("data/shaders/font_outline.fp");
    FontAAGlowShader = new TarnShader("data/shaders/font_glow.fp");
    FontAAOutlineGlowShader = new TarnShader("data/shaders/font_outline_glow.fp");
    MatSingleTexShader = new TarnShader("data/shaders/mat_singletex.fp");
    MatDualTexShader = new TarnShader("data/shaders/mat_dualtex.fp");
    grLoadShaders();
}

static bool initSdl() {
    SDL_SetHint("SDL_XINPUT_ENABLED", "0");
    SDL_SetHint("SDL_JOYSTICK_RAWINPUT", "0");
    SDL_SetHint("SDL_VIDEO_X11_XVIDMODE", "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0", SDL_HINT_DEFAULT);
    loadstartf("Initializing SDL...");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) == 0) {
        loadendf("done");
        return true;
    }
    // The shutdown below clears SDL's error text: keep the reason first.
    char reason[512];
    strncpy_s(reason, sizeof(reason), SDL_GetError(), _TRUNCATE);
    loadendf("Failed (%s)", reason);
    tarnShutdown(false, false);
    msgBox("SDL initialization failed", reason, 0);
    return false;
}

bool tarnGraphicsStartupEx(TarnGraphicsStartupInfo* info) {
    UTIL_CHECKF(info && info->window_title, "info->window_title");
    if (info->renderer == 0)
        info->renderer = GR_OPENGL31;
    g_window_icon = info->icon_image;
    g_window_icon_file = info->icon_file;
    g_window_icon_handle = info->icon_handle;
    tarnCameraSet2D(tarnCameraGet2D(), 0, 0, 1024, 768, false);
    strcpy_s(g_window_title, info->window_title);
    if (!initSdl())
        return false;
    // Watched from before the window exists: the window creation's own event
    // pump may be the one that reads another client's destruction of it, which
    // no later pump or check would see again.
    SDL_AddEventWatch(eventWatch, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);

    loadstartf("Creating renderer...");
    tarnGraphicsSetVideoMode(info->renderer);
    loadendf("done");
    if (!screen)
        return false;
    addReloadCallback("data", imageReloadCallback);
    addReloadCallback("data/shaders", shaderReloadCallback);

    loadEngineShaders();
    TarnTiles = TarnTile::CreateAndReturnTile("data/graphics/TarnTiles.png", 64, 64, false, Filter_Linear,
                                              Filter_Nearest, 1, tarnRegularSpriteGetShaderFunc, false);
    if (!TarnTiles)
        Errorf("Error loading TarnTiles.png");
    particlesInit();
    tarnPumpEvents(0);
    tarnInputStartup();
    tarnSoundStartup();
    // The first frame's camera needs the projection size before any frame ran.
    tarnViewportReset();
    return true;
}

bool tarnGraphicsStartup(const char* title, TarnRenderer renderer) {
    char title_copy[1024];
    strcpy_s(title_copy, title);
    TarnGraphicsStartupInfo info;
    info.window_title = title_copy;
    info.renderer = renderer;
    return tarnGraphicsStartupEx(&info);
}

// --- Top of frame, viewport and clear ---

void tarnGraphicsTopOfFrame() {
    if (screen) {
        int w = 0, h = 0;
        SDL_GetWindowSize(screen, &w, &h);
        if (w != screen_x_physical || h != screen_y_physical) {
            screen_x_physical = w;
            screen_y_physical = h;
            grWindowResize(w, h);
        }
    }
    if (tarn_auto_disable_special_effects != 0)
        tarn_auto_disable_special_effects--;
}

void tarnGraphicsSetClearColor(float r, float g, float b) {
    tarn_state.viewport.clear_color[0] = r;
    tarn_state.viewport.clear_color[1] = g;
    tarn_state.viewport.clear_color[2] = b;
}

void tarnViewport(int w, int h, int ortho_w, int ortho_h) {
    if (ortho_w == 0)
        ortho_w = w;
    if (ortho_h == 0)
        ortho_h = h;
    tarn_state.viewport.viewport_size[0] = (float)w;
    tarn_state.viewport.viewport_size[1] = (float)h;
    tarn_state.viewport.ortho_size[0] = (float)ortho_w;
    tarn_state.viewport.ortho_size[1] = (float)ortho_h;
    grViewport(w, h, ortho_w, ortho_h);
}

void tarnViewportReset() {
    float scale = tarn_settings->render_scale;
    tarnViewport((int)ceilf(screen_x_physical * scale), (int)ceilf(screen_y_physical * scale), screen_x_physical,
                 screen_y_physical);
}

void tarnGraphicsInitBeforeSprites() {
    tarnViewportReset();
}

void tarnGraphicsInitBeforeDrawing() {
    AutoTimer timer("tarnGraphicsInitBeforeDrawing");
    _arraySetSize(&effects_debug_textures, 0);
    grClear(tarn_state.viewport.clear_color);
    tarnGraphicsInitBeforeSprites();
}

void tarnGraphicsClear() {
    AutoTimer timer("tarnGraphicsClear");
    grClear(tarn_state.viewport.clear_color);
}

// --- Sprites and particles merged by depth ---

// One run of a depth-sorted list: the source of the next item's z (false for
// an item that has none and is skipped like one below the range).
struct DepthRun {
    int count;
    bool (*z_of)(void* list, int i, float& z);
    void* list;
};

static bool spriteZ(void* list, int i, float& z) {
    z = ((SpriteListEntry**)list)[i]->z;
    return true;
}

static bool particleZ(void*, int i, float& z) {
    return particlesDrawGetZ(i, z);
}

// Advances *index over the items of one run: items below z_min before the
// first drawn one are skipped (start moves past them), the run goes on while
// items are not deeper than last_z and stops at the first deeper one, which
// becomes last_z. An item at or past z_max ends the merge when the other list
// had already stopped there. Returns the first item of the run to draw.
static int advanceRun(const DepthRun& run, int* index, float z_min, float z_max, float* last_z, bool* done) {
    int start = *index;
    for (;;) {
        if (*index == run.count) {
            *last_z = FLT_MAX;
            return start;
        }
        float z = 0;
        bool has_z = run.z_of(run.list, *index, z);
        if (!has_z || z < z_min) {
            if (start == *index)
                start++;
            (*index)++;
        } else if (z >= z_max) {
            if (*last_z >= z_max)
                *done = true;
            *last_z = z;
            return start;
        } else if (z > *last_z) {
            *last_z = z;
            return start;
        } else {
            (*index)++;
        }
    }
}

void combinedListDraw(int pass, float z_min, float z_max) {
    AutoTimer timer("combinedListDraw");
    spriteListSort();
    SpriteListEntry** sorted = tarn_state.sprite_list.sprites[pass].sorted;
    DepthRun sprites = {_arrayGetSize(&sorted), spriteZ, sorted};
    DepthRun particles = {particlesDrawGetCount(), particleZ, nullptr};
    int i = 0, j = 0;
    float last_z = -9e9f;
    bool done = false;
    while (!done && (i < sprites.count || j < particles.count)) {
        int start = advanceRun(sprites, &i, z_min, z_max, &last_z, &done);
        if (i > start)
            grSpritesDrawRange(sorted + start, i - start);
        start = advanceRun(particles, &j, z_min, z_max, &last_z, &done);
        if (j > start)
            grParticlesDrawRange(start, j - start, pass);
    }
    grSpritesDrawDone();
    grParticlesDrawDone();
}

void tarnGraphicsDrawAuxPass(float z_min, float z_max, int pass) {
    combinedListDraw(pass, z_min, z_max);
}

// --- Capture thumbnails and the render scale ---

static void drawThumbnails() {
    AutoTimer timer("thumbnailDraw");
    int count = _arrayGetSize(&effects_debug_textures);
    if (count == 0)
        return;
    int mouse_x = 0, mouse_y = 0;
    SDL_GetMouseState(&mouse_x, &mouse_y);
    tarnViewportReset();
    int W = screen_x_physical, H = screen_y_physical;
    int n = count > 3 ? count : 3;
    int strip_top = H - H / n;
    int cell_w = W / n;
    if (mouse_y > strip_top && cell_w > 0) {
        int cell = mouse_x / cell_w;
        if (cell >= 0 && cell < count) {
            TarnTexture* tex = effects_debug_textures[cell];
            tex->setFilterOptions(Filter_Nearest, Filter_Linear, true, true);
            tarnDrawFullScreenQuadImmediate2(TarnTextures::array(tex), nullptr);
            tex->setFilterOptions(Filter_Linear, Filter_Linear, true, true);
        }
    }
    for (int k = 0; k < count; k++) {
        TarnTexture* tex = effects_debug_textures[k];
        float u1 = (float)tex->width / (float)tex->alloc_width;
        float v1 = (float)tex->height / (float)tex->alloc_height;
        tarnDrawQuadImmediate2(TarnTextures::array(tex), nullptr, (float)(k * cell_w + 4), (float)(strip_top + 4),
                               (float)((k + 1) * cell_w - 4), (float)(H - 4), 0, 0, u1, v1, 0, 0, 1, 1);
    }
}

// The frame was drawn into the top-left ceil(W x s) x ceil(H x s) pixels;
// copies that part and draws it magnified over the whole window.
static void doRenderScale() {
    AutoTimer timer("doRenderScale");
    // Captured without the special-effects gate, which is closed for a few
    // frames after every resize.
    tarnCaptureTextureUngated(render_scale_texture, 0, 0);
    if (!render_scale_texture)
        return;
    float s = tarn_settings->render_scale;
    tarnViewport(screen_x_physical, screen_y_physical, 0, 0);
    TarnTextureLoadOptions defaults;
    render_scale_texture->setFilterOptions(g_render_scale_filter == 0 ? Filter_Nearest : Filter_Linear,
                                           defaults.min_filter, true, true);
    TarnTexture* tex = render_scale_texture;
    float tu = (float)tex->width / (float)tex->alloc_width;
    float tv = (float)tex->height / (float)tex->alloc_height;
    float ou = s / (float)tex->alloc_width;
    float ov = s / (float)tex->alloc_height;
    tarnColorImmediate(1, 1, 1, 1);
    tarnDrawQuadImmediate2(TarnTextures::array(tex), nullptr, 0, 0, (float)screen_x_physical, (float)screen_y_physical,
                           -0.5f * ou, -0.5f * ov, tu - 0.5f * ou, tv - 0.5f * ov, -0.5f * ou, -0.5f * ov,
                           tu - 0.5f * ou, tv - 0.5f * ov);
}

// Whether the window can still be drawn into. Another client may have
// destroyed it since the frame's pump: the loss is noted then, so that nothing
// of this frame reaches the GL driver, which can crash drawing into a window
// that is gone.
static bool windowStillThere() {
    if (!tarnGraphicsWindowLost() && tarnGraphicsNativeWindowGone(screen))
        tarnGraphicsNoteWindowLost();
    return !tarnGraphicsWindowLost();
}

static void swapBuffers() {
    AutoTimer timer("SwapBuffers");
    if (tarn_before_swap_test_hook)
        tarn_before_swap_test_hook();
    if (!windowStillThere())
        return;
    if (!swap_timer)
        swap_timer = new TarnTimer();
    swap_timer->Start();
    grResetState();
    SDL_GL_SwapWindow(screen);
    grResetState();
    unsigned swap_ms = swap_timer->GetValue();
    tarn_perf_state.fps_history[(unsigned)tarn_perf_state.fps_history_index % TARN_PERF_FPS_HISTORY][1] = swap_ms;
}

void tarnRenderFrame(bool present) {
    AutoTimer timer("tarnRenderFrame");
    if (tarn_state.frame.frame_end_handler)
        tarn_state.frame.frame_end_handler();
    if (!windowStillThere()) {
        // Nothing is drawn into a window that is gone; the frame's lists are
        // emptied all the same.
        spriteListFinished();
        drawListFinished();
        return;
    }
    tarnTransitionRender();
    tarnGraphicsInitBeforeDrawing();
    if (_arrayGetSize(&tarn_state.draw_3d.draw_list) > 0 || particlesDraw3DIsRequired()) {
        drawListDraw();
        tarnGraphicsInitBeforeSprites();
    }
    combinedListDraw(0, 0, 1e9f);
    spriteListFinished();
    drawListFinished();
    drawThumbnails();
    if (!present)
        return;
    if (tarn_settings->render_scale != 1)
        doRenderScale();
    swapBuffers();
}

// --- Small helpers nothing in the engine calls ---

void tarnSyncGPU() {
    grReadPixel(1, 1);
}

void tarnGLCheckError_(const char* file, int line) {
    grCheckError(file, line);
}
