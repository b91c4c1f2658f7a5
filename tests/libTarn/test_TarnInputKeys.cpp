// Keyboard input through the frame cycle: hits and releases live for one frame,
// the key queue with its modifiers and limits, focus changes, key repeat on the
// raw frame clock, virtual keys, and the key-binding walk.
#include "TarnGraphics.h"
#include "TarnInput.h"
#include "TarnSettings.h"
#include "TarnStartup.h"
#include "TarnState.h"
#include "inputPump.h"
#include "testSupport.h"
#include "utilSystem.h"

#ifdef _WIN32
#include "utilWin.h"
#endif
#include <gtest/gtest.h>

#include <vector>

namespace {

class Keys : public ::testing::Test {
protected:
    void SetUp() override { inputTestReset(); }
};

std::vector<int> popAll() {
    std::vector<int> codes;
    while (int code = tarnInputQueuePop())
        codes.push_back(code);
    return codes;
}

TEST_F(Keys, HitAndReleaseAreSeenOnlyInTheirFrame) {
    pushKey('a', true);
    runInputFrame();
    EXPECT_TRUE(tarnInputKeyDown('a'));
    EXPECT_TRUE(tarnInputKeyDownHit('a'));
    EXPECT_FALSE(tarnInputKeyDownHit('a')) << "a hit is taken once";
    tarnInputKeyDownUnhit('a');
    EXPECT_TRUE(tarnInputKeyDownHit('a')) << "unhit gives the press back";

    runInputFrame();
    EXPECT_TRUE(tarnInputKeyDown('a'));
    EXPECT_FALSE(tarnInputKeyDownHit('a')) << "the press frame is over";
    EXPECT_FALSE(tarnInputKeyUpHit('a'));

    pushKey('a', false);
    runInputFrame();
    EXPECT_FALSE(tarnInputKeyDown('a'));
    EXPECT_TRUE(tarnInputKeyUpHit('a'));
    EXPECT_FALSE(tarnInputKeyUpHit('a'));
    runInputFrame();
    EXPECT_FALSE(tarnInputKeyUpHit('a'));
}

TEST_F(Keys, KeyDownHitMarksEatenAndRemovesQueuedEntries) {
    pushKey('a', true);
    pushKey('b', true);
    runInputFrame();
    EXPECT_EQ(tarnInputQueuePeek(), 'a');
    EXPECT_TRUE(tarnInputKeyDownHit('a'));
    EXPECT_TRUE(tarnInputKeyEaten('a'));
    EXPECT_FALSE(tarnInputKeyEaten('b'));
    EXPECT_EQ(popAll(), std::vector<int>({'b'}));
    EXPECT_FALSE(tarnInputKeyDownHit('b')) << "popping took b's hit";

    runInputFrame();
    EXPECT_FALSE(tarnInputKeyEaten('a')) << "eaten lasts one frame";
}

TEST_F(Keys, OsRepeatFiresBindingsButChangesNoState) {
    int fired = 0;
    tarnInputBindFunc('a', KEY_ACTION_DOWN, 0, [&] { fired++; });
    pushKey('a', true);
    runInputFrame();
    ASSERT_EQ(fired, 1);
    EXPECT_EQ(popAll(), std::vector<int>({'a'}));

    pushKey('a', true, true);
    pushKey('a', true, true);
    runInputFrame();
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(tarnInputKeyDownHit('a'));
    EXPECT_EQ(tarnInputQueuePeek(), 0);

    // A second real press while the key is held is ignored as well.
    pushKey('a', true);
    runInputFrame();
    EXPECT_FALSE(tarnInputKeyDownHit('a'));
}

TEST_F(Keys, QueueKeepsTheFirst256KeysOfAFrameButRecordsEveryKey) {
    const int first = 0x40001000;
    for (int i = 0; i < 257; i++)
        pushKey(first + i, true);
    runInputFrame();
    std::vector<int> codes = popAll();
    ASSERT_EQ(codes.size(), 256u);
    EXPECT_EQ(codes.front(), first);
    EXPECT_EQ(codes.back(), first + 255);
    EXPECT_TRUE(tarnInputKeyDown(first + 256));
    EXPECT_TRUE(tarnInputKeyDownHit(first + 256));

    runInputFrame();
    EXPECT_EQ(tarnInputQueuePeek(), 0) << "the queue holds only this frame's keys";
}

TEST_F(Keys, PopRemembersTheModifiersOfItsEntry) {
    pushKey('x', true);
    pushKey(SDLK_LSHIFT, true);
    pushKey(SDLK_RCTRL, true);
    pushKey('y', true);
    runInputFrame();
    struct Row {
        int code;
        bool shift, alt, ctrl;
    } rows[] = {
        {'x', false, false, false},
        {SDLK_LSHIFT, true, false, false},  // the modifier itself is already down
        {SDLK_RCTRL, true, false, true},
        {'y', true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(tarnInputQueuePop(), row.code);
        EXPECT_EQ(tarnInputQueueKeyMod(TARN_KEY_SHIFT), row.shift);
        EXPECT_EQ(tarnInputQueueKeyMod(TARN_KEY_ALT), row.alt);
        EXPECT_EQ(tarnInputQueueKeyMod(TARN_KEY_CTRL), row.ctrl);
    }
    EXPECT_EQ(tarnInputQueuePop(), 0);
    EXPECT_TRUE(tarnInputQueueKeyMod(TARN_KEY_SHIFT)) << "an empty pop keeps the last modifiers";

    EXPECT_FALSE(tarnInputQueueKeyMod('a')) << "production mode answers false";
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(tarnInputQueueKeyMod('a'), "Invalid argument to tarnInputQueueKeyMod");
}

TEST_F(Keys, QueueEatAndClear) {
    for (int key : {'a', 'b', 'c'})
        pushKey(key, true);
    pushTextInput("a");  // text input is off: ignored
    runInputFrame();
    tarnInputQueueEat('b');
    EXPECT_EQ(tarnInputQueuePeek(), 'a');
    tarnInputQueueClear();
    EXPECT_EQ(tarnInputQueuePop(), 0);
}

TEST_F(Keys, StealDropsPendingKeysAndMutesTheSoundTogglesForTwoFrames) {
    ProductionModeOff dev;
    tarnInputStartup();
    int music = tarn_settings->music;

    pushKey('m', true);
    pushKey('q', true);
    runInputFrame();
    EXPECT_EQ(tarn_settings->music, !music) << "m toggles music";
    tarnInputStealKeyEvents();
    EXPECT_FALSE(tarnInputKeyDownHit('q'));
    EXPECT_EQ(tarn_state.input.steal_key_frames, 2);

    struct Frame {
        int steal_frames_left;
        int music_after_m;
    } frames[] = {{1, !music}, {0, music}};
    for (const Frame& frame : frames) {
        pushKey('m', false);
        pushKey('m', true);
        runInputFrame();
        EXPECT_EQ(tarn_state.input.steal_key_frames, frame.steal_frames_left);
        EXPECT_EQ(tarn_settings->music, frame.music_after_m);
    }
    tarn_settings->music = music;
}

TEST_F(Keys, DebuggerBindingsToggleEffectsDebugAndScaleSpeed) {
#ifdef _WIN32
    debuggerPresentSetFunction([] { return true; });
    tarnInputStartup();
    debuggerPresentSetFunction(nullptr);
#else
    hack_is_debugger_present = true;
    tarnInputStartup();
    hack_is_debugger_present = false;
#endif
    int effects = g_effects_debug;
    float speed = tarnSpeedScaleGet();
    g_AppState = 3;  // engine bindings are made for every state
    pushKey(SDLK_F8, true);
    pushKey('=', true);
    runInputFrame();
    EXPECT_EQ(g_effects_debug, !effects);
    EXPECT_FLOAT_EQ(tarnSpeedScaleGet(), speed * 1.5f);
    pushKey('-', true);
    runInputFrame();
    EXPECT_FLOAT_EQ(tarnSpeedScaleGet(), speed * 1.5f * 0.6667f);
    g_effects_debug = effects;
}

TEST_F(Keys, RegainedFocusTurnsHeldAndHitKeysIntoReleases) {
    // Each row: whether 'a' was held when the focus left, its presses (true)
    // and releases (false) in the frame where the focus comes back, before the
    // focus event; then what that frame shows for 'a'. A key held or hit when
    // the focus comes back is only a release: keys pressed while another
    // window had the focus never reach us, and a press that came with the
    // focus is not taken as one.
    struct Row {
        const char* what;
        bool held_before;
        std::vector<bool> events;
        bool down, down_hit, up_hit;
    } rows[] = {
        {"held since before the focus left", true, {}, false, false, true},
        {"tapped as the focus came back", false, {true, false}, false, false, true},
        {"pressed as the focus came back", false, {true}, false, false, true},
        {"not touched", false, {}, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        inputTestReset();
        if (row.held_before) {
            pushKey('a', true);
            runInputFrame();
        }
        pushFocus(false);
        runInputFrame();
        EXPECT_FALSE(tarnAppActive());
        EXPECT_EQ(tarnInputKeyDown('a'), row.held_before) << "losing the focus leaves the keys as they are";

        for (bool down : row.events)
            pushKey('a', down);
        pushFocus(true);
        runInputFrame();
        EXPECT_TRUE(tarnAppActive());
        EXPECT_TRUE(tarnAppJustGotFocus());
        EXPECT_EQ(tarnInputKeyDown('a'), row.down);
        EXPECT_EQ(tarnInputKeyDownHit('a'), row.down_hit);
        EXPECT_EQ(tarnInputKeyUpHit('a'), row.up_hit);

        runInputFrame();
        EXPECT_FALSE(tarnAppJustGotFocus());
        EXPECT_FALSE(tarnInputKeyDownHit('a'));
        pushKey('a', true);
        runInputFrame();
        EXPECT_TRUE(tarnInputKeyDownHit('a')) << "the next press is a real press";
        EXPECT_TRUE(tarnInputKeyDown('a'));
    }
}

// Test programs share one display, where another program's window takes the
// focus and gives it back at any moment: the window system's focus changes
// (those carrying a window id) never reach a test's queue, so they cannot
// turn the keys a test pushes into releases; the test's own still do.
TEST_F(Keys, OnlyTheTestsOwnFocusChangesReachItsFrames) {
    struct Row {
        const char* what;
        Uint32 window;
        bool key_hit;
    } rows[] = {
        {"the window system's", 7, true},
        {"pushed by the test", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        inputTestReset();
        pushKey('a', true);
        for (SDL_WindowEventID change : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = change;
            event.window.windowID = row.window;
            SDL_PushEvent(&event);
        }
        runInputFrame();
        EXPECT_EQ(tarnInputKeyDownHit('a'), row.key_hit);
        EXPECT_EQ(tarnInputKeyDown('a'), row.key_hit);
    }
}

TEST_F(Keys, HeldKeyRepeatsOnTheRawFrameClock) {
    struct Row {
        const char* name;
        unsigned frame_ms;
        int frames;
        bool lose_focus;
        std::vector<int> hit_frames;
        int new_screen_after = -1;  // the frame after which the screen changes
    } rows[] = {
        // 20 frames leave 13 of the 333 ms; then every 60 ms (4 frames of 16).
        {"16 ms frames", 16, 30, false, {0, 21, 25, 29}},
        // 16 frames leave 13 ms; then 60 ms is exactly three frames of 20.
        {"20 ms frames", 20, 24, false, {0, 17, 20, 23}},
        {"100 ms frames", 100, 8, false, {0, 4, 5, 6, 7}},
        {"frames longer than the delay repeat once each", 400, 4, false, {0, 1, 2, 3}},
        {"no repeat without focus", 100, 8, true, {0}},
        // Enter held on a list that opens another: the new list gets no repeats.
        {"no repeat after a screen change", 100, 8, false, {0}, 0},
        {"no repeat after a change during the repeats", 100, 8, false, {0, 4}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inputTestReset();
        pushKey('a', true);
        if (row.lose_focus)
            pushFocus(false);
        std::vector<int> hits;
        for (int frame = 0; frame < row.frames; frame++) {
            runInputFrame(row.frame_ms);
            if (tarnInputKeyDownHit('a'))
                hits.push_back(frame);
            if (frame == row.new_screen_after)
                tarnInputNewScreen();
        }
        EXPECT_EQ(hits, row.hit_frames);
        EXPECT_TRUE(tarnInputKeyDown('a')) << "it is still held";
    }
}

// A key held across a screen change belongs to the old screen: its pending
// hit and typed entry go, its release is no release, and once released it
// counts again when pressed anew. A key not held keeps nothing pending either.
TEST_F(Keys, AKeyHeldAcrossANewScreenCountsOnlyOncePressedAnew) {
    pushKey(SDLK_RETURN, true);
    pushKey('b', true);
    pushKey('b', false);
    runInputFrame();
    tarnInputNewScreen();
    EXPECT_FALSE(tarnInputKeyDownHit(SDLK_RETURN));
    EXPECT_FALSE(tarnInputKeyDownHit('b'));
    EXPECT_FALSE(tarnInputKeyUpHit('b'));
    EXPECT_EQ(popAll(), std::vector<int>());
    EXPECT_TRUE(tarnInputKeyDown(SDLK_RETURN));

    pushKey(SDLK_RETURN, false);
    runInputFrame();
    EXPECT_FALSE(tarnInputKeyDown(SDLK_RETURN));
    EXPECT_FALSE(tarnInputKeyUpHit(SDLK_RETURN)) << "released on the new screen";

    pushKey(SDLK_RETURN, true);
    runInputFrame();
    EXPECT_TRUE(tarnInputKeyDownHit(SDLK_RETURN)) << "pressed anew";
    pushKey(SDLK_RETURN, false);
    runInputFrame();
    EXPECT_TRUE(tarnInputKeyUpHit(SDLK_RETURN));
}

TEST_F(Keys, RepeatsAreQueued) {
    pushKey(SDLK_BACKSPACE, true);
    runInputFrame(400);
    runInputFrame(400);
    EXPECT_EQ(popAll(), std::vector<int>({SDLK_BACKSPACE}));
}

TEST_F(Keys, VirtualKeysAskTheFirstPhysicalKeyThenTheSecond) {
    pushKey(SDLK_RETURN, true);
    pushKey(SDLK_KP_ENTER, true);
    pushKey(SDLK_RSHIFT, true);
    runInputFrame();
    EXPECT_TRUE(tarnInputKeyDownHit(TARN_KEY_ENTER));
    EXPECT_FALSE(tarnInputKeyDownHit(SDLK_RETURN)) << "Enter took Return's hit";
    EXPECT_TRUE(tarnInputKeyDownHit(SDLK_KP_ENTER)) << "and left keypad Enter's";
    EXPECT_TRUE(tarnInputKeyDown(TARN_KEY_SHIFT));
    EXPECT_FALSE(tarnInputKeyDown(TARN_KEY_CTRL));
    EXPECT_TRUE(tarnInputKeyDownHit(TARN_KEY_SHIFT));
    EXPECT_TRUE(tarnInputKeyEaten(TARN_KEY_SHIFT));

    pushKey(SDLK_KP_ENTER, false);
    runInputFrame();
    EXPECT_TRUE(tarnInputKeyUpHit(TARN_KEY_ENTER));
    EXPECT_FALSE(tarnInputKeyUpHit(TARN_KEY_ENTER));
}

TEST_F(Keys, NavigationGoesToTheFirstCallerOfEachFrame) {
    EXPECT_TRUE(tarnInputStealNavigation());
    EXPECT_FALSE(tarnInputStealNavigation());
    runInputFrame();
    EXPECT_TRUE(tarnInputStealNavigation());
}

TEST_F(Keys, TimeSinceLastEventCountsFrameTime) {
    pushKey('a', true);
    runInputFrame(16);
    runInputFrame(30);
    runInputFrame(40);
    EXPECT_EQ(tarnInputTimeSinceLastEvent(), 70);
}

TEST_F(Keys, MappedKeyQueriesAskEveryMappedKey) {
    tarnSettingsMapKey('j', 7);
    tarnSettingsMapKey('k', 7);
    pushKey('k', true);
    runInputFrame();
    EXPECT_TRUE(tarnInputMappedKeyDown(7));
    EXPECT_TRUE(tarnInputMappedKeyDownHit(7));
    EXPECT_FALSE(tarnInputMappedKeyDownHit(7));
    EXPECT_TRUE(tarnInputMappedKeyEaten(7));
    tarnInputMappedKeyDownUnhit(7);
    EXPECT_TRUE(tarnInputKeyDownHit('j')) << "unhit reaches every mapped key";
    EXPECT_FALSE(tarnInputMappedKeyDown(8));
    pushKey('k', false);
    runInputFrame();
    EXPECT_TRUE(tarnInputMappedKeyUpHit(7));
    tarnSettingsUnmapKey('j');
    tarnSettingsUnmapKey('k');
}

TEST_F(Keys, ReleaseAllKeepsOnlyTheEatenBit) {
    pushKey('a', true);
    tarnInputRecordKeyDown(TARN_PAD_A);
    runInputFrame();
    EXPECT_FALSE(tarnInputKeyDownHit(TARN_PAD_A)) << "the injected press was cleared by the frame start";
    tarnInputRecordKeyDown(TARN_PAD_B);
    tarnInputReleaseAll(true);
    EXPECT_FALSE(tarnInputKeyDown(TARN_PAD_B));
    EXPECT_TRUE(tarnInputKeyEaten(TARN_PAD_A));
    EXPECT_TRUE(tarnInputKeyDown('a')) << "only controller keys";
    tarnInputReleaseAll(false);
    EXPECT_FALSE(tarnInputKeyDown('a'));
}

TEST(KeyNames, ComeFromSdl) {
    EXPECT_STREQ(tarnInputGetKeyName(SDLK_F8), "F8");
    EXPECT_STREQ(tarnInputGetKeyName(SDLK_RETURN), "Return");
}

// ---------------------------------------------------------------------------
// Bindings

struct Binding {
    int key;
    KeyAction action;
    unsigned app_state;
    bool mapped;
};

TEST_F(Keys, BindingWalkFiresTheFirstMatch) {
    const int pad = TARN_PAD_START;
    struct Row {
        const char* name;
        std::vector<Binding> bindings;
        int app_state;
        std::vector<unsigned> synonyms;  // pairs
        bool map_a_to_7;
        std::vector<int> fired;  // indices of the bindings that ran, in order
    } rows[] = {
        {"first match wins", {{'a', KEY_ACTION_DOWN, 0, false}, {'a', KEY_ACTION_DOWN, 0, false}}, 0, {}, false, {0}},
        {"wrong state", {{'a', KEY_ACTION_DOWN, 2, false}}, 0, {}, false, {}},
        {"state 1 fires everywhere",
         {{'a', KEY_ACTION_DOWN, 2, false}, {'a', KEY_ACTION_DOWN, 1, false}},
         7,
         {},
         false,
         {1}},
        {"synonym", {{'a', KEY_ACTION_DOWN, 3, false}}, 5, {3, 5}, false, {0}},
        {"synonym pairs are one way", {{'a', KEY_ACTION_DOWN, 3, false}}, 5, {5, 3}, false, {}},
        {"plain binding before mapped",
         {{7, KEY_ACTION_DOWN, 0, true}, {'a', KEY_ACTION_DOWN, 0, false}},
         0,
         {},
         true,
         {1}},
        {"mapped binding through the key map",
         {{7, KEY_ACTION_DOWN, 0, true}, {7, KEY_ACTION_DOWN, 0, false}},
         0,
         {},
         true,
         {0}},
        {"mapped binding needs the map", {{7, KEY_ACTION_DOWN, 0, true}}, 0, {}, false, {}},
        {"press and release", {{'a', KEY_ACTION_UP, 0, false}, {'a', KEY_ACTION_DOWN, 0, false}}, 0, {}, false, {1, 0}},
        {"injected controller key",
         {{pad, KEY_ACTION_DOWN, 0, false}, {pad, KEY_ACTION_UP, 0, false}},
         0,
         {},
         false,
         {0, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inputTestReset();
        g_AppState = row.app_state;
        std::vector<int> fired;
        for (size_t i = 0; i < row.bindings.size(); i++) {
            const Binding& b = row.bindings[i];
            auto record = [&fired, i] { fired.push_back((int)i); };
            if (b.mapped)
                tarnInputBindMappedFunc(b.key, b.action, b.app_state, record);
            else
                tarnInputBindFunc(b.key, b.action, b.app_state, record);
        }
        for (size_t i = 0; i + 1 < row.synonyms.size(); i += 2)
            tarnInputSetStateSynonyms(row.synonyms[i], row.synonyms[i + 1]);
        if (row.map_a_to_7)
            tarnSettingsMapKey('a', 7);
        if (row.bindings[0].key == pad) {
            tarnInputRecordKeyDown(pad);
            EXPECT_TRUE(tarnInputKeyDownHit(pad));
            tarnInputRecordKeyUp(pad);
        } else {
            pushKey('a', true);
            pushKey('a', false);
            runInputFrame();
        }
        EXPECT_EQ(fired, row.fired);
        tarnSettingsUnmapKey('a');
    }
}

void addToCounter(intptr_t counter) {
    ++*(int*)counter;
}

TEST_F(Keys, FunctionAndArgumentBindings) {
    int count = 0;
    tarnInputBindFunc('a', KEY_ACTION_DOWN, 0, addToCounter, (intptr_t)&count);
    tarnSettingsMapKey('b', 9);
    tarnInputBindMappedFunc(9, KEY_ACTION_UP, 0, addToCounter, (intptr_t)&count);
    pushKey('a', true);
    pushKey('b', true);
    pushKey('b', false);
    runInputFrame();
    EXPECT_EQ(count, 2);
    tarnSettingsUnmapKey('b');
}

TEST_F(Keys, TheHundredAndFirstBindingFailsItsCheck) {
    for (int i = 0; i < TARN_MAX_KEY_BINDINGS; i++)
        tarnInputBindFunc(1000 + i, KEY_ACTION_DOWN, 0, [] {});
    EXPECT_EQ(tarn_state.bindings.num_key_bindings, TARN_MAX_KEY_BINDINGS);
    EXPECT_CHECK_FAILS(tarnInputBindFunc(2000, KEY_ACTION_DOWN, 0, [] {}), "ASSERTION FAILED: 0 at");
}

TEST_F(Keys, BindingMayReplaceTheBindingsWhileItRuns) {
    int fired = 0;
    tarnInputBindFunc('a', KEY_ACTION_DOWN, 0, [&] {
        fired++;
        tarnStateSetDefaults(&tarn_state);
    });
    pushKey('a', true);
    runInputFrame();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(tarn_state.bindings.num_key_bindings, 0);
}

}  // namespace
