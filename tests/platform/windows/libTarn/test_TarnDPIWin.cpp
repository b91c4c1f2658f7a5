// DPI awareness on Windows: the awareness chain over an injected table of
// system calls, the real chain, and WM_DPICHANGED sent to the subclassed
// engine window (the window follows the new scale only when its size is
// DPI-scaled; the size the system suggests is never taken).
#include "TarnDPIWin.h"
#include "TarnGraphics.h"
#include "TarnGraphicsNative.h"
#include "TarnSettings.h"
#include "TarnWindowHookWin.h"
#include "testSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the fake system calls answer, and the calls they saw.
struct FakeAnswers {
    bool process_context;
    bool thread_context;
    HRESULT shcore;
    bool aware;
};
FakeAnswers g_answers;
std::vector<std::string> g_calls;

BOOL WINAPI fakeProcessContext(DPI_AWARENESS_CONTEXT context) {
    g_calls.push_back(context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ? "process-context" : "bad context");
    return g_answers.process_context;
}
DPI_AWARENESS_CONTEXT WINAPI fakeThreadContext(DPI_AWARENESS_CONTEXT context) {
    g_calls.push_back(context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ? "thread-context" : "bad context");
    return g_answers.thread_context ? DPI_AWARENESS_CONTEXT_UNAWARE : nullptr;
}
HRESULT WINAPI fakeShcore(int awareness) {
    g_calls.push_back(awareness == 2 ? "shcore" : "bad awareness");
    return g_answers.shcore;
}
BOOL WINAPI fakeAware() {
    g_calls.push_back("aware");
    return g_answers.aware;
}

struct ChainCase {
    const char* name;
    bool with_context, with_shcore, with_aware;
    FakeAnswers answers;
    int expected_step;
    std::vector<std::string> expected_calls;
};

TEST(DPIAwareness, ChainTable) {
    const ChainCase cases[] = {
        {"the process context is taken", true, true, true, {true, true, S_OK, true}, 1, {"process-context"}},
        // A thread that became aware is no process-wide change: Shcore follows.
        {"a thread change alone is no success",
         true,
         true,
         true,
         {false, true, S_OK, true},
         2,
         {"process-context", "thread-context", "shcore"}},
        // wine 8: the context calls fail, Shcore answers E_ACCESSDENIED.
        {"wine's pattern ends in SetProcessDPIAware",
         true,
         true,
         true,
         {false, false, E_ACCESSDENIED, true},
         3,
         {"process-context", "thread-context", "shcore", "aware"}},
        {"missing calls are failed steps", false, false, true, {false, false, S_OK, true}, 3, {"aware"}},
        {"without the newer calls Shcore is asked", false, true, true, {false, false, S_OK, true}, 2, {"shcore"}},
        {"every step fails",
         true,
         true,
         true,
         {false, false, E_FAIL, false},
         0,
         {"process-context", "thread-context", "shcore", "aware"}},
        {"nothing exists", false, false, false, {}, 0, {}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        DPIAwarenessCalls calls = {};
        if (c.with_context) {
            calls.set_process_context = fakeProcessContext;
            calls.set_thread_context = fakeThreadContext;
        }
        if (c.with_shcore)
            calls.set_process_awareness = fakeShcore;
        if (c.with_aware)
            calls.set_process_aware = fakeAware;
        g_answers = c.answers;
        g_calls.clear();
        EXPECT_EQ(dpiAwarenessChain(calls), c.expected_step);
        EXPECT_EQ(g_calls, c.expected_calls);
    }
}

TEST(DPIAwareness, MissingShcoreIsReported) {
    DPIAwarenessCalls calls = {};
    EXPECT_FALSE(setProcessDPIAwarenessShcore(calls));
    EXPECT_EQ(lastConsoleLine(), "Shcore.dll failed to load\n");
}

TEST(DPIAwareness, RealChainMakesTheProcessAware) {
    int step = dpiAwarenessChain(*dpiAwarenessSystemCalls());
    // wine 8 refuses the per-monitor calls (error 87, E_ACCESSDENIED): only
    // SetProcessDPIAware succeeds there. Windows 10 takes the first step.
    if (runningUnderWine())
        EXPECT_EQ(step, 3);
    else
        EXPECT_GE(step, 1);
    makeProcessDPIAware();
    EXPECT_TRUE(IsProcessDPIAware());
    float x = 0, y = 0;
    tarnGraphicsForgetDetectedDPIScale();
    tarnGraphicsGetDetectedDPIScale(&x, &y);
    EXPECT_GT(x, 0);
    EXPECT_GT(y, 0);
    // wine reports 96 DPI, whatever the X server's size.
    if (runningUnderWine()) {
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(y, 1.0f);
    }
}

// The engine window for these tests: a plain SDL window made the engine's
// screen, subclassed as the window creation does it.
class DPIWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("dpi", 50, 50, 200, 100, SDL_WINDOW_RESIZABLE);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        hwnd = (HWND)tarnGraphicsNativeWindowId(window);
        ASSERT_NE(hwnd, nullptr);
        tarnGraphicsNativeWindowCreated(window);
        screen = window;
    }
    static void TearDownTestSuite() {
        screen = nullptr;
        tarnGraphicsNativeWindowClosing(window);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override { saved = *tarn_settings; }
    void TearDown() override { *tarn_settings = saved; }

    // Sends WM_DPICHANGED as the system does, with a suggested rectangle that
    // must never be taken.
    static void sendDPIChanged(int dpi_x, int dpi_y) {
        RECT suggested = {0, 0, 37, 23};
        SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(dpi_x, dpi_y), (LPARAM)&suggested);
    }

    static SDL_Window* window;
    static HWND hwnd;
    TarnSettings saved;
};
SDL_Window* DPIWindow::window;
HWND DPIWindow::hwnd;

struct DPIChangeCase {
    const char* name;
    int no_high_dpi;
    float custom;
    int fullscreen;
    bool scaled;
    int dpi_x, dpi_y;
    int w, h;  // the window's size afterwards
};

TEST_F(DPIWindow, ResizesByTheNewScaleOnlyWhenScaled) {
    const DPIChangeCase cases[] = {
        {"windowed and scaled: 96 to 144 DPI", 0, 0, 0, true, 144, 144, 300, 150},
        {"each axis by its own scale", 0, 0, 0, true, 192, 96, 400, 100},
        {"no_high_dpi keeps the size", 1, 0, 0, true, 144, 144, 200, 100},
        {"custom_dpi_scale keeps the size", 0, 2, 0, true, 144, 144, 200, 100},
        {"full screen keeps the size", 0, 0, 2, true, 144, 144, 200, 100},
        {"an unscaled size stays", 0, 0, 0, false, 144, 144, 200, 100},
    };
    for (const DPIChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from 96 DPI and 200 x 100.
        tarn_settings->no_high_dpi = 0;
        tarn_settings->custom_dpi_scale = 0;
        tarn_settings->fullscreen = 0;
        scale_initial_resolution = false;
        sendDPIChanged(96, 96);
        tarnGraphicsResizeWindow(200, 100);
        ASSERT_EQ(screen_x_physical, 200);
        ASSERT_EQ(screen_y_physical, 100);

        tarn_settings->no_high_dpi = c.no_high_dpi;
        tarn_settings->custom_dpi_scale = c.custom;
        tarn_settings->fullscreen = c.fullscreen;
        scale_initial_resolution = c.scaled;
        sendDPIChanged(c.dpi_x, c.dpi_y);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(screen_x_physical, c.w);
        EXPECT_EQ(screen_y_physical, c.h);
        // The new DPI is the detected scale in every case.
        float x = 0, y = 0;
        tarnGraphicsGetDetectedDPIScale(&x, &y);
        EXPECT_EQ(x, c.dpi_x / 96.0f);
        EXPECT_EQ(y, c.dpi_y / 96.0f);
    }
}

TEST_F(DPIWindow, OtherMessagesAreNotTheDPIHandlers) {
    EXPECT_EQ(tarnGraphicsHandleDPIChanged(WM_CLOSE, 0, 0), -1);
    EXPECT_EQ(tarnGraphicsHandleDPIChanged(WM_DPICHANGED, MAKEWPARAM(120, 120), 0), 0);
    float x = 0, y = 0;
    tarnGraphicsGetDetectedDPIScale(&x, &y);
    EXPECT_EQ(x, 1.25f);
    // A zero DPI is no scale: the last one stays.
    EXPECT_EQ(tarnGraphicsHandleDPIChanged(WM_DPICHANGED, MAKEWPARAM(0, 0), 0), 0);
    tarnGraphicsGetDetectedDPIScale(&x, &y);
    EXPECT_EQ(x, 1.25f);
}

}  // namespace
