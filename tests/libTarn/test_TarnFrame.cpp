// The frame driver and event pump, on a controlled stopwatch clock: frame
// times with the speed scale and its carry, the stall re-measure, the rate
// figures and the frame-time ring, the max_fps cap, and the order in which
// pushed SDL events reach the engine's handlers.
#include "TarnFrame.h"

#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnPerf.h"
#include "TarnRenderer.h"
#include "TarnState.h"
#include "TarnTimer.h"
#include "inputPump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

u32 fake_now = 1000;
u32 fakeTicks() {
    return fake_now;
}

class FrameDriver : public ::testing::Test {
protected:
    void SetUp() override {
        inputTestReset();
        TarnTimer::setTickSource(fakeTicks);
        g_max_fps = 0;
        g_per_frame_sleep = 0;
    }
    void TearDown() override { TarnTimer::setTickSource(nullptr); }

    // Runs one frame that began ms after the previous one.
    static void frame(unsigned ms) {
        fake_now += ms;
        tarnOncePerFrame();
    }
};

TEST_F(FrameDriver, FrameTimesStallsRatesAndRing) {
    // The first frame starts the stopwatch: about 0 ms.
    unsigned index0 = tarnGetFrameIndex();
    frame(0);
    EXPECT_EQ(tarnGetThisFrameTime(), 0u);
    EXPECT_EQ(tarnGetFrameIndex(), index0 + 1);
    // The stall below counts two ring entries but only one frame.
    index0 = tarnGetFrameIndex();

    // A first stall refreshes the rates and leaves the re-measured frame
    // (0 ms) counted, whatever ran before.
    frame(1500);

    // A stall of 1,500 ms: the time stamp takes it whole, the frame itself
    // gets the re-measure (0 here), and the ring gets two entries.
    int ring = tarn_perf_state.fps_history_index;
    tarn_perf_state.fps_history[(ring + 2) % TARN_PERF_FPS_HISTORY][1] = 99;
    unsigned stamp = tarnGetFrameTimestamp();
    frame(1500);
    EXPECT_EQ(tarnGetFrameTimestamp(), stamp + 1500);
    EXPECT_EQ(tarnGetThisFrameTime(), 0u);
    EXPECT_EQ(tarn_state.frame.raw_frame_time, 0u);
    EXPECT_EQ(tarn_perf_state.fps_history_index, ring + 2);
    EXPECT_EQ(tarnGetFrameIndex(), index0 + 2);
    EXPECT_EQ(tarn_perf_state.fps_history[ring % TARN_PERF_FPS_HISTORY][0], 1500u);
    EXPECT_EQ(tarn_perf_state.fps_history[(ring + 1) % TARN_PERF_FPS_HISTORY][0], 0u);
    EXPECT_EQ(tarn_perf_state.fps_history[(ring + 2) % TARN_PERF_FPS_HISTORY][1], 0u);
    // The stall refreshed the rates: two frames (0 and 1,500 ms) in 1,500 ms.
    EXPECT_FLOAT_EQ(tarn_perf_state.fps, 2 * 1000.0f / 1500);
    EXPECT_FLOAT_EQ(tarn_perf_state.ms_per_frame, 750);

    // Since the stall: the re-measured frame (0 ms). Exactly 1,000 ms more do
    // not refresh the rates; one more millisecond does.
    for (int i = 0; i < 10; i++)
        frame(100);
    EXPECT_FLOAT_EQ(tarn_perf_state.ms_per_frame, 750);
    frame(1);
    EXPECT_FLOAT_EQ(tarn_perf_state.fps, 12 * 1000.0f / 1001);
    EXPECT_FLOAT_EQ(tarn_perf_state.ms_per_frame, 1001.0f / 12);

    // 200 frames wrap the ring; each slot holds its frame's time.
    ring = tarn_perf_state.fps_history_index;
    for (int i = 0; i < 200; i++)
        frame((unsigned)(i % 7));
    EXPECT_EQ(tarn_perf_state.fps_history_index, ring + 200);
    for (int i = 200 - TARN_PERF_FPS_HISTORY; i < 200; i++)
        EXPECT_EQ(tarn_perf_state.fps_history[(ring + i) % TARN_PERF_FPS_HISTORY][0], (u32)(i % 7)) << i;
}

TEST_F(FrameDriver, SpeedScaleCarriesFractionsAndStaysBounded) {
    frame(0);
    ASSERT_EQ(tarnSpeedScaleGet(), 1.0f);
    tarnSpeedScaleDec();
    EXPECT_EQ(tarnSpeedScaleGet(), 0.6667f);
    // 1,000 frames of 1 ms at 0.6667: most frames get 0 ms, none is lost.
    unsigned stamp = tarnGetFrameTimestamp();
    unsigned sum = 0;
    for (int i = 0; i < 1000; i++) {
        frame(1);
        EXPECT_LE(tarnGetThisFrameTime(), 1u);
        EXPECT_EQ(tarn_state.frame.raw_frame_time, 1u);
        sum += tarnGetThisFrameTime();
    }
    EXPECT_GE(sum, 666u);
    EXPECT_LE(sum, 667u);
    EXPECT_EQ(tarnGetFrameTimestamp() - stamp, sum);

    // At 1.5 (after 0.6667 x 1.5 x 1.5), 16 ms frames give 24 ms, give or take the carry.
    tarnSpeedScaleInc();
    tarnSpeedScaleInc();
    stamp = tarnGetFrameTimestamp();
    for (int i = 0; i < 100; i++)
        frame(16);
    unsigned scaled = tarnGetFrameTimestamp() - stamp;
    EXPECT_NEAR(scaled, 100 * 16 * tarnSpeedScaleGet(), 1.0);

    for (int i = 0; i < 300; i++)
        tarnSpeedScaleDec();
    EXPECT_EQ(tarnSpeedScaleGet(), 1.0f / 64);
    frame(100);
    EXPECT_LE(tarnGetThisFrameTime(), 2u);
    for (int i = 0; i < 300; i++)
        tarnSpeedScaleInc();
    EXPECT_EQ(tarnSpeedScaleGet(), 64.0f);
    // The first frame also hands out the raw time carried at 1/64; the
    // second has less than 1/64 ms of carry left.
    frame(10);
    EXPECT_GE(tarnGetThisFrameTime(), 640u);
    frame(10);
    EXPECT_EQ(tarnGetThisFrameTime(), 640u);
}

TEST(FrameCap, SleepTable) {
    const struct {
        int max_fps;
        unsigned elapsed, sleep;
        // clang-format off
    } cases[] = {
        {0, 0, 0},   {1, 0, 0},    {-5, 0, 0},   {30, 10, 23}, {30, 33, 0},
        {30, 40, 0}, {60, 0, 16},  {60, 15, 1},  {1000, 0, 1}, {2000, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(tarnFrameCapSleepMs(c.max_fps, c.elapsed), c.sleep) << c.max_fps << " " << c.elapsed;
}

TEST_F(FrameDriver, MaxFpsSleepsUpToTheTarget) {
    frame(0);
    g_max_fps = 30;
    fake_now += 10;
    auto start = std::chrono::steady_clock::now();
    tarnOncePerFrame();
    auto slept = std::chrono::steady_clock::now() - start;
    g_max_fps = 0;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(slept).count(), 23);
}

// ---- Event dispatch ---------------------------------------------------------

std::vector<Uint32> handler_saw;
bool recordingHandler(SDL_Event* event) {
    handler_saw.push_back(event->type);
    return event->type == SDL_USEREVENT;
}

std::vector<int> resizes;
void recordResize(int w, int h) {
    resizes.push_back(w);
    resizes.push_back(h);
}

void pushWindowEvent(SDL_WindowEventID kind, int data1 = 0, int data2 = 0) {
    SDL_Event event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

void pushType(Uint32 type) {
    SDL_Event event = {};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST(EventPump, HandlersInTurn) {
    inputTestReset();
    grWindowResize = recordResize;
    tarnSetEventHandler(recordingHandler);
    handler_saw.clear();
    resizes.clear();

    // Resizes are consumed by the graphics handler.
    pushWindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 480);
    // A user event is consumed by the state's handler.
    pushType(SDL_USEREVENT);
    // A key passes the handler (which declines it) and reaches input.
    pushKey(SDLK_a, true);
    tarnPumpEvents(0);
    EXPECT_EQ(resizes, (std::vector<int>{640, 480}));
    EXPECT_EQ(screen_x_physical, 640);
    EXPECT_EQ(screen_y_physical, 480);
    EXPECT_EQ(handler_saw, (std::vector<Uint32>{SDL_USEREVENT, SDL_KEYDOWN}));
    EXPECT_TRUE(tarnInputKeyDown(SDLK_a));
    EXPECT_FALSE(tarnShouldQuit());

    // Quit and window close set the quit flag and reach nobody else.
    const Uint32 quit_kinds[] = {SDL_QUIT, SDL_WINDOWEVENT};
    for (Uint32 kind : quit_kinds) {
        handler_saw.clear();
        if (kind == SDL_QUIT)
            pushType(SDL_QUIT);
        else
            pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
        tarnPumpEvents(0);
        EXPECT_TRUE(handler_saw.empty()) << kind;
        EXPECT_TRUE(tarnShouldQuit()) << kind;
    }

    // The handler belongs to the engine state: a push starts without it.
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    handler_saw.clear();
    pushType(SDL_USEREVENT);
    tarnPumpEvents(0);
    EXPECT_TRUE(handler_saw.empty());
    tarnStatePop();
    pushType(SDL_USEREVENT);
    tarnPumpEvents(0);
    EXPECT_EQ(handler_saw, (std::vector<Uint32>{SDL_USEREVENT}));
    tarnSetEventHandler(nullptr);
    grWindowResize = nullptr;
}

}  // namespace
