// Mouse events of one frame consumed by rectangle in camera units, the button
// filters, the wheel and touch rows, which mice a call concerns, and the
// active-mouse setter's range. No window: positions come from events only.
#include "TarnCamera.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "inputPump.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An 800 x 600 window showing camera units 0..400 x 0..300: scale 2.
class Mouse : public ::testing::Test {
protected:
    void SetUp() override { freshWindow(); }
    // A clean input frame and the window and camera above.
    void freshWindow() {
        inputTestReset();
        screen_x_physical = 800;
        screen_y_physical = 600;
        tarn_state.viewport.ortho_size[0] = 800;
        tarn_state.viewport.ortho_size[1] = 600;
        tarn_settings->safe_area = 1;
        tarnCameraSet2D(nullptr, 0, 0, 400, 300, false);
    }
    void TearDown() override {
        screen_x_physical = 1024;
        screen_y_physical = 768;
    }
};

TEST_F(Mouse, ClickTakesTheFirstMatchingPressInsideTheRectangle) {
    enum Query { CLICK, RELEASE };
    struct Row {
        const char* name;
        int px, py;  // window pixels
        int button;
        bool release;
        Query query;
        int filter;
        bool found;
        int cx, cy;
    } rows[] = {
        {"left and top edges are inside", 200, 200, 1, false, CLICK, 1, true, 100, 100},
        {"last pixel inside", 299, 239, 1, false, CLICK, 1, true, 149, 119},
        {"right edge is outside", 300, 200, 1, false, CLICK, 1, false, 0, 0},
        {"bottom edge is outside", 200, 240, 1, false, CLICK, 1, false, 0, 0},
        {"other button", 220, 220, 3, false, CLICK, 1, false, 0, 0},
        {"its own button", 220, 220, 3, false, CLICK, 3, true, 110, 110},
        {"any button", 220, 220, 2, false, CLICK, -1, true, 110, 110},
        {"a release is no click", 220, 220, 1, true, CLICK, 1, false, 0, 0},
        {"release", 220, 220, 1, true, RELEASE, -1, true, 110, 110},
        {"a press is no release", 220, 220, 1, false, RELEASE, -1, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pushMouseButton(row.px, row.py, row.button, !row.release);
        runInputFrame();
        int x = -1, y = -1;
        bool found = row.query == CLICK ? tarnMouseClick(100, 100, 50, 20, row.filter, &x, &y)
                                        : tarnMouseRelease(100, 100, 50, 20, row.filter, &x, &y);
        EXPECT_EQ(found, row.found);
        if (row.found) {
            EXPECT_EQ(x, row.cx);
            EXPECT_EQ(y, row.cy);
        }
        // What was not taken is still queued for this frame only.
        EXPECT_EQ(tarnMouseUnhandledClick(-1), !row.found && !row.release);
        runInputFrame();
        EXPECT_FALSE(tarnMouseUnhandledClick(-1));
    }
}

// After a screen change a click counts only when its press happened on the
// new screen: the presses of the frame of the change and of the next pump
// (made while the old screen showed) are dropped, and so is every later press
// of a multi-click (SDL's click count) that began before the change. A press
// that starts a new click counts, and so does the rest of its multi-click.
TEST_F(Mouse, AfterANewScreenAClickCountsOnlyWhereItsPressHappened) {
    struct Press {
        int button;
        bool down;
        Uint8 clicks;
    };
    struct Frame {
        std::vector<Press> events;
        bool new_screen_before_query;  // the frame's screen changes before the query
        bool clicked;                  // a press of its button is there to take
    };
    struct Row {
        const char* name;
        std::vector<Frame> frames;  // the first frame's press changes the screen
    } rows[] = {
        {"a press of the frame of the change", {{{{1, true, 1}, {1, true, 2}}, true, false}}},
        {"the next pump's press", {{{{1, true, 1}}, true, false}, {{{1, true, 1}}, false, false}}},
        {"the double-click's second press",
         {{{{1, true, 1}}, false, true},
          {{{1, false, 1}}, true, false},
          {{}, false, false},
          {{{1, true, 2}}, false, false}}},
        {"a triple click's later presses",
         {{{{1, true, 1}}, false, true},
          {{}, true, false},
          {{{1, true, 2}}, false, false},
          {{{1, true, 3}}, false, false}}},
        {"a held press released on the new screen, then its double-click",
         {{{{1, true, 1}}, false, true},
          {{}, true, false},
          {{{1, false, 1}}, false, false},
          {{{1, true, 2}}, false, false}}},
        {"a fresh click counts, and so does its double-click",
         {{{{1, true, 1}}, false, true},
          {{}, true, false},
          {{}, false, false},
          {{{1, true, 1}}, false, true},
          {{{1, true, 2}}, false, true}}},
        {"a fresh click after a dropped double-click",
         {{{{1, true, 1}}, false, true},
          {{}, true, false},
          {{{1, true, 2}}, false, false},
          {{{1, true, 1}}, false, true}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        freshWindow();
        for (size_t f = 0; f < row.frames.size(); f++) {
            SCOPED_TRACE("frame " + std::to_string(f));
            const Frame& frame = row.frames[f];
            int button = 1;
            for (const Press& p : frame.events) {
                pushMouseButton(220, 220, p.button, p.down, 0, p.clicks);
                button = p.button;
            }
            runInputFrame();
            if (frame.new_screen_before_query)
                tarnInputNewScreen();
            EXPECT_EQ(tarnMouseClick(100, 100, 50, 20, button, nullptr, nullptr), frame.clicked);
            EXPECT_FALSE(tarnMouseUnhandledClick(-1)) << "nothing else is left to take";
        }
    }
    // A touch of the next pump is dropped as well.
    freshWindow();
    tarnInputNewScreen();
    pushFinger(0.5f, 0.25f, true);
    runInputFrame();
    EXPECT_FALSE(tarnMouseUnhandledClick(1));
    pushFinger(0.5f, 0.25f, false);
    pushFinger(0.5f, 0.25f, true);
    runInputFrame();
    EXPECT_TRUE(tarnMouseUnhandledClick(1));
}

TEST_F(Mouse, ConsumedOnceAndPixelsConvertToCameraUnits) {
    pushMouseButton(401, 10, 1, true);
    pushMouseButton(500, 10, 1, true);
    runInputFrame();
    int x = 0;
    EXPECT_TRUE(tarnMouseClick(190, 0, 20, 300, 1, &x, nullptr));
    EXPECT_EQ(x, 200) << "pixel 401 at scale 2";
    EXPECT_FALSE(tarnMouseClick(190, 0, 20, 300, 1, nullptr, nullptr)) << "a second caller gets nothing";
    EXPECT_TRUE(tarnMouseUnhandledClick(1)) << "the press outside the rectangle stays queued";
    EXPECT_TRUE(tarnMouseClick(0, 0, 400, 300, -1, nullptr, nullptr));
}

TEST_F(Mouse, WheelAndFingerRows) {
    pushMouseMotion(300, 100);
    pushWheel(-2);
    pushWheel(1);
    pushFinger(0.5f, 0.25f, true);
    runInputFrame();
    EXPECT_FALSE(tarnMouseClick(140, 40, 20, 20, -1, nullptr, nullptr)) << "the wheel is no click of any button";
    EXPECT_TRUE(tarnMouseUnhandledClick(7));
    EXPECT_FALSE(tarnMouseUnhandledClick(3));
    EXPECT_TRUE(tarnMouseButtonDown(1));
    struct Expected {
        int released, mouse, x, y, button;
    } expected[] = {
        {0, 0, 300, 100, 7},  // wheel down at the last pointer position
        {0, 0, 300, 100, 6},
        {0, 0, 400, 150, 1},  // the finger as the left button of mouse 0
    };
    for (const Expected& e : expected) {
        MouseEvent ev;
        ASSERT_TRUE(tarnMouseGetNextEvent(&ev));
        EXPECT_EQ(ev.released, e.released);
        EXPECT_EQ(ev.mouse, e.mouse);
        EXPECT_EQ(ev.x, e.x);
        EXPECT_EQ(ev.y, e.y);
        EXPECT_EQ(ev.button, e.button);
    }
    MouseEvent ev;
    EXPECT_FALSE(tarnMouseGetNextEvent(&ev));

    pushFinger(0.5f, 0.25f, false);
    runInputFrame();
    EXPECT_TRUE(tarnMouseRelease(200, 75, 1, 1, 1, nullptr, nullptr));
    EXPECT_FALSE(tarnMouseButtonDown(1));
}

TEST_F(Mouse, HorizontalWheelIsPassedOn) {
    runInputFrame();
    int stamp = tarn_state.input.last_input_event_time;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.x = 3;
    EXPECT_FALSE(tarnInputHandleEvent(&event));
    EXPECT_EQ(tarn_state.input.last_input_event_time, stamp);
    MouseEvent ev;
    EXPECT_FALSE(tarnMouseGetNextEvent(&ev));
}

TEST_F(Mouse, ButtonsHeldByTheSystemMouse) {
    pushMouseButton(10, 10, 3, true);
    pushMouseButton(10, 10, 2, true, 1);  // another mouse's button is not held by the system mouse
    runInputFrame();
    EXPECT_TRUE(tarnMouseButtonDown(3));
    EXPECT_FALSE(tarnMouseButtonDown(2));
    EXPECT_FALSE(tarnMouseButtonDown(16));
    EXPECT_FALSE(tarnMouseButtonDown(-1));
    tarn_state.input.active_mouse = -1;
    EXPECT_FALSE(tarnMouseButtonDown(3)) << "all mice ask the raw mouse interface";
}

TEST_F(Mouse, AcceptedMice) {
    struct Row {
        int active_mouse;
        bool hide_system_mouse;
        Uint32 event_mouse;
        bool seen;
    } rows[] = {
        {0, false, 0, true},
        {0, false, 1, false},
        {0, false, SDL_TOUCH_MOUSEID, false},
        {-1, false, 0, true},
        {-1, false, SDL_TOUCH_MOUSEID, true},
        {-1, true, 0, false},
        {-1, true, 1, true},
        {1, false, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.active_mouse << " " << row.hide_system_mouse << " " << row.event_mouse);
        pushMouseButton(20, 20, 1, true, row.event_mouse);
        runInputFrame();
        tarn_state.input.active_mouse = row.active_mouse;
        tarn_state.input.hide_system_mouse = row.hide_system_mouse;
        EXPECT_EQ(tarnMouseUnhandledClick(1), row.seen);
        EXPECT_EQ(tarnMouseClick(0, 0, 100, 100, 1, nullptr, nullptr), row.seen);
        tarn_state.input.active_mouse = 0;
        tarn_state.input.hide_system_mouse = false;
    }
}

TEST_F(Mouse, ActiveMouseStaysInRange) {
    struct Row {
        int mouse;
        int active_after;
    } rows[] = {{-1, -1}, {0, 0}, {1, 0}, {-2, 0}, {128, 0}, {1000, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mouse);
        tarn_state.input.active_mouse = 0;
        tarnMouseSetActiveMouse(row.mouse);
        EXPECT_EQ(tarn_state.input.active_mouse, row.active_after);
    }
    EXPECT_EQ(tarnMouseNumMice(), 1);
}

TEST_F(Mouse, RawMousePositionIsDefined) {
    tarnCameraSet2D(nullptr, 50, 60, 450, 360, false);
    tarn_state.input.active_mouse = 1;
    float x = -1, y = -1;
    tarnMousePos(&x, &y);
    EXPECT_EQ(x, 50.0f) << "a missing raw mouse sits on the applied edge";
    EXPECT_EQ(y, 60.0f);
    int dx = -1, dy = -1;
    tarnMouseDeltas(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST_F(Mouse, PositionNeedsOneMouse) {
    tarn_state.input.active_mouse = -1;
    int x;
    EXPECT_CHECK_FAILS(tarnMousePos(&x, nullptr), "eff_mouse != -1");
}

TEST(RawMouse, LinuxReportsNoDevices) {
    EXPECT_EQ(tarnRawMouseNumDevices(), 0);
    for (int device : {-2, 0, 5}) {
        SCOPED_TRACE(device);
        EXPECT_EQ(tarnRawMouseGetSensitivity(device), 1.0f);
        EXPECT_FALSE(tarnRawMouseButtonPressed(device, 0));
        int a = 7, b = 7;
        tarnRawMouseGetPos(device, &a, &b);
        EXPECT_EQ(a + b, 0);
        a = b = 7;
        tarnRawMouseGetDeltas(device, &a, nullptr);
        EXPECT_EQ(a, 0);
    }
    SDL_Event event{};
    EXPECT_FALSE(tarnRawMouseFilterEvent(&event));
}

}  // namespace
