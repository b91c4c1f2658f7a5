// Performance overlays: the profiler view, the metrics overlay and the FPS
// metric the frame driver feeds. So far only the FPS record and the entry
// points the engine calls are here; the overlays come with the UI.
#pragma once

#include "utilTypes.h"

#define TARN_PERF_FPS_HISTORY 128

// The FPS record. The frame driver writes the ring and the rates; the frame
// render writes the swap time of the slot the ring index points at.
struct TarnPerfState {
    int fps_history_index;                      // entries written; slot = index % 128
    u32 fps_history[TARN_PERF_FPS_HISTORY][2];  // frame ms, buffer-swap ms
    float fps;                                  // refreshed about once a second
    float ms_per_frame;
};
extern TarnPerfState tarn_perf_state;

// Per-frame upkeep of the overlays. Does nothing until the overlays land.
void tarnPerfOncePerFrame();
// Shows or hides the metrics overlay. Does nothing until the overlays land.
void tarnMetricsShow(bool show);
// Shows or hides the graph of the metric called name. Does nothing until the
// overlays land.
void tarnMetricsShowGraph(const char* name, bool show);
// Tells the FPS metric whether automatic vsync runs (a third line) and whether
// vsync is on. Does nothing until the overlays land.
void tarnFPSMetricUpdateAutoVsync(bool active, bool vsync_on);
