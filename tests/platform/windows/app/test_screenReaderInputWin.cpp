// The Windows input: where absolute moves land, the messages posted to the
// capture target (keys with their held counts, characters, window clicks),
// the asynchronous key and button state, and the settings' modifier codes.
#include "ScreenReaderCapture.h"
#include "ScreenReaderInput.h"
#include "ScreenReaderInputInternal.h"
#include "ScreenReaderInputWin.h"
#include "Settings.h"
#include "fakeGameWin.h"
#include "scriptApiKeys.h"
#include "utilAssert.h"

#include <gtest/gtest.h>

#include <climits>

#include <utility>
#include <vector>

using namespace fakegame;

namespace {

// ---- Absolute coordinates -----------------------------------------------------

TEST(AbsoluteMouse, EveryPixelMapsBackToItself) {
    // Windows maps a coordinate a back to the pixel a * size / 65536, rounded down.
    for (int size : {640, 768, 1024, 1080, 1280, 1366, 1920, 2560, 3840}) {
        int misses = 0;
        for (int pos = 0; pos < size; pos++) {
            int a = absoluteMouseCoordinate(pos, size);
            if ((s64)a * size / 65536 != pos || a < 0 || a > 65535)
                misses++;
        }
        EXPECT_EQ(misses, 0) << "desktop size " << size;
    }
    // Rounding down would land one pixel short: 110 of 1920 as 3754 is pixel 109.
    EXPECT_EQ(110 * 65536 / 1920, 3754);
    EXPECT_EQ(absoluteMouseCoordinate(110, 1920), 3755);
    // Off the desktop: its edges.
    EXPECT_EQ(absoluteMouseCoordinate(-40, 1920), 0);
    EXPECT_EQ(absoluteMouseCoordinate(5000, 1920), 65535);
}

TEST(AbsoluteMouse, VirtualDesktopWithMonitorsLeftOrAbove) {
    // A virtual desktop whose origin is negative (a monitor left of or above
    // the main one): every pixel on it, negative ones included, maps back.
    struct Desk {
        int origin, size;
    };
    for (Desk d : {Desk{0, 1920}, Desk{-1920, 3840}, Desk{-1080, 2160}, Desk{-1280, 3200}, Desk{-768, 1792}}) {
        int misses = 0;
        for (int pos = d.origin; pos < d.origin + d.size; pos++) {
            int a = virtualDeskCoordinate(pos, d.origin, d.size);
            if ((s64)a * d.size / 65536 + d.origin != pos)
                misses++;
        }
        EXPECT_EQ(misses, 0) << "origin " << d.origin << ", size " << d.size;
        // Off the virtual desktop: its edges.
        EXPECT_EQ(virtualDeskCoordinate(d.origin - 5, d.origin, d.size), 0);
        EXPECT_EQ(virtualDeskCoordinate(d.origin + d.size + 5, d.origin, d.size), 65535);
        EXPECT_EQ(virtualDeskCoordinate(INT_MIN, d.origin, d.size), 0);
        EXPECT_EQ(virtualDeskCoordinate(INT_MAX, d.origin, d.size), 65535);
    }
    // The main monitor's left edge on a desktop that starts 1,920 pixels left
    // of it is the middle of the range, not its start.
    EXPECT_EQ(virtualDeskCoordinate(0, -1920, 3840), 32768);
}

TEST(AbsoluteMouse, TheCursorLandsOnTheTargetPixel) {
    RECT desktop;
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &desktop));
    int w = desktop.right, h = desktop.bottom;
    const POINT targets[] = {{0, 0},         {1, 1},         {110, 220}, {w / 3, h / 7}, {w / 2 + 1, h / 2 - 1},
                             {w - 2, h - 3}, {w - 1, h - 1}, {637, 509}, {17, 1001 % h}};
    for (POINT t : targets) {
        setMousePos((int)t.x, (int)t.y);
        POINT p = {-1, -1};
        EXPECT_TRUE(waitFor([&] { return GetCursorPos(&p) && p.x == t.x && p.y == t.y; }))
            << "sent " << t.x << "," << t.y << " landed " << p.x << "," << p.y;
    }
}

// ---- Posted messages ----------------------------------------------------------

struct Posted {
    UINT msg;
    WPARAM w;
    LPARAM l;
    bool operator==(const Posted& o) const { return msg == o.msg && w == o.w && l == o.l; }
};
std::vector<Posted> g_log;

LRESULT CALLBACK logProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: g_log.push_back(Posted{msg, wp, lp}); return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

void PrintTo(const Posted& p, std::ostream* os) {
    *os << "{msg 0x" << std::hex << p.msg << ", w 0x" << p.w << ", l 0x" << (unsigned long long)p.l << "}";
}

const LPARAM UP = (LPARAM)0xC0000000u;

struct PostedInput : ::testing::Test {
    HWND window = nullptr;
    void SetUp() override {
        // Far from the pointer: it never receives real mouse input.
        window = makeWindow(registerClass(L"PickwellInputLog", logProc), 900, 700, 40, 30);
        ASSERT_TRUE(window);
        windowToGrab = (uintptr_t)window;
        keyUp(-1);
        waitFor([] { return false; }, 20);
        g_log.clear();
    }
    void TearDown() override {
        keyUp(-1);
        windowToGrab = 0;
        DestroyWindow(window);
    }
    // The messages posted so far, once n have arrived (or the deadline passed).
    std::vector<Posted> received(size_t n) {
        waitFor([n] { return g_log.size() >= n; });
        waitFor([] { return false; }, 20);  // nothing more may follow
        std::vector<Posted> out = g_log;
        g_log.clear();
        return out;
    }
};

TEST_F(PostedInput, HeldKeysCarryTheirCountsAndAreReleasedOnce) {
    EXPECT_TRUE(keyDown(65));
    EXPECT_TRUE(keyDown(65));
    EXPECT_TRUE(keyDown(65));
    EXPECT_TRUE(keyUp(65));
    EXPECT_TRUE(keyUp(65));  // no longer held: nothing is posted
    std::vector<Posted> expected = {{WM_KEYDOWN, 65, 0},
                                    {WM_KEYDOWN, 65, 0x20000001},
                                    {WM_KEYDOWN, 65, 0x20000002},
                                    {WM_KEYUP, 65, UP}};
    EXPECT_EQ(received(4), expected);
}

TEST_F(PostedInput, ReleasingEveryHeldKeyGoesInAscendingOrder) {
    keyDown(200);
    keyDown(66);
    keyDown(66);
    keyUp(-1);
    std::vector<Posted> expected = {{WM_KEYDOWN, 200, 0},
                                    {WM_KEYDOWN, 66, 0},
                                    {WM_KEYDOWN, 66, 0x20000001},
                                    {WM_KEYUP, 66, UP},
                                    {WM_KEYUP, 200, UP}};
    EXPECT_EQ(received(5), expected);
    for (int bad : {0, 256, -2})
        EXPECT_FALSE(keyDown(bad) || keyUp(bad)) << bad;
    EXPECT_EQ(received(0).size(), 0u);
}

TEST_F(PostedInput, CharactersAndTheirKeys) {
    charEvent('a');
    charEvent('\n');
    std::vector<Posted> chars = {{WM_CHAR, 97, 0}, {WM_CHAR, 13, 0}};
    EXPECT_EQ(received(2), chars);
    // A key per character: its upper-case byte as the virtual-key code, so
    // punctuation lands on other keys ('.' is VK_DELETE, '(' VK_DOWN), the
    // same codes the Linux build sends.
    struct Case {
        char ch;
        WPARAM vk;
    } cases[] = {{'a', 'A'},     {'Z', 'Z'},   {'7', '7'},     {'\n', VK_RETURN}, {'.', VK_DELETE},
                 {'(', VK_DOWN}, {'&', VK_UP}, {'%', VK_LEFT}, {' ', VK_SPACE}};
    for (const Case& c : cases) {
        keyEvent(c.ch);
        std::vector<Posted> expected = {{WM_KEYDOWN, c.vk, 0}, {WM_KEYUP, c.vk, UP}};
        EXPECT_EQ(received(2), expected) << "character " << (int)c.ch;
    }
    keyEvent((char)0xC3);  // a UTF-8 piece sends nothing
    EXPECT_EQ(received(0).size(), 0u);
}

TEST_F(PostedInput, ArrowAndFunctionKeys) {
    sendKey(0);
    sendKey(3);
    std::vector<Posted> arrows = {{WM_KEYDOWN, VK_LEFT, 0},
                                  {WM_KEYUP, VK_LEFT, UP},
                                  {WM_KEYDOWN, VK_DOWN, 0},
                                  {WM_KEYUP, VK_DOWN, UP}};
    EXPECT_EQ(received(4), arrows);
    functionKeyEvent(1);
    // Outside 1..12 it is reported and still posted.
    functionKeyEvent(13);
    EXPECT_STREQ(last_error, "Function key must be between 1 and 12");
    std::vector<Posted> keys = {{WM_KEYDOWN, VK_F1, 0},
                                {WM_KEYUP, VK_F1, UP},
                                {WM_KEYDOWN, VK_F13, 0},
                                {WM_KEYUP, VK_F13, UP}};
    EXPECT_EQ(received(4), keys);
}

TEST_F(PostedInput, WindowClicksArePostedAndLeaveThePointer) {
    ASSERT_TRUE(SetCursorPos(20, 30));
    mouseDownWindowPos(5, 7, false);
    mouseUpWindowPos(5, 7, false);
    clickMouse2WindowPos(300, 2, true);
    std::vector<Posted> expected = {{WM_LBUTTONDOWN, 0, 7 << 16 | 5},
                                    {WM_LBUTTONUP, 0, 7 << 16 | 5},
                                    {WM_RBUTTONDOWN, 0, 2 << 16 | 300},
                                    {WM_RBUTTONUP, 0, 2 << 16 | 300}};
    EXPECT_EQ(received(4), expected);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 30);
}

TEST_F(PostedInput, WhatARunLeftHeldIsReleasedOnce) {
    // Counted keys (one held twice) and a window click held with each
    // button, one of them let go already: the release posts each key-up and
    // button-up that is missing, the button's at its press position, once.
    keyDown(70);
    keyDown(70);
    mouseDownWindowPos(5, 7, false);
    mouseDownWindowPos(9, 4, true);
    mouseUpWindowPos(9, 4, true);
    releaseHeldInput();
    releaseHeldInput();
    std::vector<Posted> expected = {{WM_KEYDOWN, 70, 0},
                                    {WM_KEYDOWN, 70, 0x20000001},
                                    {WM_LBUTTONDOWN, 0, 7 << 16 | 5},
                                    {WM_RBUTTONDOWN, 0, 4 << 16 | 9},
                                    {WM_RBUTTONUP, 0, 4 << 16 | 9},
                                    {WM_KEYUP, 70, UP},
                                    {WM_LBUTTONUP, 0, 7 << 16 | 5}};
    EXPECT_EQ(received(7), expected);
}

TEST_F(PostedInput, NothingIsPostedWithoutATarget) {
    windowToGrab = 0;
    keyDown(70);
    charEvent('x');
    mouseDownWindowPos(1, 1, false);
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, (HWND)-1, 0, 0, PM_NOREMOVE));  // nothing in the thread's own queue
    windowToGrab = (uintptr_t)window;
    EXPECT_EQ(received(0).size(), 0u);
}

// ---- Key and button state -----------------------------------------------------

TEST(KeyState, KeysSentToTheDesktopAreHeld) {
    keyDown2('Q');
    EXPECT_TRUE(waitFor([] { return desktopKeyHeld('Q'); }));
    keyUp2('Q');
    EXPECT_TRUE(waitFor([] { return !desktopKeyHeld('Q'); }));
    // The modifiers follow the settings' codes.
    settingsSetDefaults(&settings.tarn_settings);
    keyDown2(VK_SHIFT);
    EXPECT_TRUE(waitFor([] { return desktopShiftHeld(); }));
    EXPECT_FALSE(desktopControlHeld());
    EXPECT_FALSE(desktopAltHeld());
    keyUp2(VK_SHIFT);
    EXPECT_TRUE(waitFor([] { return !desktopShiftHeld(); }));
}

TEST(KeyState, KeysAndButtonsLeftHeldAreLetGo) {
    // Over an empty part of the desktop, away from every test window.
    setMousePos(5, 5);
    keyDown2(VK_SHIFT);
    keyDown2('Q');
    keyDown2('Q');
    mouseDown(0, 0, false);
    EXPECT_TRUE(waitFor([] { return desktopKeyHeld(VK_SHIFT) && desktopKeyHeld('Q') && mouseButtonDown(1); }));
    releaseHeldInput();
    EXPECT_TRUE(waitFor([] { return !desktopKeyHeld(VK_SHIFT) && !desktopKeyHeld('Q') && !mouseButtonDown(1); }));
    // A code beyond 254 is no key: cut to 16 bits, 0x10051 would press Q.
    keyDown2(0x10051);
    keyDown2('R');
    EXPECT_TRUE(waitFor([] { return desktopKeyHeld('R'); }));
    EXPECT_FALSE(desktopKeyHeld('Q'));
    releaseHeldInput();
    EXPECT_TRUE(waitFor([] { return !desktopKeyHeld('R'); }));
}

TEST(KeyState, ButtonsPressedAtThePointer) {
    // Over an empty part of the desktop, away from every test window.
    setMousePos(5, 5);
    clickMouse(5, 5, false, 0, 0, 0);
    mouseDown(0, 0, false);
    EXPECT_TRUE(waitFor([] { return mouseButtonDown(1); }));
    EXPECT_FALSE(mouseButtonDown(3));
    mouseUp(0, 0, false);
    EXPECT_TRUE(waitFor([] { return !mouseButtonDown(1); }));
}

TEST(KeyState, SwappedButtonsExchangeOneAndThree) {
    // The key state reports physical buttons; with the buttons swapped the
    // physical left one is the logical right one (button 3).
    BOOL was = SwapMouseButton(TRUE);
    setMousePos(5, 5);
    mouseDown(0, 0, false);
    EXPECT_TRUE(waitFor([] { return mouseButtonDown(3); }));
    EXPECT_FALSE(mouseButtonDown(1));
    mouseUp(0, 0, false);
    EXPECT_TRUE(waitFor([] { return !mouseButtonDown(3); }));
    SwapMouseButton(was);
}

TEST(KeyState, ADragOverAnUnchangingPixelEndsAndReleases) {
    // The desktop's corner never changes under the drag: the wait for a
    // change ends at its bound and the button is let go.
    dragScreenPos(3, 3, 8, 8, false);
    POINT p;
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(p.y, 8);
    EXPECT_TRUE(waitFor([] { return !mouseButtonDown(1); }));
}

// The lock key presses a window of this thread received.
int g_lock_presses = 0;
int g_lock_vk = 0;

LRESULT CALLBACK lockProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN && (int)wp == g_lock_vk)
        g_lock_presses++;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Whether the lock becomes on (or off) as this thread knows it, taking the
// messages waiting for it, within ms milliseconds.
bool lockBecomes(int vk, bool on, DWORD ms = 5000) {
    return waitFor([&] { return ((GetKeyState(vk) & 1) != 0) == on; }, ms);
}

// A run leaves the lock keys as it found them, also when the keys went to a
// window of the program's own thread whose messages are not taken before the
// run ends (a script that turns a lock and ends without another frame): the
// toggle is read as the keys sent left it, and the lock turned back.
TEST(KeyState, TheRunsEndTurnsBackALockKeyItsOwnWindowHasNotTakenYet) {
    struct Row {
        const char* name;
        int vk;
        bool on_before;
        std::vector<std::pair<int, bool>> sent;  // the script's keys: press (true) or release
    } rows[] = {
        {"Caps Lock typed", VK_CAPITAL, false, {{VK_CAPITAL, true}, {VK_CAPITAL, false}}},
        {"Caps Lock typed while on", VK_CAPITAL, true, {{VK_CAPITAL, true}, {VK_CAPITAL, false}}},
        {"Caps Lock still held at the end", VK_CAPITAL, false, {{VK_CAPITAL, true}}},
        {"Num Lock typed", VK_NUMLOCK, false, {{VK_NUMLOCK, true}, {VK_NUMLOCK, false}}},
        {"Scroll Lock typed twice",
         VK_SCROLL,
         false,
         {{VK_SCROLL, true}, {VK_SCROLL, false}, {VK_SCROLL, true}, {VK_SCROLL, false}}},
    };
    HWND window = makeWindow(registerClass(L"PickwellLockLog", lockProc), 900, 700, 40, 30);
    ASSERT_TRUE(window);
    SetForegroundWindow(window);
    SetFocus(window);
    ASSERT_TRUE(waitFor([&] { return GetFocus() == window; })) << "the window did not take the focus";
    releaseHeldInput();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_lock_vk = row.vk;
        if (!lockBecomes(row.vk, row.on_before, 0)) {
            inputKey(row.vk, true);
            inputKey(row.vk, false);
        }
        ASSERT_TRUE(lockBecomes(row.vk, row.on_before)) << "the lock cannot be set before the run";
        g_lock_presses = 0;
        int presses = 0;
        for (auto [vk, press] : row.sent) {
            if (press) {
                keyDown2(vk);
                presses++;
            } else {
                keyUp2(vk);
            }
        }
        // The run's end, before this thread takes another message.
        releaseHeldInput();
        int expected = presses + presses % 2;
        EXPECT_TRUE(waitFor([&] { return g_lock_presses >= expected; })) << "the presses the window received";
        EXPECT_TRUE(lockBecomes(row.vk, row.on_before)) << "after the run";
        EXPECT_EQ(g_lock_presses, expected) << "the presses the window received";
    }
    g_lock_vk = 0;
    DestroyWindow(window);
}

TEST(KeyState, SettingsCodesOfTheLinuxBuildBecomeTheWindowsDefaults) {
    // A stored code, and what each of shift, control and alt becomes.
    struct Case {
        int stored, shift, control, alt;
    } cases[] = {{0xFFE1, 16, 17, 18}, {0xFFE3, 16, 17, 18}, {256, 16, 17, 18}, {0, 16, 17, 18},
                 {-1, 16, 17, 18},     {160, 160, 160, 160}, {1, 1, 1, 1},      {255, 255, 255, 255}};
    for (const Case& c : cases) {
        settings.keycode_shift = settings.keycode_control = settings.keycode_alt = c.stored;
        settingsPostProcess(&settings.tarn_settings);
        EXPECT_EQ(settings.keycode_shift, c.shift) << c.stored;
        EXPECT_EQ(settings.keycode_control, c.control) << c.stored;
        EXPECT_EQ(settings.keycode_alt, c.alt) << c.stored;
    }
    settingsSetDefaults(&settings.tarn_settings);
    EXPECT_EQ(settings.keycode_shift, VK_SHIFT);
    EXPECT_EQ(settings.keycode_control, VK_CONTROL);
    EXPECT_EQ(settings.keycode_alt, VK_MENU);
}

}  // namespace
