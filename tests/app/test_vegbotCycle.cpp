// The vegetable bot's run cycle against a scripted game: what a scan chooses
// to do next, the end of a run, the pause latch across frames and the slot
// layouts.
#include "vegbot.h"
#include "vegbotConfig.h"

#include "vegbotTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using VegCycle = VegBotTest;

TEST_F(VegCycle, ScanChoosesTheNextAction) {
    struct Row {
        const char* what;
        std::function<void(FakeGame&)> setup;
        VegAction action;
        int subindex;
    } rows[] = {
        {"the oldest water ticket before planting",
         [](FakeGame& g) {
             num_plantings = 5;
             slot(1, 300, 0, 2).needWater = 7;
             slot(2, 300, 300, 1).needWater = 3;
             slot(3, 0, 300, 1).needWater = 5;
             g.scan_clusters = {at(300, 0, 150), at(300, 300, 60), at(0, 300, 60)};
         },
         VEG_ACTION_WATER_OR_HARVEST, 2},
        {"a ripe plant whose window offers the harvest",
         [](FakeGame& g) {
             slot(3, 0, 300, 4).pinned = true;
             g.placed["HarvestThese.png"] = {1024 - 194 + 10, 85 * 3 + 10};
             g.scan_clusters = {at(0, 300, 500)};
         },
         VEG_ACTION_WATER_OR_HARVEST, 3},
        {"a water ticket overrides the harvest",
         [](FakeGame& g) {
             slot(3, 0, 300, 4);
             slot(1, 300, 0, 2).needWater = 9;
             g.placed["HarvestThese.png"] = {1024 - 194 + 10, 85 * 3 + 10};
             g.scan_clusters = {at(0, 300, 500), at(300, 0, 150)};
         },
         VEG_ACTION_WATER_OR_HARVEST, 1},
        {"the first empty slot whose timer ran out is planted",
         [](FakeGame&) {
             num_plantings = 2;
             runstate.plant_state[0].timer = 500;
         },
         VEG_ACTION_PLANT, 1},
        {"no plantings left: nothing to do", [](FakeGame&) { slot(0, 0, 0, 1); }, VEG_ACTION_SCAN, 0},
        {"recentering: nothing is planted",
         [](FakeGame&) {
             num_plantings = 3;
             slot(0, 0, 0, 1);
             runstate.recentering = true;
         },
         VEG_ACTION_SCAN, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        game.reset();
        runstate = RunState{};
        vegLayoutSlots(4, 300);
        num_plantings = 0;
        r.setup(game);
        testing::internal::CaptureStdout();
        vegRunCycle(16);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(game.scans, std::vector<std::string>{"veg"});
        EXPECT_EQ(runstate.action, r.action);
        if (r.action != VEG_ACTION_SCAN) {
            EXPECT_EQ(runstate.subindex, r.subindex);
        } else {
            EXPECT_EQ(game.slept_ms, 100) << "idles for the refresh time";
        }
    }
}

TEST_F(VegCycle, ABackToSeedPlantIsPickedUpBeforeAnythingElse) {
    vegLayoutSlots(4, 300);
    num_plantings = 3;
    PlantState& p = slot(2, 300, 300, 2);
    p.back_to_seed = true;
    p.needWater = 1;
    game.scan_clusters = {at(300, 300, 5)};
    game.placed["PickUpThe.png"] = {40, 50};
    testing::internal::CaptureStdout();
    vegRunCycle(16);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(runstate.action, VEG_ACTION_SCAN) << "the scan ends with the pick-up";
    EXPECT_FALSE(p.back_to_seed);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(game.clicksRight(), 1);
}

TEST_F(VegCycle, SpentJugsAreRefilledFirstAndAFailedRefillEndsTheFrame) {
    vegLayoutSlots(4, 300);
    num_refills = 2;
    runstate.waters = 2;
    game.placed["FillWithWater.png"] = {60, 60};
    testing::internal::CaptureStdout();
    vegRunCycle(16);
    EXPECT_EQ(runstate.waters, 0);
    EXPECT_EQ(game.scans.size(), 1u);

    game.reset();
    runstate.waters = 2;
    vegRunCycle(16);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(game.scans.empty()) << "no scan without water";
    EXPECT_EQ(game.reports.size(), 1u);
    EXPECT_EQ(runstate.waters, 2) << "the next frame tries again";
}

TEST_F(VegCycle, PendingActionsRunOnceAndTimersStopAtZero) {
    vegLayoutSlots(4, 300);
    num_plantings = 1;
    runstate.plant_state[0].timer = 10;
    runstate.plant_state[1].timer = 100;
    runstate.action = VEG_ACTION_PLANT;
    runstate.subindex = 2;
    seeds_x = 5;
    seeds_y = 500;
    game.placed["Seeds.png"] = {5, 500};
    vegRunCycle(16);
    EXPECT_EQ(runstate.plant_state[0].timer, 0);
    EXPECT_EQ(runstate.plant_state[1].timer, 84);
    EXPECT_EQ(runstate.action, VEG_ACTION_SCAN);
    EXPECT_EQ(runstate.plant_state[2].state, 1) << "planted";
    EXPECT_EQ(num_plantings, 0);
    EXPECT_EQ(global_stats.plants, 1);
    EXPECT_TRUE(game.scans.empty());
}

TEST_F(VegCycle, ARunWithNothingLeftPlaysCompleteAndAsksForPlantings) {
    vegLayoutSlots(4, 300);
    runstate.plant_state[1].pinned = true;
    slot(2, 0, 0, 1);
    EXPECT_FALSE(vegRunComplete()) << "a plant still grows";
    EXPECT_TRUE(game.sounds.empty());
    runstate.plant_state[2].state = 0;
    EXPECT_TRUE(vegRunComplete());
    EXPECT_EQ(game.sounds, std::vector<std::string>{"Complete.wav"});
    EXPECT_EQ(veg_state, VEG_SCREEN_PLANTINGS);
    EXPECT_EQ(game.clicksRight(), 1) << "the pinned window is closed";
    EXPECT_FALSE(runstate.plant_state[1].pinned);
    num_plantings = 1;
    EXPECT_FALSE(vegRunComplete());
}

TEST_F(VegCycle, PauseTogglesOnlyAfterTheKeysWereSeenReleased) {
    struct Frame {
        bool control, shift;
        bool toggled;
    };
    // The running screen starts with the latch clear (as after finding the
    // windows): keys held from the start do nothing.
    game.control = game.shift = false;
    vegPauseToggled();  // seen released
    game.control = game.shift = true;
    vegPauseToggled();  // toggles: latch now clear
    // clang-format off
    std::vector<Frame> frames = {
        {true, true, false},   {true, true, false},  {true, false, false}, {true, true, true},
        {true, true, false},   {false, true, false}, {false, false, false}, {true, true, true},
    };
    // clang-format on
    for (size_t i = 0; i < frames.size(); i++) {
        game.control = frames[i].control;
        game.shift = frames[i].shift;
        EXPECT_EQ(vegPauseToggled(), frames[i].toggled) << "frame " << i;
    }
}

TEST_F(VegCycle, AltShiftReturnsToTheJugsQuestionExceptInCalibration) {
    for (int state = VEG_SCREEN_JUGS; state <= VEG_SCREEN_PAUSED; state++) {
        for (int keys = 0; keys < 4; keys++) {
            veg_state = (VegScreen)state;
            game.shift = keys & 1;
            game.alt = keys & 2;
            bool expected = keys == 3 && state != VEG_SCREEN_CALIBRATION;
            testing::internal::CaptureStdout();
            EXPECT_EQ(vegCancelHeld(), expected) << state << " " << keys;
            EXPECT_EQ(testing::internal::GetCapturedStdout(), expected ? "Alt+Shift held... Cancelled!\n" : "");
            EXPECT_EQ(veg_state, expected ? VEG_SCREEN_JUGS : state);
        }
    }
}

TEST_F(VegCycle, SlotLayoutsForFourSixAndOtherCounts) {
    struct Row {
        int slots;
        std::vector<std::pair<int, int>> positions;
        int home_x, home_y;
    } rows[] = {
        {4, {{0, 0}, {300, 0}, {300, 300}, {0, 300}, {0, 0}, {0, 0}}, 150, 150},
        {6, {{0, 0}, {300, 0}, {450, 150}, {300, 300}, {0, 300}, {-150, 150}}, 150, 150},
        {5, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.slots);
        runstate = RunState{};
        vegLayoutSlots(r.slots, 300);
        for (int i = 0; i < VEG_SLOTS; i++) {
            EXPECT_EQ(runstate.plant_state[i].x, r.positions[i].first) << i;
            EXPECT_EQ(runstate.plant_state[i].y, r.positions[i].second) << i;
            EXPECT_EQ(runstate.plant_state[i].win_x, 1024 - 194);
            EXPECT_EQ(runstate.plant_state[i].win_y, 85 * i);
        }
        EXPECT_EQ(runstate.home_x, r.home_x);
        EXPECT_EQ(runstate.home_y, r.home_y);
    }
}

}  // namespace
