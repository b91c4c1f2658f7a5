// Screen transitions: the queue rules, frame times through the transitions,
// a capture that is not there yet or arrives after a special-effects pause,
// the fade and the wipe read back from the window on the lane's back end; the
// exit animation's frame pacing, its rectangles and its pixels.
#include "TarnTransition.h"
#include "TarnGraphics.h"
#include "TarnOptions.h"
#include "TarnPrimitives.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "TarnTimer.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

const int S = RENDER_HARNESS_SIZE;

void clearTransitions() {
    for (int i = 0; i < _arrayGetSize(&tarn_transitions); i++) {
        if (tarn_transitions[i]->capture)
            TarnTextures::killTex(tarn_transitions[i]->capture);
        delete tarn_transitions[i];
    }
    _arrayDestroy(&tarn_transitions);
}

// Special effects and the option on, no pause, a fresh state.
struct TransitionTest : ::testing::Test {
    void SetUp() override {
        tarnStateInit();
        tarnSetSpecialEffects(true);
        tarn_settings->special_effects = 1;
        tarn_auto_disable_special_effects = 0;
        g_transitions = 1;
    }
    void TearDown() override {
        clearTransitions();
        tarn_state.frame.this_frame_time = 0;
        tarn_auto_disable_special_effects = 0;
        tarn_settings->special_effects = 1;
    }
};

TarnTransitionFunc neverCalled() {
    return [](float, TarnTexture*, unsigned, bool) {
        ADD_FAILURE() << "a transition without capture ran";
        return TRANSITION_FINISHED;
    };
}

TEST_F(TransitionTest, SameDepthWaitingForItsCaptureRefusesAnother) {
    ASSERT_TRUE(tarnTransitionQueue(5, neverCalled()));
    {
        int saved = g_is_production_mode;
        g_is_production_mode = 1;
        EXPECT_FALSE(tarnTransitionQueue(5, neverCalled()));
        g_is_production_mode = saved;
    }
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 1);
    {
        ProductionModeOff dev;
        EXPECT_CHECK_FAILS(tarnTransitionQueue(5, neverCalled()), "trans->capture");
    }
    // Once captured, the depth is free again; another depth always is.
    int dummy;
    tarn_transitions[0]->capture = (TarnTexture*)&dummy;
    EXPECT_TRUE(tarnTransitionQueue(5, neverCalled()));
    EXPECT_TRUE(tarnTransitionQueue(6, neverCalled()));
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 3);
    tarn_transitions[0]->capture = nullptr;
}

TEST_F(TransitionTest, EarlierTransitionsAreToldToFinishAndRetireInOrder) {
    struct Call {
        int id;
        unsigned elapsed;
        bool finish_now;
    };
    std::vector<Call> calls;
    auto recorder = [&calls](int id, bool finish_when_told) {
        return [&calls, id, finish_when_told](float, TarnTexture*, unsigned elapsed, bool finish_now) {
            calls.push_back({id, elapsed, finish_now});
            return finish_now && finish_when_told ? TRANSITION_FINISHED : TRANSITION_RUNNING;
        };
    };
    int dummy[3];
    ASSERT_TRUE(tarnTransitionQueue(1, recorder(1, false)));
    ASSERT_TRUE(tarnTransitionQueue(2, recorder(2, true)));
    ASSERT_TRUE(tarnTransitionQueue(3, recorder(3, false)));
    for (int i = 0; i < 3; i++)
        tarn_transitions[i]->capture = (TarnTexture*)&dummy[i];
    tarn_state.frame.this_frame_time = 40;
    tarnTransitionRender();
    tarnTransitionRender();
    struct Want {
        int id;
        unsigned elapsed;
        bool finish_now;
    } want[] = {{1, 40, true}, {2, 40, true}, {3, 40, false}, {1, 80, true}, {3, 80, false}};
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); i++) {
        EXPECT_EQ(calls[i].id, want[i].id) << i;
        EXPECT_EQ(calls[i].elapsed, want[i].elapsed) << i;
        EXPECT_EQ(calls[i].finish_now, want[i].finish_now) << i;
    }
    // The retired transition's capture waits for the end of the frame.
    ASSERT_EQ(_arrayGetSize(&tarn_state.sprite_list.textures_to_free), 1);
    EXPECT_EQ(tarn_state.sprite_list.textures_to_free[0], (TarnTexture*)&dummy[1]);
    _arrayClear(&tarn_state.sprite_list.textures_to_free);
    ASSERT_EQ(_arrayGetSize(&tarn_transitions), 2);
    for (int i = 0; i < 2; i++)
        tarn_transitions[i]->capture = nullptr;
}

// The effect entries queued in pass 0 this frame.
std::vector<SpriteListEntry*> queuedEffects() {
    std::vector<SpriteListEntry*> found;
    const SpriteBucket& bucket = tarn_state.sprite_list.sprites[0].bucket[0];
    for (int i = 0; i < bucket.count; i++)
        if (bucket.items[i].entry->effect)
            found.push_back(bucket.items[i].entry);
    return found;
}

TEST_F(TransitionTest, WithoutCaptureItWaitsWhilePausedAndIsDroppedWhenEffectsAreOff) {
    ASSERT_TRUE(tarnTransitionQueue(5, neverCalled()));
    // Paused after a window size change: the capture is asked for again in
    // every frame at z + 10; a capture that gives nothing is survived.
    for (int frame = 0; frame < 3; frame++) {
        tarn_auto_disable_special_effects = 3;
        tarnTransitionRender();
        std::vector<SpriteListEntry*> effects = queuedEffects();
        ASSERT_EQ(effects.size(), 1u) << frame;
        EXPECT_EQ(effects[0]->z, 15);
        effects[0]->effect(effects[0]->state.shader);
        EXPECT_EQ(tarn_transitions[0]->capture, nullptr);
        spriteListFinished();
    }
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 1);
    // Switched off for good: dropped, nothing queued.
    tarn_auto_disable_special_effects = 0;
    tarn_settings->special_effects = 0;
    tarnTransitionRender();
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 0);
    EXPECT_TRUE(queuedEffects().empty());
    spriteListFinished();
}

TEST(TransitionProgress, FadeAlphaAndProgress) {
    struct Row {
        unsigned elapsed, duration;
        float t;
        int alpha;
    } rows[] = {{0, 1000, 0, 255},  {500, 1000, 0.5f, 51}, {1000, 1000, 1, 0},
                {1500, 1000, 1, 0}, {0, 0, 1, 0},          {7, 0, 1, 0}};
    for (const Row& row : rows) {
        float t = tarnTransitionProgress(row.elapsed, row.duration);
        EXPECT_FLOAT_EQ(t, row.t) << row.elapsed << "/" << row.duration;
        EXPECT_EQ(tarnTransitionFadeAlpha(t), row.alpha) << row.elapsed << "/" << row.duration;
    }
}

// --- Effects drawn on the lane's back end ---

struct TransitionDraw : TransitionTest {
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        grResetState();  // the shadow in line with the reused context
        renderHarnessUseEngineData();
        TransitionTest::SetUp();
        renderHarnessPixelCamera();
        tarn_state.viewport.ortho_size[0] = tarn_state.viewport.ortho_size[1] = (float)S;
        tarn_state.viewport.viewport_size[0] = tarn_state.viewport.viewport_size[1] = (float)S;
        screen_x_physical = screen_y_physical = S;
    }
    // The old screen: green top half, red bottom half, captured from the
    // frame buffer as the engine would.
    void paintOldScreen() {
        float red[3] = {1, 0, 0};
        grClear(red);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, S / 2, S, S / 2);
        glClearColor(0, 1, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        grResetState();
    }
    TarnTexture* captureOldScreen() {
        paintOldScreen();
        TarnTexture* capture = TarnTextures::newTexFromFrameBuffer(0, 0, S, S);
        capture->setFilterOptions(Filter_Nearest, Filter_Nearest, true, true);
        return capture;
    }
    // One frame: the transitions run, then the new screen (blue) with the
    // queued sprites over it.
    // draw_new queues more of the new screen after the transitions ran.
    void frame(unsigned ms, const std::function<void()>& draw_new = nullptr) {
        tarn_state.frame.this_frame_time = ms;
        tarnTransitionRender();
        if (draw_new)
            draw_new();
        float blue[3] = {0, 0, 1};
        grClear(blue);
        spriteListSort();
        SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
        grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
        grSpritesDrawDone();
        spriteListFinished();
    }
    void expectRgb(int x, int y, int r, int g, int b, const char* what) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        EXPECT_NEAR(got[0], r, 3) << what << " at " << x << "," << y;
        EXPECT_NEAR(got[1], g, 3) << what << " at " << x << "," << y;
        EXPECT_NEAR(got[2], b, 3) << what << " at " << x << "," << y;
    }
};

TEST_F(TransitionDraw, FadeThroughFrameTimes) {
    ASSERT_TRUE(tarnTransitionQueue(5, tarnTransitionFade(1000)));
    tarn_transitions[0]->capture = captureOldScreen();
    frame(0);
    expectRgb(S / 2, S / 4, 0, 255, 0, "old top at full alpha");
    expectRgb(S / 2, 3 * S / 4, 255, 0, 0, "old bottom at full alpha");
    frame(500);
    expectRgb(S / 2, S / 4, 0, 51, 204, "old top at alpha 51 over blue");
    expectRgb(S / 2, 3 * S / 4, 51, 0, 204, "old bottom at alpha 51 over blue");
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 1);
    frame(500);
    expectRgb(S / 2, S / 2, 0, 0, 255, "new screen alone");
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 0);
}

TEST_F(TransitionDraw, ZeroDurationFinishesInItsFirstFrame) {
    ASSERT_TRUE(tarnTransitionQueue(5, tarnTransitionFade(0)));
    tarn_transitions[0]->capture = captureOldScreen();
    frame(16);
    EXPECT_EQ(_arrayGetSize(&tarn_transitions), 0);
    expectRgb(S / 2, S / 2, 0, 0, 255, "new screen");
}

TEST_F(TransitionDraw, WipeCutsTheOldScreenAway) {
    struct Row {
        const char* what;
        float angle;
        // Expected colour at the four quarter centres: top-left, top-right,
        // bottom-left, bottom-right (0 blue = new, 1 green, 2 red).
        int quarters[4];
        // clang-format off
    } rows[] = {
        {"towards +x", 0, {0, 1, 0, 2}},
        {"towards +x, a full turn", 6.2831855f, {0, 1, 0, 2}},
        {"downwards", 1.5707964f, {0, 0, 2, 2}},
        {"towards -x", 3.1415927f, {1, 0, 2, 0}},
        {"upwards", -1.5707964f, {1, 1, 0, 0}},
    };
    // clang-format on
    const int rgb[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
    const int at[4][2] = {{S / 4 - 8, S / 4},
                          {3 * S / 4 + 8, S / 4},
                          {S / 4 - 8, 3 * S / 4},
                          {3 * S / 4 + 8, 3 * S / 4}};
    for (const Row& row : rows) {
        ASSERT_TRUE(tarnTransitionQueue(5, tarnTransitionWipe(1000, row.angle)));
        tarn_transitions[0]->capture = captureOldScreen();
        frame(250);  // t = 0.25: the cut is half way across
        for (int q = 0; q < 4; q++) {
            const int* c = rgb[row.quarters[q]];
            expectRgb(at[q][0], at[q][1], c[0], c[1], c[2], row.what);
        }
        frame(750);
        EXPECT_EQ(_arrayGetSize(&tarn_transitions), 0) << row.what;
    }
}

TEST_F(TransitionDraw, QueueRules) {
    struct Row {
        const char* what;
        int special_effects, transitions;
        float z;
        bool queued;
        float z_after;
        bool captured;  // the capture exists when the queue call returns
    } rows[] = {
        {"special effects off", 0, 1, 5, false, 0, false},
        {"transitions option off", 1, 0, 5, false, 0, false},
        {"plain depth", 1, 1, 5, true, 5, false},
        {"capture now", 1, 1, TRANSITION_CAPTURE_NOW, true, 20000, true},
    };
    for (const Row& row : rows) {
        tarn_settings->special_effects = row.special_effects;
        g_transitions = row.transitions;
        paintOldScreen();
        EXPECT_EQ(tarnTransitionQueue(row.z, tarnTransitionFade(1000)), row.queued) << row.what;
        ASSERT_EQ(_arrayGetSize(&tarn_transitions), row.queued ? 1 : 0) << row.what;
        if (row.queued) {
            TarnTransition* trans = tarn_transitions[0];
            EXPECT_EQ(trans->z, row.z_after) << row.what;
            ASSERT_EQ(trans->capture != nullptr, row.captured) << row.what;
            if (row.captured) {
                EXPECT_EQ(trans->capture->width, S) << row.what;
                EXPECT_EQ(trans->capture->height, S) << row.what;
                // The next frame shows the screen as it was at the queue call.
                frame(0);
                expectRgb(S / 2, S / 4, 0, 255, 0, row.what);
                expectRgb(S / 2, 3 * S / 4, 255, 0, 0, row.what);
            }
        }
        clearTransitions();
    }
}

// Paused special effects give no capture; the transition keeps asking at
// z + 10 and is captured by the first frame after the pause, as drawn up to
// that depth, then runs from the frame after with the time of every frame.
TEST_F(TransitionDraw, CaptureArrivesOnTheFirstFrameAfterAPause) {
    std::vector<unsigned> elapsed_seen;
    TarnTexture* capture_seen = nullptr;
    TarnTransitionFunc fade = tarnTransitionFade(100000);
    ASSERT_TRUE(tarnTransitionQueue(5, [&](float z, TarnTexture* capture, unsigned elapsed, bool finish_now) {
        elapsed_seen.push_back(elapsed);
        capture_seen = capture;
        return fade(z, capture, elapsed, finish_now);
    }));
    if (!TarnTiles) {
        TarnTileCreateOptions o;
        o.tile_width = o.tile_height = 64;
        TarnTiles = TarnTile::CreateAndReturnTileEx("data/graphics/TarnTiles.png", &o);
    }
    ASSERT_NE(TarnTiles, nullptr);
    // Green below the capture depth, red above it.
    auto greenUnderRedOver = [] {
        drawRect(0, 0, (float)S, (float)S, 14, (int)0x00FF00FF);
        drawRect(0, 0, (float)S, (float)S, 16, (int)0xFF0000FF);
    };
    for (int paused = 0; paused < 2; paused++) {
        tarn_auto_disable_special_effects = 3;
        frame(10, greenUnderRedOver);
        EXPECT_EQ(tarn_transitions[0]->capture, nullptr) << "paused frame " << paused;
    }
    tarn_auto_disable_special_effects = 0;
    frame(10, greenUnderRedOver);
    ASSERT_NE(tarn_transitions[0]->capture, nullptr);
    EXPECT_TRUE(elapsed_seen.empty());
    frame(10);
    ASSERT_EQ(elapsed_seen.size(), 1u);
    EXPECT_EQ(elapsed_seen[0], 40u);
    EXPECT_EQ(capture_seen, tarn_transitions[0]->capture);
    expectRgb(S / 2, S / 2, 0, 255, 0, "the capture holds what lay below its depth");
}

TEST_F(TransitionDraw, CaptureOnlyWithSpecialEffects) {
    struct Row {
        const char* what;
        int special_effects, paused;
        bool captured;
    } rows[] = {
        {"on", 1, 0, true},
        {"paused", 1, 3, false},
        {"off", 0, 0, false},
    };
    for (const Row& row : rows) {
        tarn_settings->special_effects = row.special_effects;
        tarn_auto_disable_special_effects = row.paused;
        paintOldScreen();
        TarnTexture* fresh = nullptr;
        tarnCaptureTextureImmediate(fresh, 0, 0);
        EXPECT_EQ(fresh != nullptr, row.captured) << row.what;
        // An existing texture is refilled only when captures are on.
        TarnTexture* kept = TarnTextures::newTexFromFrameBuffer(0, 0, S, S);
        float blue[3] = {0, 0, 1};
        grClear(blue);
        tarnCaptureTextureImmediate(kept, 0, 0);
        tarn_auto_disable_special_effects = 0;
        tarn_settings->special_effects = 1;
        grClear(blue);
        tarnColorImmediate(1, 1, 1, 1);
        tarnDrawModeSetImmediate(DRAWMODE_REGULAR);
        tarnDrawFullScreenQuadImmediate2(TarnTextures::array(kept), nullptr);
        if (row.captured)
            expectRgb(S / 2, S / 4, 0, 0, 255, row.what);
        else
            expectRgb(S / 2, S / 4, 0, 255, 0, row.what);
        TarnTextures::killTex(kept);
        if (fresh)
            TarnTextures::killTex(fresh);
    }
}

// One frame of the exit animation over a black window: the old screen (green
// top half, red bottom half) at progress t.
struct ExitAnimationDraw : TransitionDraw {
    void drawAt(float t) {
        paintOldScreen();
        TarnTexture* picture = nullptr;
        tarnCaptureTextureImmediate(picture, 0, 0);
        ASSERT_NE(picture, nullptr);
        picture->setFilterOptions(Filter_Linear, Filter_Linear, true, true);
        float black[3] = {0, 0, 0};
        grClear(black);
        ExitAnimationState state = {picture, t};
        animateShutdownCallback(&state);
        EXPECT_EQ(tarn_state.immediate.immediate_draw_mode, DRAWMODE_REGULAR);
        EXPECT_EQ(tarn_state.immediate.immediate_color, 0xFFFFFFFFu);
        TarnTextures::killTex(picture);
    }
};

TEST_F(ExitAnimationDraw, FullBrightnessAtTheStartAndALineHalfWay) {
    // t = 0: three additive passes of brightness 84/255 over the whole
    // window, no flash.
    drawAt(0);
    struct Probe {
        int x, y, r, g, b;
    } start[] = {{2, 2, 0, 252, 0},         {S / 2, S / 4, 0, 252, 0},     {S - 3, S / 2 - 3, 0, 252, 0},
                 {2, S / 2 + 2, 252, 0, 0}, {S / 2, 3 * S / 4, 252, 0, 0}, {S - 3, S - 3, 252, 0, 0}};
    for (const Probe& p : start)
        expectRgb(p.x, p.y, p.r, p.g, p.b, "t = 0");
    // t = 0.5: the picture is squeezed into rows 0.40 H .. 0.60 H across the
    // whole width; everything else stays black.
    drawAt(0.5f);
    for (int y = 0; y < S; y++) {
        bool outside = y < (int)(0.40f * S) || y > (int)(0.60f * S) + 1;
        for (int x : {0, S / 4, S / 2, S - 1}) {
            u8 got[3];
            renderHarnessRgbAt(x, y, got);
            int sum = got[0] + got[1] + got[2];
            if (outside) {
                EXPECT_EQ(sum, 0) << "t = 0.5 at " << x << "," << y;
            } else if (y >= (int)(0.46f * S) && y <= (int)(0.54f * S)) {
                EXPECT_GT(sum, 60) << "t = 0.5 at " << x << "," << y;
            }
        }
    }
}

// --- Exit animation ---

u32 fake_now;
u32 fakeTicks() {
    return fake_now;
}
void fakeSleep(unsigned ms) {
    fake_now += ms;
}

TEST(ExitAnimation, FramesArePacedAndTheLastOneReachesTheEnd) {
    TarnTimer::setTickSource(fakeTicks);
    struct Row {
        unsigned frame_ms;
        std::vector<float> ts;
    } rows[] = {
        {100, {0, 100 / 240.0f, 200 / 240.0f, 300 / 240.0f}},
        {50, {0, 50 / 240.0f, 100 / 240.0f, 150 / 240.0f, 200 / 240.0f, 250 / 240.0f}},
        {0, {}},
        {15, {}},
    };
    // Frames that take 15 ms or less are slept up to 16 ms: 0, 16, ... 240.
    for (int k = 0; k <= 15; k++) {
        rows[2].ts.push_back(k * 16 / 240.0f);
        rows[3].ts.push_back(k * 16 / 240.0f);
    }
    for (const Row& row : rows) {
        fake_now = 1000;
        std::vector<float> seen;
        ExitAnimationState state = {nullptr, -1};
        exitAnimationRun(
            state,
            [&] {
                seen.push_back(state.t);
                fake_now += row.frame_ms;
            },
            fakeSleep);
        ASSERT_EQ(seen.size(), row.ts.size()) << row.frame_ms << " ms frames";
        for (size_t i = 0; i < seen.size(); i++)
            EXPECT_FLOAT_EQ(seen[i], row.ts[i]) << row.frame_ms << " ms frames, frame " << i;
        EXPECT_GE(seen.back(), 1);
    }
    TarnTimer::setTickSource(nullptr);
}

TEST(ExitAnimation, PassRectangles) {
    const float W = 400, H = 300;
    struct Row {
        float t;
        int pass;
        float rect[4];  // in fractions of W and H
        float brightness, flash;
    } rows[] = {
        {0, 0, {0, 0, 1, 1}, 0.333333f, 0},
        {0, 2, {0, 0, 1, 1}, 0.333333f, 0},
        {0.5f, 0, {-0.461940f, 0.404487f, 1.461940f, 0.595513f}, 0.833333f, 0.0833333f},
        // Half way, pass 2 squeezes 10% and stretches 1% ahead of pass 0.
        {0.5f, 2, {-0.454072f, 0.452151f, 1.454072f, 0.547849f}, 0.933333f, 0.0867f},
        {1, 0, {0.353553f, 0.4995f, 0.646447f, 0.5005f}, 1.333333f, 0.333333f},
        {1, 2, {0.353553f, 0.4995f, 0.646447f, 0.5005f}, 1.333333f, 0.333333f},
    };
    for (const Row& row : rows) {
        float rect[4], brightness, flash;
        exitAnimationPass(row.t, row.pass, W, H, rect, &brightness, &flash);
        const float scale[4] = {W, H, W, H};
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(rect[i], row.rect[i] * scale[i], 0.05f) << "t " << row.t << " pass " << row.pass << " " << i;
        EXPECT_NEAR(brightness, row.brightness, 1e-5) << row.t;
        EXPECT_NEAR(flash, row.flash, 1e-5) << row.t;
    }
    // Pass 1 runs a little ahead of pass 0.
    float r0[4], r1[4], b, f;
    exitAnimationPass(0.5f, 0, W, H, r0, &b, &f);
    exitAnimationPass(0.5f, 1, W, H, r1, &b, &f);
    EXPECT_GT(r1[1], r0[1]);
}

}  // namespace
