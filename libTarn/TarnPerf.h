// Performance overlays: the profiler view of the perf-timer tree (F11 opens,
// pauses and closes it; each pause writes a snapshot file), the metrics
// overlay (value boxes of the registered metrics at the top right, their
// graphs at the bottom right) and the FPS metric the frame driver feeds. The
// frame driver calls tarnPerfOncePerFrame after the UI's per-frame step. Main
// thread only.
#pragma once

#include "utilTypes.h"

#define TARN_PERF_FPS_HISTORY 128

// The overlays' switches and the FPS record. The frame driver writes the ring
// and the rates; the frame render writes the swap time of the slot the ring
// index points at.
struct TarnPerfState {
    bool profiler_shown;
    bool profiler_paused;
    bool metrics_shown;
    bool fps_this_frame;                        // the FPS box is drawn this frame only
    bool fps_graph;                             // the FPS metric's graph flag
    int fps_history_index;                      // entries written; slot = index % 128
    u32 fps_history[TARN_PERF_FPS_HISTORY][2];  // frame ms, buffer-swap ms
    float fps;                                  // refreshed about once a second
    float ms_per_frame;
};
extern TarnPerfState tarn_perf_state;

// Per-frame step: F11 (unless key binds are off), the screen camera, the
// profiler view and the metrics overlay while shown; leaves the current camera
// invalid, so the frame's owner sets its own afterwards.
void tarnPerfOncePerFrame();
// The F11 action: hidden -> shown and paused (F11) or running (Shift+F11);
// running -> hidden (F11) or paused (Shift); paused -> running (F11) or hidden
// (Shift). Every pause removes the timers' overhead from the last frame and
// writes a snapshot; hiding lets the timer history run again.
void tarnPerfProfilerToggle();
// Draws the profiler view: one row per timer entry that ran in the last 64
// frames, children only under expanded rows; a left click on a row expands or
// collapses it, a middle click its parent.
void tarnPerfRun();
// Writes the last completed frame's timer report to
// "./perf/perf_<local time>.txt" (blanks and colons as "_"), making the folder.
// A file that cannot be opened is skipped silently.
void tarfPerfSavePerfSnapshot();
// Shows or hides the profiler view.
void tarnPerfShow(bool show);
// Shows or hides the metrics overlay.
void tarnMetricsShow(bool show);
// Sets the graph flag of the last registered metric called name (exact);
// showing also shows the metrics overlay. An unknown name is a failed check
// ("Metric %s not found"). name must not be null.
void tarnMetricsShowGraph(const char* name, bool show);
// Sets the FPS graph flag; showing also shows the metrics overlay.
void tarnFPSGraphShow(bool show);
// Shows the FPS box for the current frame only.
void tarnMetricsShowFPSThisFrame();
// Tells the FPS metric whether automatic vsync runs (its box then has a third
// line, "vsync: " 1 or 0 from vsync_on) or not (two lines).
void tarnFPSMetricUpdateAutoVsync(bool active, bool vsync_on);
// Turns the F11 key off for good.
void tarnPerfProfilerDisableKeybinds();
