// Between the capture's shared part (ScreenReaderCapture.cpp) and its
// platform bodies (ScreenReaderCaptureLinux.cpp on Linux,
// platform/windows/app/ScreenReaderCaptureWin.cpp on Windows). Main thread
// only.
#pragma once

#include "ScreenReaderCapture.h"

// Indices into window_info.
enum { WI_LEFT, WI_TOP, WI_BOTTOM, WI_RIGHT };

// Records status as the last status; returns false.
bool captureFail(CaptureStatus status);
// Records success as the last status.
void captureSucceeded();
// Drops the target as a new target query begins.
void captureTargetForget();
// setCaptureWindow found the pointer over no window: records
// CAPTURE_NO_POINTED, which the captures also give until a target is found;
// returns false.
bool captureFailNothingPointed();
// Records why there is no target (CAPTURE_NO_WINDOW or CAPTURE_NO_POINTED);
// returns false.
bool captureFailNoTarget();

// The spare buffer of w by h words that a whole capture is converted into;
// its contents are undefined.
u32* captureSpareBuffer(int w, int h);
// The spare buffer, now holding a whole capture of w by h, becomes the
// capture buffer (the version counts it); the old buffer becomes the spare.
void captureInstallWhole(int w, int h);

// Platform: a new buffer of words 32-bit words that free releases, aligned as
// the platform's conversion wants it; never null (check).
u32* captureAllocWords(size_t words);

// Platform: grabs w by h pixels (both positive) at screen (sx, sy) of the
// target into out (w by h words, bottom-up rows, words 0xF0RRGGBB). False with
// the status set when there is no target, it is gone or the grab failed; out
// then holds no capture.
bool captureGrabInto(int sx, int sy, int w, int h, u32* out);

// What a pipelined whole capture did.
enum Pipelined {
    PIPE_UNUSED,    // not tried: the caller updates the geometry itself
    PIPE_GEOMETRY,  // the geometry is updated, but the capture is still to do
    PIPE_DONE,      // captured
    PIPE_FAILED,    // failed; the status says why
};

// Platform: a whole-window capture with its geometry update in one round
// trip, tried when a rectangle of want_w by want_h covers the capture size.
// A platform without one returns PIPE_UNUSED.
Pipelined capturePipelinedWhole(s64 want_w, s64 want_h);
