// The Windows capture: target choice under the pointer with its owner climb,
// the client-area geometry, and grabs of a fake game window in both capture
// modes, whole and partial, with and without a window covering it.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "ScreenReaderCaptureWin.h"
#include "fakeGameWin.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace fakegame;

namespace {

const int LEFT = 100, TOP = 80, W = 160, H = 120;

struct CaptureWin : ::testing::Test {
    HWND game = nullptr;

    void SetUp() override {
        screenReaderInit();
        resetScreenReaderGlobals();
        capture_mode = 1;
        game = makePatternWindow(LEFT, TOP, W, H);
        ASSERT_TRUE(game);
        // The window is on the screen once its corners show the pattern.
        ASSERT_TRUE(
            waitFor([] { return screenShowsPattern(LEFT, TOP, 0, 0) && screenShowsPattern(LEFT, TOP, W - 1, H - 1); }));
    }
    void TearDown() override {
        resetScreenReaderGlobals();
        capture_mode = 1;
        if (game)
            DestroyWindow(game);
        waitFor([] { return false; }, 20);
    }

    // Points at the window's client (x, y) and makes it the target.
    void target(int x = W / 2, int y = H / 2) {
        ASSERT_TRUE(SetCursorPos(LEFT + x, TOP + y));
        ASSERT_TRUE(waitFor([&] {
            POINT p;
            return GetCursorPos(&p) && p.x == LEFT + x && p.y == TOP + y;
        }));
        ASSERT_TRUE(setCaptureWindow());
    }
};

// The number of pixels of view at (ox, oy) .. (ox + w, oy + h) whose colour is
// not the pattern at window position (px + x, py + y), or whose fourth byte is
// not 0xF0 (the capture's fourth byte on both builds).
int patternMisses(const CaptureView& v, int ox, int oy, int px, int py, int w, int h) {
    int misses = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (v.at(ox + x, oy + y) != (patternAt(px + x, py + y) | 0xF0000000u))
                misses++;
    return misses;
}

TEST_F(CaptureWin, TheWindowUnderThePointerGivesTheClientRectangle) {
    target();
    EXPECT_EQ((HWND)windowToGrab, game);
    EXPECT_EQ(window_info[0], LEFT);
    EXPECT_EQ(window_info[1], TOP);
    EXPECT_EQ(window_info[2], TOP + H);  // bottom before right: the shared order
    EXPECT_EQ(window_info[3], LEFT + W);
    EXPECT_EQ(screen_w, W);
    EXPECT_EQ(screen_h, H);
    EXPECT_EQ(scaleFactor, 1.0);  // wine's DPI is always 96
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_OK);
}

TEST_F(CaptureWin, WholeAndPartialCapturesInBothModes) {
    target();
    struct Rect {
        int x, y, w, h;
    };
    // The whole window, then rectangles inside, at the edges and reaching past them.
    const Rect rects[] = {{0, 0, W, H}, {30, 20, 40, 25}, {0, 0, 1, 1}, {W - 10, H - 7, 10, 7}, {W - 5, 50, 30, 9}};
    for (int mode : {1, 0}) {
        capture_mode = mode;
        for (const Rect& r : rects) {
            SCOPED_TRACE(testing::Message()
                         << "mode " << mode << " rect " << r.x << "," << r.y << " " << r.w << "x" << r.h);
            ASSERT_TRUE(readScreen(r.x, r.y, r.w, r.h));
            CaptureView v = captureView();
            ASSERT_EQ(v.w, W);
            ASSERT_EQ(v.h, H);
            int w = std::min(r.w, W - r.x), h = std::min(r.h, H - r.y);
            // The rectangle lands at its own place in the buffer.
            EXPECT_EQ(patternMisses(v, r.x, r.y, r.x, r.y, w, h), 0);
            // A grab straight from the screen position gives the same pixels.
            u32* px = grabScreenRegion(LEFT + r.x, TOP + r.y, w, h);
            ASSERT_TRUE(px);
            EXPECT_EQ(patternMisses(CaptureView{px, w, h}, 0, 0, r.x, r.y, w, h), 0);
            free(px);
        }
    }
}

TEST_F(CaptureWin, ACoveringWindowIsSeenFromTheScreenButNotInPrintMode) {
    target();
    HWND cover = makeCoverWindow(LEFT + 20, TOP + 30, 40, 20);
    ASSERT_TRUE(cover);
    u32 cover_word = 0xF0000000u | 0x11EE22u;
    ASSERT_TRUE(waitFor([] { return readPixel(LEFT + 21, TOP + 31) == (0x11EE22u << 8 | 0xFF); }));
    capture_mode = 1;
    ASSERT_TRUE(readScreen(0, 0, W, H));
    CaptureView v = captureView();
    EXPECT_EQ(v.at(20, 30), cover_word);
    EXPECT_EQ(v.at(59, 49), cover_word);
    EXPECT_EQ(patternMisses(v, 0, 0, 0, 0, W, 30), 0);  // rows above the cover
    capture_mode = 0;
    ASSERT_TRUE(readScreen(0, 0, W, H));
    EXPECT_EQ(patternMisses(captureView(), 0, 0, 0, 0, W, H), 0);
    DestroyWindow(cover);
}

TEST_F(CaptureWin, AGoneTargetFailsAndKeepsTheBuffer) {
    target();
    ASSERT_TRUE(readScreen(0, 0, W, H));
    int version = screen_image_version;
    DestroyWindow(game);
    game = nullptr;
    for (int mode : {1, 0}) {
        capture_mode = mode;
        EXPECT_FALSE(readScreen(0, 0, W, H));
        EXPECT_EQ(screenReaderLastStatus(), CAPTURE_GONE);
        EXPECT_EQ(screen_image_version, version);
        EXPECT_EQ(patternMisses(captureView(), 0, 0, 0, 0, W, H), 0);
    }
}

TEST_F(CaptureWin, NoTargetFails) {
    EXPECT_FALSE(readScreen(0, 0, 10, 10));
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_NO_WINDOW);
    EXPECT_FALSE(grabScreenRegion(LEFT, TOP, 10, 10));
}

TEST_F(CaptureWin, OwnersWithAClientAreaAreClimbed) {
    // owner (with a client area) <- popup <- inner popup: the climb ends at the owner.
    HWND inner_owner = makePatternWindow(300, 300, 20, 20, game);
    HWND inner = makePatternWindow(330, 300, 20, 20, inner_owner);
    // An owner whose client area is 0 high stops the climb below it.
    HWND flat = makePatternWindow(400, 300, 30, 0);
    HWND on_flat = makePatternWindow(400, 330, 20, 20, flat);
    // A child window is not owned: it stays the target.
    HWND child = CreateWindowExW(0, L"PickwellFakeGame", L"child", WS_CHILD | WS_VISIBLE, 5, 5, 30, 30, game, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(inner_owner && inner && flat && on_flat && child);
    struct Case {
        HWND start, expected;
    } cases[] = {{inner, game}, {inner_owner, game}, {game, game}, {on_flat, on_flat}, {child, child}};
    for (const Case& c : cases)
        EXPECT_EQ(captureClimbOwners(c.start), c.expected);
    // Through the pointer: the child under it is the target itself.
    target(10, 10);
    EXPECT_EQ((HWND)windowToGrab, child);
    EXPECT_EQ(window_info[0], LEFT + 5);
    EXPECT_EQ(screen_w, 30);
    for (HWND h : {child, on_flat, flat, inner, inner_owner})
        DestroyWindow(h);
}

TEST_F(CaptureWin, AnEmptyClientAreaCapturesOnePixel) {
    HWND flat = makePatternWindow(400, 300, 0, 0);
    ASSERT_TRUE(flat);
    windowToGrab = (uintptr_t)flat;
    ASSERT_TRUE(updateCaptureGeometry(true));
    EXPECT_EQ(screen_w, 1);
    EXPECT_EQ(screen_h, 1);
    EXPECT_TRUE(readScreen(0, 0, 10, 10));
    EXPECT_EQ(captureView().w, 1);
    EXPECT_EQ(captureView().h, 1);
    DestroyWindow(flat);
}

TEST_F(CaptureWin, PixelReads) {
    target();
    EXPECT_EQ(readPixel(LEFT + 3, TOP + 4), patternAt(3, 4) << 8 | 0xFF);
    EXPECT_EQ(readPixelWindowPos(W - 1, H - 1), patternAt(W - 1, H - 1) << 8 | 0xFF);
    // Off the screen reads 0, never white.
    EXPECT_EQ(readPixel(-5, -5), 0u);
    EXPECT_EQ(readPixel(100000, 100000), 0u);
}

TEST_F(CaptureWin, WindowStylesOfTheTarget) {
    EXPECT_EQ(getWindowStyle(), 0u);  // no target
    target();
    EXPECT_TRUE(getWindowStyle() & WS_POPUP);
    EXPECT_TRUE(getWindowStyleEx() & WS_EX_TOPMOST);
    setWindowStyleEx(getWindowStyleEx() | WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongW(game, GWL_EXSTYLE) & WS_EX_LAYERED);
}

}  // namespace
