// The vegetable bot's actions against a scripted game: every loop ends when
// the game never shows what the bot waits for, and the steps end where the
// screen contradicts the run state.
#include "vegbotActions.h"
#include "vegbotConfig.h"

#include "vegbotTestSupport.h"

#include <gtest/gtest.h>

namespace {

using VegActions = VegBotTest;

TEST_F(VegActions, RefillWithRetryGivesUpAfterFiveAttemptsAndAsksForHelp) {
    struct Row {
        bool no_aqueduct;
        bool retry;
        int captures;
        const char* report;  // null: none
    } rows[] = {
        {false, true, 5, "Out of water, and cannot find button on aqueduct window. Make it visible and press Ok."},
        {true, true, 5,
         "Out of water, and cannot find water jugs icon. Make it visible and press Ok, or Cancel to restart."},
        {false, false, 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.no_aqueduct ? "jugs icon" : "aqueduct");
        game.reset();
        config.no_aqueduct = r.no_aqueduct;
        runstate.waters = 10;
        bool refilled = true;
        EXPECT_NO_THROW(refilled = refillWater(r.retry));
        EXPECT_FALSE(refilled);
        EXPECT_EQ(game.captures, r.captures);
        EXPECT_EQ(game.clicks.size(), r.no_aqueduct ? 0u : (size_t)r.captures) << "the aqueduct is clicked each time";
        EXPECT_EQ(runstate.waters, 10);
        if (r.report) {
            EXPECT_EQ(game.reports, std::vector<std::string>{r.report});
            EXPECT_EQ(game.sounds, std::vector<std::string>{"InterventionRequired.wav"});
        } else {
            EXPECT_TRUE(game.reports.empty());
        }
    }
}

TEST_F(VegActions, RefillFindsTheButtonOnTheThirdAttempt) {
    aque_x = 30;
    aque_y = 40;
    game.visible = [](const std::string& name, int capture, int* x, int* y) {
        if (name != "FillWithWater.png" || capture < 3)
            return false;
        *x = 70;
        *y = 80;
        return true;
    };
    runstate.waters = 10;
    runstate.plant_state[1].pinned = true;
    runstate.plant_state[1].win_x = 900;
    runstate.plant_state[1].win_y = 85;
    EXPECT_TRUE(refillWater(true));
    EXPECT_EQ(runstate.waters, 0);
    EXPECT_EQ(game.captures, 3);
    ASSERT_EQ(game.clicks.size(), 5u);
    EXPECT_EQ(game.clicks[3].x, 75) << "the button at its corner + 5";
    EXPECT_EQ(game.clicks[4].x, 905) << "then the pinned window";
    EXPECT_TRUE(game.reports.empty());
}

TEST_F(VegActions, PickUpSeedsEndsAtEveryCaptureWidth) {
    for (int width : {400, 100, 1720, 4000}) {
        SCOPED_TRACE(width);
        game.reset();
        screen_w = width;
        sizes_transform = (original_width / (float)width) * (original_width / (float)width);
        PlantState& p = slot(0, 100, 100, 2);
        p.back_to_seed = true;
        p.pixels = 30;
        p.found_x = 120;
        p.found_y = 130;
        EXPECT_NO_THROW(pickUpSeeds(0));
        EXPECT_GE(game.clicksRight(), 1);
        for (size_t i = 1; i < game.clicks.size(); i++)
            EXPECT_FALSE(game.clicks[i].x == game.clicks[i - 1].x && game.clicks[i].y == game.clicks[i - 1].y)
                << "no spot is clicked twice in a row";
        EXPECT_EQ(game.reports,
                  std::vector<std::string>{"Failed to find seeds to pick up.  Pick them up and press OK\n"});
        EXPECT_FALSE(p.back_to_seed);
        EXPECT_EQ(p.state, 0);
    }
}

TEST_F(VegActions, PickUpSeedsTakesThemWhereTheGameOffers) {
    PlantState& p = slot(0, 100, 100, 2);
    p.back_to_seed = true;
    p.pixels = 30;
    p.found_x = 100;
    p.found_y = 100;
    runstate.home_x = 50;
    runstate.home_y = 50;
    game.visible = [](const std::string& name, int capture, int* x, int* y) {
        if (name != "PickUpThe.png" || capture < 4)
            return false;
        *x = 10;
        *y = 20;
        return true;
    };
    pickUpSeeds(0);
    EXPECT_EQ(game.captures, 4);
    EXPECT_EQ(game.clicksRight(), 4);
    EXPECT_TRUE(game.reports.empty());
    EXPECT_FALSE(p.back_to_seed);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(runstate.pos_x, 50) << "walked home";
    const FakeClick& take = game.clicks[4];
    EXPECT_FALSE(take.right);
    EXPECT_EQ(take.x, 15);
    EXPECT_EQ(take.y, 25);
}

TEST_F(VegActions, HarvestEndsTheStepWhenTheWindowAsksForUnexpectedWater) {
    for (int state : {2, 4}) {
        SCOPED_TRACE(state);
        game.reset();
        runstate = RunState{};
        PlantState& p = slot(0, 100, 100, state);
        p.pinned = true;
        p.win_x = 800;
        p.win_y = 0;
        p.needWater = 0;
        game.placed["WaterThese.png"] = {810, 10};
        runstate.subindex = 0;
        EXPECT_NO_THROW(harvest());
        EXPECT_TRUE(game.clicks.empty()) << "nothing clicked";
        EXPECT_EQ(p.state, state);
        EXPECT_EQ(runstate.waters, 0);
    }
}

TEST_F(VegActions, HarvestWatersATicketedPlantAndWalksHome) {
    PlantState& p = slot(1, 300, 0, 1);
    p.detected = 2;
    p.needWater = 3;
    p.pinned = true;
    p.win_x = 800;
    p.win_y = 85;
    p.found_x = 300;
    p.found_y = 0;
    runstate.subindex = 1;
    runstate.home_x = 150;
    runstate.home_y = 150;
    game.placed["WaterThese.png"] = {820, 100};
    harvest();
    EXPECT_EQ(p.state, 2);
    EXPECT_EQ(p.needWater, 0);
    EXPECT_EQ(runstate.waters, 1);
    EXPECT_EQ(game.clicks.front().x, 825);
    EXPECT_EQ(runstate.pos_x, 150);
    EXPECT_TRUE(game.reports.empty());
}

TEST_F(VegActions, OverwaterRaisesTheThresholdOnlyForACountJustOverIt) {
    // Slot 0 was size `last` and now reads as size 3 with sizes[3] + over
    // pixels; watering it shows the overwatered message at (400, 300). The
    // threshold moves above the count only when the plant grew with this
    // step and the count lies 0..19 over it.
    struct Row {
        const char* name;
        int last, over;
        bool message_stays;  // the message is still there after the dismissing click
        bool raised;
    } rows[] = {
        {"grew, one under the threshold", 2, -1, false, false},
        {"grew, at the threshold", 2, 0, false, true},
        {"grew, 19 over", 2, 19, false, true},
        {"grew, 20 over", 2, 20, false, false},
        {"did not grow", 3, 5, false, false},
        {"grew, 19 over, message stays", 2, 19, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        game.reset();
        runstate = RunState{};
        global_stats = VegStats{};
        vegApplyConfig();
        const int threshold = sizes[3], size2 = sizes[2], size4 = sizes[4];
        PlantState& p = slot(0, 100, 100, r.last);
        p.detected = 3;
        p.pixels = threshold + r.over;
        p.needWater = 1;
        p.pinned = true;
        p.win_x = 800;
        p.win_y = 0;
        runstate.subindex = 0;
        bool stays = r.message_stays;
        game.visible = [stays](const std::string& name, int capture, int* x, int* y) {
            if (name == "WaterThese.png") {
                *x = 810;
                *y = 10;
                return true;
            }
            // Captures: 1 after the water click, 2 after the dismissing click.
            if (name == "YouOverwatered.png" && (capture == 1 || (stays && capture >= 1))) {
                *x = 400;
                *y = 300;
                return true;
            }
            return false;
        };
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(harvest());
        std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(runstate.waters, 1);
        EXPECT_EQ(runstate.overwaters, 1);
        EXPECT_EQ(global_stats.overwaters, 1);
        EXPECT_NE(out.find("OVERWATER: "), std::string::npos) << out;
        EXPECT_EQ(sizes[3], r.raised ? threshold + r.over + 1 : threshold);
        EXPECT_EQ(sizes_adjusted[3], r.raised);
        EXPECT_EQ(sizes[2], size2);
        EXPECT_EQ(sizes[4], size4);
        EXPECT_FALSE(sizes_adjusted[2] || sizes_adjusted[4]);
        // The message is dismissed with a left click at its corner + (135, 120)
        // on the capture that showed it.
        bool dismissed = false;
        for (const FakeClick& c : game.clicks)
            dismissed = dismissed || (c.x == 535 && c.y == 420 && !c.right && !c.screen && c.capture == 1);
        EXPECT_TRUE(dismissed);
        if (r.message_stays) {
            EXPECT_NE(out.find("Failed to dismiss overwatered window\n"), std::string::npos) << out;
            EXPECT_EQ(game.reports,
                      std::vector<std::string>{
                          "Oops!  We overwatered and failed to recover!  Pick up seeds, and then click OK."});
            EXPECT_EQ(p.state, 0);
            EXPECT_FALSE(p.back_to_seed);
        } else {
            EXPECT_TRUE(game.reports.empty());
            EXPECT_EQ(p.state, 3);
            EXPECT_TRUE(p.back_to_seed);
        }
    }
}

TEST_F(VegActions, ChatTabWalkStopsAtTheTopOfTheCapture) {
    game.placed["Seeds.png"] = {10, 10};
    game.placed["Aqueduct.png"] = {10, 100};
    game.placed["ChatBorderUL.png"] = {50, 95};
    // A blotch everywhere the walk looks: it must stop at the capture's top.
    veg_io.diffScreen = [](const TarnImage*, int, int, int) {
        fakeGame()->tick();
        return true;
    };
    testing::internal::CaptureStdout();
    bool found = false;
    EXPECT_NO_THROW(found = findWindows());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(found);
    EXPECT_EQ(chat_y, 15) << "rows at 75, 55, 35 and 15 above the border";
    EXPECT_NE(out.find("  Detected 4 rows of chat tabs\n"), std::string::npos) << out;
}

}  // namespace
