// The frame driver and event pump.
#include "TarnFrame.h"

#include "TarnDrawList.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnPerf.h"
#include "TarnSound.h"
#include "TarnState.h"
#include "TarnTimer.h"
#include "TarnUI.h"
#include "utilAssert.h"
#include "utilAsync.h"
#include "utilFile.h"
#include "utilPerf.h"
#include "utilStrSafe.h"
#include "utilSystem.h"

#include <SDL.h>

#include <algorithm>

std::function<void()> tarn_frame_test_hook;

static bool quit_requested;
static TarnTimer frame_timer;
static bool frame_timer_start_pending = true;
static float speed_scale = 1.0f;
static double frame_time_carry;
// Raw milliseconds and frames since the frames-per-second figures were updated.
static int fps_total_ms;
static int fps_frames;

bool tarnShouldQuit() {
    return quit_requested;
}

void tarnNotifyShouldQuit() {
    quit_requested = true;
}

unsigned tarnGetThisFrameTime() {
    return tarn_state.frame.this_frame_time;
}

unsigned tarnGetFrameTimestamp() {
    return tarn_state.frame.frame_timestamp;
}

unsigned tarnGetFrameIndex() {
    return tarn_state.frame.frame_index;
}

// The scale stays within 1/64 .. 64 so the carry arithmetic stays finite.
static void setSpeedScale(float scale) {
    speed_scale = std::min(64.0f, std::max(1.0f / 64, scale));
}

void tarnSpeedScaleInc() {
    setSpeedScale(speed_scale * 1.5f);
}

void tarnSpeedScaleDec() {
    setSpeedScale(speed_scale * 0.6667f);
}

float tarnSpeedScaleGet() {
    return speed_scale;
}

void tarnSetEventHandler(bool (*handler)(SDL_Event*)) {
    tarnStateInit();
    tarn_state.frame.event_handler = handler;
}

void tarnSetFrameEndHandler(void (*handler)()) {
    tarnStateInit();
    tarn_state.frame.frame_end_handler = handler;
}

unsigned tarnFrameCapSleepMs(int max_fps, unsigned elapsed_ms) {
    if (max_fps <= 1)
        return 0;
    unsigned target = (unsigned)(1000 / max_fps);
    return elapsed_ms < target ? target - elapsed_ms : 0;
}

static void showFpsInTitle() {
    char title[256];
    sprintf_s(title, "%s %1.2f fps", g_window_title, tarn_perf_state.fps);
    if (isDebuggerPresent())
        strcatf_s(title, " %1.1f mspf", tarn_perf_state.ms_per_frame);
    if (screen)
        SDL_SetWindowTitle(screen, title);
}

// Adds a raw frame time to the rate figures (refreshed once more than a second
// has been summed) and to the frame-time ring.
static void recordFrameTime(unsigned ms) {
    fps_total_ms += (int)ms;
    fps_frames += 1;
    if (fps_total_ms > 1000) {
        tarn_perf_state.fps = (float)fps_frames * 1000 / (float)fps_total_ms;
        tarn_perf_state.ms_per_frame = (float)fps_total_ms / (float)fps_frames;
        fps_total_ms = fps_frames = 0;
        if (g_window_title_fps == 1)
            showFpsInTitle();
    }
    int& index = tarn_perf_state.fps_history_index;
    tarn_perf_state.fps_history[index % TARN_PERF_FPS_HISTORY][0] = ms;
    index += 1;
    tarn_perf_state.fps_history[index % TARN_PERF_FPS_HISTORY][1] = 0;
}

// Measures the frame: returns the scaled milliseconds and yields the raw ones.
// The part of a scaled millisecond not handed out is carried to the next frame.
static unsigned computeFrameTime(unsigned* raw_out) {
    if (frame_timer_start_pending) {
        frame_timer_start_pending = false;
        frame_timer.Start();
    }
    unsigned raw = frame_timer.GetValueAndReset();
    recordFrameTime(raw);
    double x = raw + frame_time_carry;
    unsigned scaled = (unsigned)(x * speed_scale);
    frame_time_carry = x - scaled / (double)speed_scale;
    tarn_state.frame.frame_timestamp += scaled;
    *raw_out = raw;
    return scaled;
}

static bool isQuitEvent(const SDL_Event& event) {
    return event.type == SDL_QUIT || (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

static void dispatchEvent(SDL_Event* event) {
    bool handled = false;
    if (isQuitEvent(*event)) {
        tarnNotifyShouldQuit();
        handled = true;
    }
    if (!handled)
        handled = tarnInputFilterEvent(event);
    if (!handled)
        handled = tarnGraphicsHandleEvent(event);
    if (!handled)
        tarnInputSetFrameEvents(event);
    if (!handled && tarn_state.frame.event_handler)
        handled = tarn_state.frame.event_handler(event);
    if (!handled)
        tarnInputHandleEvent(event);
}

void tarnPumpEvents(unsigned elapsed_ms) {
    asyncPumpEvents(elapsed_ms);
    tarnInputFixFrameKeys();
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PollEvent(&event))
        dispatchEvent(&event);
    tarnInputDoKeyRepeat();
}

void tarnOncePerFrame() {
    AutoTimer timer("tarnOncePerFrame");
    checkReloadCallbacks();
    if (g_per_frame_sleep > 0)
        utilSleep((unsigned)g_per_frame_sleep);
    unsigned cap_sleep = tarnFrameCapSleepMs(g_max_fps, frame_timer.GetValue());
    if (cap_sleep)
        utilSleep(cap_sleep);

    unsigned raw = 0;
    tarn_state.frame.this_frame_time = computeFrameTime(&raw);
    // A stall of more than a second counts in full towards the time stamp and
    // the rates, but the frame itself gets only the few ms since.
    if (raw > 1000)
        tarn_state.frame.this_frame_time = computeFrameTime(&raw);
    tarn_state.frame.raw_frame_time = raw;
    tarn_state.frame.frame_index += 1;
    if (tarn_state.input.steal_key_frames != 0)
        tarn_state.input.steal_key_frames -= 1;

    if (tarn_frame_test_hook)
        tarn_frame_test_hook();
    tarnPumpEvents(tarn_state.frame.this_frame_time);

    tarnInputOncePerFrame();
    tarnSoundOncePerFrame();
    tarnUIOncePerFrame();
    tarnPerfOncePerFrame();
    tarnGraphicsOncePerFrame(raw);
    materialUpdateAll(tarn_state.frame.this_frame_time);
}
