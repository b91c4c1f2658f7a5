// Raw mice on Windows: one RAWMOUSE record applied to a device record (table),
// and the real path under wine: registration, SendInput moves, wheel notches
// and buttons through the engine window's hook, read back through the
// engine's raw-mouse interface and SDL's queue.
#include "TarnGraphics.h"
#include "TarnGraphicsNative.h"
#include "TarnInput.h"
#include "TarnRawMouseWin.h"
#include "TarnWindowHookWin.h"
#include "testSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(RawMouseButtons, RawIndexAndSDLNumberRoundTrip) {
    const int sdl_of_index[5] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1, SDL_BUTTON_X2};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(tarnRawMouseButtonToSDL(i), sdl_of_index[i]) << i;
        EXPECT_EQ(tarnRawMouseButtonFromSDL(sdl_of_index[i]), i) << i;
    }
    EXPECT_EQ(tarnRawMouseButtonToSDL(5), 0);
    EXPECT_EQ(tarnRawMouseButtonToSDL(-1), 0);
    EXPECT_EQ(tarnRawMouseButtonFromSDL(0), -1);
    EXPECT_EQ(tarnRawMouseButtonFromSDL(6), -1);
}

// An event as the table writes it: kind, button (0 for motion), position,
// motion and button state mask.
struct Ev {
    Uint32 type;
    int button, x, y, xrel, yrel;
    Uint32 state;
    bool operator==(const Ev& o) const {
        return type == o.type && button == o.button && x == o.x && y == o.y && xrel == o.xrel && yrel == o.yrel &&
               state == o.state;
    }
};
std::ostream& operator<<(std::ostream& out, const Ev& e) {
    return out << "{" << e.type << " b" << e.button << " " << e.x << "," << e.y << " rel " << e.xrel << "," << e.yrel
               << " s" << e.state << "}";
}

Ev toEv(const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION)
        return {e.type, 0, e.motion.x, e.motion.y, e.motion.xrel, e.motion.yrel, e.motion.state};
    return {e.type, e.button.button, e.button.x, e.button.y, 0, 0, e.button.state};
}

RAWMOUSE record(USHORT flags, LONG x, LONG y, USHORT buttons = 0, SHORT data = 0) {
    RAWMOUSE m = {};
    m.usFlags = flags;
    m.lLastX = x;
    m.lLastY = y;
    m.usButtonFlags = buttons;
    m.usButtonData = (USHORT)data;
    return m;
}

const Uint32 MOVE = SDL_MOUSEMOTION, DOWN = SDL_MOUSEBUTTONDOWN, UP = SDL_MOUSEBUTTONUP;

struct ApplyCase {
    const char* name;
    RawMouseDevice before;
    RAWMOUSE mouse;
    float x, y;
    int wheel, absolute, virtual_desktop;
    int buttons[5];
    std::vector<Ev> events;
};

RawMouseDevice at(float x, float y, float sensitivity = 1, int absolute = 0) {
    RawMouseDevice d = {};
    d.handle = 77;
    d.x = x;
    d.y = y;
    d.sensitivity = sensitivity;
    d.absolute = absolute;
    return d;
}

RawMouseDevice withButtons(RawMouseDevice d, int left, int right) {
    d.buttons[0] = left;
    d.buttons[1] = right;
    return d;
}

TEST(RawMouseApply, OneRecordTable) {
    // Primary display 1280 x 1024, a virtual desktop with a second display on
    // the left, the client area's corner at (100, 50).
    RawMouseGeometry g = {{0, 0, 1280, 1024}, {-1280, 0, 1280, 1024}, {100, 50}};
    const ApplyCase cases[] = {
        {"relative motion times the sensitivity",
         at(100, 100, 2),
         record(0, 10, -5),
         120,
         90,
         0,
         0,
         0,
         {},
         {{MOVE, 0, 120, 90, 20, -10, 0}}},
        {"no motion, no event", at(100, 100), record(0, 0, 0), 100, 100, 0, 0, 0, {}, {}},
        {"right button down is SDL's right button",
         at(5, 6),
         record(0, 0, 0, RI_MOUSE_RIGHT_BUTTON_DOWN),
         5,
         6,
         0,
         0,
         0,
         {0, 1, 0, 0, 0},
         {{DOWN, SDL_BUTTON_RIGHT, 5, 6, 0, 0, SDL_PRESSED}}},
        {"right button up",
         withButtons(at(5, 6), 0, 1),
         record(0, 0, 0, RI_MOUSE_RIGHT_BUTTON_UP),
         5,
         6,
         0,
         0,
         0,
         {},
         {{UP, SDL_BUTTON_RIGHT, 5, 6, 0, 0, SDL_RELEASED}}},
        {"middle, X1 and X2 in button order",
         at(1, 2),
         record(0, 0, 0, RI_MOUSE_MIDDLE_BUTTON_DOWN | RI_MOUSE_BUTTON_4_DOWN | RI_MOUSE_BUTTON_5_DOWN),
         1,
         2,
         0,
         0,
         0,
         {0, 0, 1, 1, 1},
         {{DOWN, SDL_BUTTON_MIDDLE, 1, 2, 0, 0, 1},
          {DOWN, SDL_BUTTON_X1, 1, 2, 0, 0, 1},
          {DOWN, SDL_BUTTON_X2, 1, 2, 0, 0, 1}}},
        {"motion first, with the buttons then held",
         at(10, 10),
         record(0, 3, 4, RI_MOUSE_LEFT_BUTTON_DOWN),
         13,
         14,
         0,
         0,
         0,
         {1, 0, 0, 0, 0},
         {{MOVE, 0, 13, 14, 3, 4, SDL_BUTTON_LMASK}, {DOWN, SDL_BUTTON_LEFT, 13, 14, 0, 0, 1}}},
        {"held right button in the motion mask",
         withButtons(at(0, 0), 0, 1),
         record(0, 1, 0),
         1,
         0,
         0,
         0,
         0,
         {0, 1, 0, 0, 0},
         {{MOVE, 0, 1, 0, 1, 0, SDL_BUTTON_RMASK}}},
        {"wheel notch up", at(0, 0), record(0, 0, 0, RI_MOUSE_WHEEL, 120), 0, 0, 1, 0, 0, {}, {}},
        {"wheel notch down is read signed", at(0, 0), record(0, 0, 0, RI_MOUSE_WHEEL, -120), 0, 0, -1, 0, 0, {}, {}},
        {"a wheel step of any size counts one", at(0, 0), record(0, 0, 0, RI_MOUSE_WHEEL, 360), 0, 0, 1, 0, 0, {}, {}},
        {"absolute: desktop units to window pixels",
         at(0, 0),
         record(MOUSE_MOVE_ABSOLUTE, 65535, 32768),
         1180,
         462.0078f,
         0,
         1,
         0,
         {},
         {{MOVE, 0, 1180, 462, 1180, 462, 0}}},
        {"absolute over the virtual desktop",
         at(0, 0),
         record(MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP, 0, 0),
         -1380,
         -50,
         0,
         1,
         1,
         {},
         {{MOVE, 0, -1380, -50, -1380, -50, 0}}},
        {"an absolute device stays absolute",
         at(0, 0, 1, 1),
         record(0, 0, 65535),
         -100,
         974,
         0,
         1,
         0,
         {},
         {{MOVE, 0, -100, 974, -100, 974, 0}}},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawMouseDevice d = c.before;
        SDL_Event events[RAW_MOUSE_MAX_EVENTS];
        int n = rawMouseApply(&d, 3, c.mouse, g, events);
        EXPECT_FLOAT_EQ(d.x, c.x);
        EXPECT_FLOAT_EQ(d.y, c.y);
        EXPECT_EQ(d.wheel, c.wheel);
        EXPECT_EQ(d.absolute, c.absolute);
        EXPECT_EQ(d.virtual_desktop, c.virtual_desktop);
        EXPECT_EQ(std::vector<int>(d.buttons, d.buttons + 5), std::vector<int>(c.buttons, c.buttons + 5));
        std::vector<Ev> got;
        for (int i = 0; i < n; i++) {
            got.push_back(toEv(events[i]));
            EXPECT_EQ(events[i].type == MOVE ? events[i].motion.which : events[i].button.which, 3u);
        }
        EXPECT_EQ(got, c.events);
    }
}

TEST(RawMouseApply, RemoteDesktopNames) {
    EXPECT_TRUE(rawMouseIsRemoteDesktop("\\??\\Root#RDP_MOU#0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}"));
    EXPECT_FALSE(rawMouseIsRemoteDesktop("\\??\\HID#VID_046D&PID_C077#7&1&0000#{378de44c}"));
    EXPECT_FALSE(rawMouseIsRemoteDesktop("\\??\\Root#RDP_MOU#000"));
    EXPECT_FALSE(rawMouseIsRemoteDesktop(nullptr));
}

// The engine window, subclassed and in front, with raw mouse input started.
class RawMouseWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("raw", 100, 100, 320, 240, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        screen = window;
        g_hWnd = tarnGraphicsNativeWindowId(window);
        tarnGraphicsNativeWindowCreated(window);
        SDL_RaiseWindow(window);
        tarnRawMouseStartup();
    }
    static void TearDownTestSuite() {
        tarnRawMouseShutdown();
        tarnGraphicsNativeWindowClosing(window);
        SDL_DestroyWindow(window);
        screen = nullptr;
        g_hWnd = 0;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    static void send(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0) {
        INPUT in = {};
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = flags;
        in.mi.dx = dx;
        in.mi.dy = dy;
        in.mi.mouseData = data;
        ASSERT_EQ(SendInput(1, &in, sizeof(in)), 1u);
    }
    // Pumps SDL (and so the window procedure) until done holds.
    static bool pumpUntil(const std::function<bool()>& done) {
        return waitUntil([&] {
            SDL_PumpEvents();
            return done();
        });
    }
    // The device the records arrive from: a mouse listed at start-up, or the
    // one the first record adds. Moves until one device has moved.
    static int movingDevice() {
        for (int attempt = 0; attempt < 2; attempt++) {
            std::vector<int> before_x;
            for (int i = 0; i < tarnRawMouseNumDevices(); i++) {
                int x = 0;
                tarnRawMouseGetPos(i, &x, nullptr);
                before_x.push_back(x);
            }
            send(MOUSEEVENTF_MOVE, 1, 0);
            int moved = -1;
            pumpUntil([&] {
                for (int i = 0; i < tarnRawMouseNumDevices(); i++) {
                    int x = 0;
                    tarnRawMouseGetPos(i, &x, nullptr);
                    if (i >= (int)before_x.size() ? false : x != before_x[i])
                        moved = i;
                }
                // A device added by this record is not moved by it.
                return moved >= 0 || tarnRawMouseNumDevices() > (int)before_x.size();
            });
            if (moved >= 0)
                return moved;
        }
        return -1;
    }
    static SDL_Window* window;
};
SDL_Window* RawMouseWindow::window;

TEST_F(RawMouseWindow, SecondStartupWarnsAndKeepsTheTable) {
    int count = tarnRawMouseNumDevices();
    EXPECT_FALSE(rawMouseInit(true));
    EXPECT_EQ(lastConsoleLine(), "Error: WARNING: rawmouse init called after initialization already completed.\n");
    EXPECT_EQ(tarnRawMouseNumDevices(), count);
}

TEST_F(RawMouseWindow, MovesWheelAndButtonsArrive) {
    int dev = movingDevice();
    ASSERT_GE(dev, 0) << "no raw mouse record arrived";
    tarnRawMouseWarp(dev, 50, 60);
    // Relative moves arrive as sent. Each stays within the system's first
    // acceleration threshold (6 mickeys), which wine applies to SendInput
    // moves before the raw record is made. wine also delivers absolute
    // SendInput moves as relative records, so only relative ones are sent.
    send(MOUSEEVENTF_MOVE, 5, 4);
    send(MOUSEEVENTF_MOVE, -2, 5);
    int x = 0, y = 0;
    EXPECT_TRUE(pumpUntil([&] {
        tarnRawMouseGetPos(dev, &x, &y);
        return x == 53 && y == 69;
    })) << x
        << "," << y;
    int dx = 0, dy = 0;
    tarnRawMouseGetDeltas(dev, &dx, &dy);
    EXPECT_EQ(dx, 3);
    EXPECT_EQ(dy, 9);
    tarnRawMouseGetDeltas(dev, &dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);

    rawMouseDeltaWheel(dev);
    send(MOUSEEVENTF_WHEEL, 0, 0, (DWORD)-WHEEL_DELTA);
    send(MOUSEEVENTF_WHEEL, 0, 0, (DWORD)-WHEEL_DELTA);
    send(MOUSEEVENTF_WHEEL, 0, 0, WHEEL_DELTA);
    int wheel = 0;
    EXPECT_TRUE(pumpUntil([&] {
        wheel += rawMouseDeltaWheel(dev);
        return wheel == -1;
    })) << wheel;

    // Presses land on the window (one on the desktop would take the
    // foreground, and raw input goes only to the foreground program).
    POINT centre = {160, 120};
    ClientToScreen((HWND)g_hWnd, &centre);
    SetCursorPos(centre.x, centre.y);
    SDL_FlushEvents(SDL_MOUSEMOTION, SDL_MOUSEWHEEL);
    send(MOUSEEVENTF_RIGHTDOWN);
    EXPECT_TRUE(pumpUntil([&] { return tarnRawMouseButtonPressed(dev, 1); }));
    send(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(pumpUntil([&] { return tarnRawMouseButtonPressed(dev, 0); }));
    send(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(pumpUntil([&] { return !tarnRawMouseButtonPressed(dev, 0); }));
    send(MOUSEEVENTF_RIGHTUP);
    EXPECT_TRUE(pumpUntil([&] { return !tarnRawMouseButtonPressed(dev, 1); }));
    // The device's events in order, right in SDL's number 3, which = device + 1
    // (SDL's own events of the system mouse carry which 0).
    std::vector<std::string> seen;
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP) == 1)
        if (e.button.which == (Uint32)dev + 1)
            seen.push_back(std::string(e.type == SDL_MOUSEBUTTONDOWN ? "down " : "up ") +
                           std::to_string(e.button.button));
    EXPECT_EQ(seen, (std::vector<std::string>{"down 3", "down 1", "up 1", "up 3"}));
}

}  // namespace
