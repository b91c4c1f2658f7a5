// The render harness (see renderHarness.h), and the leak suppressions every
// GL test process needs.
#include "testPaths.h"
#include "renderHarness.h"

#include "TarnCamera.h"
#include "TarnGraphics.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "utilArray.h"
#include "utilFile.h"

#include <GL/glew.h>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

RenderLane renderLane() {
    std::vector<std::string> args = renderHarnessCommandLine();
    for (size_t i = 0; i + 1 < args.size(); i++) {
        if (args[i] == "-np2" && args[i + 1] == "0")
            return LANE_GL31_NP2_OFF;
        if (args[i] == "-renderer" && args[i + 1] == "gl14")
            return LANE_GL14_MODERN;
        if (args[i] == "-gl" && args[i + 1] == "1.4")
            return LANE_GL14;
    }
    return LANE_GL31;
}

TarnRenderer renderLaneRenderer() {
    RenderLane lane = renderLane();
    return lane == LANE_GL14 || lane == LANE_GL14_MODERN ? GR_OPENGL14 : GR_OPENGL31;
}

void renderHarnessApplyLane() {
    switch (renderLane()) {
    case LANE_GL31_NP2_OFF: rdr_caps.np2_override = (0 + 1) & 3; break;
    case LANE_GL14_MODERN: tarnSetMaxRenderer(GR_OPENGL14); break;
    case LANE_GL14: renderHarnessSetEnv("MESA_GL_VERSION_OVERRIDE", "1.4"); break;
    case LANE_GL31: break;
    }
}

bool renderHarnessInitVideo() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, renderHarnessVideoDriver());
    Uint32 deadline = SDL_GetTicks() + 10000;
    while (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (SDL_TICKS_PASSED(SDL_GetTicks(), deadline)) {
            fprintf(stderr, "SDL video did not start: %s\n", SDL_GetError());
            return false;
        }
        SDL_Delay(50);
    }
    return true;
}

static SDL_Window* harness_window;

static void closeHarness() {
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (context)
        SDL_GL_DeleteContext(context);
    if (harness_window)
        SDL_DestroyWindow(harness_window);
    harness_window = nullptr;
    SDL_Quit();
}

bool renderHarnessOpen() {
    static bool opened, ok;
    if (!opened) {
        opened = true;
        renderHarnessApplyLane();
        if (!renderHarnessInitVideo())
            return false;
        harness_window =
            SDL_CreateWindow("render harness", 0, 0, RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE, SDL_WINDOW_OPENGL);
        if (!harness_window)
            return false;
        ok = tarnRendererInit(harness_window, GR_OPENGL31) != GR_ERROR;
        renderHarnessPinDrivers();
        atexit(closeHarness);
    }
    if (ok)
        grAfterWindowCreate(RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE);
    return ok;
}

void renderHarnessRgbAt(int x, int y, u8 rgb[3]) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, RENDER_HARNESS_SIZE - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void renderHarnessUseEngineData() {
    static bool searched;
    if (!searched)
        fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    searched = true;
    if (!SpriteShader)
        SpriteShader = new TarnShader("data/shaders/sprite.fp");
}

void renderHarnessPixelCamera() {
    const int S = RENDER_HARNESS_SIZE;
    tarnStateInit();
    TarnCamera2D& c = tarn_state.camera_2d;
    c = TarnCamera2D();
    c.x1 = c.applied_x1 = S;
    c.y1 = c.applied_y1 = S;
    c.scale_x = c.scale_y = 1;
    grViewport(S, S, S, S);
}

void renderHarnessDrawQueued() {
    const float black[3] = {0, 0, 0};
    renderHarnessDrawQueuedOver(black);
}

// ---------------------------------------------------------------------------
// UI frames

#include "TarnInput.h"
#include "TarnSettings.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "inputPump.h"

static std::vector<SDL_Keycode> modifiers_to_release;

void harnessClick(int x, int y, int button) {
    pushMouseMotion(x, y);
    pushMouseButton(x, y, button, true);
    pushMouseButton(x, y, button, false);
}

void harnessKey(SDL_Keycode key, std::initializer_list<SDL_Keycode> modifiers) {
    for (SDL_Keycode m : modifiers) {
        pushKey(m, true);
        modifiers_to_release.push_back(m);
    }
    pushKey(key, true);
    pushKey(key, false);
}

void harnessText(const char* text) {
    pushTextInput(text);
}

void harnessWheel(int notches) {
    for (int i = 0; i < notches; i++)
        pushWheel(1);
    for (int i = 0; i > notches; i--)
        pushWheel(-1);
}

bool uiHarnessOpen() {
    if (!renderHarnessOpen())
        return false;
    renderHarnessUseEngineData();
    renderHarnessUseFontData();
    if (!TarnTiles) {
        TarnTileCreateOptions o;
        o.tile_width = o.tile_height = 64;
        TarnTiles = TarnTile::CreateAndReturnTileEx("data/graphics/TarnTiles.png", &o);
    }
    // The engine state is reset once per process: resetting it again would
    // drop the sprite list's arrays. Later opens clear focus and input only.
    static bool state_reset;
    if (!state_reset) {
        inputTestReset();
        state_reset = true;
    } else {
        inputTestKeepFocus();
        TarnState& s = tarn_state;
        s.ui.text_focus = s.ui.text_focus_last_asker = s.ui.text_focus_prev_asker = s.ui.text_focus_released_by =
            nullptr;
        s.ui.text_focus_stolen = s.ui.text_focus_stolen_last_frame = false;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        tarnInputReleaseAll(false);
        for (int button = 0; button < 16; button++)
            pushMouseButton(0, 0, button, false);
        runInputFrame();
        runInputFrame();
    }
    modifiers_to_release.clear();
    screen_x_physical = screen_y_physical = RENDER_HARNESS_SIZE;
    tarn_settings->safe_area = 1;
    renderHarnessPixelCamera();
    return true;
}

void uiHarnessFrame(const std::function<void()>& draw, unsigned ms) {
    for (SDL_Keycode m : modifiers_to_release)
        pushKey(m, false);
    modifiers_to_release.clear();
    // Everything the last frame queued goes, drawn or not.
    spriteListFinished();
    runInputFrame(ms);
    tarnUIOncePerFrame();
    renderHarnessPixelCamera();
    draw();
    renderHarnessDrawQueued();
}

std::vector<QueuedQuad> harnessQueuedQuads() {
    std::vector<QueuedQuad> out;
    const SpriteBucket& b = tarn_state.sprite_list.sprites[0].bucket[0];
    for (int i = 0; i < b.count; i++) {
        const SpriteListEntry* e = b.items[i].entry;
        if (e->effect || e->num_points < 4)
            continue;
        const SpritePoint* p = e->points;
        const u8* c = (const u8*)&p[0].color;
        unsigned colour = (unsigned)c[0] << 24 | (unsigned)c[1] << 16 | (unsigned)c[2] << 8 | c[3];
        out.push_back({p[0].x, p[0].y, p[2].x - p[0].x, p[2].y - p[0].y, colour, e->z});
    }
    return out;
}

void renderHarnessUseFontData() {
    static bool searched;
    if (!searched)
        fileAddSearchDir(testBinaryPath("/generated").c_str(), false);
    searched = true;
    if (!FontAAShader)
        FontAAShader = new TarnShader("data/shaders/font.fp");
    if (!FontAAOutlineShader)
        FontAAOutlineShader = new TarnShader("data/shaders/font_outline.fp");
    if (!FontAAGlowShader)
        FontAAGlowShader = new TarnShader("data/shaders/font_glow.fp");
    if (!FontAAOutlineGlowShader)
        FontAAOutlineGlowShader = new TarnShader("data/shaders/font_outline_glow.fp");
}

void renderHarnessDrawQueuedOver(const float rgb[3]) {
    float clear[3] = {rgb[0], rgb[1], rgb[2]};
    grClear(clear);
    spriteListSort();
    SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
    grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
    grSpritesDrawDone();
    spriteListFinished();
}

void renderHarnessUse3D() {
    renderHarnessUseEngineData();
    static bool loaded;
    if (loaded)
        return;
    loaded = true;
    if (!MatSingleTexShader)
        MatSingleTexShader = new TarnShader("data/shaders/mat_singletex.fp");
    if (!MatDualTexShader)
        MatDualTexShader = new TarnShader("data/shaders/mat_dualtex.fp");
    grLoadShaders();
}
