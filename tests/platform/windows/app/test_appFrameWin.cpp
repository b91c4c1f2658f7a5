// The program window's topmost upkeep on Windows: the topmost style follows
// the wish within one check, and is set only when the wish or the window's size
// changed, so a window someone else took out of the band stays out until then.
#include "appFrameWin.h"

#include "TarnGraphics.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(TopmostWindows, ChangeRule) {
    struct Step {
        const char* what;
        int w, h;
        bool want;
        bool changed;
    };
    const Step steps[] = {
        {"first check with the wish", 300, 350, true, true},
        {"nothing changed", 300, 350, true, false},
        {"still nothing changed", 300, 350, true, false},
        {"wish dropped", 300, 350, false, true},
        {"wish still dropped", 300, 350, false, false},
        {"wider", 310, 350, false, true},
        {"taller", 310, 360, false, true},
        {"wish back", 310, 360, true, true},
        {"unchanged again", 310, 360, true, false},
    };
    TopmostState state = {};
    for (const Step& s : steps)
        EXPECT_EQ(topmostChanged(&state, s.w, s.h, s.want), s.changed) << s.what;
}

bool isTopmost(HWND hwnd) {
    return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

TEST(TopmostWindows, WindowFollowsTheWishOnlyOnChange) {
    HWND hwnd = CreateWindowExW(0, L"STATIC", L"topmost", WS_POPUP | WS_VISIBLE, 10, 10, 300, 350, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    uintptr_t saved = g_hWnd;
    g_hWnd = (uintptr_t)hwnd;
    screen_x_physical = 300;
    screen_y_physical = 350;
    topmostReset();

    g_want_topmost = true;
    restoreTopmost();
    EXPECT_TRUE(isTopmost(hwnd)) << "the wish puts the window on top";

    // Taken out of the band by someone else: unchanged wish and size set
    // nothing again.
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    restoreTopmost();
    restoreTopmost();
    EXPECT_FALSE(isTopmost(hwnd)) << "the style was set again without a change";

    g_want_topmost = false;
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    restoreTopmost();
    EXPECT_FALSE(isTopmost(hwnd)) << "a dropped wish takes the window out of the band";

    g_want_topmost = true;
    screen_x_physical = 320;  // a size change alone re-applies the wish
    restoreTopmost();
    EXPECT_TRUE(isTopmost(hwnd));

    g_hWnd = saved;
    topmostReset();
    g_want_topmost = true;
    DestroyWindow(hwnd);
}

}  // namespace
