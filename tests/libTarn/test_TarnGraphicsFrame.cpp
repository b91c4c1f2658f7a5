// The graphics start-up and whole frames on the X server, in every GL lane:
// what the start-up loads and starts, a full frame (clear, sprites and a
// particle system merged by depth, the swap time), the render scale scaling a
// reduced frame up (also right after a resize), and frame captures drawn back
// with a full-screen immediate quad.
#include "testPaths.h"
#include "TarnGraphics.h"

#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGameController.h"
#include "TarnParticles.h"
#include "TarnPerf.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnShader.h"
#include "TarnSound.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTransition.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

TarnGraphicsStartupInfo startup_info;
bool startup_result;
int controllers_at_start = -1;

// Ends what the start-up began before the process exits, so that no sound or
// GL driver thread is still running when the leak checker stops the process.
void closeEngine() {
    tarnSoundShutdown();
    SDL_GLContext context = SDL_GL_GetCurrentContext();
    if (context)
        SDL_GL_DeleteContext(context);
    if (screen)
        SDL_DestroyWindow(screen);
    screen = nullptr;
    tarnGraphicsShutdown();
}

// Starts the engine's graphics once per process, as the application does,
// with one virtual pad attached so that the input start-up has a device to
// find.
bool startEngine() {
    static bool started;
    if (started)
        return startup_result;
    started = true;
    // The engine's state is set up first, as the program's start-up does: a
    // later first set-up (a handler installed) would drop what the frames
    // drawn before it keep in their pools.
    tarnStateInit();
    renderHarnessApplyLane();
    if (!renderHarnessInitVideo())
        return false;
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    tarn_settings->fullscreen = 0;
    tarn_settings->vsync = 0;
    tarn_settings->render_scale = 1;
    tarn_settings->special_effects = 1;
    tarn_settings->sound_fx = 1;
    tarn_settings->volume_sound = 1;
    tarn_settings->aspect = -1;
    tarnGraphicsSetInitialResolution(320, 240, false);
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 1);
    static char title[] = "Pickwell";
    startup_info.window_title = title;
    startup_info.renderer = (TarnRenderer)0;
    startup_result = tarnGraphicsStartupEx(&startup_info);
    renderHarnessPinDrivers();
    controllers_at_start = tarnInputNumControllers();
    atexit(closeEngine);
    return startup_result;
}

// The RGB bytes at window pixel (x, y) of the back buffer, y from the top.
void rgbAt(int x, int y, u8 rgb[3]) {
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, screen_y_physical - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    grResetState();
}

std::string rgbText(const u8 rgb[3]) {
    return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
}

// The pixel is within 3 of the colour on every channel.
::testing::AssertionResult colourNear(int x, int y, u32 rgb) {
    u8 got[3];
    rgbAt(x, y, got);
    const u8 want[3] = {(u8)(rgb >> 16), (u8)(rgb >> 8), (u8)rgb};
    for (int i = 0; i < 3; i++) {
        if (abs(got[i] - want[i]) > 3)
            return ::testing::AssertionFailure()
                   << "pixel " << x << "," << y << " is " << rgbText(got) << ", wanted " << rgbText(want);
    }
    return ::testing::AssertionSuccess();
}

// A white-textured rectangle in camera units, colour 0xRRGGBBAA.
TarnTexture** white_list;
void queueRect(float x0, float y0, float x1, float y1, float z, u32 colour) {
    if (!white_list)
        _arrayAdd(&white_list, TarnTextures::getWhite());
    SpritePoint p[4] = {{x0, y0, 0, 0, colour}, {x1, y0, 1, 0, colour}, {x1, y1, 1, 1, colour}, {x0, y1, 0, 1, colour}};
    spriteListQueue(nullptr, z, 0, 0, white_list, 4, p, 0, nullptr);
}

// The frame's opening: size follow-up, clear colour and a camera of window pixels.
void beginFrame(float r, float g, float b) {
    tarnGraphicsTopOfFrame();
    tarnGraphicsSetClearColor(r, g, b);
    tarnViewportReset();
    tarnCameraSet2D(nullptr, 0, 0, (float)screen_x_physical, (float)screen_y_physical, true);
}

// Resizes the window and waits until the X server has resized it (SDL
// reports the new size at once, the GL drawable follows the server).
int resized_w, resized_h;
int watchResize(void*, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        resized_w = e->window.data1;
        resized_h = e->window.data2;
    }
    return 0;
}
void resizeWindow(int w, int h) {
    resized_w = resized_h = 0;
    SDL_AddEventWatch(watchResize, nullptr);
    SDL_SetWindowSize(screen, w, h);
    EXPECT_TRUE(waitUntil([&] {
        SDL_PumpEvents();
        return resized_w == w && resized_h == h;
    }));
    SDL_DelEventWatch(watchResize, nullptr);
}

class GraphicsFrame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!startEngine())
            GTEST_SKIP() << "the engine's graphics did not start";
    }
};

TEST_F(GraphicsFrame, StartupLoadsAndStartsEverything) {
    EXPECT_TRUE(startup_result);
    EXPECT_EQ(startup_info.renderer, GR_OPENGL31);  // 0 was asked for
    EXPECT_EQ(tarnRenderer(), renderLaneRenderer());
    TarnShader* shaders[] = {SpriteShader,           SpriteTintedShader,  SpriteTintedShaderDual,
                             SpriteTintedShaderAuto, SpriteSpecialShader, FontAAShader,
                             FontAAOutlineShader,    FontAAGlowShader,    FontAAOutlineGlowShader,
                             MatSingleTexShader,     MatDualTexShader};
    for (TarnShader* s : shaders) {
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->error) << s->file_name;
    }
    EXPECT_NE(TarnTiles, nullptr);
    EXPECT_NE(particleSystemInfoFromName("spark"), nullptr);
    EXPECT_EQ(controllers_at_start, 1);  // the input start-up enumerated the pad
    SoundTracker* sound = tarnSoundPlay("data/sounds/controller_mode_switch.wav", false);
    EXPECT_NE(sound, nullptr);  // sound started, and the switch sound loads
    if (sound)
        tarnSoundStop(sound);
    // The first frame has a projection size before any frame ran.
    EXPECT_EQ(tarn_state.viewport.ortho_size[0], (float)screen_x_physical);
    EXPECT_EQ(tarn_state.viewport.ortho_size[1], (float)screen_y_physical);
    EXPECT_STREQ(g_window_title, "Pickwell");
}

TEST(GraphicsStartup, SdlFailureShowsTheReason) {
    IN_FRESH_PROCESS({
        setenv("SDL_VIDEODRIVER", "nonesuch", 1);
        static char title[] = "Pickwell";
        TarnGraphicsStartupInfo info;
        info.window_title = title;
        EXPECT_FALSE(tarnGraphicsStartupEx(&info));
        std::string line = lastConsoleLine();
        const std::string head = "SDL initialization failed: ";
        EXPECT_EQ(line.rfind(head, 0), 0u) << line;
        EXPECT_GT(line.size(), head.size() + 1) << "the box text is empty: " << line;
    });
}

// Logs the renderer's draw calls and passes them on to the back end.
std::string order_log;
void (*real_sprites)(SpriteListEntry**, int);
void (*real_particles)(int, int, int);
void loggedSprites(SpriteListEntry** entries, int count) {
    for (int i = 0; i < count; i++)
        order_log += "S" + std::to_string((int)entries[i]->z) + " ";
    real_sprites(entries, count);
}
void loggedParticles(int first, int count, int pass) {
    order_log += "P" + std::to_string(count) + " ";
    real_particles(first, count, pass);
}

TEST_F(GraphicsFrame, FullFrameDrawsByDepthAndTimesTheSwap) {
    beginFrame(0, 0.5f, 0);
    queueRect(10, 10, 110, 110, 10, 0x0000FFFF);  // blue over
    queueRect(0, 0, 60, 60, 5, 0xFF0000FF);       // red under
    ParticleSystem* sparks = particlesCreateSystemEx("spark", 200, 150, 7, nullptr, nullptr, 0);
    ASSERT_NE(sparks, nullptr);
    particlesRun(16);
    real_sprites = grSpritesDrawRange;
    real_particles = grParticlesDrawRange;
    grSpritesDrawRange = loggedSprites;
    grParticlesDrawRange = loggedParticles;
    order_log.clear();
    tarnRenderFrame(false);
    grSpritesDrawRange = real_sprites;
    grParticlesDrawRange = real_particles;
    particlesKillSystem(sparks, true);
    particlesFinishKills();

    EXPECT_EQ(order_log, "S5 P1 S10 ");
    EXPECT_TRUE(colourNear(300, 230, 0x007F00));  // the clear colour
    EXPECT_TRUE(colourNear(5, 5, 0xFF0000));
    EXPECT_TRUE(colourNear(30, 30, 0x0000FF));  // z 10 over z 5
    EXPECT_TRUE(colourNear(100, 100, 0x0000FF));

    u32& swap_slot = tarn_perf_state.fps_history[tarn_perf_state.fps_history_index % TARN_PERF_FPS_HISTORY][1];
    swap_slot = 0xDEADBEEF;
    beginFrame(0, 0, 0);
    tarnRenderFrame(true);
    EXPECT_LT(swap_slot, 10000u) << "the swap time was not written";
}

// The state's frame-end handler runs before the frame draws, only in the
// engine state that installed it: a pushed state has none, and the pop brings
// it back. It also runs before a queued transition draws: a handler that
// closes the clip rectangles a frame left open (as the scripts' scroll areas
// do) leaves none around the transition.
void loggedFrameEnd() {
    order_log += "E ";
}
void closingFrameEnd() {
    while (spriteListClipperCount())
        spriteListClipperPop();
    loggedFrameEnd();
}

TEST_F(GraphicsFrame, FrameEndHandlerRunsFirstInItsOwnState) {
    real_sprites = grSpritesDrawRange;
    grSpritesDrawRange = loggedSprites;
    tarnSetFrameEndHandler(loggedFrameEnd);
    struct Step {
        const char* name;
        std::function<void()> before;
        const char* log;
    } steps[] = {
        {"installed", [] {}, "E S5 "},
        {"a pushed state", [] { tarnStatePush(TARN_STATE_PUSH_FRESH); }, "S5 "},
        {"popped back", [] { tarnStatePop(); }, "E S5 "},
        {"removed", [] { tarnSetFrameEndHandler(nullptr); }, "S5 "},
        {"a transition in a frame that left a clip open",
         [] {
             tarnSetFrameEndHandler(closingFrameEnd);
             tarn_auto_disable_special_effects = 0;  // not paused after the window's last resize
             ASSERT_TRUE(tarnTransitionQueue(1, [](float, TarnTexture*, unsigned, bool) {
                 order_log += "T clips " + std::to_string(spriteListClipperCount()) + " ";
                 return TRANSITION_RUNNING;
             }));
             // Captured already: the transition draws in this frame.
             static int captured;
             tarn_transitions[_arrayGetSize(&tarn_transitions) - 1]->capture = (TarnTexture*)&captured;
             spriteListClipperPush(0, 0, 100, 100);
         },
         "E T clips 0 S5 "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        beginFrame(0, 0, 0);
        queueRect(0, 0, 10, 10, 5, 0xFF0000FF);
        order_log.clear();
        tarnRenderFrame(false);
        EXPECT_EQ(order_log, step.log);
    }
    while (_arrayGetSize(&tarn_transitions)) {
        delete tarn_transitions[0];
        _arrayRemoveIdxSlow(&tarn_transitions, 0);
    }
    while (spriteListClipperCount())
        spriteListClipperPop();
    tarnSetFrameEndHandler(nullptr);
    grSpritesDrawRange = real_sprites;
}

// Reads the points of the frame as it goes to the buffer swap: the first
// state reset of the swap comes right before it.
struct SwapProbe {
    int x, y;
    u32 rgb;
};
const SwapProbe scale_probes[] = {
    {100, 300, 0xFF0000}, {390, 10, 0xFF0000},  {0, 600, 0xFF0000},
    {410, 590, 0x0000FF}, {800, 600, 0x0000FF},  // beyond the reduced part
};
u8 probed[5][3];
int probe_calls;
void (*real_reset)();
void probingReset() {
    if (probe_calls++ == 0) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        for (int i = 0; i < 5; i++)
            glReadPixels(scale_probes[i].x, screen_y_physical - 1 - scale_probes[i].y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE,
                         probed[i]);
    }
    real_reset();
}

TEST_F(GraphicsFrame, RenderScaleScalesAReducedFrameUp) {
    float saved_scale = tarn_settings->render_scale;
    // A window that has shown frames before, as in the program.
    beginFrame(0, 0, 0);
    tarnRenderFrame(true);
    resizeWindow(801, 601);
    tarn_settings->render_scale = 0.5f;
    // The frame right after the resize, while special effects are paused,
    // then one more.
    for (int frame = 0; frame < 2; frame++) {
        beginFrame(0, 0, 0);
        if (frame == 0) {
            EXPECT_NE(tarn_auto_disable_special_effects, 0);
        }
        EXPECT_EQ(tarn_state.viewport.viewport_size[0], 401);
        EXPECT_EQ(tarn_state.viewport.viewport_size[1], 301);
        queueRect(0, 0, 400, 601, 1, 0xFF0000FF);
        queueRect(400, 0, 801, 601, 1, 0x0000FFFF);
        real_reset = grResetState;
        grResetState = probingReset;
        probe_calls = 0;
        tarnRenderFrame(true);
        grResetState = real_reset;
        ASSERT_NE(render_scale_texture, nullptr);
        EXPECT_EQ(probe_calls, 2);
        for (int i = 0; i < 5; i++) {
            const SwapProbe& p = scale_probes[i];
            const u8 want[3] = {(u8)(p.rgb >> 16), (u8)(p.rgb >> 8), (u8)p.rgb};
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(probed[i][k], want[k], 3) << "frame " << frame << " pixel " << p.x << "," << p.y;
        }
    }
    tarn_settings->render_scale = saved_scale;
    resizeWindow(320, 240);
    beginFrame(0, 0, 0);
    tarnRenderFrame(true);
}

TEST_F(GraphicsFrame, CaptureRoundTripKeepsTheFrameUpright) {
    while (tarn_auto_disable_special_effects)
        tarnGraphicsTopOfFrame();
    beginFrame(0, 0, 0);
    int W = screen_x_physical, H = screen_y_physical;
    queueRect(0, 0, (float)W, H / 2.0f, 1, 0xFF0000FF);
    queueRect(0, H / 2.0f, (float)W, (float)H, 1, 0x0000FFFF);
    tarnRenderFrame(false);

    // Without special effects nothing is captured.
    TarnTexture* capture = nullptr;
    tarnSetSpecialEffects(false);
    tarnCaptureTextureImmediate(capture, 0, 0);
    EXPECT_EQ(capture, nullptr);
    tarnSetSpecialEffects(true);
    g_effects_debug = 1;
    tarnCaptureTextureImmediate(capture, 0, 0);
    g_effects_debug = 0;
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->width, W);
    EXPECT_EQ(capture->height, H);
    ASSERT_EQ(_arrayGetSize(&effects_debug_textures), 1);
    EXPECT_EQ(effects_debug_textures[0], capture);

    // Drawn back over a cleared frame: the same picture, not upside down.
    float black[3] = {0, 0, 0};
    grClear(black);
    tarnViewportReset();
    tarnColorImmediate(1, 1, 1, 1);
    TarnTexture** list = nullptr;
    _arrayAdd(&list, capture);
    tarnDrawFullScreenQuadImmediate2(list, nullptr);
    _arrayDestroy(&list);
    EXPECT_TRUE(colourNear(W / 2, 5, 0xFF0000));
    EXPECT_TRUE(colourNear(W / 2, H / 2 - 5, 0xFF0000));
    EXPECT_TRUE(colourNear(W / 2, H / 2 + 5, 0x0000FF));
    EXPECT_TRUE(colourNear(W / 2, H - 5, 0x0000FF));
    TarnTextures::killTex(capture);
    _arraySetSize(&effects_debug_textures, 0);
}

}  // namespace
