#include "TarnTimer.h"

#include "utilAssert.h"

#include <SDL.h>

static u32 tarnTimerSdlTicks() {
    // SDL starts its tick counter on first use, so this works before SDL_Init
    // (the console planner times itself without ever starting the engine).
    return SDL_GetTicks();
}

static TarnTimerTickSource tick_source = tarnTimerSdlTicks;

static u64 tarnTimerNow() {
    return (u64)tick_source();
}

void TarnTimer::setTickSource(TarnTimerTickSource source) {
    tick_source = source ? source : tarnTimerSdlTicks;
}

TarnTimer::TarnTimer() : start(0), pause_time(0), bPaused(false) {}

TarnTimer::~TarnTimer() {}

void TarnTimer::Start() {
    start = tarnTimerNow();
}

void TarnTimer::Reset() {
    start = tarnTimerNow();
}

unsigned TarnTimer::GetValue() const {
    u64 now = bPaused ? pause_time : tarnTimerNow();
    return (u32)(now - start);
}

unsigned TarnTimer::GetValueAndReset() {
    assert_util(!bPaused);
    u64 now = tarnTimerNow();
    unsigned ret = (u32)(now - start);
    start = now;
    return ret;
}

void TarnTimer::Wait(unsigned ms) {
    while (GetValue() < ms) {
    }
}

void TarnTimer::Pause() {
    if (!bPaused) {
        pause_time = tarnTimerNow();
        bPaused = true;
    }
}

void TarnTimer::Resume() {
    if (bPaused) {
        // Kept as a 32-bit quantity: both tick values are 32-bit counts.
        start = (u32)(start + (u32)(tarnTimerNow() - pause_time));
        bPaused = false;
    }
}
