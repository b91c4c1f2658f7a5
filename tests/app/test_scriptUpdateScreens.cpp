// The updater's frame in the UI harness window: the confirmation answered by
// key, the end screen's "Back" clicked, and a quit request at the confirmation
// answering No. Records are made by hand in the states the screens show.
#include "scriptUpdate.h"

#include "TarnFrame.h"
#include "TarnInput.h"
#include "appState.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int init_game_calls = 0;

// A script record waiting for confirmation with one file of size bytes to fetch.
ScriptUpdate* waitingRecord(const char* game, int size) {
    ScriptUpdate* u = scriptUpdateCreate(UpdateModeScripts, game);
    ManifestFileEntry* row = (ManifestFileEntry*)calloc(1, sizeof(ManifestFileEntry));
    row->filename = strdup("scripts/a.lua");
    row->size = size;
    _arrayAdd(&u->remote.rows, row);
    u->download.push_back(row);
    u->download_size = u->download_size_shown = size;
    u->state = StateConfirm;
    return u;
}

class UpdateScreens : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        init_game_calls = 0;
        scriptUpdateSetHost({[](const char*) { init_game_calls++; }, nullptr});
        g_back_state = 1;
        g_AppState = APP_STATE_UPDATER;
    }
    void TearDown() override { spriteListFinished(); }
    void frame() {
        uiHarnessFrame([] { scriptUpdateFrame(16); });
    }
    int firstState() {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        return updates.empty() ? -1 : (int)updates[0]->state;
    }
};

}  // namespace

TEST_F(UpdateScreens, YesByKeyStartsTheDownloadAndBackReturnsToTheHost) {
    TempDir work(TempDir::ENTER);
    ASSERT_TRUE(scriptUpdateQueue(waitingRecord("S1", 10)));
    frame();
    EXPECT_EQ(firstState(), StateConfirm);
    harnessKey(SDLK_y);
    frame();
    // No update server is set, so the download fails at once: the end screen.
    EXPECT_EQ(firstState(), StateDone);
    {
        std::lock_guard<std::recursive_mutex> lock(scriptUpdateMutex());
        EXPECT_TRUE(updates[0]->error);
        EXPECT_EQ(updates[0]->status,
                  "No update server is set: add to settings.txt the lines Pair, K update_host, V host[:port], EndPair");
    }
    frame();
    // "Back" sits 110 from the right and 56 from the bottom, 100 wide.
    harnessClick(RENDER_HARNESS_SIZE - 60, RENDER_HARNESS_SIZE - 46);
    frame();
    EXPECT_EQ(firstState(), -1);
    EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
    EXPECT_EQ(init_game_calls, 1);
}

TEST_F(UpdateScreens, QuitAtTheConfirmationAnswersNo) {
    ASSERT_TRUE(scriptUpdateQueue(waitingRecord("S2", 0)));
    ASSERT_TRUE(scriptUpdateQueue(waitingRecord("S3", 5)));
    frame();
    EXPECT_EQ(firstState(), StateConfirm);
    tarnNotifyShouldQuit();  // never withdrawn: this test runs last
    frame();
    EXPECT_EQ(firstState(), -1);
    EXPECT_EQ(g_AppState, APP_STATE_SCRIPT_HOST);
    EXPECT_EQ(init_game_calls, 0);
}
