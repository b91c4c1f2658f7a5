// Modal dialogs run their own frames; the frame driver's test hook pushes
// events into chosen frames of those loops. The message box's answers by key,
// click and quit, its button widths, the caller's state after it; the text
// prompt done and cancelled; the file picker over a temporary folder.
#include "TarnCamera.h"
#include "TarnEditBox.h"
#include "TarnFrame.h"
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnOptions.h"
#include "TarnState.h"
#include "TarnUIModalDialogs.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

const int WATCHDOG_FRAMES = 120;

class Dialogs : public ::testing::Test {
protected:
    int frames = 0;
    std::map<int, std::function<void()>> events;

    void SetUp() override {
        ASSERT_TRUE(uiHarnessOpen());
        // The hook feeds the events of each dialog frame; a dialog that runs
        // too long is a failure and is ended by a quit request.
        tarn_frame_test_hook = [this] {
            frames++;
            auto it = events.find(frames);
            if (it != events.end())
                it->second();
            if (frames == WATCHDOG_FRAMES) {
                ADD_FAILURE() << "the dialog did not answer";
                tarnNotifyShouldQuit();
            }
        };
    }
    void TearDown() override {
        tarn_frame_test_hook = nullptr;
        screen_x_physical = screen_y_physical = RENDER_HARNESS_SIZE;
        spriteListFinished();
    }
    void reset(std::map<int, std::function<void()>> by_frame) {
        frames = 0;
        events = std::move(by_frame);
        uiHarnessOpen();
    }
};

void key(int code) {
    pushKey((SDL_Keycode)code, true);
    pushKey((SDL_Keycode)code, false);
}

TEST_F(Dialogs, MessageBoxAnswerTable) {
    struct Row {
        const char* name;
        int buttons;
        std::map<int, std::function<void()>> events;
        int answer;
        int frames;
    } rows[] = {
        {"Ok closes on Escape", 1, {{2, [] { key(SDLK_ESCAPE); }}}, 1, 2},
        {"Ok closes on the pad's B", 1, {{2, [] { key(TARN_PAD_B); }}}, 1, 2},
        {"Ok on Enter", 1, {{3, [] { key(SDLK_RETURN); }}}, 1, 3},
        {"Yes/No: Enter is Yes", 2 | 4, {{2, [] { key(SDLK_RETURN); }}}, 2, 2},
        {"Yes/No: n is No", 2 | 4, {{2, [] { key('n'); }}}, 4, 2},
        {"Yes/No ignores Escape", 2 | 4, {{2, [] { key(SDLK_ESCAPE); }}, {4, [] { key(SDLK_RETURN); }}}, 2, 4},
        {"Ok/Cancel: Escape is Cancel", 1 | 8, {{2, [] { key(SDLK_ESCAPE); }}}, 8, 2},
        {"Ok/Cancel: o is Ok", 1 | 8, {{2, [] { key('o'); }}}, 1, 2},
        {"no known button shows Ok", 16, {{2, [] { key(SDLK_RETURN); }}}, 1, 2},
        {"bits above 8 do not count", 16 | 4, {{2, [] { key('n'); }}}, 4, 2},
        {"a click on Cancel", 1 | 8, {{2, [] { harnessClick(10 + 105 + 10 + 5, 45); }}}, 8, 2},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset(row.events);
        // Two buttons in a 250-wide view are (230 / 2 - 10) = 105 wide; the
        // title puts them at y 40.
        screen_x_physical = 250;
        EXPECT_EQ(tarnUIModalMessageBox("Title", nullptr, row.buttons, 1.0f), row.answer);
        EXPECT_EQ(frames, row.frames);
        screen_x_physical = RENDER_HARNESS_SIZE;
    }
}

// The question box takes no key or click before it has been on screen for
// its arming time: what comes in its first frame (before it was ever shown)
// is let go, also when that frame takes longer than the arming time, a key
// held from then does not count, nor does a press made then and released
// later; what comes after the arming time answers.
TEST_F(Dialogs, QuestionBoxTakesNoAnswerBeforeItsArmingTime) {
    // Yes and Cancel in a 250-wide view: 105 wide at x 10 and 125, y 40.
    const int YES_X = 10 + 5, CANCEL_X = 125 + 5, BUTTON_Y = 45;
    struct Row {
        const char* name;
        std::function<void()> early, late;
        int answer;
        unsigned first_frame_ms = 0;  // how long the first frame takes before the early input
    } rows[] = {
        {"a click on Yes, then one on Cancel", [&] { harnessClick(YES_X, BUTTON_Y); },
         [&] { harnessClick(CANCEL_X, BUTTON_Y); }, 8},
        {"Enter, then Escape", [] { key(SDLK_RETURN); }, [] { key(SDLK_ESCAPE); }, 8},
        {"y, then a click on Cancel", [] { key('y'); }, [&] { harnessClick(CANCEL_X, BUTTON_Y); }, 8},
        {"Escape, then Enter", [] { key(SDLK_ESCAPE); }, [] { key(SDLK_RETURN); }, 2},
        {"Enter held from the start, then Escape", [] { pushKey(SDLK_RETURN, true); }, [] { key(SDLK_ESCAPE); }, 8},
        {"a press on Yes released after the arming, then a click on Cancel",
         [&] {
             pushMouseMotion(YES_X, BUTTON_Y);
             pushMouseButton(YES_X, BUTTON_Y, 1, true);
         },
         [&] {
             pushMouseButton(YES_X, BUTTON_Y, 1, false);
             harnessClick(CANCEL_X, BUTTON_Y);
         },
         8},
        {"Enter at the end of a first frame longer than the arming time, then Escape", [] { key(SDLK_RETURN); },
         [] { key(SDLK_ESCAPE); }, 8, TARN_UI_QUESTION_ARM_MS + 100},
    };
    // Each row waits out the arming time on real frames; capped at 60 a
    // second, as a display's vsync caps them, they leave the processor to the
    // other tests instead of drawing as fast as it allows.
    g_max_fps = 60;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset({});
        // The box's arming time counts from the end of its first frame, which
        // a loaded machine can make long: the late input waits for the arming
        // time from the second frame, which starts after it.
        u64 start = 0, shown = 0, late_at = 0;
        tarn_frame_test_hook = [&] {
            u64 now = timeGetMS();
            if (!start) {
                start = now;
                // A slow first frame (the box has not been shown yet).
                if (row.first_frame_ms)
                    utilSleep(row.first_frame_ms);
                row.early();
            } else if (!shown) {
                shown = now;
            } else if (!late_at && now - shown >= TARN_UI_QUESTION_ARM_MS + 100) {
                late_at = now;
                row.late();
            } else if (now - start >= 20000 && !tarnShouldQuit()) {
                ADD_FAILURE() << "the box did not answer";
                tarnNotifyShouldQuit();
            }
        };
        screen_x_physical = 250;
        EXPECT_EQ(tarnUIModalQuestionBox("Title", nullptr, 2 | 8, 1.0f), row.answer);
        EXPECT_NE(late_at, 0u) << "answered before the arming time";
        screen_x_physical = RENDER_HARNESS_SIZE;
        pushKey(SDLK_RETURN, false);
    }
    g_max_fps = 0;
}

// A box is a screen of its own for the input, both ways: what began on the
// screen below (a key held, the first click of a double-click) does not act
// in the box, and what began in the box (the Escape or the click that closed
// it) does not act on the screen below once the box is gone (the program's
// menu leaves on Escape's release). The caller's frames before and after the
// box are plain input frames.
TEST_F(Dialogs, ABoxIsAScreenOfItsOwnForTheInput) {
    // Ok and Cancel in a 250-wide view: 105 wide at x 10 and 125, y 40.
    const int OK_X = 10 + 5, CANCEL_X = 125 + 5, BUTTON_Y = 45;
    auto press = [](int x, int y, Uint8 clicks) {
        pushMouseMotion(x, y);
        pushMouseButton(x, y, 1, true, 0, clicks);
        pushMouseButton(x, y, 1, false, 0, clicks);
    };
    struct Row {
        const char* name;
        std::function<void()> below_before;
        std::map<int, std::function<void()>> in_box;
        int answer;
        // Run in a frame of the screen below after the box; true when the
        // box's input reached it.
        std::function<bool()> reached_below;
    } rows[] = {
        {"Enter held from below neither repeats into the box nor is released below after it",
         [] {
             pushKey(SDLK_RETURN, true);
             runInputFrame();
         },
         // A long frame: a key held since the box opened would repeat now.
         {{2, [] { tarn_state.frame.raw_frame_time = 400; }}, {3, [] { key(SDLK_ESCAPE); }}},
         8,
         [] {
             pushKey(SDLK_RETURN, false);
             runInputFrame();
             return tarnInputKeyUpHit(SDLK_RETURN) || tarnInputKeyDownHit(SDLK_RETURN);
         }},
        {"a double-click begun below does not press Cancel in the box",
         [&] {
             press(CANCEL_X, BUTTON_Y, 1);
             runInputFrame();
         },
         {{2, [&] { press(CANCEL_X, BUTTON_Y, 2); }}, {3, [] { key('o'); }}},
         1,
         [] { return false; }},
        {"a double-click on Ok does not click the screen below",
         [&] {
             press(200, 200, 1);
             runInputFrame();
         },
         {{2, [&] { press(OK_X, BUTTON_Y, 1); }}},
         1,
         [&] {
             press(OK_X, BUTTON_Y, 2);
             runInputFrame();
             return tarnMouseClick(0, 0, 250, 250, 1, nullptr, nullptr);
         }},
        {"the Escape that closed the box is no Escape released below",
         [] {},
         {{2, [] { pushKey(SDLK_ESCAPE, true); }}},
         8,
         [] {
             pushKey(SDLK_ESCAPE, false);
             runInputFrame();
             return tarnInputKeyUpHit(SDLK_ESCAPE);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset(row.in_box);
        row.below_before();
        screen_x_physical = 250;
        EXPECT_EQ(tarnUIModalMessageBox("Title", nullptr, 1 | 8, 1.0f), row.answer);
        screen_x_physical = RENDER_HARNESS_SIZE;
        EXPECT_FALSE(row.reached_below());
        pushKey(SDLK_RETURN, false);
        pushKey(SDLK_ESCAPE, false);
        runInputFrame();
    }
}

TEST_F(Dialogs, FourButtonsIn500UnitsAre110Wide) {
    screen_x_physical = 500;
    struct Row {
        int x;
        int answer;
    } rows[] = {{10 + 5, 1}, {10 + 110 + 10 + 5, 2}, {10 + 2 * 120 + 105, 4}, {10 + 3 * 120 + 5, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        reset({{2, [&] { harnessClick(row.x, 15); }}});
        screen_x_physical = 500;
        EXPECT_EQ(tarnUIModalMessageBox(nullptr, nullptr, 15, 1.0f), row.answer);
    }
}

TEST_F(Dialogs, QuitAnswersWithTheLastButton) {
    // The quit request is never withdrawn, so this runs in its own process.
    IN_FRESH_PROCESS({
        reset({{2, [] {
                    SDL_Event quit{};
                    quit.type = SDL_QUIT;
                    SDL_PushEvent(&quit);
                }}});
        EXPECT_EQ(tarnUIModalMessageBox("Quit?", "text", 1 | 8, 1.0f), 8);
        EXPECT_EQ(frames, 2);
        // The request stays: the next box answers in its first frame.
        reset({});
        EXPECT_EQ(tarnUIModalMessageBox(nullptr, nullptr, 2 | 4, 1.0f), 4);
        EXPECT_EQ(frames, 1);
        // A question box waits for no arming time to take a quit.
        reset({});
        EXPECT_EQ(tarnUIModalQuestionBox(nullptr, nullptr, 2 | 8, 1.0f), 8);
        EXPECT_EQ(frames, 1);
    });
}

TEST_F(Dialogs, CallersFocusTextAndCameraComeBack) {
    TarnEditBox box;
    box.editBoxSetText("keep");
    uiHarnessFrame([&] { box.doEditBox(4, 4, 0, 100, 22, 0x000000FF); });
    ASSERT_EQ(tarn_state.ui.text_focus, &box);
    TarnCamera2D before = *tarnCameraGet2D();
    frames = 0;  // no reset(): it would clear the caller's state
    events = std::map<int, std::function<void()>>({{2,
                                                    [] {
                                                        harnessText("zz");
                                                        key(SDLK_BACKSPACE);
                                                    }},
                                                   {3, [] { key(SDLK_RETURN); }}});
    EXPECT_EQ(tarnUIModalMessageBox("Title", "Some text", 1, 1.0f), 1);
    EXPECT_EQ(tarn_state.ui.text_focus, &box);
    EXPECT_STREQ(box.getText(), "keep");
    const TarnCamera2D& after = *tarnCameraGet2D();
    EXPECT_EQ(after.x1, before.x1);
    EXPECT_EQ(after.y1, before.y1);
    EXPECT_EQ(after.scale_x, before.scale_x);
    EXPECT_EQ(tarn_state_stack_depth, 0);
}

TEST_F(Dialogs, TextPromptDoneAndCancelled) {
    char buffer[16] = "ab";
    reset({{2, [] { harnessText("cd"); }}, {3, [] { key(SDLK_RETURN); }}});
    EXPECT_EQ(tarnUIModalTextEntry("Name?", nullptr, buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "abcd");

    char small[4] = "ab";
    reset({{2, [] { harnessText("\xC3\xA9xyz"); }}, {3, [] { key(SDLK_RETURN); }}});
    EXPECT_EQ(tarnUIModalTextEntry("Name?", nullptr, small, sizeof(small)), 1);
    EXPECT_STREQ(small, "abx") << "the two-byte character does not fit the last byte; the x does";

    // The caller's focused field keeps the focus through the prompt.
    reset({{2, [] { harnessText("zz"); }}, {3, [] { key(SDLK_ESCAPE); }}});
    TarnEditBox caller;
    uiHarnessFrame([&] { caller.doEditBox(4, 4, 0, 100, 22, 0x000000FF); });
    ASSERT_EQ(tarn_state.ui.text_focus, &caller);
    EXPECT_EQ(tarnUIModalTextEntry("Name?", nullptr, buffer, sizeof(buffer)), 8);
    EXPECT_STREQ(buffer, "") << "a cancelled prompt empties the buffer";
    EXPECT_EQ(tarn_state.ui.text_focus, &caller);
}

TEST_F(Dialogs, TextEntryRecordsAndTheFactory) {
    TarnModalTextEntry* number = TarnModalTextEntry::create("n", nullptr, 42, MTE_Int, 5);
    EXPECT_EQ(number->getInt(), 42);
    EXPECT_EQ(number->mode, MTE_Int);
    EXPECT_EQ(number->max_length, 0);
    delete number;
    static int made = 0;
    TarnModalTextEntry::setFactory([](const char* p, const char* i, TarnModalTextEntryMode m, int l) {
        made++;
        return TarnDefaultModalTextEntry::factory(p, i, m, l);
    });
    TarnModalTextEntry* text = TarnModalTextEntry::create("t", "long initial", 0, MTE_String, 3);
    EXPECT_EQ(made, 1);
    EXPECT_STREQ(text->getStringRef(), "");
    char out[8] = "x";
    text->getString(out, sizeof(out));
    EXPECT_STREQ(out, "");
    delete text;
    TarnModalTextEntry::setFactory(nullptr);
}

TEST(DialogsDeath, WrongModeQueriesAreFailedChecks) {
    ProductionModeOff off;
    TarnModalTextEntry* number = TarnModalTextEntry::create("n", nullptr, 1, MTE_Int, 0);
    EXPECT_CHECK_FAILS(number->getStringRef(), "mode == MTE_String");
    TarnModalTextEntry* text = TarnModalTextEntry::create("t", "", 0, MTE_String, 0);
    EXPECT_CHECK_FAILS(text->getInt(), "mode == MTE_Int");
    delete number;
    delete text;
}

TEST_F(Dialogs, FilePickerOverATemporaryFolder) {
    TempDir dir(TempDir::ENTER);
    dir.write("pick/a.txt", "a");
    dir.write("pick/c.dat", "c");
    dir.write("empty/c.dat", "c");
    char out[32] = "unchanged";

    reset({{2, [] { key(SDLK_RETURN); }}});
    EXPECT_EQ(tarnUIModalFilePicker("Pick", "a text file", "pick", "txt", out, sizeof(out), 0), 1);
    EXPECT_STREQ(out, "a.txt");

    strcpy(out, "unchanged");
    reset({{2, [] { key(SDLK_RETURN); }}});
    EXPECT_EQ(tarnUIModalFilePicker("Pick", nullptr, "empty", "txt", out, sizeof(out), 0), 1);
    EXPECT_STREQ(out, "") << "an empty list answers an empty name";

    strcpy(out, "unchanged");
    reset({{3, [] { key(SDLK_ESCAPE); }}});
    EXPECT_EQ(tarnUIModalFilePicker(nullptr, nullptr, "pick", "txt", out, sizeof(out), 0), 8);
    EXPECT_STREQ(out, "unchanged");

    // Enter held down from before the call: its release inside is no answer.
    reset({{2, [] { pushKey(SDLK_RETURN, false); }}, {4, [] { key(SDLK_ESCAPE); }}});
    pushKey(SDLK_RETURN, true);
    uiHarnessFrame([] {});
    ASSERT_TRUE(tarnInputKeyDown(TARN_KEY_ENTER));
    EXPECT_EQ(tarnUIModalFilePicker(nullptr, nullptr, "pick", "txt", out, sizeof(out), 0), 8);
    EXPECT_EQ(frames, 4);

    reset({{2, [] { harnessText("new.txt"); }}, {3, [] { key(SDLK_RETURN); }}});
    EXPECT_EQ(tarnUIModalFilePicker(nullptr, nullptr, "pick", "txt", out, sizeof(out), FILEPICKER_NEW_NAME), 1);
    EXPECT_STREQ(out, "new.txt") << "a typed name";
}

}  // namespace
