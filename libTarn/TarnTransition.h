// Screen transitions and the exit animation. A caller queues a transition at a
// depth z; at that depth of the next frame's sprite list the screen drawn so
// far is captured, and from the following frame on a transition function draws
// the captured picture over the new screen (fade, wipe, split, pixelate, logo
// zoom) until it answers finished. The exit animation collapses the last
// picture into a bright line when the program ends. Main thread only.
#pragma once

#include "utilTypes.h"

#include <functional>

struct TarnTexture;

enum TarnTransitionReturn : int {
    TRANSITION_RUNNING = 0,
    TRANSITION_FINISHED = 1,
};

// Draws one frame of a transition: (z, capture, elapsed ms since queued,
// finish_now). finish_now is true while a later transition waits; the built-in
// effects then answer finished after this frame.
typedef std::function<TarnTransitionReturn(float z, TarnTexture* capture, unsigned elapsed_ms, bool finish_now)>
    TarnTransitionFunc;

// One queued transition (heap, value-initialised).
struct TarnTransition {
    float z;
    TarnTexture* capture;  // null until captured
    TarnTransitionFunc func;
    u32 elapsed;  // frame times summed since queued, ms
};

// The queue, in queue order (growable).
extern TarnTransition** tarn_transitions;

// A z that asks for the capture at once (the transition then runs at z 20000).
#define TRANSITION_CAPTURE_NOW 9000009.0f

// Queues func at z. False when special effects or the "transitions" option are
// off, or (in production mode) when a transition at the same z still waits for
// its capture; outside production mode that is a failed check "trans->capture".
bool tarnTransitionQueue(float z, TarnTransitionFunc func);
// Per frame, before anything is drawn: adds the frame time to every queued
// transition; one without capture gets a capture effect at z + 10 in the
// sprite list (or is dropped when special effects are off for good, not just
// paused); one with capture runs its function and is retired (its capture
// freed at the end of the frame) when that answers finished.
void tarnTransitionRender();
// Progress of a transition of duration_ms at elapsed_ms: elapsed / duration,
// at most 1; 1 for a duration of 0.
float tarnTransitionProgress(unsigned elapsed_ms, unsigned duration_ms);
// The alpha (0 .. 255) the fade draws the old picture with at progress t.
int tarnTransitionFadeAlpha(float t);

// The factories: transition functions bound to their arguments.
TarnTransitionFunc tarnTransitionFade(unsigned ms);
// angle in radians: 0 moves the cut towards +x, pi/2 towards +y (down).
TarnTransitionFunc tarnTransitionWipe(unsigned ms, float angle);
// border in camera units of the current camera (times its scale_x now).
TarnTransitionFunc tarnTransitionSplitScreen(unsigned ms, float border);
TarnTransitionFunc tarnTransitionPixelate(unsigned ms);
// logo must outlive the transition.
TarnTransitionFunc tarnTransitionLogoZoom(unsigned ms, TarnTexture* logo);

// The effects: each draws the capture (never null) at z for this frame.
TarnTransitionReturn tarnTransitionFadeFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                            unsigned duration);
TarnTransitionReturn tarnTransitionWipeFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                            unsigned duration, float angle);
TarnTransitionReturn tarnTransitionSplitScreenFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                                   unsigned duration, float border);
TarnTransitionReturn tarnTransitionPixelateFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                                unsigned duration);
TarnTransitionReturn tarnTransitionLogoZoomFunc(float z, TarnTexture* capture, unsigned elapsed, bool finish_now,
                                                unsigned duration, TarnTexture* logo);

// --- Exit animation (TarnTransitionExit.cpp) ---

// What one frame of the exit animation draws.
struct ExitAnimationState {
    TarnTexture* picture;  // the captured last picture
    float t;               // progress: 0 at the start, 1 or more in the last frame
};

// Plays the exit animation (240 ms of frames in a pushed engine state) and
// returns when it is over. Does nothing without special effects or when the
// capture gives no texture.
void tarnAnimateShutdown();
// Runs frames until one with t >= 1 was drawn: each restarts a stopwatch,
// sets state.t from the time so far, calls frame and, when the stopwatch shows
// 15 ms or less, sleeps up to 16 ms.
void exitAnimationRun(ExitAnimationState& state, const std::function<void()>& frame, void (*sleep_ms)(unsigned));
// The rectangle (x0, y0, x1, y1 in pixels of a W x H window), picture
// brightness and white-flash brightness of pass (0 .. 2) at progress t.
void exitAnimationPass(float t, int pass, float W, float H, float rect[4], float* brightness, float* flash);
// The sprite-list effect that draws one frame; data is an ExitAnimationState.
void animateShutdownCallback(void* data);
