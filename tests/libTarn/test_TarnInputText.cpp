// Text input: on exactly while some field asks every frame, restarted only when
// the field moves; compositions recorded with a byte cursor; committed text
// queued as code points; key presses held back from the queue while text
// arrives as text.
#include "TarnCamera.h"
#include "TarnInput.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "inputPump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class TextInput : public ::testing::Test {
protected:
    void SetUp() override { inputTestReset(); }
};

std::vector<int> popAll() {
    std::vector<int> codes;
    while (int code = tarnInputQueuePop())
        codes.push_back(code);
    return codes;
}

bool imeRecordIsEmpty() {
    static const TarnIMEState zero = {};
    return memcmp(tarnInputGetIMEState(), &zero, sizeof(zero)) == 0;
}

TEST_F(TextInput, RequestCycleAcrossFrames) {
    struct Row {
        const char* name;
        bool ask_again;
        float x, w;  // second request (y stays 10)
        bool active_after, still_composing;
    } rows[] = {
        {"same place stays on", true, 10, 50, true, true},
        {"a width change does not restart", true, 10, 80, true, true},
        {"a move restarts", true, 12, 50, true, false},
        {"a frame without a request stops", false, 0, 0, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inputTestReset();
        runInputFrame();
        tarnInputWantTextInput(10, 10, 50, 20);
        EXPECT_TRUE(SDL_IsTextInputActive());

        pushTextEditing("ab", 1, 0);
        runInputFrame();
        ASSERT_TRUE(tarnInputGetIMEState()->composing);
        if (row.ask_again)
            tarnInputWantTextInput(row.x, 10, row.w, 20);

        runInputFrame();
        EXPECT_EQ(SDL_IsTextInputActive(), row.active_after);
        EXPECT_EQ(tarnInputGetIMEState()->composing, row.still_composing);
    }
}

TEST_F(TextInput, CompositionThenCommit) {
    tarnInputWantTextInput(0, 0, 100, 20);
    pushTextEditing("e", 1, 0);
    runInputFrame();
    tarnInputWantTextInput(0, 0, 100, 20);
    const TarnIMEState* ime = tarnInputGetIMEState();
    EXPECT_TRUE(ime->composing);
    EXPECT_STREQ(ime->text, "e");
    EXPECT_EQ(ime->cursor, 1);
    EXPECT_EQ(tarnInputQueuePeek(), 0);

    pushTextInput("\xC3\xA9");  // é
    runInputFrame();
    tarnInputWantTextInput(0, 0, 100, 20);
    EXPECT_EQ(popAll(), std::vector<int>({233}));
    EXPECT_TRUE(imeRecordIsEmpty());

    pushTextEditing("x", 0, 0);
    pushTextEditing("", 0, 0);
    runInputFrame();
    EXPECT_TRUE(imeRecordIsEmpty()) << "an empty composition clears the record";
}

TEST_F(TextInput, CursorIsAByteOffsetIntoTheComposition) {
    struct Row {
        const char* text;
        int start;
        int cursor;
    } rows[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", 0, 0},  // 日本
        {"\xE6\x97\xA5\xE6\x9C\xAC", 1, 3},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2, 6},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 9, 6},  // past the end: the end
        {"ab", -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        tarnInputWantTextInput(0, 0, 100, 20);
        pushTextEditing(row.text, row.start, 1);
        runInputFrame();
        EXPECT_EQ(tarnInputGetIMEState()->cursor, row.cursor);
        EXPECT_EQ(tarnInputGetIMEState()->selection_length, 1);
    }
}

TEST_F(TextInput, CommittedTextIsQueuedInOrderWithModifiers) {
    tarnInputWantTextInput(0, 0, 100, 20);
    pushKey(SDLK_LSHIFT, true);
    pushTextInput("xY\xE2\x82\xAC");  // xY€
    runInputFrame();
    EXPECT_EQ(tarnInputQueuePop(), SDLK_LSHIFT);
    EXPECT_EQ(tarnInputQueuePop(), 'x');
    EXPECT_TRUE(tarnInputQueueKeyMod(TARN_KEY_SHIFT));
    EXPECT_EQ(popAll(), std::vector<int>({'Y', 0x20AC}));
}

TEST_F(TextInput, NothingIsQueuedWhileTextInputIsOff) {
    pushTextEditing("ab", 1, 0);
    pushTextInput("xyz");
    runInputFrame();
    EXPECT_EQ(tarnInputQueuePeek(), 0);
    EXPECT_TRUE(imeRecordIsEmpty());
}

TEST_F(TextInput, KeysEnterTheQueueOnlyWhenTheyDoNotArriveAsText) {
    struct Row {
        const char* name;
        bool composing;
        std::vector<SDL_Keycode> keys;  // pressed in order, all held
        std::vector<int> queued;
    } rows[] = {
        {"a plain letter comes as text", false, {'a'}, {}},
        {"the ends of the printable range come as text", false, {' ', '~'}, {}},
        {"Ctrl+A is queued", false, {SDLK_LCTRL, 'a'}, {SDLK_LCTRL, 'a'}},
        {"editing keys are queued", false, {SDLK_BACKSPACE, SDLK_DELETE}, {SDLK_BACKSPACE, SDLK_DELETE}},
        {"nothing while composing", true, {SDLK_BACKSPACE, SDLK_LCTRL, 'a'}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        inputTestReset();
        tarnInputWantTextInput(0, 0, 100, 20);
        if (row.composing) {
            pushTextEditing("k", 1, 0);
            runInputFrame();
            tarnInputWantTextInput(0, 0, 100, 20);
        }
        for (SDL_Keycode key : row.keys)
            pushKey(key, true);
        runInputFrame();
        EXPECT_EQ(popAll(), row.queued);
    }
}

}  // namespace
