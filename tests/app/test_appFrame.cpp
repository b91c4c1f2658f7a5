// The raise check of the window on a fake clock, and the raise without a display.
#include "appFrame.h"

#include "ScreenReaderLinux.h"
#include "TarnGraphics.h"

#include <gtest/gtest.h>

TEST(Topmost, RaisesOncePerSecondUnlessSizeOrWishChange) {
    TopmostState st = {};
    struct Step {
        int w, h;
        bool want;
        u64 now;
        bool raise;
        const char* what;
    } steps[] = {
        {300, 350, true, 5000, true, "first check: the size differs from the zeroed state"},
        {300, 350, true, 5500, false, "unchanged within the second"},
        {300, 350, true, 6000, false, "exactly 1,000 ms: still within"},
        {300, 350, true, 6001, true, "1,001 ms"},
        {300, 351, true, 6002, true, "resized"},
        {300, 351, false, 6003, false, "wish dropped: checked, not raised"},
        {300, 351, false, 9000, false, "no wish, later"},
        {300, 351, true, 9001, true, "wish back"},
        {300, 351, true, 9002, false, "unchanged again"},
    };
    for (const Step& s : steps)
        EXPECT_EQ(topmostStep(&st, s.w, s.h, s.want, s.now), s.raise) << s.what;
    EXPECT_EQ(st.time_ms, 9001u) << "an unchanged check within the second remembers nothing";
}

TEST(Topmost, NoDisplayOrNoWindowSkipsTheRaise) {
    ASSERT_EQ(dpy, nullptr);
    g_hWnd = 12345;
    EXPECT_FALSE(topmostRaise());
    g_hWnd = 0;
    EXPECT_FALSE(topmostRaise());
    restoreTopmost();  // the whole check with nothing to raise: no crash
}
