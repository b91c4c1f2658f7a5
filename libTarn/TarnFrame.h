// The frame driver and event pump: every loop that shows frames begins each
// frame with tarnOncePerFrame, which sleeps for the frame options, measures the
// frame time (with a speed scale), keeps the frames-per-second figures, runs
// the main-thread callbacks and the SDL events through the engine's handlers
// and the per-frame upkeep. It also holds the quit flag. Main thread only.
#pragma once

union SDL_Event;

#include <functional>

// Begins a frame: option sleeps and the max_fps cap, the frame time, the event
// pump, then the per-frame upkeep of input, sound, UI, perf, graphics and
// materials.
void tarnOncePerFrame();
// Runs the main-thread callbacks (timeouts advanced by elapsed_ms), then reads
// every pending SDL event and hands it to the engine's handlers in turn until
// one consumes it (quit and window close first, then input filter, graphics,
// the frame-event record, the state's event handler, input).
void tarnPumpEvents(unsigned elapsed_ms);
// Whether quitting was requested.
bool tarnShouldQuit();
// Requests quitting; the request is never withdrawn.
void tarnNotifyShouldQuit();
// Scaled milliseconds of the current frame.
unsigned tarnGetThisFrameTime();
// Sum of all scaled frame times in ms (wraps at 2^32).
unsigned tarnGetFrameTimestamp();
// Frames begun.
unsigned tarnGetFrameIndex();
// Frame time runs 1.5 times faster (at most 64 times the raw time).
void tarnSpeedScaleInc();
// Frame time runs at 0.6667 of its speed (at least 1/64 of the raw time).
void tarnSpeedScaleDec();
// The factor from raw to scaled frame time (1 at start).
float tarnSpeedScaleGet();
// Installs an extra event handler in the current engine state (null removes
// it); it returns true when it consumed the event.
void tarnSetEventHandler(bool (*handler)(SDL_Event*));
// Installs a handler in the current engine state (null removes it) that
// tarnRenderFrame runs first, before anything is drawn: a caller that lets
// other code open things for one frame (a script's scroll areas) closes what
// was left open there. A state push starts without one; a pop brings the
// saved one back.
void tarnSetFrameEndHandler(void (*handler)());
// Milliseconds the max_fps cap sleeps when elapsed_ms passed since the last
// frame began: 0 for max_fps 0 or 1 (no cap) or a frame already long enough.
unsigned tarnFrameCapSleepMs(int max_fps, unsigned elapsed_ms);
// Test seam: when set, called at the start of every frame's event pump
// (before SDL's events are read), so a test can push events into loops that
// run their own frames. Null in the program.
extern std::function<void()> tarn_frame_test_hook;
