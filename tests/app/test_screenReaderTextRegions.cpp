// Finders of text areas over captures set up in memory: framed rectangles by
// their edge lengths, frames at the capture's edge, continuing from a start
// point, border colour entries, and the inventory and chat finders on exact
// layouts and on captures too small for their start points.
#include "ScreenReaderCapture.h"
#include "ScreenReaderText.h"
#include "textTestFont.h"

#include <gtest/gtest.h>

using namespace texttest;

namespace {

const u32 BORDER = 0x6B4629;  // inside the default border entry 0x6A4529..0x6D472A

// A frame whose left edge is tall pixels high at column x from row y, whose
// top edge has n pixels between the corners, and whose right edge is column
// x + n + 1; the bottom edge is row y + tall - 1.
void frame(Scene& s, int x, int y, int n, int tall) {
    for (int d = 0; d < tall; d++) {
        s.at(x, y + d) = BORDER;
        if (x + n + 1 < s.w)
            s.at(x + n + 1, y + d) = BORDER;
    }
    for (int c = x; c <= x + n + 1 && c < s.w; c++) {
        s.at(c, y) = BORDER;
        s.at(c, y + tall - 1) = BORDER;
    }
}

struct Rect {
    int x, y, w, h;
    bool operator==(const Rect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.x << "," << r.y << " " << r.w << "x" << r.h;
}

bool next(int rx, int ry, int rw, int rh, int sx, int sy, Rect* r) {
    return findNextTextRegionInRange(rx, ry, rw, rh, sx, sy, &r->x, &r->y, &r->w, &r->h);
}

}  // namespace

TEST(ScreenReaderTextRegions, FrameNeedsALeftEdgeOf16AndATopEdgeOf14) {
    struct Case {
        int n, tall;
        bool found;
    } cases[] = {{14, 15, false}, {14, 16, true}, {13, 16, false}, {15, 16, true}, {15, 15, false}, {30, 40, true}};
    for (const Case& c : cases) {
        Scene s(100, 80);
        frame(s, 10, 12, c.n, c.tall);
        setCapture(s);
        Rect r{-1, -1, -1, -1};
        EXPECT_EQ(next(0, 0, 0, 0, 0, 0, &r), c.found) << c.n << " " << c.tall;
        if (c.found)
            EXPECT_EQ(r, (Rect{10, 12, c.n + 1, c.tall - 1}));
        else
            EXPECT_EQ(r, (Rect{-1, -1, -1, -1}));
    }
}

TEST(ScreenReaderTextRegions, StartPointsRangesAndEdges) {
    Scene s(120, 90);
    frame(s, 5, 5, 20, 20);
    frame(s, 40, 5, 20, 20);
    frame(s, 10, 50, 16, 18);
    setCapture(s);
    Rect r;
    ASSERT_TRUE(next(0, 0, 0, 0, 0, 0, &r));
    EXPECT_EQ(r, (Rect{5, 5, 21, 19}));
    // Continuing right of the first corner finds the second frame on that row.
    ASSERT_TRUE(next(0, 0, 0, 0, r.x + 1, r.y, &r));
    EXPECT_EQ(r, (Rect{40, 5, 21, 19}));
    ASSERT_TRUE(next(0, 0, 0, 0, r.x + 1, r.y, &r));
    EXPECT_EQ(r, (Rect{10, 50, 17, 17}));
    EXPECT_FALSE(next(0, 0, 0, 0, r.x + 1, r.y, &r));
    // A range holds only the frames whose scan starts inside it.
    ASSERT_TRUE(next(30, 0, 90, 40, 0, 0, &r));
    EXPECT_EQ(r, (Rect{40, 5, 21, 19}));
    EXPECT_FALSE(next(0, 0, 30, 20, 0, 0, &r));  // rows stop 15 above the range's bottom
    EXPECT_FALSE(next(0, 80, 0, 0, 0, 0, &r));   // no room for a frame below row 80
    // Negative corners count as 0; huge ranges stop at the capture.
    ASSERT_TRUE(next(-50, -50, 0x7FFFFFFF, 0x7FFFFFFF, -9, -9, &r));
    EXPECT_EQ(r, (Rect{5, 5, 21, 19}));
    resetScreenReaderGlobals();
    EXPECT_FALSE(next(0, 0, 0, 0, 0, 0, &r));
}

TEST(ScreenReaderTextRegions, FrameCutByTheRightEdgeIsNotFound) {
    // The top edge runs to the last column, so the right edge would lie one
    // past the capture: that test fails instead of reading outside.
    Scene s(40, 40);
    frame(s, 10, 5, 29, 20);
    setCapture(s);
    Rect r;
    EXPECT_FALSE(next(0, 0, 0, 0, 0, 0, &r));
    // The same frame one column narrower is found.
    Scene t(40, 40);
    frame(t, 10, 5, 28, 20);
    setCapture(t);
    ASSERT_TRUE(next(0, 0, 0, 0, 0, 0, &r));
    EXPECT_EQ(r, (Rect{10, 5, 29, 19}));
}

TEST(ScreenReaderTextRegions, BorderEntries) {
    EXPECT_TRUE(isBorderColor(0xF06A4529));
    EXPECT_TRUE(isBorderColor(0x006D472A));
    EXPECT_FALSE(isBorderColor(0x6E472A));
    EXPECT_FALSE(isBorderColor(0x123456));
    setWindowBorderColorRange(7, 0x123450, 0x123460);
    EXPECT_TRUE(isBorderColor(0x123456));
    setWindowBorderColorRange(7, 0, 0);
    EXPECT_FALSE(isBorderColor(0x123456));
    setWindowBorderColorRange(0, 0, 0);
    EXPECT_FALSE(isBorderColor(0x6B4629));
    setWindowBorderColorRange(8, 0x6A4529, 0x6D472A);  // ignored
    setWindowBorderColorRange(-1, 0x6A4529, 0x6D472A);
    EXPECT_FALSE(isBorderColor(0x6B4629));
    setWindowBorderColorRange(0, 0x6A4529, 0x6D472A);
    EXPECT_TRUE(isBorderColor(0x6B4629));

    Scene s(3, 3, BORDER);
    setCapture(s);
    CaptureView v = captureView();
    EXPECT_TRUE(borderColorAt(v, 2, 2));
    EXPECT_FALSE(borderColorAt(v, 3, 0));
    EXPECT_FALSE(borderColorAt(v, 0, -1));
}

TEST(ScreenReaderTextRegions, InventoryAndChatOnExactLayouts) {
    const int W = 200, H = 150;
    Scene s(W, H, 0xFFFFFF);
    // Inventory: column 8 has red 60 from row 70 to row H - 10, and row 70
    // keeps it from column 8 to column 49.
    for (int y = 70; y <= H - 10; y++)
        s.at(8, y) = 0x3C0000;
    for (int x = 8; x < 50; x++)
        s.at(x, 70) = 0x450000;  // red 69: still inside
    // Chat: red above 237 up from (W-27, H-34) to row 60, left to column 120.
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (x >= 110 && y >= 50)
                s.at(x, y) = x <= 120 || y <= 60 ? 0xED0000 : 0xEE0000;
    setCapture(s);
    Rect r;
    ASSERT_TRUE(findInvRegion(&r.x, &r.y, &r.w, &r.h));
    EXPECT_EQ(r, (Rect{10, 72, 41, H - 10 - 70 + 1 - 2}));
    ASSERT_TRUE(findChatRegion(&r.x, &r.y, &r.w, &r.h));
    EXPECT_EQ(r, (Rect{123, 63, (W - 27) - 120 - 2, (H - 34) - 60 - 4}));

    // Start pixels already outside: inventory run of length 0, chat at once.
    Scene t(W, H, 0xFFFFFF);
    t.at(8, H - 9) = 0x000000;
    t.at(W - 27, H - 34) = 0x000000;
    setCapture(t);
    ASSERT_TRUE(findInvRegion(&r.x, &r.y, &r.w, &r.h));
    EXPECT_EQ(r, (Rect{10, H - 9 + 2, -1, -2}));
    ASSERT_TRUE(findChatRegion(&r.x, &r.y, &r.w, &r.h));
    EXPECT_EQ(r, (Rect{W - 27 + 3, H - 34 + 3, -2, -4}));
}

TEST(ScreenReaderTextRegions, FindersFailWithoutAnEnd) {
    Rect r;
    // Inventory colour to the top of column 8, or along the row to the edge.
    Scene up(40, 40, 0x3C0000);
    setCapture(up);
    EXPECT_FALSE(findInvRegion(&r.x, &r.y, &r.w, &r.h));
    Scene along(40, 40, 0x3C0000);
    along.at(8, 5) = 0;
    setCapture(along);
    EXPECT_FALSE(findInvRegion(&r.x, &r.y, &r.w, &r.h));
    // Chat colour to the top, or to the left edge.
    Scene bright(40, 40, 0xFF0000);
    setCapture(bright);
    EXPECT_FALSE(findChatRegion(&r.x, &r.y, &r.w, &r.h));
    bright.at(13, 0) = 0;
    setCapture(bright);
    EXPECT_FALSE(findChatRegion(&r.x, &r.y, &r.w, &r.h));

    // Captures too small for the start points, and no capture.
    struct Size {
        int w, h;
        bool inv, chat;
    } sizes[] = {{5, 5, false, false}, {9, 10, true, false},  {8, 10, false, false}, {9, 9, false, false},
                 {27, 34, true, true}, {26, 34, true, false}, {27, 33, true, false}};
    for (const Size& z : sizes) {
        setCapture(Scene(z.w, z.h, 0x000000));
        EXPECT_EQ(findInvRegion(&r.x, &r.y, &r.w, &r.h), z.inv) << z.w << "x" << z.h;
        EXPECT_EQ(findChatRegion(&r.x, &r.y, &r.w, &r.h), z.chat) << z.w << "x" << z.h;
    }
    resetScreenReaderGlobals();
    EXPECT_FALSE(findInvRegion(&r.x, &r.y, &r.w, &r.h));
    EXPECT_FALSE(findChatRegion(&r.x, &r.y, &r.w, &r.h));
}
