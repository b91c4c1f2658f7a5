// The updater's permission step on Windows: a writable folder goes on without
// a word; an unwritable one starts the program again elevated with the
// update's option and value and ends this copy, or, where that cannot be
// done (rights already raised, the start declined, a game name with a blank),
// asks whether to try anyway. The elevated start is recorded through its
// seam; the question is the real message box, answered by key in the UI
// harness.
#include "TarnFrame.h"
#include "TarnInput.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "scriptUpdate.h"
#include "scriptUpdateWin.h"
#include "testSupport.h"
#include "utilElevateWin.h"
#include "utilWin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

std::string g_started;    // "program|parameters" of each elevated start
unsigned g_start_answer;  // the started process's id; 0: declined
bool g_elevated;          // the rights query's answer

unsigned recordElevatedStart(const char* program, const char* parameters) {
    g_started += std::string(program) + "|" + parameters + "\n";
    return g_start_answer;
}

const int WATCHDOG_FRAMES = 120;

class PermissionStep : public ::testing::Test {
protected:
    int frames = 0;
    SDL_Keycode answer_key = SDLK_UNKNOWN;

    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        g_started.clear();
        elevatedStartSetFunction(recordElevatedStart);
        elevationStateSetFunction([] { return g_elevated; });
        // Every frame of a question counts; the second one answers it.
        tarn_frame_test_hook = [this] {
            frames++;
            if (frames == 2) {
                pushKey(answer_key, true);
                pushKey(answer_key, false);
            }
            if (frames == WATCHDOG_FRAMES) {
                ADD_FAILURE() << "the question was not answered";
                tarnNotifyShouldQuit();
            }
        };
    }
    void TearDown() override {
        tarn_frame_test_hook = nullptr;
        elevatedStartSetFunction(nullptr);
        elevationStateSetFunction(nullptr);
        spriteListFinished();
    }
};

std::string self() {
    return winModulePath();
}

}  // namespace

// The branches that stay in this copy of the program: no start, and a
// question exactly where the step cannot hand the update to an elevated copy.
TEST_F(PermissionStep, QuestionOnlyWhereNoElevatedCopyTakesOver) {
    struct Row {
        const char* name;
        bool writable;
        bool elevated;
        unsigned start_answer;
        const char* option;
        const char* value;
        SDL_Keycode key;  // the answer to the question, if one comes
        bool asked;
        bool result;
        std::string started;
    } rows[] = {
        {"writable: nothing asked", true, false, 7, "-elevate", "ATITD", SDLK_n, false, true, ""},
        {"writable, already elevated", true, true, 7, "-elevatebase", "2.74", SDLK_n, false, true, ""},
        {"rights raised already: Yes", false, true, 7, "-elevate", "ATITD", SDLK_RETURN, true, true, ""},
        {"rights raised already: No", false, true, 7, "-elevatebase", "2.74", SDLK_n, true, false, ""},
        {"the start declined: asked after it", false, false, 0, "-elevate", "ATITD", SDLK_n, true, false,
         self() + "|-elevate \"ATITD\"\n"},
        {"a game name with a blank is refused: asked", false, false, 7, "-elevate", "My Game", SDLK_RETURN, true, true,
         ""},
        {"a version that is not one is refused: asked", false, false, 7, "-elevatebase", "2.74 -run x", SDLK_n, true,
         false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_started.clear();
        g_elevated = row.elevated;
        g_start_answer = row.start_answer;
        frames = 0;
        answer_key = row.key;
        EXPECT_EQ(scriptUpdatePermissionStep(row.writable, row.option, row.value, "Update from GitHub?"), row.result);
        EXPECT_EQ(frames > 0, row.asked) << frames << " question frames";
        EXPECT_EQ(g_started, row.started);
        EXPECT_FALSE(tarnShouldQuit());
    }
}

// Where the rights can be raised, the update goes to an elevated copy with
// the option and value quoted, and this copy ends without asking. The quit
// request is never withdrawn, so each start runs in a process of its own.
TEST_F(PermissionStep, AnUnwritableFolderHandsTheUpdateToAnElevatedCopy) {
    struct Row {
        const char* option;
        const char* value;
        const char* parameters;
    } rows[] = {
        {"-elevate", "ATITD", "-elevate \"ATITD\""},
        {"-elevate", "\xC3\x84gypten", "-elevate \"\xC3\x84gypten\""},
        {"-elevatebase", "2.74", "-elevatebase \"2.74\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        IN_FRESH_PROCESS({
            g_elevated = false;
            g_start_answer = 4242;
            EXPECT_FALSE(scriptUpdatePermissionStep(false, row.option, row.value, "Update Pickwell?"));
            EXPECT_EQ(frames, 0) << "a question was shown";
            EXPECT_EQ(g_started, self() + "|" + row.parameters + "\n");
            EXPECT_TRUE(tarnShouldQuit());
        });
    }
}

// The step as the updater calls it, with the real check: this folder can be
// written, so the update goes on with nothing started or asked, and the probe
// leaves nothing behind.
TEST_F(PermissionStep, AWritableFolderGoesOnWithTheRealCheck) {
    TempDir work(TempDir::ENTER);
    work.write("LICENSE.TXT", "licence");
    g_elevated = false;
    g_start_answer = 7;
    EXPECT_TRUE(scriptUpdateMayProceed("-elevate", "ATITD", "Update from GitHub?"));
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(g_started, "");
    EXPECT_TRUE(testHasAccess());
    std::error_code ec;
    int entries = 0;
    for (auto it = std::filesystem::directory_iterator(work.path, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        entries++;
    EXPECT_EQ(entries, 1) << "the probe left a file behind";
}
