// Performance overlays. The entry points are stand-ins that do nothing until
// the overlays land; the FPS record is real.
#include "TarnPerf.h"

TarnPerfState tarn_perf_state;

void tarnPerfOncePerFrame() {}

void tarnMetricsShow(bool) {}

void tarnMetricsShowGraph(const char*, bool) {}

void tarnFPSMetricUpdateAutoVsync(bool, bool) {}
