// Input synthesis through XTest, with the fake game client's event log as the
// oracle: clicks at window positions with insets, the wheel, drags, the key
// table, typed characters, function keys, the held-key counts, the release
// of what was left held and when the server has it, and the wheel after a quit
// request.
#include "screenReaderFixture.h"

#include "TarnFrame.h"
#include "utilAssert.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace srtest;

namespace {

// Window (700, 300) with insets (3, 20): window position (x, y) is client
// pixel (x + 3, y + 20).
class Input : public DisplayTest {
protected:
    FakeGame game;

    void SetUp() override {
        DisplayTest::SetUp();
        // A press inside (50, 50, 10, 10) paints (100, 100, 20, 20) red.
        ASSERT_TRUE(game.start(700, 300, Scene(200, 150, 0x202020), "50 50 10 10 100 100 20 20 FF0000\n"));
        setInsets(3, 20, 0, 0);
        ASSERT_TRUE(targetGame(game, 705, 305));
        ASSERT_TRUE(readScreen(10000));
    }
    // What a test left held is let go, and a lock key it turned turned back,
    // as at a run's end, so that the next test finds the keyboard as this one did.
    void TearDown() override {
        releaseHeldInput();
        DisplayTest::TearDown();
    }
    bool waitForEvents(size_t n) {
        return waitFor([&] { return game.events().size() >= n; });
    }
    // Clicks the client so that it takes the keyboard focus.
    void focusGame() {
        size_t before = game.events().size();
        clickMouseWindowPos(150, 100, false, 0, 0, 0);
        ASSERT_TRUE(waitForEvents(before + 2)) << "the click's press and release are logged";
        ASSERT_TRUE(waitFor([&] {
            Window focus;
            int revert;
            XGetInputFocus(dpy, &focus, &revert);
            return focus == game.window;
        }));
    }
    // What the client logs for a key symbol: the first symbol of its keycode,
    // or nothing when the keyboard map has no key for it.
    std::string keyName(unsigned long sym) {
        KeyCode code = sym ? XKeysymToKeycode(dpy, sym) : 0;
        if (!code)
            return "";
        const char* name = XKeysymToString(XkbKeycodeToKeysym(dpy, code, 0, 0));
        return name ? name : "NoSymbol";
    }
};

TEST_F(Input, ClicksArriveAtTheWindowPositionPlusInsets) {
    clickMouseWindowPos(10, 20, false, 50, 15, 15);
    clickMouseWindowPos(0, 0, true, 0, 20, 0);
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(game.events(),
              (std::vector<std::string>{"press 1 13 40", "release 1 13 40", "press 3 3 20", "release 3 3 20"}));
    std::vector<unsigned long> t = game.times();
    EXPECT_GE(t[1] - t[0], 15u) << "press held for delay2";
    EXPECT_GE(t[3] - t[2], 20u);
    int x, y;
    ASSERT_TRUE(mouseWindowPos(&x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_TRUE(mousePos(&x, &y));
    EXPECT_EQ(x, 703);
    EXPECT_EQ(y, 320);
}

TEST_F(Input, ClickWithoutMoveReturnsThePointer) {
    pointerTo(1500, 900);
    clickMouse2WindowPos(30, 40, false);
    int x, y;
    ASSERT_TRUE(mousePos(&x, &y));
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, 900);
    clickMouse3WindowPos(31, 41, true);
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(game.events(),
              (std::vector<std::string>{"press 1 33 60", "release 1 33 60", "press 3 34 61", "release 3 34 61"}));
    std::vector<unsigned long> t = game.times();
    EXPECT_GE(t[1] - t[0], 50u);
    ASSERT_TRUE(mouseWindowPos(&x, &y));
    EXPECT_EQ(x, 31) << "the fixed-delay click leaves the pointer where it clicked";
    EXPECT_EQ(y, 41);
}

TEST_F(Input, WheelStepsAreCappedAtTwenty) {
    scrollWindowPos(20, 30, -25);
    ASSERT_TRUE(waitForEvents(40));
    std::vector<std::string> ev = game.events();
    ASSERT_EQ(ev.size(), 40u);
    for (size_t i = 0; i < ev.size(); i++)
        EXPECT_EQ(ev[i], (i % 2 ? "release 5 23 50" : "press 5 23 50")) << i;
    scrollWindowPos(2);
    ASSERT_TRUE(waitForEvents(44));
    EXPECT_EQ(game.events()[40], "press 4 23 50");
    // Outside the capture rectangle nothing is sent.
    scrollWindowPos(-1, 5, 3);
    scrollWindowPos(5, 130, 3);
    mouseWheel(0);
    EXPECT_EQ(game.events().size(), 44u);
}

TEST_F(Input, DragReleasesOnceTheTargetPixelChanges) {
    // The press at window (48, 31) = client (51, 51) paints the end point red.
    u64 start = timeGetMS();
    dragWindowPos(48, 31, 100, 90, true);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(game.events(), (std::vector<std::string>{"press 1 51 51", "release 1 103 110"}));
    EXPECT_LT(timeGetMS() - start, 1500u) << "released on the change, not at the time limit";
    // Outside the capture: nothing.
    dragWindowPos(-1, 0, 10, 10, false);
    dragWindowPos(0, 0, 197, 10, false);
    EXPECT_EQ(game.events().size(), 2u);
}

TEST_F(Input, DragWithoutAChangeReleasesAtTheTimeLimit) {
    u64 start = timeGetMS();
    dragWindowPos(10, 10, 20, 20, false);
    u64 took = timeGetMS() - start;
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(game.events(), (std::vector<std::string>{"press 1 13 30", "release 1 23 40"}));
    EXPECT_GE(took, 2000u);
    EXPECT_LT(took, 5000u);
}

TEST_F(Input, EveryKeyOfTheTableReachesTheGameOrNothingIsSent) {
    focusGame();
    size_t base = game.events().size();
    std::vector<std::string> want;
    for (int vk = 0; vk <= 256; vk++) {
        keyDown2(vk);
        keyUp2(vk);
        std::string name = keyName(vkToKeysym(vk));
        if (!name.empty()) {
            want.push_back("key down " + name);
            want.push_back("key up " + name);
        }
    }
    ASSERT_TRUE(waitForEvents(base + want.size()));
    std::vector<std::string> ev = game.events();
    EXPECT_EQ(std::vector<std::string>(ev.begin() + (long)base, ev.end()), want);
    EXPECT_GT(want.size(), 180u) << "most of the table has keys";
    EXPECT_TRUE(screenReaderSync()) << "no request was refused";
    // Keys without a keycode in this map, and codes without a symbol.
    EXPECT_EQ(keyName(vkToKeysym(12)), "") << "Clear";
    EXPECT_EQ(vkToKeysym(2), 0ul);
    EXPECT_EQ(vkToKeysym(166), 0ul);
    EXPECT_EQ(vkToKeysym(10), (unsigned long)XK_Return);
    EXPECT_EQ(vkToKeysym('Q'), (unsigned long)XK_Q);
    EXPECT_EQ(vkToKeysym(135), (unsigned long)XK_F24);
    EXPECT_EQ(vkToKeysym(165), (unsigned long)XK_Alt_R);
}

TEST_F(Input, TypedCharactersUseTheirCodesAsVirtualKeys) {
    focusGame();
    size_t base = game.events().size();
    // '[' is 91, VK_LWIN; the two bytes of a UTF-8 letter send nothing.
    for (char c : std::string("aA\n.,[\xC3\xA0"))
        keyEvent(c);
    charEvent('\n');
    std::vector<std::string> want;
    for (unsigned long sym : {XK_A, XK_A, XK_Return, XK_Delete, XK_Sys_Req, XK_Super_L, XK_Return}) {
        want.push_back("key down " + keyName(sym));
        want.push_back("key up " + keyName(sym));
    }
    ASSERT_TRUE(waitForEvents(base + want.size()));
    std::vector<std::string> ev = game.events();
    EXPECT_EQ(std::vector<std::string>(ev.begin() + (long)base, ev.end()), want);
}

TEST_F(Input, FunctionKeysAndArrows) {
    focusGame();
    size_t base = game.events().size();
    struct Case {
        int n;
        bool reported;
        unsigned long sym;
    };
    const Case cases[] = {{0, true, 0}, {1, false, XK_F1}, {12, false, XK_F12}, {13, true, XK_F13}, {25, true, 0}};
    std::vector<std::string> want;
    for (const Case& c : cases) {
        last_error[0] = 0;
        functionKeyEvent(c.n);
        EXPECT_EQ(std::string(last_error), c.reported ? "Function key must be between 1 and 12" : "") << c.n;
        std::string name = c.sym ? keyName(c.sym) : "";
        if (!name.empty()) {
            want.push_back("key down " + name);
            want.push_back("key up " + name);
        }
    }
    for (int d : {0, 1, 2, 3, 4, -1})
        sendKey(d);
    for (unsigned long sym : {XK_Left, XK_Right, XK_Up, XK_Down}) {
        want.push_back("key down " + keyName(sym));
        want.push_back("key up " + keyName(sym));
    }
    ASSERT_TRUE(waitForEvents(base + want.size()));
    std::vector<std::string> ev = game.events();
    EXPECT_EQ(std::vector<std::string>(ev.begin() + (long)base, ev.end()), want);
}

TEST_F(Input, HeldKeysAreCountedAndReleasedOnce) {
    focusGame();
    size_t base = game.events().size();
    EXPECT_TRUE(keyDown(65));
    EXPECT_TRUE(keyDown(65));
    EXPECT_TRUE(keyUp(65));
    EXPECT_TRUE(keyUp(65));
    EXPECT_TRUE(keyDown(16));
    EXPECT_TRUE(keyDown(66));
    EXPECT_TRUE(keyUp(-1));
    EXPECT_TRUE(keyUp(-1));
    EXPECT_FALSE(keyDown(0));
    EXPECT_FALSE(keyDown(256));
    EXPECT_FALSE(keyUp(0));
    EXPECT_FALSE(keyUp(-2));
    // The server passes on no second press of a key that is already down;
    // what shows is one release for the two presses and none for the second
    // keyUp, and the release-all in ascending key order.
    std::vector<std::string> want = {"key down a", "key up a",       "key down Shift_L",
                                     "key down b", "key up Shift_L", "key up b"};
    ASSERT_TRUE(waitForEvents(base + want.size()));
    keyEvent2('C');
    ASSERT_TRUE(waitForEvents(base + want.size() + 2));
    want.push_back("key down c");
    want.push_back("key up c");
    std::vector<std::string> ev = game.events();
    EXPECT_EQ(std::vector<std::string>(ev.begin() + (long)base, ev.end()), want);
}

TEST_F(Input, WhatIsLeftHeldIsReleasedOnce) {
    focusGame();
    size_t base = game.events().size();
    // A counted key held twice, keys by code (Return as 10, one let go
    // again), a window-position press of the right button and a desktop
    // press of the left one.
    keyDown(65);
    keyDown(65);
    keyDown2(16);
    keyDown2(10);
    keyDown2(66);
    keyUp2(66);
    mouseDownWindowPos(0, 0, true);
    mouseDown(0, 0, false);
    releaseHeldInput();
    releaseHeldInput();
    keyEvent2('C');
    // The server passes on no second press of a key already down. The
    // release: the counted keys, then the keys by code, ascending, then the
    // buttons; the second release sends nothing (the typed C comes next).
    std::vector<std::string> want = {"key down a",    "key down Shift_L", "key down Return",   "key down b",
                                     "key up b",      "press 3 153 120",  "press 1 153 120",   "key up a",
                                     "key up Return", "key up Shift_L",   "release 1 153 120", "release 3 153 120",
                                     "key down c",    "key up c"};
    EXPECT_TRUE(waitForEvents(base + want.size()));
    std::vector<std::string> ev = game.events();
    EXPECT_EQ(std::vector<std::string>(ev.begin() + (long)base, ev.end()), want);
}

using srtest::heldOnServer;

// Each press and release reaches the server when its call returns, with no
// further call on the input's connection (the next frame's capture would
// otherwise be what sends it): another client sees a key let go by keyUp or
// keyUp2 without the input sending anything more, and sees nothing held at
// all once releaseHeldInput has returned.
TEST_F(Input, ReleasesReachTheServerWhenTheCallReturns) {
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(heldOnServer(other), "none");
    std::string held;
    struct Row {
        const char* name;
        void (*press)();
        void (*release)();
    } rows[] = {
        {"a counted key", [] { keyDown(65); }, [] { keyUp(65); }},
        {"every counted key", [] { keyDown(66); }, [] { keyUp(-1); }},
        {"a key by code", [] { keyDown2(67); }, [] { keyUp2(67); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.press();
        EXPECT_TRUE(waitFor([&] { return (held = heldOnServer(other)) != "none"; })) << "the press";
        row.release();
        EXPECT_TRUE(waitFor([&] { return (held = heldOnServer(other)) == "none"; })) << held;
    }
    // What a run leaves held is let go when the run's release returns: keys
    // with both buttons, and keys alone (a button's release waits for the
    // server's answer anyway). Keys sent but not yet handled lose the race to
    // another client's question only now and then, so that case is tried
    // twenty times.
    for (int trial = 0; trial < 21; trial++) {
        bool buttons = trial == 0;
        SCOPED_TRACE(buttons ? "keys and buttons" : "keys, trial " + std::to_string(trial));
        keyDown(65);
        keyDown2(66);
        keyDown2(16);
        if (buttons) {
            mouseDown(0, 0, false);
            mouseDownWindowPos(0, 0, true);
        }
        std::string want = buttons ? "buttons 5" : "key ";
        EXPECT_TRUE(waitFor([&] { return (held = heldOnServer(other)).find(want) != std::string::npos; })) << held;
        releaseHeldInput();
        ASSERT_EQ(heldOnServer(other), "none");
    }
    XCloseDisplay(other);
}

// A quit request cuts the wheel's steps short: after the step under way no
// other is sent. The quit request stays for the rest of a process, so a child
// process with a connection of its own asks for it and turns the wheel; the
// parent then turns it once the other way, which arrives after all the
// child sent.
TEST_F(Input, AQuitRequestStopsTheWheel) {
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The parent's connection stays the parent's.
        dpy = nullptr;
        screenReaderInit();
        tarnNotifyShouldQuit();
        mouseWheel(20);
        XSync(dpy, False);
        _exit(dpy ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    mouseWheel(-1);
    std::vector<std::string> ev;
    EXPECT_TRUE(waitFor([&] {
        ev = game.events();
        return !ev.empty() && ev.back().rfind("release 5 ", 0) == 0;
    }));
    std::vector<std::string> buttons;
    for (const std::string& e : ev)
        buttons.push_back(e.substr(0, e.find(' ', e.find(' ') + 1)));
    EXPECT_EQ(buttons, (std::vector<std::string>{"press 4", "release 4", "press 5", "release 5"}));
}

TEST_F(Input, ButtonStateFollowsThePointer) {
    pointerTo(720, 330);
    mouseDown(0, 0, false);
    EXPECT_TRUE(mouseButtonDown(1));
    EXPECT_FALSE(mouseButtonDown(3));
    EXPECT_FALSE(mouseButtonDown(4));
    mouseUp(0, 0, false);
    EXPECT_FALSE(mouseButtonDown(1));
    mouseDownWindowPos(0, 0, true);
    EXPECT_TRUE(mouseButtonDown(3));
    mouseUpWindowPos(0, 0, true);
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(game.events(),
              (std::vector<std::string>{"press 1 20 30", "release 1 20 30", "press 3 20 30", "release 3 20 30"}));
}

}  // namespace
