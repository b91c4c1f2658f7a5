// Live pixel reads and the XOR change detection against the fake game client
// on a private X server.
#include "ScreenReaderSearch.h"
#include "screenReaderFixture.h"

#include "utilAssert.h"

#include <climits>
#include <cstring>

using namespace srtest;

namespace {

class Pixels : public DisplayTest {
protected:
    FakeGame game;
    Scene scene = codedScene(64, 48);

    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_TRUE(game.start(400, 300, scene));
        setInsets(2, 3, 0, 0);
        ASSERT_TRUE(targetGame(game, 410, 310));
        ASSERT_TRUE(readScreen(10000));
    }
    void paint(int x, int y, int w, int h, u32 colour) {
        GC gc = XCreateGC(dpy, game.window, 0, nullptr);
        XSetForeground(dpy, gc, colour);
        XFillRectangle(dpy, game.window, gc, x, y, (unsigned)w, (unsigned)h);
        XFreeGC(dpy, gc);
        XSync(dpy, False);
    }
    std::vector<u32> buffer() const { return std::vector<u32>(screen_image, screen_image + (size_t)cap_w * cap_h); }
};

TEST_F(Pixels, LiveReadsAndOffScreenReads) {
    // Window position (5, 6) is window pixel (7, 9) with insets (2, 3).
    EXPECT_EQ(readPixelWindowPos(5, 6), scene.at(7, 9) << 8 | 0xFF);
    EXPECT_EQ(readPixel(400, 300), scene.at(0, 0) << 8 | 0xFF);
    EXPECT_EQ(readPixel(-5, -5), 0u);
    EXPECT_EQ(readPixel(5000, 20), 0u);
    EXPECT_EQ(readPixelWindowPos(INT_MAX, INT_MAX), 0u);
    // Left of and above the screen: positions that go negative are read
    // (nothing is there on this screen) rather than refused, and wrap nowhere.
    EXPECT_EQ(readPixelWindowPos(-1000, 6), 0u);
    EXPECT_EQ(readPixelWindowPos(INT_MIN, INT_MIN), 0u);
    // Positions the protocol's 16 bits would wrap onto the screen.
    EXPECT_EQ(readPixel(65536 + 400, 300), 0u);
    EXPECT_EQ(readPixel(400 - 65536, 300), 0u);
    // A refused read leaves no error behind for the next capture.
    EXPECT_TRUE(readScreen(10000));
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_OK);
}

TEST_F(Pixels, XorOfAnUnchangedScreenClearsTheColourBytes) {
    int version = screen_image_version;
    ASSERT_TRUE(xorScreenRegion(5, 4, 20, 10));
    EXPECT_EQ(screen_image_version, version) << "an XOR is not a capture";
    CaptureView v = captureView();
    for (int y = 0; y < v.h; y++) {
        for (int x = 0; x < v.w; x++) {
            bool in = x >= 5 && x < 25 && y >= 4 && y < 14;
            u32 want = in ? 0xF0000000u : 0xF0000000u | scene.at(x + 2, y + 3);
            ASSERT_EQ(v.at(x, y), want) << x << "," << y;
        }
    }
}

TEST_F(Pixels, XorShowsOnlyTheChangedPatch) {
    std::vector<u32> before = buffer();
    paint(12, 13, 4, 4, 0x00FF00);  // window pixels: capture (10, 10)..(13, 13)
    ASSERT_TRUE(xorScreenRegion(0, 0, cap_w, cap_h));
    CaptureView v = captureView();
    int changed = 0;
    for (int y = 0; y < v.h; y++) {
        for (int x = 0; x < v.w; x++) {
            bool patch = x >= 10 && x < 14 && y >= 10 && y < 14;
            u32 old = scene.at(x + 2, y + 3);
            u32 want = 0xF0000000u | (patch ? old ^ 0x00FF00u : 0u);
            changed += (v.at(x, y) & 0xFFFFFF) != 0;
            ASSERT_EQ(v.at(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(changed, 16);
}

TEST_F(Pixels, XorRefusesRectanglesOutsideTheCapture) {
    struct Rect {
        int x, y, w, h;
    };
    const Rect bad[] = {{60, 0, 10, 10}, {0, 40, 5, 10}, {-1, 0, 5, 5},           {0, -3, 5, 5},
                        {0, 0, -5, 5},   {0, 0, 5, -1},  {INT_MAX, 0, INT_MAX, 1}};
    std::vector<u32> before = buffer();
    for (const Rect& r : bad) {
        SCOPED_TRACE(testing::Message() << r.x << "," << r.y << "," << r.w << "," << r.h);
        last_error[0] = 0;
        EXPECT_FALSE(xorScreenRegion(r.x, r.y, r.w, r.h));
        EXPECT_STREQ(last_error, "Rectangle extends beyond screen.");
        EXPECT_EQ(buffer(), before);
    }
}

TEST_F(Pixels, XorAfterAResizeReportsIt) {
    std::vector<u32> before = buffer();
    XResizeWindow(dpy, game.window, 80, 60);
    XSync(dpy, False);
    last_error[0] = 0;
    EXPECT_FALSE(xorScreenRegion(0, 0, 4, 4));
    EXPECT_STREQ(last_error, "Screen resized between xor and last readscreen.");
    EXPECT_EQ(buffer(), before);
    // The buffer keeps its own size though the geometry grew: readers stay inside it.
    EXPECT_EQ(screen_w, 78);
    EXPECT_EQ(captureView().w, 62);
    EXPECT_EQ(readPixelFromBuffer(1000, 1000), scene.at(63, 47) << 8 | 0xFF);
    int x = 70, y = 50;
    EXPECT_TRUE(findNearestPixel(0, &x, &y, false, false, 100, 0, 0));
    EXPECT_EQ(x, 61);
    EXPECT_EQ(y, 44);
}

}  // namespace
