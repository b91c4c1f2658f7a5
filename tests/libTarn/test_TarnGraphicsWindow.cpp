// The engine window: the window rectangle for every mode change, the DPI
// scale, automatic vsync over a swap-interval stand-in, and a real window on
// the X server (placement, title, X11 id, full screen and back through
// Alt+Enter, window icons). The X server has no window manager, so the checks
// read the engine's globals rather than the X geometry.
#include "testPaths.h"
#include "TarnGraphics.h"

#include "TarnCamera.h"
#include "TarnFrame.h"
#include "TarnGraphicsNative.h"
#include "TarnImageHandler.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilStrSafe.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int U = (int)SDL_WINDOWPOS_UNDEFINED;
const int WINDOWED = SDL_WINDOW_RESIZABLE;
const int FULL = SDL_WINDOW_FULLSCREEN_DESKTOP;

struct RectCase {
    const char* name;
    TarnWindowRectRequest request;
    TarnWindowRect expected;
};

TEST(WindowRect, GeometryTable) {
    const RectCase cases[] = {
        {"placement 2 on 1920x1080",
         {true, {0, 0, 1920, 1080}, false, 300, 350, true, 1, 1, WINDOWED, 0, 0, 2},
         {1610, 455, 300, 350, WINDOWED}},
        {"placement 2 on Xvfb 1280x1024",
         {true, {0, 0, 1280, 1024}, false, 300, 350, true, 1, 1, WINDOWED, 0, 0, 2},
         {970, 399, 300, 350, WINDOWED}},
        {"placement 1 leaves y to the system",
         {true, {100, 50, 800, 600}, false, 300, 350, false, 1, 1, WINDOWED, 0, 0, 1},
         {590, U, 300, 350, WINDOWED}},
        {"height 700 on a 700-pixel display",
         {true, {0, 0, 1280, 700}, false, 300, 700, false, 1, 1, WINDOWED, 0, 0, 0},
         {U, U, 300, 620, WINDOWED}},
        {"width above the display",
         {true, {0, 0, 1280, 1024}, false, 2000, 500, false, 1, 1, WINDOWED, 0, 0, 0},
         {U, U, 1280, 500, WINDOWED}},
        {"scaled by DPI",
         {true, {0, 0, 1920, 1080}, false, 300, 350, true, 1.5f, 2.0f, WINDOWED, 0, 0, 0},
         {U, U, 450, 700, WINDOWED}},
        {"not scaled without the flag",
         {true, {0, 0, 1920, 1080}, false, 300, 350, false, 1.5f, 2.0f, WINDOWED, 0, 0, 0},
         {U, U, 300, 350, WINDOWED}},
        {"back from full screen, remembered",
         {true, {0, 0, 1920, 1080}, false, 1920, 1080, true, 2, 2, FULL, 640, 480, 0},
         {U, U, 640, 480, WINDOWED}},
        {"back from full screen, nothing remembered",
         {true, {0, 0, 1920, 1080}, false, 1920, 1080, true, 2, 2, FULL, 0, 0, 0},
         {U, U, 1024, 768, WINDOWED}},
        {"back from full screen, width remembered",
         {true, {0, 0, 1920, 1080}, false, 1920, 1080, false, 1, 1, FULL, 800, 0, 0},
         {U, U, 800, 768, WINDOWED}},
        {"back from full screen, clamped",
         {true, {0, 0, 1280, 700}, false, 0, 0, false, 1, 1, FULL, 0, 0, 0},
         {U, U, 1024, 620, WINDOWED}},
        {"full screen takes the display",
         {true, {0, 0, 1920, 1080}, true, 300, 350, true, 1, 1, WINDOWED, 0, 0, 0},
         {U, U, 1920, 1080, FULL}},
        {"bounds unknown, windowed unclamped",
         {false, {0, 0, 0, 0}, false, 3000, 2000, false, 1, 1, WINDOWED, 0, 0, 2},
         {U, U, 3000, 2000, WINDOWED}},
        {"bounds unknown, full screen",
         {false, {0, 0, 0, 0}, true, 300, 350, false, 1, 1, WINDOWED, 0, 0, 0},
         {U, U, 1024, 768, FULL}},
    };
    for (const RectCase& c : cases) {
        TarnWindowRect r = tarnGraphicsComputeWindowRect(c.request);
        EXPECT_EQ(r.x, c.expected.x) << c.name;
        EXPECT_EQ(r.y, c.expected.y) << c.name;
        EXPECT_EQ(r.w, c.expected.w) << c.name;
        EXPECT_EQ(r.h, c.expected.h) << c.name;
        EXPECT_EQ(r.flags, c.expected.flags) << c.name;
    }
}

struct SettingsScope {
    TarnSettings saved = *tarn_settings;
    ~SettingsScope() { *tarn_settings = saved; }
};

TEST(WindowDpi, ScaleTable) {
    SettingsScope scope;
    struct Case {
        int fullscreen, no_high_dpi;
        float custom;
        float expected;
        // clang-format off
    } cases[] = {
        {0, 0, 0, 1},        {2, 0, 0, 1},           {0, 0, 2, 2},           {2, 0, 1.5f, 1.5f},
        {1, 0, 2, 1},        {0, 1, 2, 1},           {0, 0, NAN, 1},         {0, 0, -2, 1},
        {0, 0, INFINITY, 1}, {0, 0, -INFINITY, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        tarn_settings->fullscreen = c.fullscreen;
        tarn_settings->no_high_dpi = c.no_high_dpi;
        tarn_settings->custom_dpi_scale = c.custom;
        EXPECT_EQ(tarnGraphicsDPIScaleX(), c.expected) << c.fullscreen << " " << c.no_high_dpi << " " << c.custom;
        EXPECT_EQ(tarnGraphicsDPIScaleY(), c.expected) << c.fullscreen << " " << c.no_high_dpi << " " << c.custom;
    }
}

TEST(WindowDpi, DpiAwareCameraCoversTheWindowInScaledUnits) {
    SettingsScope scope;
    tarn_settings->fullscreen = 0;
    tarn_settings->no_high_dpi = 0;
    tarn_settings->custom_dpi_scale = 2;
    tarn_settings->safe_area = 1;
    screen_x_physical = 600;
    screen_y_physical = 400;
    tarnCameraSet2DScreenDPIAware();
    TarnCamera2D* camera = tarnCameraGet2D();
    EXPECT_EQ(camera->x1 - camera->x0, 300);
    EXPECT_EQ(camera->y1 - camera->y0, 200);
    tarn_settings->no_high_dpi = 1;
    tarnCameraSet2DScreenDPIAware();
    EXPECT_EQ(tarnCameraGet2D()->x1, 600);
}

// Automatic vsync with the swap interval recorded instead of given to a driver.
std::vector<int> swap_intervals;
int recordSwapInterval(int interval) {
    swap_intervals.push_back(interval);
    return 0;
}

class AutoVsync : public ::testing::Test {
protected:
    SettingsScope scope;
    void SetUp() override { restart(); }
    // Starts from vsync off, applied, with automatic vsync counting afresh.
    void restart() {
        tarn_set_swap_interval = recordSwapInterval;
        tarn_settings->vsync = 0;
        tarnGraphicsApplyVsync();
        tarn_settings->vsync = 2;
        tarnGraphicsAutoVsyncReset();
        swap_intervals.clear();
    }
    void TearDown() override { tarn_set_swap_interval = SDL_GL_SetSwapInterval; }

    // Runs n frames of ms each and returns what they printed.
    static std::string frames(int n, unsigned ms) {
        testing::internal::CaptureStdout();
        for (int i = 0; i < n; i++)
            tarnGraphicsOncePerFrame(ms);
        return testing::internal::GetCapturedStdout();
    }
};

const char* const TOO_FAST_ON = "Auto-vsync: Going too fast, turning Vsync ON\n";
const char* const TOO_SLOW_OFF = "Auto-vsync: Going too slow, turning OFF\n";
const char* const GAVE_UP = "Auto-vsync: Going too fast, but tried too many times, leaving OFF\n";
const char* const FIXED = "Auto-vsync: Fixed problem by turning off and back on, leaving ON\n";

TEST_F(AutoVsync, FastFramesTurnVsyncOnAtTheFirstVerdict) {
    // After 5 skipped frames of 8 ms, fast frames (8 ms) then slow ones
    // (30 ms) until the window of 1,000 ms is reached by the last slow frame
    // (or the last fast one when there are no slow ones).
    const struct Row { int fast, slow; } rows[] = {{125, 0}, {90, 10}};  // all fast; exactly 90% fast
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fast << " fast, " << row.slow << " slow");
        restart();
        std::string before = frames(5, 8);
        if (row.slow == 0) {
            before += frames(row.fast - 1, 8);
        } else {
            before += frames(row.fast, 8);
            before += frames(row.slow - 1, 30);
        }
        EXPECT_EQ(before, "");
        EXPECT_FALSE(tarnGraphicsVsyncOn());
        EXPECT_EQ(frames(1, row.slow ? 30 : 8), TOO_FAST_ON);
        EXPECT_TRUE(tarnGraphicsVsyncOn());
        EXPECT_EQ(swap_intervals, std::vector<int>{1});
    }
}

TEST_F(AutoVsync, AlternatingWindowsGiveUpAfterTwoTries) {
    const struct Step {
        int n;
        unsigned ms;
        const char* printed;
        bool vsync_after;
    } steps[] = {
        // Each step fills exactly one evaluation window (34 x 30 ms = 1,020 ms).
        {130, 8, TOO_FAST_ON, true},   {34, 30, TOO_SLOW_OFF, false}, {125, 8, TOO_FAST_ON, true},
        {34, 30, TOO_SLOW_OFF, false}, {125, 8, GAVE_UP, false},      {125, 8, "", false},
        {250, 8, "", false},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(frames(s.n, s.ms), s.printed) << "step " << i;
        EXPECT_EQ(tarnGraphicsVsyncOn(), s.vsync_after) << "step " << i;
        i++;
    }
    EXPECT_EQ(swap_intervals, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(AutoVsync, GoodWindowAfterASwitchReportsTheFix) {
    EXPECT_EQ(frames(130, 8), TOO_FAST_ON);
    EXPECT_EQ(frames(125, 8), FIXED);
    // Tries were cleared: the fix is reported once.
    EXPECT_EQ(frames(125, 8), "");
    // Good frames (15 ms) with vsync on keep it on without a word.
    EXPECT_EQ(frames(100, 15), "");
    EXPECT_TRUE(tarnGraphicsVsyncOn());
}

TEST_F(AutoVsync, SlowFramesWithVsyncOnTurnItOff) {
    tarn_settings->vsync = 1;
    tarnGraphicsApplyVsync();
    tarn_settings->vsync = 2;
    // The first frame notices the setting changed and restarts the count.
    EXPECT_EQ(frames(5 + 33, 30), "");
    EXPECT_EQ(frames(1, 30), TOO_SLOW_OFF);
    EXPECT_FALSE(tarnGraphicsVsyncOn());
}

TEST_F(AutoVsync, LeavingAutomaticStopsTheMeasurement) {
    EXPECT_EQ(frames(100, 8), "");
    tarn_settings->vsync = 0;
    EXPECT_EQ(frames(300, 8), "");
    EXPECT_FALSE(tarnGraphicsVsyncOn());
    EXPECT_TRUE(swap_intervals.empty());
    // Back to automatic: the count starts again from the skipped frames.
    tarn_settings->vsync = 2;
    EXPECT_EQ(frames(129, 8), "");
    EXPECT_EQ(frames(1, 8), TOO_FAST_ON);
}

// ---- Window creation that fails ---------------------------------------------

TEST(WindowFailure, ReasonSurvivesSdlShutdown) {
    if (screen)
        GTEST_SKIP() << "a window was opened earlier in this process";
    SettingsScope scope;
    tarn_settings->fullscreen = 0;
    // A video driver that does not exist: the window cannot be created.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "nonesuch");
    tarnGraphicsSetInitialResolution(320, 240, false);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tarnGraphicsSetVideoMode(GR_OPENGL31));
    std::string out = testing::internal::GetCapturedStdout();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    EXPECT_EQ(screen, nullptr);
    EXPECT_EQ(g_hWnd, 0u);
    const std::string head = "Error: Unable to set 320x240 video: ";
    size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << out;
    // SDL's reason follows, not an empty text.
    EXPECT_NE(out[at + head.size()], '\n') << out;
}

// ---- A real window on the X server ------------------------------------------

// Opens the engine window as the application does: 300 x 350 scaled by DPI,
// right and bottom aligned. Once per process: the engine has one window for
// its life; it is closed at exit.
void openEngineWindow() {
    if (screen)
        return;
    ASSERT_TRUE(renderHarnessInitVideo());
    atexit(tarnGraphicsShutdown);
    tarn_settings->fullscreen = 0;
    tarn_settings->vsync = 0;
    tarn_settings->no_high_dpi = 0;
    tarn_settings->custom_dpi_scale = 0;
    g_screen_center_mode = 2;
    tarnGraphicsSetInitialResolution(300, 350, true);
    strcpy_s(g_window_title, "Pickwell");
    ASSERT_TRUE(tarnGraphicsSetVideoMode(GR_OPENGL31));
    ASSERT_NE(screen, nullptr);
}

void pushAltEnter(SDL_EventType type) {
    SDL_Event event = {};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = SDLK_RETURN;
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    event.key.keysym.mod = KMOD_LALT;
    event.key.windowID = SDL_GetWindowID(screen);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST(EngineWindow, OpensPlacedAndSwitchesFullScreenAndBack) {
    SettingsScope scope;
    openEngineWindow();
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
    int x = 0, y = 0;
    SDL_GetWindowPosition(screen, &x, &y);
    // The right edge 10 pixels inside the display, or where the platform's
    // limits put it (Windows: inside the work area by the frame's width).
    const int display[4] = {bounds.x, bounds.y, bounds.w, bounds.h};
    TarnWindowLimits limits;
    bool platform_limits = tarnGraphicsNativeWindowLimits(display, &limits);
    EXPECT_EQ(x, (platform_limits ? limits.right_edge : bounds.x + bounds.w - 10) - 300);
    EXPECT_EQ(y, bounds.y + bounds.h - 350 - 275);
    if (bounds.w == 1280 && bounds.h == 1024 && !platform_limits) {
        EXPECT_EQ(x, 970);
        EXPECT_EQ(y, 399);
    }
    EXPECT_STREQ(SDL_GetWindowTitle(screen), "Pickwell");
    EXPECT_NE(g_hWnd, 0u);
    EXPECT_NE(tarnRenderer(), GR_ERROR);
    EXPECT_EQ(screen_x_physical, 300);
    EXPECT_EQ(screen_y_physical, 350);
    EXPECT_EQ(window_flags, WINDOWED);

    // Windowed to windowed: nothing to change.
    EXPECT_FALSE(tarnGraphicsApplyVideoMode());

    // A stored 1 means desktop full screen.
    tarn_settings->fullscreen = 1;
    EXPECT_TRUE(tarnGraphicsApplyVideoMode());
    EXPECT_EQ(tarn_settings->fullscreen, 2);
    EXPECT_EQ(window_flags, FULL);
    EXPECT_EQ(lastWindowedResX, 300);
    EXPECT_EQ(lastWindowedResY, 350);

    // Alt+Enter, pressed and released, returns to the remembered size.
    pushAltEnter(SDL_KEYDOWN);
    pushAltEnter(SDL_KEYUP);
    tarnPumpEvents(0);
    EXPECT_EQ(tarn_settings->fullscreen, 0);
    EXPECT_EQ(window_flags, WINDOWED);
    int w = 0, h = 0;
    SDL_GetWindowSize(screen, &w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 350);
}

TEST(EngineWindow, IconsOfEveryPixelFormatAreSet) {
    SettingsScope scope;
    openEngineWindow();
    TempDir dir;
    const TarnTextureFormat formats[] = {TextureFormat_RGB, TextureFormat_RGBA, TextureFormat_OneChannel};
    std::vector<std::string> files;
    for (TarnTextureFormat format : formats) {
        TarnImage* image = tarnImageCreate(16, 16, format);
        for (int i = 0; i < 16 * 16 * image->bytesPerPixel; i++)
            image->data[i] = (u8)(i * 7);
        std::string path = dir.file("icon" + std::to_string(image->bytesPerPixel) + ".png");
        ASSERT_TRUE(pngWrite(path.c_str(), image));
        tarnImageFree(image);
        files.push_back(path);
    }
    for (const std::string& path : files) {
        testing::internal::CaptureStdout();
        tarnGraphicsSetWindowIcon(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << path;
    }
    std::string missing = dir.file("none.png");
    testing::internal::CaptureStdout();
    tarnGraphicsSetWindowIcon(missing.c_str());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Failed to load " + missing + "\n"), std::string::npos) << printed;

    // The program's own icon: a 64 x 64 RGBA image.
    TarnTextureFormat format = TextureFormat_None;
    TarnImage* icon = getImage(testSourcePath("/data/graphics/pickwell_64.png").c_str(), format);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->size[0], 64);
    EXPECT_EQ(icon->size[1], 64);
    EXPECT_EQ(icon->bytesPerPixel, 4);
    tarnImageFree(icon);
    testing::internal::CaptureStdout();
    tarnGraphicsSetWindowIcon(testSourcePath("/data/graphics/pickwell_64.png").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
