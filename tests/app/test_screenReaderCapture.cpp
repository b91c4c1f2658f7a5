// Window capture against a fake game client on a private X server: exact
// pixels with insets, partial captures at and past the edges, MIT-SHM against
// XGetImage, and targets that vanish, are missing or lie partly off screen.
#include "ScreenReaderSearch.h"
#include "screenReaderFixture.h"

#include <climits>
#include <cstring>

using namespace srtest;

namespace {

// Expected buffer word at window position (x, y) for a scene shown at the
// window's origin with the current insets.
u32 expectedWord(const Scene& s, int x, int y) {
    return 0xF0000000u | s.at(x + settings.xoffs, y + settings.yoffs);
}

// Counts buffer words that differ from want(x, y) over the whole buffer.
int mismatches(const std::function<u32(int, int)>& want) {
    CaptureView v = captureView();
    int bad = 0;
    for (int y = 0; y < v.h; y++)
        for (int x = 0; x < v.w; x++)
            bad += v.at(x, y) != want(x, y);
    return bad;
}

class Capture : public DisplayTest {};

struct WholeCase {
    int wx, wy;
    int xoffs, yoffs, woffs, hoffs;
};

TEST_F(Capture, WholeWindowIsPixelExactWithInsetsAtTwoPositions) {
    const WholeCase cases[] = {
        {700, 300, 0, 0, 0, 0},
        {700, 300, 3, 20, 5, 7},
        {41, 67, 0, 0, 0, 0},
        {41, 67, 3, 20, 5, 7},
    };
    Scene scene = codedScene(333, 290);
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "window at " << c.wx << "," << c.wy << " insets " << c.xoffs << ","
                                        << c.yoffs << "," << c.woffs << "," << c.hoffs);
        FakeGame game;
        ASSERT_TRUE(game.start(c.wx, c.wy, scene));
        setInsets(c.xoffs, c.yoffs, c.woffs, c.hoffs);
        ASSERT_TRUE(targetGame(game, c.wx + 100, c.wy + 100));
        EXPECT_EQ(windowToGrab, game.window);
        EXPECT_EQ(window_info[0], c.wx + c.xoffs);
        EXPECT_EQ(window_info[1], c.wy + c.yoffs);
        EXPECT_EQ(window_info[2], c.wy + 290 - c.hoffs);
        EXPECT_EQ(window_info[3], c.wx + 333 - c.woffs);
        int version = screen_image_version;
        ASSERT_TRUE(readScreen(10000));
        EXPECT_EQ(screen_image_version, version + 1);
        ASSERT_EQ(cap_w, 333 - c.xoffs - c.woffs);
        ASSERT_EQ(cap_h, 290 - c.yoffs - c.hoffs);
        EXPECT_EQ(screen_image_size, (s64)cap_w * cap_h * 4);
        EXPECT_EQ(mismatches([&](int x, int y) { return expectedWord(scene, x, y); }), 0);
        // Word order in memory: the first word is the bottom-left pixel.
        EXPECT_EQ(screen_image[0], expectedWord(scene, 0, cap_h - 1));
    }
}

// A partial capture into a fresh buffer: the rectangle in window positions
// and the part of it that must hold scene pixels (the rest stays 0).
struct PartialCase {
    const char* name;
    int x, y, w, h;
    int ex0, ey0, ex1, ey1;  // expected copied area [ex0, ex1) x [ey0, ey1)
};

TEST_F(Capture, PartialCapturesClipToTheWindowAndCount) {
    const int W = 200, H = 150;
    const PartialCase cases[] = {
        {"inside", 10, 20, 30, 40, 10, 20, 40, 60},
        {"past right and bottom", 180, 140, 50, 50, 180, 140, 200, 150},
        {"negative corner", -5, -7, 20, 20, 0, 0, 15, 13},
        {"empty", 10, 10, 0, 0, 0, 0, 0, 0},
        {"negative size", 10, 10, -5, 5, 0, 0, 0, 0},
        {"x at the width", W, 0, 10, 10, 0, 0, 0, 0},
        {"far beyond", INT_MAX - 1, INT_MAX - 1, 10, 10, 0, 0, 0, 0},
        {"sum past INT_MAX", 150, INT_MAX - 1, 20, INT_MAX, 0, 0, 0, 0},
        {"huge size, huge corner", INT_MAX, INT_MIN, INT_MAX, INT_MAX, 0, 0, W, H},
        {"wide but short", 0, 5, W + 10, 3, 0, 5, W, 8},
        {"at least the capture size", 77, 33, W, H + 9, 0, 0, W, H},
    };
    Scene scene = codedScene(W, H);
    FakeGame game;
    ASSERT_TRUE(game.start(500, 400, scene));
    for (const PartialCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetScreenReaderGlobals();
        ASSERT_TRUE(targetGame(game, 550, 450));
        int version = screen_image_version;
        ASSERT_TRUE(readScreen(c.x, c.y, c.w, c.h));
        EXPECT_EQ(screen_image_version, version + 1);
        EXPECT_FALSE(stripped_image_valid);
        ASSERT_EQ(cap_w, W);
        ASSERT_EQ(cap_h, H);
        EXPECT_EQ(mismatches([&](int x, int y) {
                      bool in = x >= c.ex0 && x < c.ex1 && y >= c.ey0 && y < c.ey1;
                      return in ? expectedWord(scene, x, y) : 0u;
                  }),
                  0);
    }
}

TEST_F(Capture, CentredCaptureRefreshesOnlyTheCentre) {
    Scene scene = codedScene(120, 80);
    FakeGame game;
    ASSERT_TRUE(game.start(300, 200, scene));
    ASSERT_TRUE(targetGame(game, 310, 210));
    ASSERT_TRUE(readScreen(10000));
    u32* whole = screen_image;
    // Paint the whole window white from outside, then capture the centre 10x10.
    GC gc = XCreateGC(dpy, game.window, 0, nullptr);
    XSetForeground(dpy, gc, 0xFFFFFF);
    XFillRectangle(dpy, game.window, gc, 0, 0, 120, 80);
    XFreeGC(dpy, gc);
    XSync(dpy, False);
    ASSERT_TRUE(readScreen(5));
    EXPECT_EQ(screen_image, whole) << "a partial capture of the same size keeps the buffer";
    EXPECT_EQ(mismatches([&](int x, int y) {
                  bool centre = x >= 55 && x < 65 && y >= 35 && y < 45;
                  return centre ? 0xF0FFFFFFu : expectedWord(scene, x, y);
              }),
              0);
    // Half 0 captures nothing but still counts.
    int version = screen_image_version;
    ASSERT_TRUE(readScreen(0));
    EXPECT_EQ(screen_image_version, version + 1);
    ASSERT_TRUE(readScreen(INT_MAX));
    EXPECT_EQ(mismatches([&](int, int) { return 0xF0FFFFFFu; }), 0);
}

TEST_F(Capture, SharedMemoryAndXGetImageGiveTheSameBytes) {
    struct Size {
        int w, h;
    };
    // MIT-SHM grabs of more than half a megabyte come in bands of rows: 1080
    // rows split evenly, 1079 and the prime 479 leave a shorter last band.
    // Each band's reply is either caught while polling (a bound of a second
    // catches all of them) or waited for asleep (a bound of 0 sleeps unless
    // the reply is already there); rows are converted with and without the
    // vector paths (333 leaves a tail after the 32- and 8-word steps).
    for (Size s : {Size{1, 1}, Size{333, 77}, Size{640, 479}, Size{1920, 1080}, Size{1920, 1079}}) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
        Scene scene = codedScene(s.w, s.h);
        FakeGame game;
        ASSERT_TRUE(game.start(3, 5, scene));
        ASSERT_TRUE(targetGame(game, 3, 5));
        screenReaderSetShm(false);
        ASSERT_TRUE(readScreen(10000));
        std::vector<u32> plain(screen_image, screen_image + (size_t)cap_w * cap_h);
        EXPECT_EQ(mismatches([&](int x, int y) { return expectedWord(scene, x, y); }), 0);
        for (int poll_us : {1000000, 0}) {
            for (bool scalar : {false, true}) {
                SCOPED_TRACE(testing::Message() << "poll " << poll_us << " us" << (scalar ? ", scalar" : ""));
                screenReaderSetBandPoll(poll_us);
                searchForceScalar(scalar);
                screenReaderSetShm(true);
                ASSERT_TRUE(screenReaderShmActive()) << "the private server offers MIT-SHM";
                ASSERT_TRUE(readScreen(10000));
                ASSERT_EQ((size_t)cap_w * cap_h, plain.size());
                EXPECT_EQ(memcmp(plain.data(), screen_image, plain.size() * 4), 0);
            }
        }
        screenReaderSetBandPoll(-1);
        searchForceScalar(false);
    }
}

// The captures that follow say why there is no target: the pointer was over
// no window, until a target is found or the globals are reset.
TEST_F(Capture, PointerOverTheRootGivesNoTarget) {
    ASSERT_FALSE(targetAt(PrivateDisplay::screenWidth() - 2, PrivateDisplay::screenHeight() - 2));
    EXPECT_EQ(windowToGrab, 0ul);
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_NO_POINTED);
    EXPECT_FALSE(readScreen(10000));
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_NO_POINTED);
    EXPECT_EQ(screen_image, nullptr);
    EXPECT_EQ(grabScreenRegion(0, 0, 4, 4), nullptr);
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_NO_POINTED);
    resetScreenReaderGlobals();
    EXPECT_FALSE(readScreen(10000));
    EXPECT_EQ(screenReaderLastStatus(), CAPTURE_NO_WINDOW);
}

TEST_F(Capture, VanishedTargetFailsAndKeepsTheBuffer) {
    Scene scene = codedScene(64, 48);
    FakeGame game;
    ASSERT_TRUE(game.start(100, 100, scene));
    ASSERT_TRUE(targetGame(game, 110, 110));
    ASSERT_TRUE(readScreen(10000));
    std::vector<u32> before(screen_image, screen_image + 64 * 48);
    int version = screen_image_version;
    game.kill();
    // The window goes away some time after the kill: captures that still
    // succeed meanwhile are the last good frame the failed one must keep.
    ASSERT_TRUE(waitFor([&] {
        if (readScreen(10000)) {
            version = screen_image_version;
            if (cap_w * cap_h == 64 * 48)
                before.assign(screen_image, screen_image + 64 * 48);
            return false;
        }
        return screenReaderLastStatus() == CAPTURE_GONE;
    }));
    EXPECT_EQ(screen_image_version, version);
    ASSERT_EQ(cap_w * cap_h, 64 * 48);
    EXPECT_EQ(memcmp(before.data(), screen_image, before.size() * 4), 0);
    EXPECT_FALSE(readScreen(3, 3, 5, 5));
    EXPECT_EQ(screen_image_version, version);
}

// A window partly off the screen, past each edge: only the part on the
// screen is grabbed, the rest reads 0, on both paths and again after the
// window has moved (the whole capture's bands then follow the new geometry).
TEST_F(Capture, WindowPartlyOffTheScreenCapturesTheVisiblePart) {
    const int W = 300, H = 260;
    const int SW = PrivateDisplay::screenWidth(), SH = PrivateDisplay::screenHeight();
    struct OffCase {
        const char* name;
        int x, y;
    };
    const OffCase cases[] = {
        {"past the right edge", SW - 250, 500},
        {"past the bottom edge", 700, SH - 77},
        {"past the left and top edges", -45, -31},
    };
    Scene scene = codedScene(W, H);
    FakeGame game;
    ASSERT_TRUE(game.start(SW - 250, 500, scene));
    ASSERT_TRUE(targetGame(game, SW - 245, 505));
    for (const OffCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto want = [&](int x, int y) {
            bool on = c.x + x >= 0 && c.x + x < SW && c.y + y >= 0 && c.y + y < SH;
            return on ? expectedWord(scene, x, y) : 0u;
        };
        XMoveWindow(dpy, game.window, c.x, c.y);
        XSync(dpy, False);
        // The fake game repaints the parts the move exposed.
        screenReaderSetShm(false);
        ASSERT_TRUE(waitFor([&] { return readScreen(10000) && mismatches(want) == 0; }));
        for (bool shm : {true, false}) {
            SCOPED_TRACE(shm ? "MIT-SHM" : "XGetImage");
            screenReaderSetShm(shm);
            // Twice: after a capture on the other path, and after one on this.
            for (int round = 0; round < 2; round++) {
                ASSERT_TRUE(readScreen(10000));
                ASSERT_EQ(cap_w, W);
                ASSERT_EQ(cap_h, H);
                EXPECT_EQ(window_info[0], c.x);
                EXPECT_EQ(window_info[1], c.y);
                EXPECT_EQ(mismatches(want), 0);
            }
        }
    }
}

// Small grabs take turns between two places in the shared segment: every
// capture, whole or in part, shows the window as it is at that moment,
// whichever place the grab before it used and whatever its size.
TEST_F(Capture, EachCaptureShowsTheWindowAsItIsNow) {
    const int W = 96, H = 64;
    FakeGame game;
    ASSERT_TRUE(game.start(200, 150, Scene(W, H)));
    ASSERT_TRUE(targetGame(game, 210, 160));
    screenReaderSetShm(true);
    struct Step {
        u32 colour;
        int x, y, w, h;  // w 0: the whole window
    };
    const Step steps[] = {{0x102030, 0, 0, 0, 0}, {0x405060, 0, 0, 0, 0},     {0x708090, 8, 4, 40, 30},
                          {0xA0B0C0, 0, 0, 0, 0}, {0x0F0E0D, 10, 10, 50, 20}, {0x0C0B0A, 30, 2, 9, 60},
                          {0xFFFFFF, 0, 0, 0, 0}, {0x010203, 0, 0, W, 1},     {0x040506, 0, 0, 0, 0}};
    for (bool scalar : {false, true}) {
        searchForceScalar(scalar);
        Scene want(W, H);
        GC gc = XCreateGC(dpy, game.window, 0, nullptr);
        int i = 0;
        for (const Step& st : steps) {
            SCOPED_TRACE(testing::Message() << "step " << i++ << (scalar ? ", scalar" : ""));
            XSetForeground(dpy, gc, st.colour);
            XFillRectangle(dpy, game.window, gc, 0, 0, W, H);
            XSync(dpy, False);
            if (st.w == 0) {
                ASSERT_TRUE(readScreen(10000));
                want.fill(0, 0, W, H, st.colour);
            } else {
                ASSERT_TRUE(readScreen(st.x, st.y, st.w, st.h));
                want.fill(st.x, st.y, st.w, st.h, st.colour);
            }
            ASSERT_EQ(cap_w, W);
            ASSERT_EQ(cap_h, H);
            EXPECT_EQ(mismatches([&](int x, int y) { return 0xF0000000u | want.at(x, y); }), 0);
        }
        XFreeGC(dpy, gc);
    }
    searchForceScalar(false);
}

// A window partly off the screen whose visible part is a small grab while
// the whole is not: the segment a whole capture reserves holds both halves
// the visible part takes turns between.
TEST_F(Capture, VisibleSmallPartOfALargeWindowTakesTurnsInTheSegment) {
    // 1000 x 600 (2.4 MB) with 800 columns on the screen (1.9 MB).
    const int W = 1000, H = 600, SW = PrivateDisplay::screenWidth();
    Scene scene = codedScene(W, H);
    FakeGame game;
    ASSERT_TRUE(game.start(SW - 800, 100, scene));
    ASSERT_TRUE(targetGame(game, SW - 790, 110));
    auto want = [&](int x, int y) { return x < 800 ? expectedWord(scene, x, y) : 0u; };
    screenReaderSetShm(false);
    ASSERT_TRUE(waitFor([&] { return readScreen(10000) && mismatches(want) == 0; }));
    screenReaderSetShm(true);
    screenReaderDropSegment();
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE(testing::Message() << "capture " << round);
        ASSERT_TRUE(readScreen(10000)) << "status " << screenReaderLastStatus();
        ASSERT_EQ(cap_w, W);
        EXPECT_EQ(mismatches(want), 0);
    }
}

// A band the server refuses fails the whole grab: the buffer, its version
// and the strip's state stay as they were, whichever band it is, and the next
// capture works (no reply is left behind on any connection).
TEST_F(Capture, FailedBandLeavesTheBufferAsItWas) {
    const int W = 640, H = 479;
    Scene scene = codedScene(W, H);
    FakeGame game;
    ASSERT_TRUE(game.start(200, 150, scene));
    ASSERT_TRUE(targetGame(game, 210, 160));
    screenReaderSetShm(true);
    ASSERT_TRUE(readScreen(10000));
    std::vector<u32> before(screen_image, screen_image + (size_t)W * H);
    // The first band, a middle one, the last one (and any number past it),
    // the refusal caught while polling and while asleep.
    for (int poll_us : {1000000, 0}) {
        for (int band : {0, 1, 99}) {
            SCOPED_TRACE(testing::Message() << "band " << band << ", poll " << poll_us << " us");
            screenReaderSetBandPoll(poll_us);
            stripped_image_valid = true;
            int version = screen_image_version;
            screenReaderBreakBand(band);
            EXPECT_FALSE(readScreen(10000));
            EXPECT_EQ(screenReaderLastStatus(), CAPTURE_REFUSED);
            EXPECT_EQ(screen_image_version, version);
            EXPECT_TRUE(stripped_image_valid);
            ASSERT_EQ(cap_w * cap_h, W * H);
            EXPECT_EQ(memcmp(before.data(), screen_image, before.size() * 4), 0);
            // A partial capture and an XOR fail the same way.
            screenReaderBreakBand(band);
            EXPECT_FALSE(readScreen(10, 10, 600, 400));
            EXPECT_EQ(screen_image_version, version);
            screenReaderBreakBand(band);
            EXPECT_FALSE(xorScreenRegion(0, 0, W, H));
            EXPECT_EQ(memcmp(before.data(), screen_image, before.size() * 4), 0);
            ASSERT_TRUE(readScreen(10000));
            EXPECT_EQ(screen_image_version, version + 1);
            EXPECT_EQ(mismatches([&](int x, int y) { return expectedWord(scene, x, y); }), 0);
        }
    }
    screenReaderSetBandPoll(-1);
}

TEST_F(Capture, GeometryFollowsTheWindow) {
    Scene scene = codedScene(20, 20);
    FakeGame game;
    ASSERT_TRUE(game.start(900, 100, scene));
    // A window smaller than its insets: raw sizes at choice, 1 x 1 at capture.
    setInsets(15, 15, 15, 15);
    ASSERT_TRUE(targetGame(game, 905, 105));
    EXPECT_EQ(screen_w, -10);
    EXPECT_EQ(screen_h, -10);
    ASSERT_TRUE(readScreen(10000));
    EXPECT_EQ(cap_w, 1);
    EXPECT_EQ(cap_h, 1);
    setInsets(0, 0, 0, 0);
    ASSERT_TRUE(readScreen(10000));
    EXPECT_EQ(cap_w, 20);
    // The window grows, shrinks and moves between captures: the buffer and
    // the rectangle follow it.
    struct Step {
        int x, y, w, h;
    };
    for (Step st : {Step{900, 100, 40, 30}, Step{900, 100, 12, 9}, Step{1000, 150, 12, 9}}) {
        SCOPED_TRACE(testing::Message() << st.w << "x" << st.h << " at " << st.x << "," << st.y);
        XMoveResizeWindow(dpy, game.window, st.x, st.y, (unsigned)st.w, (unsigned)st.h);
        XSync(dpy, False);
        ASSERT_TRUE(readScreen(10000));
        EXPECT_EQ(cap_w, st.w);
        EXPECT_EQ(cap_h, st.h);
        EXPECT_EQ(window_info[0], st.x);
        EXPECT_EQ(window_info[1], st.y);
        EXPECT_EQ(screen_image_size, (s64)st.w * st.h * 4);
    }
}

TEST_F(Capture, ResetDropsBufferAndTarget) {
    Scene scene = codedScene(30, 30);
    FakeGame game;
    ASSERT_TRUE(game.start(1200, 700, scene));
    ASSERT_TRUE(targetGame(game, 1210, 710));
    ASSERT_TRUE(readScreen(10000));
    stripped_image_valid = true;
    resetScreenReaderGlobals();
    EXPECT_EQ(screen_image, nullptr);
    EXPECT_EQ(windowToGrab, 0ul);
    EXPECT_EQ(screen_w, 0);
    EXPECT_EQ(cap_w, 0);
    EXPECT_EQ(screen_image_size, 0);
    EXPECT_FALSE(stripped_image_valid);
    EXPECT_EQ(captureView().px, nullptr);
    EXPECT_FALSE(readScreen(10000));
}

}  // namespace
