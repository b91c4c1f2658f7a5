// The vegetable bot's reading of a scan (size classes, shrink and jump rules,
// cluster matching, misses, the position estimate) and its configuration
// (defaults under the file at set-up, whole replacement on reload, clamped
// sleeps and typed counts).
#include "vegbotActions.h"
#include "vegbotConfig.h"

#include "Settings.h"
#include "TarnSettings.h"
#include "testSupport.h"
#include "utilFile.h"
#include "vegbotTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using VegState = VegBotTest;

TEST_F(VegState, SizeClassesFollowTheThresholds) {
    struct Row {
        int count, size;
    } rows[] = {{0, 0}, {1, 1}, {129, 1}, {130, 2}, {259, 2}, {260, 3}, {429, 3}, {430, 4}, {5000, 4}};
    for (const Row& r : rows)
        EXPECT_EQ(vegSizeClass(r.count), r.size) << r.count << " pixels";
}

TEST_F(VegState, OneScanMovesASlotBySizeShrinkAndJumpRules) {
    struct Row {
        const char* what;
        int state;         // the slot's state before the scan
        int count;         // the one cluster's pixels, at the slot's position
        int sizes_3;       // the configured size-3 threshold (260 by default)
        int detected;      // expected after the scan
        bool ticket;       // a water ticket was handed out
        const char* line;  // expected in the output ("" for none)
        int sizes_2_after;
    } rows[] = {
        {"129 pixels stay size 1", 1, 129, 260, 1, false, "", 130},
        {"130 pixels grow to size 2", 1, 130, 260, 2, true, "", 130},
        {"430 pixels grow size 3 to 4", 3, 430, 260, 4, true, "", 130},
        {"a drop from 3 to 2 is ignored", 3, 200, 260, 3, false, "Plant 0 maybe shrunk to 2, ignoring!\n", 130},
        {"a drop from 2 to 1 is taken", 2, 100, 260, 1, true, "Plant 0 shrunk to 1!\n", 130},
        {"size 1 seen at 4 becomes 3", 1, 430, 260, 3, true, "Plant 0 jumped by two!\n", 130},
        {"a jump just over the lower threshold raises it", 1, 145, 140, 2, true, "upping sizes[2] to 150 from 130\n",
         150},
        {"a jump well over it leaves it", 1, 270, 260, 2, true, "Plant 0 jumped by two!\n", 130},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        runstate = RunState{};
        config.sizes_3 = r.sizes_3;
        vegApplyConfig();
        slot(0, 100, 100, r.state);
        Cluster c = at(100, 100, r.count);
        testing::internal::CaptureStdout();
        updateState(&c, 1);
        std::string out = testing::internal::GetCapturedStdout();
        const PlantState& p = runstate.plant_state[0];
        EXPECT_EQ(p.detected, r.detected);
        EXPECT_EQ(p.pixels, r.count);
        EXPECT_EQ(p.needWater != 0, r.ticket);
        EXPECT_NE(out.find(r.line), std::string::npos) << out;
        EXPECT_EQ(sizes[2], r.sizes_2_after);
        EXPECT_EQ(sizes_adjusted[2], r.sizes_2_after != 130);
    }
}

TEST_F(VegState, ClustersAreMatchedBySizeRangeAndDistance) {
    struct Row {
        const char* what;
        bool back_to_seed;
        std::vector<Cluster> clusters;
        int pixels;  // matched cluster's count, 0 for none
        bool two_found;
    } rows[] = {
        {"45 pixels is too small", false, {at(100, 100, 45)}, 0, false},
        {"46 pixels is enough", false, {at(100, 100, 46)}, 46, false},
        {"1000 pixels is too large", false, {at(100, 100, 1000)}, 0, false},
        {"back to seed takes 2 pixels", true, {at(100, 100, 2)}, 2, false},
        {"240 pixels away is near", false, {at(340, 100, 200)}, 200, false},
        {"241 pixels away is not", false, {at(341, 100, 200)}, 0, false},
        {"the nearer of two, nearer second", false, {at(200, 100, 300), at(150, 100, 301)}, 301, true},
        {"the nearer of two, nearer first", false, {at(150, 100, 301), at(200, 100, 300)}, 301, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        runstate = RunState{};
        slot(0, 100, 100, 2).back_to_seed = r.back_to_seed;
        testing::internal::CaptureStdout();
        updateState(r.clusters.data(), (int)r.clusters.size());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(runstate.plant_state[0].pixels, r.pixels);
        EXPECT_EQ(out.find("Erroneously found two clusters") != std::string::npos, r.two_found) << out;
        if (r.pixels) {
            EXPECT_EQ(runstate.plant_state[0].found_x, r.pixels == 301 ? 150 : r.clusters[0].midx + 1);
        }
    }
}

TEST_F(VegState, SixMissesMarkBackToSeedOnceAndCountOnce) {
    slot(0, 100, 100, 2);
    slot(1, 400, 100, 1);
    Cluster other = at(400, 100, 60);
    testing::internal::CaptureStdout();
    for (int scan = 1; scan <= 9; scan++) {
        updateState(&other, 1);
        EXPECT_EQ(runstate.plant_state[0].back_to_seed, scan >= 6) << "scan " << scan;
    }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(runstate.plant_state[0].missing_frames, 9);
    EXPECT_EQ(runstate.back_to_seeds, 1);
    EXPECT_EQ(global_stats.back_to_seeds, 1);
    EXPECT_FALSE(runstate.plant_state[1].back_to_seed) << "the slot that was seen";
    size_t first = out.find("No cluster for 5 frames");
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(out.find("No cluster for 5 frames", first + 1), std::string::npos);

    // Seen again: the misses restart.
    Cluster both[] = {at(100, 100, 150), other};
    testing::internal::CaptureStdout();
    updateState(both, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(runstate.plant_state[0].missing_frames, 0);
}

TEST_F(VegState, EstimateIsThePositionPlusTheMeanOffsetOfMatchedSlots) {
    runstate.pos_x = 0;
    runstate.pos_y = 0;
    slot(0, 100, 100, 1);
    slot(1, 300, 100, 1);
    slot(2, 700, 700, 1);  // unmatched: left out of the mean
    // Slot 0's plant shows 10 right and 4 down, slot 1's 21 right and 9 down.
    Cluster found[] = {at(110, 104, 60), at(321, 109, 60)};
    testing::internal::CaptureStdout();
    updateState(found, 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(runstate.est_x, (-10 - 21) / 2);
    EXPECT_EQ(runstate.est_y, (-4 - 9) / 2);
    EXPECT_EQ(runstate.plant_state[1].found_x, 321);
    EXPECT_EQ(runstate.plant_state[1].found_y, 109);
}

// A working folder with a configuration file and the settings the game choice
// stores into; the update checks see git folders and fetch nothing.
struct VegConfigTest : VegBotTest {
    TempDir dir{TempDir::ENTER};
    void SetUp() override {
        VegBotTest::SetUp();
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
        tarnSetSettingsData(parse_Settings, sizeof(Settings), &settings, settingsSetDefaults, settingsPostProcess);
        tarnSettingsSetFilename("settings.txt");
        fileSearchDirsClear();
        std::filesystem::create_directories("games/ATITD/.git");
        std::filesystem::create_directories("games/common/.git");
    }
    void TearDown() override {
        parserDestroy(&settings, parse_Settings, false);
        memset(&settings, 0, sizeof(settings));
        VegBotTest::TearDown();
    }
};

TEST_F(VegConfigTest, SetUpKeepsDefaultsButReloadReplacesTheWholeRecord) {
    dir.write("games/ATITD/carrot_config.txt", "sizes_2 150\n");
    dir.write("stats.txt", "harvests 7\nlast_jugs 12\n");
    vegInit(false);
    EXPECT_EQ(veg_state, VEG_SCREEN_JUGS);
    EXPECT_EQ(config.sizes_2, 150);
    EXPECT_EQ(config.sizes_3, 260);
    EXPECT_EQ(config.screen_refresh_time, 100);
    EXPECT_EQ(config.plant_delay, 2000);
    EXPECT_EQ(sizes[2], 150);
    EXPECT_EQ(sizes[3], 260);
    EXPECT_EQ(global_stats.harvests, 7);
    EXPECT_EQ(global_stats.last_jugs, 12);
    EXPECT_EQ(game.images.size(), 14u) << "every image asked for by its name";

    sizes_adjusted[3] = true;
    testing::internal::CaptureStdout();
    reloadConfigCallback("games/ATITD/other.txt");
    EXPECT_EQ(config.sizes_3, 260) << "another file is ignored";
    reloadConfigCallback("GAMES/atitd/Carrot_Config.txt");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Reloading config...\n");
    EXPECT_EQ(config.sizes_2, 150);
    EXPECT_EQ(config.sizes_3, 0);
    EXPECT_EQ(config.screen_refresh_time, 0);
    EXPECT_EQ(config.plant_delay, 0);
    EXPECT_EQ(sizes[3], 0);
    EXPECT_FALSE(sizes_adjusted[3]);

    vegInit(true);
    EXPECT_EQ(veg_state, VEG_SCREEN_CALIBRATE_PROMPT);
}

TEST_F(VegConfigTest, ConfiguredSleepsAreKeptWithinAMinute) {
    dir.write("games/ATITD/carrot_config.txt", "screen_refresh_time 99999999\nplant_delay -5\n");
    vegInit(false);
    EXPECT_EQ(config.screen_refresh_time, VEG_MAX_SLEEP_MS);
    EXPECT_EQ(config.plant_delay, 0);
    dir.write("games/ATITD/carrot_config.txt", "screen_refresh_time -1\nplant_delay 70000\n");
    testing::internal::CaptureStdout();
    reloadConfigCallback(VEG_CONFIG_PATH);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(config.screen_refresh_time, 0);
    EXPECT_EQ(config.plant_delay, VEG_MAX_SLEEP_MS);
}

TEST(VegTypedCount, DigitsAreReadWithinTheRange) {
    struct Row {
        const char* text;
        int value;
    } rows[] = {{nullptr, 0},
                {"", 0},
                {"abc", 0},
                {"15", 15},
                {"  7", 7},
                {"+3", 3},
                {"-4", 0},
                {"12x", 12},
                {"10000", 10000},
                {"10001", 10000},
                {"99999999999999999999", 10000}};
    for (const Row& r : rows)
        EXPECT_EQ(vegTypedCount(r.text), r.value) << (r.text ? r.text : "null");
}

}  // namespace
