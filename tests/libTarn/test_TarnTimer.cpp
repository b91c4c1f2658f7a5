#include "TarnTimer.h"
#include "testSupport.h"
#include "utilSystem.h"

namespace {

u32 fake_ticks;
u32 fakeTicks() {
    return fake_ticks;
}

struct FakeClock : ::testing::Test {
    void SetUp() override {
        fake_ticks = 1000;
        TarnTimer::setTickSource(fakeTicks);
    }
    void TearDown() override { TarnTimer::setTickSource(nullptr); }
};

TEST_F(FakeClock, NewTimerCountsFromTickZero) {
    TarnTimer t;
    EXPECT_EQ(t.GetValue(), 1000u);
    t.Reset();
    EXPECT_EQ(t.GetValue(), 0u);
    fake_ticks += 250;
    EXPECT_EQ(t.GetValue(), 250u);
    t.Start();
    EXPECT_EQ(t.GetValue(), 0u);
}

TEST_F(FakeClock, PauseFreezesAndResumeSkipsThePausedTime) {
    TarnTimer t;
    t.Reset();
    fake_ticks += 100;
    t.Pause();
    fake_ticks += 500;
    EXPECT_EQ(t.GetValue(), 100u);
    t.Pause();  // keeps the first pause time
    fake_ticks += 300;
    EXPECT_EQ(t.GetValue(), 100u);
    t.Resume();
    EXPECT_EQ(t.GetValue(), 100u);
    fake_ticks += 7;
    EXPECT_EQ(t.GetValue(), 107u);
    t.Resume();  // not paused: nothing changes
    EXPECT_EQ(t.GetValue(), 107u);
}

TEST_F(FakeClock, GetValueAndResetRestarts) {
    TarnTimer t;
    t.Reset();
    fake_ticks += 42;
    EXPECT_EQ(t.GetValueAndReset(), 42u);
    EXPECT_EQ(t.GetValue(), 0u);
    fake_ticks += 5;
    EXPECT_EQ(t.GetValueAndReset(), 5u);
}

TEST_F(FakeClock, ValuesSurviveTheTickWrap) {
    fake_ticks = 0xFFFFFF00u;
    TarnTimer t;
    t.Reset();
    fake_ticks += 0x200;  // wraps past zero
    EXPECT_EQ(t.GetValue(), 0x200u);
    t.Pause();
    fake_ticks += 0x100;
    t.Resume();
    fake_ticks += 0x10;
    EXPECT_EQ(t.GetValue(), 0x210u);
}

TEST_F(FakeClock, WaitReturnsOnceTheValueIsReached) {
    TarnTimer t;
    t.Reset();
    fake_ticks += 10;
    t.Wait(10);
    EXPECT_EQ(t.GetValue(), 10u);
}

TEST(TarnTimerDeath, GetValueAndResetWhilePausedFailsItsCheck) {
    ProductionModeOff off;
    TarnTimer t;
    t.Pause();
    EXPECT_CHECK_FAILS(t.GetValueAndReset(), "!bPaused");
}

TEST(TarnTimerSdl, CountsRealTimeWithoutSdlInit) {
    // The console planner times itself without ever starting the engine.
    TarnTimer t;
    t.Reset();
    u64 begin = timeGetMS();
    while (t.GetValue() < 3 && timeGetMS() - begin < 2000) {
    }
    EXPECT_GE(t.GetValue(), 3u);
    EXPECT_LT(t.GetValue(), 2000u);
}

}  // namespace
