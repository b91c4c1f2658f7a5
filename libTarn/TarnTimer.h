// Millisecond stopwatch over SDL's 32-bit tick counter, with pause and resume.
#pragma once

#include "utilTypes.h"

// Source of the current tick count in milliseconds; SDL_GetTicks by default.
typedef u32 (*TarnTimerTickSource)();

class TarnTimer {
public:
    // A stopwatch that was never started counts from SDL's start (start = 0).
    TarnTimer();
    virtual ~TarnTimer();

    // Starts counting from zero now.
    void Start();
    // Same as Start.
    void Reset();
    // Milliseconds since the last Start/Reset, frozen while paused. Differences
    // are taken in unsigned 32-bit arithmetic, so they survive the tick wrap.
    unsigned GetValue() const;
    // Returns the value and restarts from zero. The stopwatch must not be paused.
    unsigned GetValueAndReset();
    // Busy-waits (no sleep) until the value reaches ms.
    void Wait(unsigned ms);
    // Freezes the value; a second Pause keeps the first pause time.
    void Pause();
    // Continues as if the paused time had not passed; nothing when running.
    void Resume();

    // Replaces the tick source for every stopwatch (null restores SDL_GetTicks).
    // Meant for tests that need a controlled clock.
    static void setTickSource(TarnTimerTickSource source);

private:
    u64 start;
    u64 pause_time;
    bool bPaused;
};
