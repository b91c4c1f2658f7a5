// Plant finder on captures built in memory: the colour rules of each mode at
// their edges, gap closing and labelling topology, the masks, the working
// size, and the fast passes against the plain transcription in tests/ref on
// seeded random captures, noisy ones beyond the old 10,000-entry label table
// and degenerate sizes.
#include "ScreenReaderCapture.h"
#include "plantFinder.h"
#include "plantFinderRef.h"

#include "captureFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Puts the module's options back to a script's defaults.
struct PlantFinderTest : ::testing::Test {
    void SetUp() override {
        plant_bot = PlantBotState();
        u8 zero[3] = {0, 0, 0};
        findPlantsSetOptions(zero, zero, false);
    }
    void TearDown() override {
        plant_bot = PlantBotState();
        plantFinderFree();
    }
};

u8 redAt(int x, int y) {
    return interesting[((size_t)y * int_texw + x) * 3];
}

std::vector<Cluster> currentClusters() {
    return std::vector<Cluster>(clusters, clusters + num_clusters);
}

const u32 kGrey = rgb(128, 128, 128);
const u32 kPapyrus = rgb(245, 245, 60);

TEST_F(PlantFinderTest, WorkingSideOf440FollowsTheShapeOfTheCapture) {
    struct Case {
        int w, h, work_w, work_h;
    } cases[] = {
        {1920, 1080, 440, 247}, {1080, 1920, 440, 782}, {1000, 1999, 440, 879}, {1000, 2000, 220, 440},
        {440, 440, 440, 440},   {2000, 1, 440, 1},      {1, 2000, 1, 440},      {2, 2, 440, 440},
        {0, 0, 440, 440},       {100000, 3, 440, 1},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        plantWorkingSize(c.w, c.h, &w, &h);
        EXPECT_EQ(w, c.work_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.work_h) << c.w << "x" << c.h;
    }
    // The side does not depend on the previous analysis: a landscape capture
    // first, after a portrait one, works at the same size.
    Capture portrait(500, 1000, kGrey), landscape(1920, 1080, kGrey);
    findInterestingIn(landscape.view(), PLANT_MODE_PAPYRUS);
    int first_w = int_w, first_h = int_h;
    findInterestingIn(portrait.view(), PLANT_MODE_PAPYRUS);
    findInterestingIn(landscape.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(int_w, first_w);
    EXPECT_EQ(int_h, first_h);
    EXPECT_EQ(int_texw, 512);
    EXPECT_EQ(int_texh, 256);
}

TEST_F(PlantFinderTest, ColoursAtTheEdgesOfEachMode) {
    struct Case {
        PlantMode mode;
        int grass_type;
        int r, g, b;
        bool marked;
    } cases[] = {
        // VEG, usual grass: saturation above 39, not the soil colour, not a
        // red close to green.
        {PLANT_MODE_VEG, 0, 200, 100, 50, true},
        {PLANT_MODE_VEG, 0, 100, 60, 60, true},
        {PLANT_MODE_VEG, 0, 99, 60, 60, false},
        {PLANT_MODE_VEG, 0, 120, 110, 50, false},
        {PLANT_MODE_VEG, 0, 101, 110, 50, false},
        {PLANT_MODE_VEG, 0, 100, 110, 50, true},
        {PLANT_MODE_VEG, 0, 129, 110, 50, false},
        {PLANT_MODE_VEG, 0, 130, 110, 50, true},
        {PLANT_MODE_VEG, 0, 220, 210, 160, false},
        {PLANT_MODE_VEG, 0, 241, 210, 160, true},
        {PLANT_MODE_VEG, 0, 128, 128, 128, false},
        // VEG, grass type 1: bright only, not the soil colour.
        {PLANT_MODE_VEG, 1, 220, 210, 160, false},
        {PLANT_MODE_VEG, 1, 184, 100, 50, false},
        {PLANT_MODE_VEG, 1, 185, 100, 50, true},
        {PLANT_MODE_VEG, 1, 120, 110, 50, false},
        {PLANT_MODE_VEG, 1, 230, 190, 150, true},
        // PAPYRUS
        {PLANT_MODE_PAPYRUS, 0, 245, 245, 60, true},
        {PLANT_MODE_PAPYRUS, 0, 245, 245, 90, false},
        {PLANT_MODE_PAPYRUS, 0, 245, 245, 79, true},
        {PLANT_MODE_PAPYRUS, 0, 240, 245, 60, false},
        {PLANT_MODE_PAPYRUS, 0, 140, 150, 10, true},
        {PLANT_MODE_PAPYRUS, 0, 140, 150, 30, false},
        {PLANT_MODE_PAPYRUS, 0, 140, 150, 19, true},
        {PLANT_MODE_PAPYRUS, 0, 130, 140, 10, false},
        {PLANT_MODE_PAPYRUS, 0, 159, 140, 10, true},
        {PLANT_MODE_PAPYRUS, 0, 160, 140, 10, false},
        {PLANT_MODE_PAPYRUS, 0, 140, 130, 10, false},
        {PLANT_MODE_PAPYRUS, 0, 210, 205, 49, true},
        {PLANT_MODE_PAPYRUS, 0, 210, 205, 50, false},
        {PLANT_MODE_PAPYRUS, 0, 210, 200, 40, false},
        {PLANT_MODE_PAPYRUS, 0, 128, 128, 128, false},
        // SILT
        {PLANT_MODE_SILT, 0, 150, 130, 169, true},
        {PLANT_MODE_SILT, 0, 150, 130, 170, false},
        {PLANT_MODE_SILT, 0, 141, 121, 121, true},
        {PLANT_MODE_SILT, 0, 179, 159, 169, true},
        {PLANT_MODE_SILT, 0, 140, 130, 150, false},
        {PLANT_MODE_SILT, 0, 180, 130, 150, false},
        {PLANT_MODE_SILT, 0, 150, 120, 150, false},
        {PLANT_MODE_SILT, 0, 150, 160, 150, false},
        {PLANT_MODE_SILT, 0, 150, 130, 120, false},
        {PLANT_MODE_SILT, 0, 128, 128, 128, false},
        // CUSTOM, bounds (10, 20, 30) .. (40, 50, 60), inclusive.
        {PLANT_MODE_CUSTOM, 0, 10, 20, 30, true},
        {PLANT_MODE_CUSTOM, 0, 40, 50, 60, true},
        {PLANT_MODE_CUSTOM, 0, 9, 20, 30, false},
        {PLANT_MODE_CUSTOM, 0, 10, 19, 30, false},
        {PLANT_MODE_CUSTOM, 0, 40, 50, 61, false},
        {PLANT_MODE_CUSTOM, 0, 41, 50, 60, false},
    };
    const u8 lo[3] = {10, 20, 30}, hi[3] = {40, 50, 60};
    for (const Case& c : cases) {
        findPlantsSetOptions(lo, hi, false);
        plant_bot.grass_type = c.grass_type;
        Capture cap(440, 440, rgb(c.r, c.g, c.b));
        findInterestingIn(cap.view(), c.mode);
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " grass " << c.grass_type << " (" << c.r << "," << c.g
                                        << "," << c.b << ")");
        ASSERT_EQ(int_w, 440);
        EXPECT_EQ(redAt(100, 100), c.marked ? 255 : 0);
        // Unmarked pixels keep a quarter of green and blue for the overlay.
        EXPECT_EQ(interesting[((size_t)100 * int_texw + 100) * 3 + 1], c.g / 4 + 16);
        EXPECT_EQ(num_clusters > 0, c.marked);
    }
}

TEST_F(PlantFinderTest, GapsOfOnePixelCloseAndBordersStayUnlabelled) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> pixels;  // working (x, row)
        std::vector<Cluster> clusters;
    } cases[] = {
        {"horizontal gap", {{100, 100}, {102, 100}}, {{101, 100, 3}}},
        {"vertical gap", {{100, 100}, {100, 102}}, {{100, 101, 3}}},
        {"diagonal gap", {{100, 100}, {102, 102}}, {{101, 101, 3}}},
        {"anti-diagonal gap", {{100, 102}, {102, 100}}, {{101, 101, 3}}},
        {"gap of two stays open", {{100, 100}, {103, 100}}, {{100, 100, 1}, {103, 100, 1}}},
        {"diagonal neighbours join", {{100, 100}, {101, 101}}, {{100, 100, 2}}},
        {"border pixels", {{0, 50}, {439, 50}, {50, 0}, {50, 439}, {0, 0}, {439, 439}}, {}},
        {"next to the border", {{1, 50}}, {{1, 50, 1}}},
    };
    for (const Case& c : cases) {
        Capture cap(440, 440, kGrey);
        for (auto& p : c.pixels)
            cap.set(p.first, p.second, kPapyrus);
        findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
        std::vector<Cluster> got = currentClusters();
        ASSERT_EQ(got.size(), c.clusters.size()) << c.name;
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i].midx, c.clusters[i].midx) << c.name;
            EXPECT_EQ(got[i].midy, c.clusters[i].midy) << c.name;
            EXPECT_EQ(got[i].count, c.clusters[i].count) << c.name;
        }
    }
}

TEST_F(PlantFinderTest, ShapesJoinedLateInTheScanAreOneCluster) {
    // Columns are scanned left to right: the arms of a U open to the left get
    // labels of their own and meet only in its last columns; a comb's three
    // teeth meet in the same way, so roots are joined twice. Each inner corner
    // gains one pixel, closed between its diagonal neighbours.
    Capture u(440, 440, kGrey), comb(440, 440, kGrey);
    for (int x = 100; x <= 120; x++) {
        u.set(x, 100, kPapyrus);
        u.set(x, 110, kPapyrus);
        for (int row : {100, 110, 120})
            comb.set(x, row, kPapyrus);
    }
    for (int row = 100; row <= 110; row++)
        u.set(120, row, kPapyrus);
    for (int row = 100; row <= 120; row++)
        comb.set(120, row, kPapyrus);
    findInterestingIn(u.view(), PLANT_MODE_PAPYRUS);
    ASSERT_EQ(num_clusters, 1);
    EXPECT_EQ(clusters[0].count, 21 + 21 + 9 + 2);
    findInterestingIn(comb.view(), PLANT_MODE_PAPYRUS);
    ASSERT_EQ(num_clusters, 1);
    EXPECT_EQ(clusters[0].count, 3 * 21 + 2 * 9 + 4);
    EXPECT_EQ(clusters[0].midy, 110);
}

TEST_F(PlantFinderTest, CentreMaskHidesABlobAtTheCentreOnlyWhenOn) {
    // 440 x 440: the mask covers working columns and rows 211..228.
    const u8 lo[3] = {10, 20, 30}, hi[3] = {40, 50, 60};
    Capture cap(440, 440, kGrey);
    cap.fill(218, 218, 4, 4, rgb(20, 30, 40));
    for (bool mask : {true, false}) {
        findPlantsSetOptions(lo, hi, mask);
        findInterestingIn(cap.view(), PLANT_MODE_CUSTOM);
        EXPECT_EQ(num_clusters, mask ? 0 : 1) << mask;
    }
    // SILT masks always, PAPYRUS never.
    Capture silt(440, 440, kGrey), papyrus(440, 440, kGrey);
    silt.fill(218, 218, 4, 4, rgb(150, 130, 150));
    papyrus.fill(218, 218, 4, 4, kPapyrus);
    findInterestingIn(silt.view(), PLANT_MODE_SILT);
    EXPECT_EQ(num_clusters, 0);
    findInterestingIn(papyrus.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(num_clusters, 1);
}

TEST_F(PlantFinderTest, MarginsOfTheLongerSideAndTheBotsWindowsAreDimmed) {
    // 1920 x 1080 works at 440 x 247: columns below (440 - 247) / 4 = 48 and
    // above 392 lie outside the region of interest.
    Capture cap(1920, 1080, kGrey);
    cap.fill(0, 500, 100, 40, kPapyrus);     // working columns 0..22
    cap.fill(1000, 500, 100, 40, kPapyrus);  // inside
    findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(int_x0, 48);
    EXPECT_EQ(int_x1, 392);
    EXPECT_EQ(num_clusters, 1);
    // The bot's chat window (from its top-left corner to the window's
    // bottom-right) hides the blob inside it.
    plant_bot.chat_x = 900;
    plant_bot.chat_y = 400;
    findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(num_clusters, 0);
    plant_bot.chat_y = 600;
    findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(num_clusters, 1);
    // The pinned windows' column: right of pinned_x, above the last window's
    // row + 84.
    plant_bot = PlantBotState();
    plant_bot.pinned_x = 900;
    plant_bot.pinned_last_y = 480;
    findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(num_clusters, 0);
    plant_bot.pinned_last_y = 400;
    findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
    EXPECT_EQ(num_clusters, 1);
}

TEST_F(PlantFinderTest, ClusterCentresConvertToWindowPixels) {
    // A blob at window (1150..1169, 290..309) of a 1920 x 1080 capture: the
    // working rows count from the bottom, the window's from the top.
    Capture cap(1920, 1080, kGrey);
    cap.fill(1150, 290, 20, 20, kPapyrus);
    findInterestingIn(cap.view(), PLANT_MODE_PAPYRUS);
    ASSERT_EQ(num_clusters, 1);
    const Cluster& c = clusters[0];
    int x = virtXtoWindowX(clusterXtoVirtX(c.midx));
    int y = virtYtoWindowY(clusterYtoVirtY(c.midy));
    EXPECT_EQ(x, (int)((float)(c.midx + 1) / int_w * 1920));
    EXPECT_EQ(y, (int)((float)(int_h - c.midy - 1) / int_h * 1080));
    EXPECT_NEAR(x, 1160, 5);
    EXPECT_NEAR(y, 300, 5);
    // The bot's offsets cancel out between the two conversions.
    plant_bot.center_x = 700;
    plant_bot.pos_x = 33;
    plant_bot.center_y = 400;
    plant_bot.pos_y = 500;
    EXPECT_EQ(clusterXtoVirtX(c.midx), x - 700 + 33);
    EXPECT_EQ(virtXtoWindowX(clusterXtoVirtX(c.midx)), x);
    EXPECT_EQ(virtYtoWindowY(clusterYtoVirtY(c.midy)), y);
}

// ---------------------------------------------------------------------------
// Against the reference transcription.

ref::PlantInputs currentInputs(int mapping_entries = 10000) {
    ref::PlantInputs in;
    in.bot = plant_bot;
    memcpy(in.min_rgb, custom_min_rgb, 3);
    memcpy(in.max_rgb, custom_max_rgb, 3);
    in.mask_center = custom_mask_center;
    in.mapping_size = mapping_entries;
    return in;
}

void expectSameAsReference(const Capture& cap, PlantMode mode, int mapping_entries = 10000) {
    ref::PlantAnalysis a;
    ASSERT_TRUE(ref::findInteresting(cap.view(), mode, currentInputs(mapping_entries), &a));
    findInterestingIn(cap.view(), mode);
    ASSERT_EQ(int_w, a.w);
    ASSERT_EQ(int_h, a.h);
    ASSERT_EQ(int_texw, a.texw);
    ASSERT_EQ(int_texh, a.texh);
    EXPECT_EQ(int_x0, a.x0);
    EXPECT_EQ(int_y0, a.y0);
    EXPECT_EQ(int_x1, a.x1);
    EXPECT_EQ(int_y1, a.y1);
    if (a.w > 0) {
        EXPECT_EQ(0, memcmp(interesting, a.image.data(), a.image.size())) << "working image differs";
    }
    ASSERT_EQ(num_clusters, (int)a.clusters.size());
    for (int i = 0; i < num_clusters; i++) {
        EXPECT_EQ(clusters[i].midx, a.clusters[i].midx) << i;
        EXPECT_EQ(clusters[i].midy, a.clusters[i].midy) << i;
        ASSERT_EQ(clusters[i].count, a.clusters[i].count) << i;
    }
}

// Colours near the edges of every mode's rules.
const u32 kPalette[] = {
    rgb(245, 245, 60),  rgb(245, 245, 90),  rgb(140, 150, 10),  rgb(140, 150, 30), rgb(210, 205, 49),
    rgb(150, 130, 169), rgb(150, 130, 170), rgb(141, 121, 121), rgb(200, 100, 50), rgb(100, 60, 60),
    rgb(99, 60, 60),    rgb(185, 100, 50),  rgb(220, 210, 160), rgb(20, 30, 40),   rgb(130, 110, 50),
};

// A sparse capture: dim noise with blobs and single pixels of edge colours.
Capture randomCapture(std::mt19937& rng, int w, int h) {
    Capture cap(w, h, 0);
    std::uniform_int_distribution<int> dim(40, 110);
    for (u32& p : cap.px) {
        int v = dim(rng);
        p = rgb(v, v + (int)(rng() % 8), v + (int)(rng() % 8));
    }
    std::uniform_int_distribution<int> colour(0, (int)(sizeof(kPalette) / sizeof(kPalette[0])) - 1);
    int blobs = 10 + (int)((s64)w * h / 8000);
    for (int i = 0; i < blobs; i++) {
        int bw = 1 + (int)(rng() % (u32)(w / 12 + 1)), bh = 1 + (int)(rng() % (u32)(h / 12 + 1));
        int bx = (int)(rng() % (u32)w), by = (int)(rng() % (u32)h);
        u32 c = kPalette[colour(rng)];
        for (int y = by; y < by + bh && y < h; y++)
            for (int x = bx; x < bx + bw && x < w; x++)
                if (rng() % 8)
                    cap.px[(size_t)y * w + x] = c;
    }
    return cap;
}

TEST_F(PlantFinderTest, EqualsTheReferenceOnRandomSparseCaptures) {
    struct Size {
        int w, h;
    } sizes[] = {{1920, 1080}, {800, 600}, {440, 440}, {1000, 333}, {333, 1000}, {97, 45}, {45, 97}, {5, 3}, {3, 5}};
    const u8 lo[3] = {10, 20, 30}, hi[3] = {40, 50, 60};
    std::mt19937 rng(3401);
    int found[4] = {0, 0, 0, 0};
    for (const Size& s : sizes) {
        for (int round = 0; round < 2; round++) {
            Capture cap = randomCapture(rng, s.w, s.h);
            for (PlantMode mode : {PLANT_MODE_VEG, PLANT_MODE_PAPYRUS, PLANT_MODE_SILT, PLANT_MODE_CUSTOM}) {
                plant_bot = PlantBotState();
                plant_bot.grass_type = round;
                if (round == 1) {
                    // The bot's exclusions, in window pixels of this capture.
                    plant_bot.chat_x = s.w * 3 / 4;
                    plant_bot.chat_y = s.h * 2 / 3;
                    plant_bot.pinned_x = s.w * 4 / 5;
                    plant_bot.pinned_last_y = s.h / 4;
                }
                findPlantsSetOptions(lo, hi, round == 0);
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " round " << round << " mode " << mode);
                expectSameAsReference(cap, mode);
                found[mode] += num_clusters;
            }
        }
    }
    // Every mode found blobs to compare.
    for (int n : found)
        EXPECT_GT(n, 50);
}

TEST_F(PlantFinderTest, NoiseBeyondTenThousandLabelsEqualsTheReferenceWithALargeTable) {
    // Isolated pixels three apart each take a label of their own (no gap to
    // close): about 21,000 labels at 440 x 440, twice the old fixed table.
    Capture grid(440, 440, kGrey);
    for (int y = 1; y < 439; y += 3)
        for (int x = 1; x < 439; x += 3)
            grid.set(x, y, kPapyrus);
    ref::PlantAnalysis a;
    EXPECT_FALSE(ref::findInteresting(grid.view(), PLANT_MODE_PAPYRUS, currentInputs(10000), &a))
        << "the fixed table of 10,000 would overflow";
    expectSameAsReference(grid, PLANT_MODE_PAPYRUS, 1 << 20);
    EXPECT_EQ(num_clusters, 146 * 146);
    // Salt-and-pepper noise, in the sampling and the maximum shrink.
    std::mt19937 rng(99);
    Capture noise(1320, 1320, kGrey);
    for (u32& p : noise.px)
        if (rng() % 5 == 0)
            p = rng() % 2 ? kPapyrus : rgb(200, 100, 50);
    for (PlantMode mode : {PLANT_MODE_PAPYRUS, PLANT_MODE_VEG})
        expectSameAsReference(noise, mode, 1 << 20);
}

TEST_F(PlantFinderTest, DegenerateCapturesMatchTheReference) {
    struct Case {
        int w, h, work_w, work_h;
    } cases[] = {{2000, 1, 440, 1}, {1, 2000, 1, 440}, {2, 2, 440, 440}, {1, 1, 440, 440}};
    for (const Case& c : cases) {
        // Every capture pixel has a marked colour of its mode.
        for (PlantMode mode : {PLANT_MODE_VEG, PLANT_MODE_PAPYRUS}) {
            Capture cap(c.w, c.h, mode == PLANT_MODE_VEG ? rgb(200, 100, 50) : kPapyrus);
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " mode " << mode);
            expectSameAsReference(cap, mode);
            EXPECT_EQ(int_w, c.work_w);
            EXPECT_EQ(int_h, c.work_h);
            if (c.work_w < 3 || c.work_h < 3) {
                EXPECT_EQ(num_clusters, 0);
            }
        }
    }
    // 2 x 2 in VEG mode raises only four working pixels, which the smoothing
    // and the masks remove.
    Capture small(2, 2, rgb(200, 100, 50));
    findInterestingIn(small.view(), PLANT_MODE_VEG);
    EXPECT_EQ(num_clusters, 0);
    // No capture at all: nothing to analyse.
    findInterestingIn(CaptureView{nullptr, 0, 0}, PLANT_MODE_PAPYRUS);
    EXPECT_EQ(int_w, 0);
    EXPECT_EQ(num_clusters, 0);
    EXPECT_EQ(interesting, nullptr);
    EXPECT_EQ(clusterXtoVirtX(5), 0);
    EXPECT_EQ(clusterYtoVirtY(5), 0);
}

}  // namespace
