// Way out and pixel art on captures built in memory: the areas found with
// their exact means, the regions dropped, rectangles past every edge (no read
// outside the capture under the sanitizer build), and the colour blocks with
// their ageing over calls.
#include "ScreenReaderCapture.h"
#include "screenAnalysis.h"

#include "captureFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const u32 kDark = rgb(10, 10, 10);
const u32 kBright = rgb(200, 150, 100);

std::vector<WayOutRegion> wayOut(const Capture& cap, int x, int y, int w, int h) {
    const WayOutRegion* regions = nullptr;
    int n = analyzeWayOut(cap.view(), x, y, w, h, &regions);
    return std::vector<WayOutRegion>(regions, regions + n);
}

// A bright field (columns 50..149, rows 60..139) with a dark notch at its
// left edge above row 100 and a one-pixel dark ring around a bright 8 x 8
// square (columns 91..98, rows 111..118). From (50, 110) the walk up column
// 50 meets the notch at row 99 (column 52 still bright): the start region is
// the field below and around the notch, and the ring's inside is a hole.
Capture ringScene() {
    Capture cap(200, 200, kDark);
    cap.fill(50, 60, 100, 80, kBright);
    cap.fill(50, 60, 2, 40, kDark);
    cap.fill(90, 110, 10, 10, kDark);
    cap.fill(91, 111, 8, 8, kBright);
    return cap;
}

TEST(WayOut, StartRegionAndEnclosedHoleWithExactMeans) {
    Capture cap = ringScene();
    std::vector<WayOutRegion> got = wayOut(cap, 50, 110, 50, 40);
    ASSERT_EQ(got.size(), 2u);
    // Grid: 100 x 88 cells from (50, 66); rows are reported from y = 110
    // (offset 44). The start region: bright cells of the grid outside the
    // ring's square.
    s64 n = 0, sx = 0, sy = 0;
    for (int y = 66; y < 154; y++)
        for (int x = 50; x < 150; x++) {
            bool inside_ring = x >= 90 && x < 100 && y >= 110 && y < 120;
            if (cap.at(x, y) == kBright && !inside_ring) {
                n++;
                sx += x - 50;
                sy += y - 66;
            }
        }
    EXPECT_EQ(n, 100 * 74 - 2 * 34 - 100);
    EXPECT_EQ(got[0].count, n);
    EXPECT_EQ(got[0].x, sx / n);
    EXPECT_EQ(got[0].y, sy / n - 44);
    EXPECT_EQ(got[0].r, 200);
    EXPECT_EQ(got[0].g, 150);
    EXPECT_EQ(got[0].b, 100);
    // The hole: the ring's 8 x 8 inside, columns 41..48 and rows 45..52 of
    // the grid; holes carry no colour.
    EXPECT_EQ(got[1].count, 64);
    EXPECT_EQ(got[1].x, 44);
    EXPECT_EQ(got[1].y, 48 - 44);
    EXPECT_EQ(got[1].r + got[1].g + got[1].b, 0);
    // A second call with the same size reuses the grid and gives the same.
    std::vector<WayOutRegion> again = wayOut(cap, 50, 110, 50, 40);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].count, 64);
}

TEST(WayOut, LargeRegionsAverageWithoutOverflow) {
    // A bright capture with a dark notch in columns 0..1 above row 600: from
    // (0, 600) the grid is 3,800 x 1,100 cells from row 50 and the start
    // region holds over four million of them, whose column sum exceeds 2^31.
    Capture cap(3810, 1200, kBright);
    cap.fill(0, 0, 2, 600, kDark);
    std::vector<WayOutRegion> got = wayOut(cap, 0, 600, 1900, 500);
    ASSERT_EQ(got.size(), 1u);
    s64 notch = 2 * 550, n = 3800LL * 1100 - notch;
    s64 sx = 1100LL * (3799LL * 3800 / 2) - 550;
    s64 sy = 3800LL * (1099LL * 1100 / 2) - 2 * (549LL * 550 / 2);
    EXPECT_GT(sx, 2147483647LL);
    EXPECT_EQ(got[0].count, n);
    EXPECT_EQ(got[0].x, sx / n);
    EXPECT_EQ(got[0].y, sy / n - 550);
    EXPECT_EQ(got[0].r, 200);
}

TEST(WayOut, RegionsOfFourCellsOrFewerAreDropped) {
    // A bright vertical line of n pixels at column 20 from row 50 down, with
    // column 22 bright just above it: the start region is the line alone.
    for (int n : {1, 4, 5, 9}) {
        Capture cap(100, 100, kDark);
        cap.fill(20, 50, 1, n, kBright);
        cap.at(22, 49) = kBright;
        std::vector<WayOutRegion> got = wayOut(cap, 20, 50, 10, 20);
        if (n <= 4) {
            EXPECT_TRUE(got.empty()) << n;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << n;
        EXPECT_EQ(got[0].count, n);
        EXPECT_EQ(got[0].x, 0);
        EXPECT_EQ(got[0].y, (n - 1) / 2);
        EXPECT_EQ(got[0].r, 200);
    }
}

TEST(WayOut, NilWithoutAnEdgeOrWhenTheRectangleLeavesTheCapture) {
    Capture bright(200, 200, kBright), ring = ringScene();
    EXPECT_TRUE(wayOut(bright, 50, 110, 50, 40).empty()) << "no dark edge";
    struct Case {
        const char* name;
        int x, y, w, h;
    } cases[] = {
        {"negative x", -1, 110, 50, 40},
        {"zero width", 50, 110, 0, 40},
        {"zero height", 50, 110, 50, 0},
        {"negative size", 50, 110, -5, -5},
        {"grid past the right edge", 50, 110, 76, 40},
        {"x + 2 past the right edge", 198, 110, 1, 40},
        {"x past the right edge", 5000, 110, 1, 40},
        {"grid above the top", 50, 110, 50, 101},
        {"grid below the bottom", 50, 190, 50, 40},
        {"rows below the capture", 50, 1000, 50, 40},
        {"rows above the capture", 50, -100, 50, 40},
        {"huge height", 50, 110, 50, 2000000000},
        {"huge width", 50, 110, 2000000000, 40},
        {"largest coordinates", 2147483647, 2147483647, 2147483647, 2147483647},
        {"smallest coordinates", -2147483647 - 1, -2147483647 - 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(wayOut(ring, c.x, c.y, c.w, c.h).empty()) << c.name;
    // No capture at all.
    const WayOutRegion* regions = nullptr;
    EXPECT_EQ(analyzeWayOut(CaptureView{nullptr, 0, 0}, 50, 110, 50, 40, &regions), 0);
    // Rows of the edge walk below the capture are skipped: from y = 190 the
    // walk starts at row 213 and finds the edge at row 184. The grid is 22
    // rows from 179: it fits in 202 rows; a grid ending on the capture's last
    // row (201 rows) or past it gives nil.
    struct Height {
        int rows;
        size_t regions;
    } heights[] = {{200, 0}, {201, 0}, {202, 1}};
    for (const Height& c : heights) {
        Capture low(200, c.rows, kDark);
        low.fill(20, 185, 1, 5, kBright);
        low.at(22, 184) = kBright;
        EXPECT_EQ(wayOut(low, 20, 190, 10, 10).size(), c.regions) << c.rows << " rows";
    }
}

// ---------------------------------------------------------------------------
// Pixel art

struct PixelArt : ::testing::Test {
    void SetUp() override { pixelArtReset(); }
    void TearDown() override { pixelArtReset(); }
};

std::pair<int, int> pixelArt(const Capture& cap, int x, int y, int w, int h) {
    int now = -1, recent = -1;
    analyzePixelArt(cap.view(), x, y, w, h, &now, &recent);
    return {now, recent};
}

// Every pixel a colour of its own.
Capture noise(int w, int h) {
    Capture cap(w, h, 0);
    for (size_t i = 0; i < cap.px.size(); i++)
        cap.px[i] = 0xF0000000u | (u32)(i * 2654435761u & 0xFFFFFF);
    return cap;
}

TEST_F(PixelArt, CountsColoursThatFormBlocks) {
    Capture one(40, 40, rgb(1, 2, 3));
    Capture rows(40, 40, 0), columns(40, 40, 0), two(40, 40, rgb(9, 9, 9));
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            rows.at(x, y) = rgb(y, 0, 0);     // a colour per row
            columns.at(x, y) = rgb(0, x, 0);  // a colour per column
        }
    two.fill(0, 0, 40, 20, rgb(7, 7, 7));
    // A block on the bottom rows 0..2, noise above: it is complete on row 2,
    // which the scan reaches only from y = 0 (rows y and y + 1 are only read
    // as the rows below).
    Capture bottom = noise(40, 40);
    bottom.fill(0, 37, 40, 3, rgb(5, 6, 7));
    struct Case {
        const char* name;
        const Capture* cap;
        int x, y, w, h;
        int now;
        // clang-format off
    } cases[] = {
        {"one colour", &one, 5, 5, 20, 20, 1},
        {"noise", nullptr, 0, 0, 40, 40, 0},
        {"a colour per row", &rows, 0, 0, 40, 40, 0},
        {"a colour per column", &columns, 0, 0, 40, 40, 0},
        {"two halves", &two, 0, 0, 40, 40, 2},
        {"three rows are the least", &one, 0, 0, 3, 3, 1},
        {"two rows see nothing", &one, 0, 0, 40, 2, 0},
        {"two columns see nothing", &one, 0, 0, 2, 40, 0},
        {"a block on the rectangle's first three rows", &bottom, 0, 0, 40, 10, 1},
        {"a block ending on the rectangle's second row", &bottom, 0, 1, 40, 10, 0},
    };
    // clang-format on
    Capture random = noise(40, 40);
    for (const Case& c : cases) {
        pixelArtReset();
        std::pair<int, int> got = pixelArt(c.cap ? *c.cap : random, c.x, c.y, c.w, c.h);
        EXPECT_EQ(got.first, c.now) << c.name;
        EXPECT_EQ(got.second, c.now) << c.name;
    }
}

TEST_F(PixelArt, RowsCountFromTheBottomOfTheCapture) {
    // The bottom ten rows are one colour, the rest noise.
    Capture cap = noise(40, 40);
    cap.fill(0, 30, 40, 10, rgb(5, 6, 7));
    EXPECT_EQ(pixelArt(cap, 0, 0, 40, 10).first, 1);
    EXPECT_EQ(pixelArt(cap, 0, 30, 40, 10).first, 0);
}

TEST_F(PixelArt, AColourStaysRecentForTwentyFiveCalls) {
    Capture block(30, 30, rgb(40, 50, 60)), other = noise(30, 30);
    EXPECT_EQ(pixelArt(block, 0, 0, 30, 30), std::make_pair(1, 1));  // call G
    for (int call = 1; call <= 25; call++) {
        std::pair<int, int> got = pixelArt(other, 0, 0, 30, 30);
        EXPECT_EQ(got, std::make_pair(0, 1)) << "call G + " << call;
    }
    EXPECT_EQ(pixelArt(other, 0, 0, 30, 30), std::make_pair(0, 0)) << "call G + 26";
    // Seen again, it is counted anew; the table spans rectangles.
    EXPECT_EQ(pixelArt(block, 10, 10, 5, 5), std::make_pair(1, 1));
}

TEST_F(PixelArt, RectanglesAreCutToTheCapture) {
    Capture cap(50, 50, rgb(100, 0, 0));
    struct Case {
        const char* name;
        int x, y, w, h;
        int now;
    } cases[] = {
        {"over every edge", -5, -5, 1000, 1000, 1},
        {"over the top right", 45, 45, 100, 100, 1},
        {"right of the capture", 60, 0, 10, 10, 0},
        {"above the capture", 0, 60, 10, 10, 0},
        {"negative size", 10, 10, -5, -5, 0},
        {"largest coordinates", 2147483647, 2147483647, 2147483647, 2147483647, 0},
        {"wrapping size", 10, 10, 2147483647, 2147483647, 1},
        {"smallest coordinates", -2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647, 0},
    };
    for (const Case& c : cases) {
        pixelArtReset();
        EXPECT_EQ(pixelArt(cap, c.x, c.y, c.w, c.h).first, c.now) << c.name;
    }
    // No capture: nothing seen, the remembered colours still counted.
    pixelArtReset();
    pixelArt(cap, 0, 0, 50, 50);
    int now = -1, recent = -1;
    analyzePixelArt(CaptureView{nullptr, 0, 0}, 0, 0, 50, 50, &now, &recent);
    EXPECT_EQ(now, 0);
    EXPECT_EQ(recent, 1);
}

}  // namespace
