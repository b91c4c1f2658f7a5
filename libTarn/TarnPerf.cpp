// Performance overlays: the profiler view, its snapshots, the metrics overlay
// and the FPS metric.
#include "TarnPerf.h"

#include "TarnCamera.h"
#include "TarnFont.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnPrimitives.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"
#include "utilPerf.h"
#include "utilStrSafe.h"

#include <SDL_keycode.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

TarnPerfState tarn_perf_state;

namespace {

float vsync_value;
bool always_shown = true;
bool key_binds_enabled = true;

// Scope names are compared by pointer, so each has one address.
const char* const SCOPE_VALUE_BOX = "showMetric";
const char* const SCOPE_GRAPH = "showMetricGraph";
const char* const SCOPE_PROFILER = "tarnPerfRun";

UtilPerfMetric fps_metric = {
    "fps",
    &always_shown,
    &tarn_perf_state.fps_graph,
    2,
    {{"fps: ", "%.3g", &tarn_perf_state.fps},
     {"ms/f: ", "%2.1f", &tarn_perf_state.ms_per_frame},
     {"vsync: ", "%1.0f", &vsync_value}},
    2,
    TARN_PERF_FPS_HISTORY,
    &tarn_perf_state.fps_history_index,
    &tarn_perf_state.fps_history[0][0],
    50,
    {0x00FF00FF, 0xFFFF00FF},
};
[[maybe_unused]] const int fps_metric_index = utilPerfAddMetric(&fps_metric);

const int ROW_H = 16;
const float ROW_Z = 3000, ROW_TEXT_Z = 3001;
const int ROW_TEXT = (int)0xFFFFFFFF;
const int MAX_RED = (int)0xFF7F7FFF;
const float VALUE_SIZE = 18;
const int VALUE_LINE_H = 18;
const float GRAPH_H = 130;

// White text with a black outline 3 wide.
const TarnFontStyle& overlayStyle() {
    static TarnFontStyle style = [] {
        TarnFontStyle s = tarn_font_default_style;
        tarnFontStyleSetOutline(s, 3, 0x000000FF);
        return s;
    }();
    return style;
}

// ---------------------------------------------------------------------------
// Profiler view

struct EntryFigures {
    int frames;     // history frames with at least one call
    double cycles;  // summed over those frames
    double calls;
    double max_cycles;
};

EntryFigures figuresOf(const AutoTimer::AutoTimerEntry* e) {
    EntryFigures f = {};
    for (const AutoTimer::AutoTimerHistory& h : e->history) {
        if (!h.calls)
            continue;
        f.frames++;
        f.cycles += (double)h.cycles;
        f.calls += h.calls;
        f.max_cycles = std::max(f.max_cycles, (double)h.cycles);
    }
    return f;
}

// Share of the parent's last-frame cycles, in percent; 0 for the top level and
// for a parent without cycles in that frame.
float percentOfParent(const AutoTimer::AutoTimerEntry* e, int last) {
    const AutoTimer::AutoTimerEntry* parent = e->parentEntry;
    if (!parent || parent == &AutoTimer::root || parent->history[last].cycles == 0)
        return 0;
    return 100.0f * (float)e->history[last].cycles / (float)parent->history[last].cycles;
}

void rowText(TarnFont* font, float x, float y, int colour, const char* text) {
    font->DrawSizedColor(&overlayStyle(), x, y, ROW_TEXT_Z, 16.5f, 22, colour, text);
}

void rowTextRight(TarnFont* font, float x, float y, int box_w, const char* text) {
    font->DrawAlignedSized(&overlayStyle(), x, y, ROW_TEXT_Z, 16.5f, 22, FONT_ALIGN_RIGHT, box_w, ROW_H, text);
}

// Draws one entry's row at *y (moving it down); returns whether its children
// are to be shown.
bool profilerRow(AutoTimer::AutoTimerEntry* e, int depth, int* y, float view_w) {
    int last = (AutoTimer::history_index + AutoTimer::HISTORY_FRAMES - 1) % AutoTimer::HISTORY_FRAMES;
    EntryFigures f = figuresOf(e);
    if (f.frames == 0)
        return false;
    int w = (int)view_w;
    bool highlight = false;
    if (tarnMouseClick(0, *y, w, ROW_H, 1, nullptr, nullptr)) {
        e->expanded = !e->expanded;
        highlight = true;
    } else if (tarnMouseClick(0, *y, w, ROW_H, 2, nullptr, nullptr)) {
        if (e->parentEntry)
            e->parentEntry->expanded = !e->parentEntry->expanded;
        highlight = true;
    }
    if (tarnMouseOver(0, *y, w, ROW_H, nullptr, nullptr))
        highlight = true;
    u32 top = highlight ? 0x000064DC : 0x000000DC;
    u32 bottom = highlight ? 0x404064DC : 0x404040DC;
    if (TarnTiles)
        TarnTiles->DrawStretched4Color(0, (float)*y, ROW_Z, view_w, ROW_H, 1, 0, top, top, bottom, bottom, -1e20f);

    TarnFont* font = tarnDefaultFont();
    float ty = (float)*y, d10 = (float)depth * 10;
    char text[96];
    if (e->childEntry)
        rowText(font, d10 - 10, ty, ROW_TEXT, e->expanded ? "-" : "+");
    snprintf(text, sizeof(text), "%3.0f", percentOfParent(e, last));
    rowTextRight(font, d10 + 2, ty, 20, text);
    rowText(font, d10 + 27, ty, ROW_TEXT, e->name);
    snprintf(text, sizeof(text), "%lld", (long long)e->history[last].cycles);
    rowTextRight(font, 300, ty, 96, text);
    snprintf(text, sizeof(text), "(%5d)", (int)e->history[last].calls);
    rowText(font, 400, ty, ROW_TEXT, text);
    rowText(font, 450, ty, ROW_TEXT, "Avg:");
    double avg = f.cycles / f.frames;
    snprintf(text, sizeof(text), "%.0f", avg);
    rowTextRight(font, 475, ty, 111, text);
    snprintf(text, sizeof(text), "(%1.1f)", f.calls / f.frames);
    rowText(font, 590, ty, ROW_TEXT, text);
    snprintf(text, sizeof(text), "Max:%12.0f", f.max_cycles);
    rowText(font, 650, ty, 0.25 * f.max_cycles > avg ? MAX_RED : ROW_TEXT, text);
    *y += ROW_H;
    return e->expanded;
}

void profilerBranch(AutoTimer::AutoTimerEntry* first, int depth, int* y, float view_w) {
    for (AutoTimer::AutoTimerEntry* e = first; e; e = e->next) {
        if (profilerRow(e, depth, y, view_w))
            profilerBranch(e->childEntry, depth + 1, y, view_w);
    }
}

void pauseAndSnapshot() {
    tarn_perf_state.profiler_paused = true;
    AutoTimer::autoTimerRemoveTimerBloat();
    tarfPerfSavePerfSnapshot();
}

void hideProfiler() {
    tarn_perf_state.profiler_shown = false;
    tarn_perf_state.profiler_paused = false;
    AutoTimer::paused = false;
}

// ---------------------------------------------------------------------------
// Metrics overlay

float labelWidth(TarnFont* font, const char* label) {
    return font->GetStringWidth(&overlayStyle(), VALUE_SIZE, label);
}

void valueBox(UtilPerfMetric* m, float* top, float view_right) {
    AutoTimer timer(SCOPE_VALUE_BOX);
    TarnFont* font = tarnDefaultFont();
    float x = (float)(int)(view_right - 44);
    float box_top = *top;
    *top += 2;
    float widest = 0;
    for (int i = 0; i < m->value_count; i++) {
        const UtilPerfMetricValue& v = m->values[i];
        float lw = labelWidth(font, v.label);
        widest = std::max(widest, lw);
        char text[64];
        snprintf(text, sizeof(text), v.format, (double)*v.value);
        font->DrawSized(&overlayStyle(), x - lw, *top, 10001, VALUE_SIZE, VALUE_SIZE, v.label);
        font->DrawSized(&overlayStyle(), x, *top, 10001, VALUE_SIZE, VALUE_SIZE, text);
        *top += VALUE_LINE_H;
    }
    *top += 2;
    int bx = (int)(x - widest - 4), bw = (int)(widest + 48), bh = (int)(*top - box_top);
    bool clicked = false, hover = false;
    if (m->graph_shown) {
        clicked = tarnMouseClick(bx, (int)box_top, bw, bh, 1, nullptr, nullptr);
        if (clicked)
            *m->graph_shown = !*m->graph_shown;
        else
            hover = tarnMouseOver(bx, (int)box_top, bw, bh, nullptr, nullptr);
    }
    drawRect(x - widest - 4, box_top, x + 44, *top, 10000, hover ? 0x000000C0 : 0x00000080);
}

// The value of graph line j at sample k: what line j's bar stands on is the
// last other line whose value is below (an equal value counts when that line
// comes first), else 0.
long long graphLower(const u32* sample, int lines, int j) {
    long long lower = 0;
    for (int o = 0; o < lines; o++) {
        if (o == j)
            continue;
        if (sample[o] < sample[j] || (sample[o] == sample[j] && o < j))
            lower = sample[o];
    }
    return lower;
}

void graph(UtilPerfMetric* m, float* bottom, float* graph_z, float view_right) {
    AutoTimer timer(SCOPE_GRAPH);
    int S = m->graph_samples;
    float x = (float)(int)(view_right - (float)(4 * S - 4));
    drawRect(x, *bottom - GRAPH_H, x + (float)(4 * S - 4), *bottom, *graph_z, 0x00000080);
    *graph_z += 1;
    *bottom -= 1;
    long long full = m->graph_max ? m->graph_max : 1;
    int newest = ((*m->graph_index % S) + S) % S;
    for (int k = 0; k < S - 1; k++) {
        const u32* sample = m->graph_data + (size_t)((newest + 1 + k) % S) * (size_t)m->graph_lines;
        float cx = x + 1 + 4 * (float)k;
        for (int j = 0; j < m->graph_lines; j++) {
            long long top = (long long)sample[j] * 128 / full;
            long long low = graphLower(sample, m->graph_lines, j) * 128 / full;
            if (top != low)
                drawRect(cx, *bottom - (float)top, cx + 3, *bottom - (float)low, *graph_z + (float)k,
                         (int)m->line_colors[j]);
        }
    }
    *graph_z += (float)(S - 1);
    *bottom -= 129;
}

void metricsOverlay() {
    const TarnCamera2D* cam = tarnCameraGet2D();
    float top = 0, bottom = cam->applied_y1, graph_z = 10000;
    UtilPerfMetric** metrics = util_perf_state;
    for (int i = _arrayGetSize(&metrics) - 1; i >= 0; i--) {
        UtilPerfMetric* m = metrics[i];
        if (!tarn_perf_state.metrics_shown && m != &fps_metric)
            continue;
        if (m->shown && *m->shown) {
            top += 2;
            valueBox(m, &top, cam->applied_x1);
        }
        if (m->graph_shown && *m->graph_shown) {
            graph(m, &bottom, &graph_z, cam->applied_x1);
            bottom -= 2;
        }
    }
    tarn_perf_state.fps_this_frame = false;
}

}  // namespace

void tarnPerfOncePerFrame() {
    if (key_binds_enabled && tarnInputKeyDownHit(SDLK_F11))
        tarnPerfProfilerToggle();
    tarnCameraSet2DScreenDPIAware();
    if (tarn_perf_state.profiler_shown) {
        if (tarn_perf_state.profiler_paused) {
            AutoTimer::paused = true;
        } else {
            AutoTimer::paused = false;
            AutoTimer::autoTimerRemoveTimerBloat();
        }
        tarnPerfRun();
    }
    if (tarn_perf_state.metrics_shown || tarn_perf_state.fps_this_frame)
        metricsOverlay();
    tarnCameraInvalidate(nullptr);
}

void tarnPerfProfilerToggle() {
    TarnPerfState& s = tarn_perf_state;
    bool shift = tarnInputKeyDown(TARN_KEY_SHIFT);
    if (!s.profiler_shown) {
        s.profiler_shown = true;
        s.profiler_paused = false;
        if (!shift)
            pauseAndSnapshot();
    } else if (!s.profiler_paused) {
        if (shift)
            pauseAndSnapshot();
        else
            hideProfiler();
    } else if (shift) {
        hideProfiler();
    } else {
        s.profiler_paused = false;
    }
}

void tarnPerfRun() {
    AutoTimer timer(SCOPE_PROFILER);
    int y = 0;
    const TarnCamera2D* cam = tarnCameraGet2D();
    profilerBranch(AutoTimer::root.childEntry, 1, &y, cam->applied_x1 - cam->applied_x0);
}

void tarfPerfSavePerfSnapshot() {
    char when[260];
    time_t now = time(nullptr);
    ctime_s(when, sizeof(when), &now);
    char path[260];
    sprintf_s(path, "./perf/perf_%s.txt", when);
    // Blanks and colons become "_"; the line break ctime ends with goes.
    char* out = path;
    for (const char* in = path; *in; in++) {
        if (*in == '\r' || *in == '\n')
            continue;
        *out++ = *in == ' ' || *in == ':' ? '_' : *in;
    }
    *out = 0;
    makeDirsForFile(path);
    FILE* file = fopen(path, "wt");
    if (!file)
        return;
    AutoTimer::consolePrintLastFrameTimers(file);
    fclose(file);
}

void tarnPerfShow(bool show) {
    tarn_perf_state.profiler_shown = show;
}

void tarnMetricsShow(bool show) {
    tarn_perf_state.metrics_shown = show;
}

void tarnMetricsShowGraph(const char* name, bool show) {
    UtilPerfMetric** metrics = util_perf_state;
    for (int i = _arrayGetSize(&metrics) - 1; i >= 0; i--) {
        if (strcmp(metrics[i]->name, name) != 0)
            continue;
        if (metrics[i]->graph_shown)
            *metrics[i]->graph_shown = show;
        if (show)
            tarn_perf_state.metrics_shown = true;
        return;
    }
    assertf_util(false, "Metric %s not found", name);
}

void tarnFPSGraphShow(bool show) {
    tarn_perf_state.fps_graph = show;
    if (show)
        tarn_perf_state.metrics_shown = true;
}

void tarnMetricsShowFPSThisFrame() {
    tarn_perf_state.fps_this_frame = true;
}

void tarnFPSMetricUpdateAutoVsync(bool active, bool vsync_on) {
    fps_metric.value_count = active ? 3 : 2;
    if (active)
        vsync_value = vsync_on ? 1.0f : 0.0f;
}

void tarnPerfProfilerDisableKeybinds() {
    key_binds_enabled = false;
}
