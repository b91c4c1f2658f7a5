// The pointer in a real SDL window under the X server: warping to camera
// positions, mouse-over by the pointer's position, confining the pointer to the
// window, and the hidden cursor kept in the middle of the window. The X server
// has one pointer for every test process, so all scenarios run in one test, one
// after the other, in a window placed away from the other tests' windows.
#include "TarnCamera.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "inputPump.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const int WIN_X = 500, WIN_Y = 600, WIN_W = 200, WIN_H = 150;

// Pumps SDL's events until cond holds or five seconds have passed.
bool waitFor(const std::function<bool()>& cond) {
    Uint32 start = SDL_GetTicks();
    while (!cond()) {
        if (SDL_GetTicks() - start > 5000)
            return false;
        SDL_PumpEvents();
        SDL_Delay(1);
    }
    return true;
}

bool globalPointerAt(int x, int y) {
    int gx, gy;
    SDL_GetGlobalMouseState(&gx, &gy);
    return gx == x && gy == y;
}

bool windowPointerAt(int x, int y) {
    int wx, wy;
    SDL_GetMouseState(&wx, &wy);
    return wx == x && wy == y;
}

// A 200 x 150 window at (500, 600) showing camera units 0..100 x 0..75: scale 2.
class PointerInWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("input test", WIN_X, WIN_Y, WIN_W, WIN_H, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        screen = nullptr;
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_NE(window, nullptr);
        inputTestReset();
        screen = window;
        screen_x_physical = WIN_W;
        screen_y_physical = WIN_H;
        tarn_state.viewport.ortho_size[0] = WIN_W;
        tarn_state.viewport.ortho_size[1] = WIN_H;
        tarn_settings->safe_area = 1;
        tarnCameraSet2D(nullptr, 0, 0, 100, 75, false);
    }
    void TearDown() override {
        tarnMouseHideSytemMouse(false);
        screen = nullptr;
        screen_x_physical = 1024;
        screen_y_physical = 768;
    }
    // Warps to camera (x, y) and waits until both the server and SDL see the
    // pointer on window pixel (px, py).
    // The warp is repeated while waiting: it has no effect until the new
    // window is mapped.
    static void warpTo(int x, int y, int px, int py) {
        ASSERT_TRUE(waitFor([=] {
            tarnMouseWarp(x, y);
            return globalPointerAt(WIN_X + px, WIN_Y + py) && windowPointerAt(px, py);
        })) << "pointer not at window pixel "
            << px << ", " << py;
    }

public:
    void WarpLandsOnTheCameraPositionsPixel();
    void MouseOverGoesToTheFirstCallerAndConsumesPressesInItsRectangle();
    void ClipPosBringsThePointerBackIntoTheWindow();
    void HiddenCursorIsRecentredEveryFrame();

    static SDL_Window* window;
};

SDL_Window* PointerInWindow::window;

void PointerInWindow::WarpLandsOnTheCameraPositionsPixel() {
    struct Row {
        int x, y;    // camera units
        int px, py;  // window pixels
    } rows[] = {{25, 10, 50, 20}, {0, 0, 0, 0}, {99, 74, 198, 148}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
        warpTo(row.x, row.y, row.px, row.py);
        int x, y;
        tarnMousePos(&x, &y);
        EXPECT_EQ(x, row.x);
        EXPECT_EQ(y, row.y);
    }
    tarn_state.input.active_mouse = -1;  // every mouse, here only the system mouse
    tarnMouseWarp(40, 30);
    EXPECT_TRUE(waitFor([] { return globalPointerAt(WIN_X + 80, WIN_Y + 60); }));
    EXPECT_EQ(tarn_state.input.active_mouse, -1);
}

void PointerInWindow::MouseOverGoesToTheFirstCallerAndConsumesPressesInItsRectangle() {
    warpTo(25, 10, 50, 20);
    pushMouseButton(52, 22, 1, true);  // camera (26, 11)
    pushMouseButton(10, 10, 1, true);  // camera (5, 5)
    runInputFrame();
    struct Call {
        int x, y, w, h;
        bool over;
        bool press_left;
    } calls[] = {
        {20, 5, 10, 10, true, true},   // takes the hover and the press at (26, 11)
        {0, 0, 50, 50, false, false},  // overlaps, loses, still takes the press at (5, 5)
        {20, 5, 10, 10, false, false},
    };
    for (const Call& call : calls) {
        int x = -1, y = -1;
        EXPECT_EQ(tarnMouseOver(call.x, call.y, call.w, call.h, &x, &y), call.over);
        if (call.over) {
            EXPECT_EQ(x, 25);
            EXPECT_EQ(y, 10);
        }
        EXPECT_EQ(tarnMouseUnhandledClick(1), call.press_left);
    }
    runInputFrame();
    EXPECT_FALSE(tarnMouseOver(0, 0, 25, 75, nullptr, nullptr)) << "the pointer is not in this one";
    EXPECT_TRUE(tarnMouseOver(0, 0, 50, 50, nullptr, nullptr)) << "a new frame, a new winner";
}

void PointerInWindow::ClipPosBringsThePointerBackIntoTheWindow() {
    warpTo(25, 10, 50, 20);
    // Leave the window to the lower left.
    SDL_WarpMouseGlobal(WIN_X - 50, WIN_Y + WIN_H + 100);
    ASSERT_TRUE(waitFor([] { return globalPointerAt(WIN_X - 50, WIN_Y + WIN_H + 100); }));
    tarnMouseClipPos();
    EXPECT_TRUE(waitFor([] { return globalPointerAt(WIN_X, WIN_Y + WIN_H - 1); }));

    warpTo(90, 70, 180, 140);
    tarnMouseClipPos(10, 10, 50, 40);  // camera units: pixels 20..100 x 20..80
    EXPECT_TRUE(waitFor([] { return globalPointerAt(WIN_X + 100, WIN_Y + 80); }));
}

void PointerInWindow::HiddenCursorIsRecentredEveryFrame() {
    tarnMouseHideSytemMouse(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    for (int frame = 0; frame < 2; frame++) {
        warpTo(10, 10, 20, 20);
        runInputFrame();
        EXPECT_TRUE(waitFor([] { return globalPointerAt(WIN_X + WIN_W / 2, WIN_Y + WIN_H / 2); }));
    }
    tarnMouseHideSytemMouse(false);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    warpTo(10, 10, 20, 20);
    runInputFrame();
    EXPECT_TRUE(windowPointerAt(20, 20)) << "a shown cursor stays where it is";
}

TEST_F(PointerInWindow, Scenarios) {
    struct Scenario {
        const char* name;
        void (PointerInWindow::*run)();
    } scenarios[] = {
        {"warp lands on the camera position's pixel", &PointerInWindow::WarpLandsOnTheCameraPositionsPixel},
        {"mouse-over goes to the first caller and consumes presses in its rectangle",
         &PointerInWindow::MouseOverGoesToTheFirstCallerAndConsumesPressesInItsRectangle},
        {"clip pos brings the pointer back into the window",
         &PointerInWindow::ClipPosBringsThePointerBackIntoTheWindow},
        {"a hidden cursor is re-centred every frame", &PointerInWindow::HiddenCursorIsRecentredEveryFrame},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        TearDown();
        SetUp();
        (this->*scenario.run)();
    }
}

}  // namespace
