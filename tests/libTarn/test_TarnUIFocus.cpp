// Keyboard text focus over frames: widgets are fake identities asking in
// drawing order, keys come in as SDL events through the input cycle.
#include "TarnInput.h"
#include "TarnState.h"
#include "TarnUI.h"
#include "inputPump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char a_box = 0, b_box = 0, c_box = 0;
const void* const A = &a_box;
const void* const B = &b_box;
const void* const C = &c_box;

std::string name(const void* w) {
    return w == A ? "A" : w == B ? "B" : w == C ? "C" : w ? "?" : "-";
}

class Focus : public ::testing::Test {
protected:
    void SetUp() override { inputTestReset(); }

    void beginFrame() {
        runInputFrame();
        tarnUIOncePerFrame();
    }
    // One frame: the events already pushed, then every widget asks in order
    // through tarnUICheckFocus. Returns which widgets were granted.
    std::string frame(std::vector<const void*> widgets, bool begin = true) {
        if (begin)
            beginFrame();
        std::string granted;
        for (const void* w : widgets)
            if (tarnUICheckFocus(w))
                granted += name(w);
        return granted.empty() ? "-" : granted;
    }
    void tab(bool shift) {
        if (shift)
            pushKey(SDLK_LSHIFT, true);
        pushKey(SDLK_TAB, true);
        pushKey(SDLK_TAB, false);
    }
};

TEST_F(Focus, FirstAskerWinsAndKeepsItWhileItAsks) {
    EXPECT_EQ(frame({A, B, C}), "A");
    EXPECT_EQ(frame({A, B, C}), "A");
    EXPECT_EQ(frame({B, A, C}), "A") << "order does not matter once held";
    EXPECT_EQ(name(tarn_state.ui.text_focus), "A");
}

TEST_F(Focus, TabMovesForwardInTheSameFrameAndWrapsOnTheNext) {
    EXPECT_EQ(frame({A, B, C}), "A");
    tab(false);
    EXPECT_EQ(frame({A, B, C}), "B") << "Tab in A: B, drawn after it, takes the focus at once";
    EXPECT_EQ(frame({A, B, C}), "B");
    // Tab in the last widget: nobody later in the frame, the first next frame.
    frame({A, B});
    tab(false);
    EXPECT_EQ(frame({A, B}), "-");
    EXPECT_EQ(frame({A, B}), "A");
}

TEST_F(Focus, ShiftTabMovesBackAndWrapsToThePreviousFramesLastWidget) {
    EXPECT_EQ(frame({A, B, C}), "A");
    tab(false);
    EXPECT_EQ(frame({A, B, C}), "B");
    tab(true);
    EXPECT_EQ(frame({A, B, C}), "B") << "Shift+Tab keeps the answer true for this frame";
    EXPECT_EQ(frame({A, B, C}), "A");
    pushKey(SDLK_LSHIFT, false);
    runInputFrame();
    tab(true);
    EXPECT_EQ(frame({A, B, C}), "AC") << "back from the first widget: the last of the frame before, at once";
    EXPECT_EQ(frame({A, B, C}), "C");
    pushKey(SDLK_LSHIFT, false);
}

TEST_F(Focus, NextAskerTakesOverOneFrameAfterTheFocusedWidgetStops) {
    EXPECT_EQ(frame({A, B}), "A");
    EXPECT_EQ(frame({B}), "-") << "A claimed the focus last frame";
    EXPECT_EQ(frame({B}), "B");
}

TEST_F(Focus, PadShouldersMoveLikeTab) {
    EXPECT_EQ(frame({A, B, C}), "A");
    beginFrame();
    tarnInputRecordKeyDown(TARN_PAD_RIGHT_SHOULDER);
    EXPECT_EQ(frame({A, B, C}, false), "B");
    tarnInputRecordKeyUp(TARN_PAD_RIGHT_SHOULDER);
    beginFrame();
    tarnInputRecordKeyDown(TARN_PAD_LEFT_SHOULDER);
    EXPECT_EQ(frame({A, B, C}, false), "B") << "back: the answer stays true for this frame";
    EXPECT_EQ(name(tarn_state.ui.text_focus), "A") << "the asker before B holds it now";
    tarnInputRecordKeyUp(TARN_PAD_LEFT_SHOULDER);
}

TEST_F(Focus, StatePushStartsWithoutFocusAndPopBringsItBack) {
    EXPECT_EQ(frame({A, B}), "A");
    tarnStatePush(TARN_STATE_PUSH_FRESH);
    EXPECT_EQ(tarn_state.ui.text_focus, nullptr);
    EXPECT_EQ(frame({C}), "C");
    tarnStatePop();
    EXPECT_EQ(name(tarn_state.ui.text_focus), "A");
    EXPECT_EQ(frame({A, B}), "A");
}

TEST_F(Focus, FocusMovesDropThisFramesKeys) {
    EXPECT_EQ(frame({A, B}), "A");
    pushKey(SDLK_x, true);
    tab(false);
    runInputFrame();
    tarnUIOncePerFrame();
    EXPECT_FALSE(tarnUICheckFocus(A)) << "Tab in A gives the focus away";
    EXPECT_TRUE(tarnUICheckFocus(B));
    EXPECT_FALSE(tarnInputKeyDownHit(SDLK_x)) << "the key typed in A does not reach B";
    EXPECT_EQ(tarnInputQueuePop(), 0);
}

}  // namespace
