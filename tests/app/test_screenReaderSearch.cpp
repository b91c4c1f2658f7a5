// Image and pixel searches over captures set up in memory: the production
// scans against the plain reference scans on seeded random and hand-made
// haystacks (vector and scalar paths), the order of matches, range repair,
// the nearest-pixel ring walk, and images made from the capture.
#include "ScreenReaderCapture.h"
#include "ScreenReaderSearch.h"
#include "TarnImageHandler.h"
#include "captureFixture.h"
#include "screenReaderRef.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A picture: 0x00RRGGBB words, rows top-down.
struct Pic {
    int w, h;
    std::vector<u32> px;
    Pic(int width, int height, u32 fill = 0) : w(width), h(height), px((size_t)width * height, fill) {}
    u32& at(int x, int y) { return px[(size_t)y * w + x]; }
};

// Installs pic as the capture buffer (words 0xF0RRGGBB, rows bottom-up).
void setCapture(const Pic& pic) {
    installCapture(pic.w, pic.h, pic.px.data());
}

// A needle in the search layout: RGBA bytes, rows bottom-up.
struct Needle {
    int w, h;
    std::vector<u8> rgba;
    Needle(const Pic& p, u8 alpha = 255) : w(p.w), h(p.h), rgba((size_t)p.w * p.h * 4 + 4) {
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                u8* q = &rgba[((size_t)(h - 1 - y) * w + x) * 4];
                u32 c = p.px[(size_t)y * w + x];
                q[0] = (u8)(c >> 16);
                q[1] = (u8)(c >> 8);
                q[2] = (u8)c;
                q[3] = alpha;
            }
        }
    }
    NeedleView view() const { return NeedleView{rgba.data(), w, h}; }
    TarnImage image() { return TarnImage{rgba.data(), {w, h}, 4, TextureFormat_RGBA}; }
};

Pic cut(const Pic& from, int x, int y, int w, int h) {
    Pic p(w, h);
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++)
            p.at(i, j) = from.px[(size_t)(y + j) * from.w + x + i];
    return p;
}

void paste(Pic& into, const Pic& p, int x, int y) {
    for (int j = 0; j < p.h; j++)
        for (int i = 0; i < p.w; i++)
            into.at(x + i, y + j) = p.px[(size_t)j * p.w + i];
}

// Runs body once on the vector path (where the processor has it) and once on
// the scalar path.
void onEveryPath(const std::function<void()>& body) {
    for (bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar" : "vector");
        searchForceScalar(scalar);
        body();
    }
    searchForceScalar(false);
}

class Search : public ::testing::Test {
protected:
    void TearDown() override {
        resetScreenReaderGlobals();
        searchForceScalar(false);
    }
};

TEST_F(Search, DistancesFollowTheirDefinitions) {
    // 20 brighter in every channel: hue 0, RGB 3 * 400.
    EXPECT_EQ(rgbDistance(0xF0647896, 0x506482), 1200);
    EXPECT_EQ(hueDistance(0xF0647896, 0x506482), 0);
    EXPECT_EQ(rgbDistance(0x00FFFFFF, 0x000000), 195075);
    // Only red up by 10: (10)^2 + 0 + (-10)^2.
    EXPECT_EQ(hueDistance(0x0A0000, 0x000000), 200);
    EXPECT_EQ(rgbDistance(0xAB123456, 0x123456), 0) << "the top byte carries no colour";
}

TEST_F(Search, MatchesFollowScanOrderAndBounds) {
    Pic hay(40, 30, 0x102030);
    Pic mark(3, 2, 0xFF0000);
    mark.at(1, 1) = 0x00FF00;
    paste(hay, mark, 20, 5);
    paste(hay, mark, 7, 5);   // same row, further left: wins
    paste(hay, mark, 2, 12);  // lower row: loses
    setCapture(hay);
    Needle n(mark);
    TarnImage img = n.image();
    onEveryPath([&] {
        int x = -1, y = -1;
        ASSERT_TRUE(findImage(&img, &x, &y, 1));
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 5);
        EXPECT_TRUE(imageMatchesAt(&img, 2, 12, 0));
        EXPECT_FALSE(imageMatchesAt(&img, 3, 12, 0));
        EXPECT_FALSE(imageMatchesAt(&img, -1, 0, 200000)) << "negative corners never match";
        EXPECT_FALSE(imageMatchesAt(&img, 38, 0, 200000)) << "past the right edge";
        EXPECT_FALSE(findImage(&img, &x, &y, -1));
        ASSERT_TRUE(findImage(&img, &x, &y, 195075));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
    });
}

TEST_F(Search, AlphaNeverTakesPart) {
    Pic hay(10, 10, 0x405060);
    setCapture(hay);
    Needle transparent(Pic(2, 2, 0x405060), 0);
    Needle black_under_alpha(Pic(2, 2, 0x000000), 0);
    NeedleView a = transparent.view(), b = black_under_alpha.view();
    int x, y;
    EXPECT_TRUE(needleFind(captureView(), a, &x, &y, 0));
    EXPECT_FALSE(needleFind(captureView(), b, &x, &y, 4500));
}

TEST_F(Search, NeedleAsLargeAsTheCaptureIsTriedOnlyAtTheOrigin) {
    Pic hay(8, 6, 0x111111);
    setCapture(hay);
    Needle same(hay), wider(Pic(9, 6, 0x111111)), taller(Pic(8, 7, 0x111111));
    onEveryPath([&] {
        int x = -1, y = -1;
        ASSERT_TRUE(needleFind(captureView(), same.view(), &x, &y, 0));
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_FALSE(needleFind(captureView(), wider.view(), &x, &y, 200000));
        EXPECT_FALSE(needleFind(captureView(), taller.view(), &x, &y, 200000));
    });
    resetScreenReaderGlobals();
    int x, y;
    EXPECT_FALSE(needleFind(captureView(), same.view(), &x, &y, 0)) << "no capture yet";
}

TEST_F(Search, RangeWithNegativeCornersIsRepairedWithTwoWarnings) {
    Pic hay(30, 30, 0);
    Pic dot(2, 2, 0xFFFFFF);
    paste(hay, dot, 13, 13);  // inside 15 x 15 from (0, 0)
    paste(hay, dot, 14, 0);   // reaches column 15: outside
    setCapture(hay);
    Needle n(dot);
    TarnImage img = n.image();
    testing::internal::CaptureStdout();
    int x = -1, y = -1;
    bool found = findImageInRange(&img, &x, &y, -5, -5, 20, 20, 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(found);
    EXPECT_EQ(x, 13);
    EXPECT_EQ(y, 13);
    EXPECT_EQ(out,
              "Warning: calling findImageInRange with an invalid range : (-5,-5) w=20 h=20\n"
              "Warning: calling findImageInRange with an invalid range : (0,-5) w=15 h=20\n");
}

// Differential: random haystacks from a small palette (many near matches),
// needles cut from them, with noise, or bordered by the background.
TEST_F(Search, RandomHaystacksAgreeWithTheReference) {
    std::mt19937 rng(20261214);
    const u32 palette[] = {0xF0E0C0, 0xF0E0C0, 0xF0E0C0, 0x000000, 0x808080, 0xF1E1C1, 0x203040};
    const int tolerances[] = {0, 1, 4500, -1, 200000, 195074, 30};
    int found_count = 0;
    for (int round = 0; round < 300; round++) {
        int W = 8 + (int)(rng() % 60), H = 6 + (int)(rng() % 40);
        Pic hay(W, H);
        for (u32& p : hay.px)
            p = palette[rng() % 7];
        int nw = 1 + (int)(rng() % std::min(W, 12)), nh = 1 + (int)(rng() % std::min(H, 9));
        int cx = (int)(rng() % (W - nw + 1)), cy = (int)(rng() % (H - nh + 1));
        Pic np = cut(hay, cx, cy, nw, nh);
        switch (rng() % 3) {
        case 0: break;
        case 1: np.at((int)(rng() % nw), (int)(rng() % nh)) ^= 0x030303; break;
        default:
            for (int j = 0; j < nh; j++)
                for (int i = 0; i < nw; i++)
                    if (i == 0 || j == 0)
                        np.at(i, j) = 0xF0E0C0;
        }
        setCapture(hay);
        Needle n(np);
        int tol = tolerances[rng() % 7];
        int rx = (int)(rng() % (W + 10)) - 5, ry = (int)(rng() % (H + 10)) - 5;
        int rw = (int)(rng() % (W + 10)), rh = (int)(rng() % (H + 10));
        SCOPED_TRACE(testing::Message() << "round " << round << " " << W << "x" << H << " needle " << nw << "x" << nh
                                        << " tol " << tol << " range " << rx << "," << ry << "," << rw << "," << rh);
        int ex = -1, ey = -1;
        bool want = ref::findImage(captureView(), n.view(), &ex, &ey, tol);
        testing::internal::CaptureStdout();
        int erx = -1, ery = -1;
        bool want_range = ref::findImageInRange(captureView(), n.view(), &erx, &ery, rx, ry, rw, rh, tol);
        std::string want_out = testing::internal::GetCapturedStdout();
        found_count += want;
        onEveryPath([&] {
            int x = -1, y = -1;
            ASSERT_EQ(needleFind(captureView(), n.view(), &x, &y, tol), want);
            if (want) {
                EXPECT_EQ(x, ex);
                EXPECT_EQ(y, ey);
            }
            testing::internal::CaptureStdout();
            x = y = -1;
            bool got = needleFindInRange(captureView(), n.view(), &x, &y, rx, ry, rw, rh, tol);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), want_out);
            ASSERT_EQ(got, want_range);
            if (want_range) {
                EXPECT_EQ(x, erx);
                EXPECT_EQ(y, ery);
            }
        });
    }
    EXPECT_GT(found_count, 100) << "the cases must exercise matches too";
}

TEST_F(Search, DiffScreenTracksTheLargestDistance) {
    Pic hay(6, 4, 0x101010);
    hay.at(2, 1) = 0x101020;  // 16^2 = 256 away
    hay.at(3, 2) = 0x101018;  // 64 away
    setCapture(hay);
    Needle n(Pic(4, 3, 0x101010));
    TarnImage img = n.image();
    int best = 1000;
    EXPECT_TRUE(diffScreen(&img, 1, 0, 256, &best));
    EXPECT_EQ(best, 256);
    EXPECT_FALSE(diffScreen(&img, 1, 0, 100, &best));
    EXPECT_EQ(best, 256) << "the maximum is still 256";
    best = 100;
    EXPECT_TRUE(diffScreen(&img, 1, 0, 1000, &best)) << "a maximum of 256 above 100 leaves best";
    EXPECT_EQ(best, 100);
    EXPECT_FALSE(diffScreen(&img, 3, 2, 100000, &best)) << "does not fit";
    EXPECT_FALSE(diffScreen(&img, -1, 0, 100000, &best));
    EXPECT_TRUE(diffScreen(&img, 2, 1, 256));
    EXPECT_FALSE(diffScreen(&img, 2, 1, 255));
}

TEST_F(Search, PixelReadsFromTheBufferClamp) {
    Pic hay(5, 4);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 5; x++)
            hay.at(x, y) = (u32)(x * 16) << 16 | (u32)(y * 16) << 8 | 0x07;
    setCapture(hay);
    EXPECT_EQ(readPixelFromBuffer(-3, 4 + 7), 0x003007FFu) << "bottom-left";
    EXPECT_EQ(readPixelFromBuffer(99, -1), 0x400007FFu) << "top-right";
    EXPECT_EQ(readPixelFromBuffer(2, 1), 0x201007FFu);
    EXPECT_TRUE(rgbMatch(0x201007AA, 2, 1, 0));
    EXPECT_FALSE(rgbMatch(0x201007AA, 5, 1, 100000)) << "outside the capture";
    EXPECT_TRUE(hueMatch(0x302017FF, 2, 1, 0)) << "same hue, brighter";
    EXPECT_FALSE(hueMatch(0x302017FF, -1, 1, 100000));
    int x = 0, y = 0;
    EXPECT_TRUE(hueMatchInRadius(0x402017FF, &x, &y, 3, 0));
    // (48, 16, 7) at (3, 1) has the hue of (64, 32, 23); row 0 holds none.
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 1);
    x = 0;
    y = 0;
    EXPECT_FALSE(hueMatchInRadius(0x402017FF, &x, &y, 2, 0)) << "column 3 is outside the square";
    EXPECT_EQ(x, 0);
    resetScreenReaderGlobals();
    EXPECT_EQ(readPixelFromBuffer(0, 0), 0u);
}

struct NearestCase {
    const char* name;
    int x, y, radius;
    bool found;
    int fx, fy;
};

TEST_F(Search, NearestPixelWalksRingsInOrder) {
    Pic hay(20, 20, 0x000000);
    const u32 red = 0xFF0000;
    // Ring 3 around (10, 10): (8, 7) top row and (8, 13) bottom row, same
    // distance: the top one is visited first. (7, 9) and (13, 9) on the
    // columns are nearer (3^2 + 1 = 10 < 2^2 + 3^2 = 13).
    hay.at(8, 7) = red;
    hay.at(8, 13) = red;
    hay.at(7, 9) = red;
    hay.at(13, 9) = red;
    hay.at(0, 19) = red;
    setCapture(hay);
    const NearestCase cases[] = {
        {"columns beat farther rows; left before right", 10, 10, 5, true, 7, 9},
        {"radius 0 tests only the point", 8, 7, 0, true, 8, 7},
        {"radius 0 without a match", 9, 7, 0, false, 0, 0},
        {"negative radius", 8, 7, -1, false, 0, 0},
        {"radius too small", 10, 10, 2, false, 0, 0},
        {"point outside the capture", -3, 22, 5, true, 0, 19},
        {"far point beyond W*H*3", -2000, 0, 3000, false, 0, 0},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        onEveryPath([&] {
            int x = c.x, y = c.y;
            bool got = findNearestPixel(red << 8 | 0xFF, &x, &y, true, false, c.radius, 0, 0);
            EXPECT_EQ(got, c.found);
            if (c.found) {
                EXPECT_EQ(x, c.fx);
                EXPECT_EQ(y, c.fy);
            } else {
                EXPECT_EQ(x, c.x);
                EXPECT_EQ(y, c.y);
            }
        });
        int rx = c.x, ry = c.y;
        EXPECT_EQ(ref::findNearestPixel(captureView(), red << 8, &rx, &ry, true, false, c.radius, 0, 0), c.found);
    }
    // Both tests off: the point itself.
    int x = 4, y = 4;
    EXPECT_TRUE(findNearestPixel(0, &x, &y, false, false, 10, 0, 0));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 4);
}

TEST_F(Search, FoundItKeepsOnlyNearerCandidatesInsideTheRadius) {
    s64 best = 100;
    int bx = -1, by = -1;
    bool found = false;
    foundIt(0, 0, 3, 4, &best, &bx, &by, &found, 5);  // 25: inside, nearer
    EXPECT_TRUE(found);
    EXPECT_EQ(best, 25);
    EXPECT_EQ(bx, 3);
    EXPECT_EQ(by, 4);
    found = false;
    foundIt(0, 0, 4, 3, &best, &bx, &by, &found, 5);  // 25: not strictly nearer
    foundIt(0, 0, 1, 5, &best, &bx, &by, &found, 5);  // 26: outside the radius
    EXPECT_FALSE(found);
    EXPECT_EQ(bx, 3);
    s64 far = INT64_MAX;
    foundIt(-2000000000, 0, 2000000000, 0, &far, &bx, &by, &found, 2147483647);
    EXPECT_FALSE(found) << "4e9 apart is beyond any int radius, computed without overflow";
}

TEST_F(Search, NearestPixelTiesOnOneRing) {
    // Ring 2 around (5, 5): equal squared distance 5 at (4, 3) (top row) and
    // (3, 4) (left column): the row is visited first. Then (6, 7) against
    // (4, 7): the left column of the bottom row first.
    struct Tie {
        int ax, ay, bx, by, wx, wy;
    };
    const Tie ties[] = {{3, 4, 4, 3, 4, 3}, {6, 7, 4, 7, 4, 7}, {7, 6, 3, 6, 3, 6}, {6, 3, 6, 7, 6, 3}};
    for (const Tie& t : ties) {
        Pic hay(11, 11, 0);
        hay.at(t.ax, t.ay) = 0x00FF00;
        hay.at(t.bx, t.by) = 0x00FF00;
        setCapture(hay);
        onEveryPath([&] {
            int x = 5, y = 5;
            ASSERT_TRUE(findNearestPixel(0x00FF00FF, &x, &y, true, true, 4, 0, 0));
            EXPECT_EQ(x, t.wx);
            EXPECT_EQ(y, t.wy);
        });
    }
}

// Equal squared distance 25 on two rings around (50, 25) of a capture wide
// enough for the vector blocks: ring 4 before ring 5, on a ring its rows
// before its columns, and on a row the left column first. Each row drops the
// previous winner.
TEST_F(Search, NearestPixelTiesAcrossRingsFollowTheWalk) {
    struct Tie {
        std::vector<std::pair<int, int>> pixels;
        int wx, wy;
    };
    const Tie ties[] = {
        {{{55, 25}, {53, 21}, {47, 21}, {46, 28}}, 47, 21},
        {{{55, 25}, {53, 21}, {46, 28}}, 53, 21},
        {{{55, 25}, {46, 28}}, 46, 28},
        {{{55, 25}, {45, 25}}, 45, 25},
        {{{55, 25}}, 55, 25},
    };
    for (const Tie& t : ties) {
        Pic hay(100, 50, 0x203040);
        for (auto [px, py] : t.pixels)
            hay.at(px, py) = 0xC08040;
        setCapture(hay);
        SCOPED_TRACE(testing::Message() << "expect " << t.wx << "," << t.wy);
        onEveryPath([&] {
            int x = 50, y = 25;
            ASSERT_TRUE(findNearestPixel(0xC08040FF, &x, &y, true, false, 30, 0, 0));
            EXPECT_EQ(x, t.wx);
            EXPECT_EQ(y, t.wy);
        });
        int rx = 50, ry = 25;
        ASSERT_TRUE(ref::findNearestPixel(captureView(), 0xC08040FF, &rx, &ry, true, false, 30, 0, 0));
        EXPECT_EQ(rx, t.wx);
        EXPECT_EQ(ry, t.wy);
    }
}

// Differential, on both paths: captures wide enough for the vector blocks of
// 32 and 8 and their tails, points inside, at the edges and outside, radii
// from -1 to beyond the capture, tolerances from negative to everything.
TEST_F(Search, NearestPixelAgreesWithTheReferenceOnRandomCaptures) {
    std::mt19937 rng(77);
    const int tolerances[] = {-1, 0, 3, 39, 1200, 200000, 800000};
    for (int round = 0; round < 400; round++) {
        int W = 1 + (int)(rng() % 90), H = 1 + (int)(rng() % 40);
        Pic hay(W, H);
        int density = 1 + (int)(rng() % 300);
        for (u32& p : hay.px)
            p = (int)(rng() % 1000) < density ? 0xC08040 + (rng() % 5) * 0x010101 - (rng() % 3) * 0x000102 : 0x203040;
        setCapture(hay);
        int px = (int)(rng() % (W + 16)) - 8, py = (int)(rng() % (H + 16)) - 8;
        int radius = (int)(rng() % 110) - 1;
        bool use_rgb = rng() & 1, use_hue = rng() & 1;
        int rt = tolerances[rng() % 7], ht = tolerances[rng() % 7];
        SCOPED_TRACE(testing::Message() << "round " << round << " " << W << "x" << H << " at " << px << "," << py
                                        << " radius " << radius << " rgb " << use_rgb << " " << rt << " hue " << use_hue
                                        << " " << ht);
        int ex = px, ey = py;
        bool want = ref::findNearestPixel(captureView(), 0xC08040FF, &ex, &ey, use_rgb, use_hue, radius, rt, ht);
        onEveryPath([&] {
            int gx = px, gy = py;
            bool got = findNearestPixel(0xC08040FF, &gx, &gy, use_rgb, use_hue, radius, rt, ht);
            ASSERT_EQ(got, want);
            EXPECT_EQ(gx, ex);
            EXPECT_EQ(gy, ey);
        });
    }
}

TEST_F(Search, NearestPixelWithAHugeRadiusAndNoMatchEnds) {
    Pic hay(640, 480, 0x000000);
    setCapture(hay);
    int x = 320, y = 240;
    EXPECT_FALSE(findNearestPixel(0xFFFFFFFF, &x, &y, true, false, 1000000, 0, 0));
    x = 1000000;
    y = -1000000;
    EXPECT_FALSE(findNearestPixel(0xFFFFFFFF, &x, &y, true, false, 2000000000, 0, 0));
}

TEST_F(Search, MakeImageCopiesInsideTheCaptureOnly) {
    Pic hay(4, 3);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++)
            hay.at(x, y) = 0x010203u * (u32)(1 + x + 4 * y);
    setCapture(hay);
    // A 3 x 3 image at (2, 1): columns 2, 3 and rows 1, 2 of the capture.
    TarnImage* img = makeImage(2, 1, 3, 3, false);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->format, TextureFormat_RGBA);
    EXPECT_EQ(img->size[0], 3);
    EXPECT_EQ(img->size[1], 3);
    auto pixel = [&](int x, int picture_row) {
        const u8* p = img->data + ((size_t)(2 - picture_row) * 3 + x) * 4;
        return (u32)p[0] << 24 | (u32)p[1] << 16 | (u32)p[2] << 8 | p[3];
    };
    EXPECT_EQ(pixel(0, 0), (0x010203u * 7) << 8 | 0xFF);
    EXPECT_EQ(pixel(1, 1), (0x010203u * 12) << 8 | 0xFF);
    EXPECT_EQ(pixel(2, 0), 0u) << "right of the capture";
    EXPECT_EQ(pixel(0, 2), 0u) << "below the capture";
    tarnImageFree(img);
    img = makeImage(-1, -1, 2, 2, false);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->data[12 + 0], 0);
    EXPECT_EQ(img->data[4 + 2], 0x03) << "(0, 0) lands in picture row 1, column 1";
    tarnImageFree(img);
    EXPECT_EQ(makeImage(0, 0, -1, 5, false), nullptr);
    EXPECT_EQ(makeImage(0, 0, 1 << 14, 1 << 13, false), nullptr);
    img = makeImage(0, 0, 0, 4, false);
    ASSERT_NE(img, nullptr);
    tarnImageFree(img);
}

}  // namespace
