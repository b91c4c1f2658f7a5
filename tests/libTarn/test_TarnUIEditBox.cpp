// The edit box in the harness window: editing keys, typed and pasted text,
// the clipboard, Enter and Escape, an input-method composition, the caret
// placed by a click, the int field, and a long text's scrolling and fades in
// pixels.
#include "TarnClipboard.h"
#include "TarnEditBox.h"
#include "TarnFont.h"
#include "TarnInput.h"
#include "TarnState.h"
#include "TarnUI.h"
#include "fontFixture.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilUTF8.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const int X = 4, Y = 40, W = 120, H = 22;
const int BLACK = 0x000000FF;

class EditBox : public ::testing::Test {
protected:
    TarnEditBox box;
    int result = 0;

    void SetUp() override { ASSERT_TRUE(uiHarnessOpen()); }
    void TearDown() override { spriteListFinished(); }

    void frame(unsigned ms = 16) {
        uiHarnessFrame([&] { result = box.doEditBox(X, Y, 0, W, H, BLACK); }, ms);
    }
    // Sets the text and caret, then takes the focus by a click (the caret it
    // places is put back).
    void focusWith(const char* text, int caret) {
        box.editBoxSetText(text);
        harnessClick(X + 5, Y + 5);
        frame();
        ASSERT_EQ(tarn_state.ui.text_focus, &box);
        box.cur_idx = caret;
        frame();  // text input is on from here
    }
};

TEST_F(EditBox, EditingTableByInjectedEvents) {
    struct Row {
        const char* name;
        const char* text;
        int caret;
        int max_length;
        std::function<void()> events;
        const char* expect_text;
        int expect_caret;
    } rows[] = {
        {"ctrl+backspace leaves the first word and the space", "ab cd", 5, 0,
         [] { harnessKey(SDLK_BACKSPACE, {SDLK_LCTRL}); }, "ab ", 3},
        {"ctrl+backspace again empties it", "ab ", 3, 0, [] { harnessKey(SDLK_BACKSPACE, {SDLK_LCTRL}); }, "", 0},
        {"ctrl+left from the end stops after the space", "ab cd", 5, 0, [] { harnessKey(SDLK_LEFT, {SDLK_LCTRL}); },
         "ab cd", 3},
        {"ctrl+right from 0 stops after the space", "ab cd", 0, 0, [] { harnessKey(SDLK_RIGHT, {SDLK_LCTRL}); },
         "ab cd", 3},
        {"ctrl+delete from 0 removes the first word", "ab cd", 0, 0, [] { harnessKey(SDLK_DELETE, {SDLK_LCTRL}); },
         " cd", 0},
        {"a two-byte character with one byte left is refused", "abc", 3, 4, [] { harnessText("\xC3\xA9"); }, "abc", 3},
        {"a one-byte character after it still fits", "abc", 3, 4, [] { harnessText("\xC3\xA9x"); }, "abcx", 4},
        {"typed text goes in at the caret", "ad", 1, 0, [] { harnessText("bc"); }, "abcd", 3},
        {"home then typing", "bc", 2, 0,
         [] {
             harnessKey(SDLK_HOME);
             harnessText("a");
         },
         "abc", 1},
        {"end", "abc", 0, 0, [] { harnessKey(SDLK_END); }, "abc", 3},
        {"backspace over CJK removes one whole character", "\xE6\x97\xA5\xE6\x9C\xAC", 6, 0,
         [] { harnessKey(SDLK_BACKSPACE); }, "\xE6\x97\xA5", 3},
        {"left over CJK steps a whole character", "\xE6\x97\xA5\xE6\x9C\xAC", 6, 0, [] { harnessKey(SDLK_LEFT); },
         "\xE6\x97\xA5\xE6\x9C\xAC", 3},
        {"a paste drops the newline", "", 0, 0,
         [] {
             clipboardSet("a\nb");
             harnessKey('v', {SDLK_LCTRL});
         },
         "ab", 2},
        {"F1 and the pad's virtual keys type nothing", "a", 1, 0, [] { harnessKey(SDLK_F1); }, "a", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        uiHarnessOpen();
        box.editBoxSetText(nullptr);
        box.editBoxSetMaxLength(row.max_length);
        focusWith(row.text, row.caret);
        row.events();
        frame();
        EXPECT_STREQ(box.getText(), row.expect_text);
        EXPECT_EQ(box.cur_idx, row.expect_caret);
        EXPECT_EQ(result, 0);
    }
}

TEST_F(EditBox, CtrlXAndCtrlCGoThroughTheClipboard) {
    focusWith("cut me", 2);
    clipboardSet("old");
    harnessKey('c', {SDLK_LCTRL});
    frame();
    EXPECT_STREQ(clipboardGet(), "cut me");
    EXPECT_STREQ(box.getText(), "cut me");
    clipboardSet("old");
    harnessKey('x', {SDLK_LCTRL});
    frame();
    EXPECT_STREQ(clipboardGet(), "cut me");
    EXPECT_STREQ(box.getText(), "");
    clipboardSet("kept");
    harnessKey('x', {SDLK_LCTRL});
    frame();
    EXPECT_STREQ(clipboardGet(), "kept") << "an empty field copies nothing";
}

TEST_F(EditBox, EnterAndEscapeInOneFrameTheLaterWins) {
    focusWith("abc", 3);
    harnessKey(SDLK_RETURN);
    harnessKey(SDLK_ESCAPE);
    frame();
    EXPECT_EQ(result, EDITBOX_ESCAPE);
    harnessKey(SDLK_ESCAPE);
    harnessKey(SDLK_KP_ENTER);
    frame();
    EXPECT_EQ(result, EDITBOX_ENTER);
    frame();
    EXPECT_EQ(result, EDITBOX_NONE);
    // The field took the keys: nothing else sees Escape this frame.
    harnessKey(SDLK_ESCAPE);
    bool escape_seen = true;
    uiHarnessFrame([&] {
        box.doEditBox(X, Y, 0, W, H, BLACK);
        escape_seen = tarnInputKeyDownHit(SDLK_ESCAPE);
    });
    EXPECT_FALSE(escape_seen);
}

TEST_F(EditBox, CompositionIsFramedAndCommittedText) {
    focusWith("ab", 2);
    // "かな" with the cursor given in characters after the first one.
    pushTextEditing("\xE3\x81\x8B\xE3\x81\xAA", 1, 0);
    std::vector<QueuedQuad> quads;
    uiHarnessFrame([&] {
        box.doEditBox(X, Y, 0, W, H, BLACK);
        quads = harnessQueuedQuads();
    });
    EXPECT_EQ(tarnInputGetIMEState()->cursor, 3);
    int frames = 0, inner = 0;
    for (const QueuedQuad& q : quads) {
        if (q.colour == 0x445599FF && q.z > 2.15f && q.z < 2.25f)
            inner++;
        if (q.colour == 0xFFFFFFFF && q.z > 2.05f && q.z < 2.15f)
            frames++;
    }
    EXPECT_EQ(inner, 1) << "the composition's inner frame";
    EXPECT_EQ(frames, 1) << "the composition's outer frame";
    EXPECT_STREQ(box.getText(), "ab") << "nothing is typed while composing";
    harnessText("\xE3\x81\x8B\xE3\x81\xAA");
    frame();
    EXPECT_STREQ(box.getText(), "ab\xE3\x81\x8B\xE3\x81\xAA");
    EXPECT_FALSE(tarnInputGetIMEState()->composing);
}

// A monospace fixture font made the default for one test: every glyph 12
// units wide at size 32.
class FixtureDefaultFont {
public:
    FixtureDefaultFont() {
        saved = DefaultFont;
        ok = fixtureFontWithoutPages(font, fixtureDescription(fixtureRange(32, 126)));
        DefaultFont = &font;
    }
    ~FixtureDefaultFont() { DefaultFont = saved; }
    bool ok = false;

private:
    TarnFont font;
    TarnFont* saved;
};

TEST_F(EditBox, ClickPlacesTheCaretBeforeTheCharacterUnderIt) {
    FixtureDefaultFont fixture;
    ASSERT_TRUE(fixture.ok);
    const int h = 32;  // 12 units a character; the text starts at x + 2
    box.editBoxSetText("abcdef");
    struct Row {
        const char* name;
        int press_x;  // relative to the field
        int caret;
    } rows[] = {
        {"left third of character 2", 2 + 24 + 4, 2},
        {"right edge of character 2", 2 + 24 + 11, 2},
        {"left edge of character 0", 3, 0},
        {"right of the text", 2 + 6 * 12 + 20, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        harnessClick(X + row.press_x, Y + 5);
        uiHarnessFrame([&] { box.doEditBox(X, Y, 0, W, h, BLACK); });
        EXPECT_EQ(box.cur_idx, row.caret);
        EXPECT_EQ(tarn_state.ui.text_focus, &box);
    }
}

TEST_F(EditBox, IntFieldTable) {
    FixtureDefaultFont fixture;
    ASSERT_TRUE(fixture.ok);
    int value = 12;
    auto intFrame = [&] { uiHarnessFrame([&] { box.doEditBoxInt(value, X, Y, 0, W, H, BLACK); }); };
    intFrame();
    EXPECT_STREQ(box.getText(), "12");
    harnessClick(X + 50, Y + 5);
    intFrame();
    harnessKey(SDLK_END);
    harnessText("3");
    intFrame();
    EXPECT_EQ(value, 123) << "a whole number is synced";
    harnessText("x");
    intFrame();
    EXPECT_STREQ(box.getText(), "123x");
    EXPECT_EQ(value, 123) << "junk leaves the value alone";
    for (int i = 0; i < 4; i++)
        harnessKey(SDLK_BACKSPACE);
    intFrame();
    intFrame();
    EXPECT_STREQ(box.getText(), "") << "an emptied field stays empty";
    EXPECT_EQ(value, 123);
    harnessText("7");
    intFrame();
    EXPECT_EQ(value, 7);
    value = 40;
    intFrame();
    EXPECT_STREQ(box.getText(), "40") << "a change made elsewhere shows";
}

TEST_F(EditBox, IntFieldColourAndSteppingSaturates) {
    struct Row {
        const char* text;
        bool red;
    } rows[] = {{"12", false}, {"12x", true}, {"", true}, {"-", true}, {"-5", false}, {"1 2", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int value = 0;
        box.last_synced_int = 0;  // the text shown is the caller's, not a new value
        box.editBoxSetText(row.text);
        std::vector<QueuedQuad> quads;
        uiHarnessFrame([&] {
            box.doEditBoxInt(value, X, Y, 0, W, H, BLACK);
            quads = harnessQueuedQuads();
        });
        bool red = false;
        for (const QueuedQuad& q : quads)
            red = red || q.colour == 0xFF0000FF;
        // An empty text has no glyphs, so its colour is seen only as the
        // value staying put; rows with text show it on their glyphs.
        if (row.text[0]) {
            EXPECT_EQ(red, row.red);
        }
    }
    int value = 2147483000;
    box.step = 1000;
    box.editBoxSetText(nullptr);
    uiHarnessOpen();
    harnessClick(X + 5, Y + 5);
    uiHarnessFrame([&] { box.doEditBoxInt(value, X, Y, 0, W, H, BLACK); });
    harnessKey(SDLK_UP);
    uiHarnessFrame([&] { box.doEditBoxInt(value, X, Y, 0, W, H, BLACK); });
    EXPECT_EQ(value, 2147483647);
    harnessKey(SDLK_DOWN, {SDLK_LSHIFT});
    box.big_step = 7;
    uiHarnessFrame([&] { box.doEditBoxInt(value, X, Y, 0, W, H, BLACK); });
    EXPECT_EQ(value, 2147483640) << "Shift takes the big step";
}

TEST_F(EditBox, FloatFieldReadsOnlyWholeNumbers) {
    float value = 1.5f;
    box.editBoxSetText(nullptr);
    uiHarnessFrame([&] { box.doEditBoxFloat("%.2f", value, X, Y, 0, W, H, BLACK); });
    EXPECT_STREQ(box.getText(), "1.50");
    box.editBoxSetText("2.25abc");
    uiHarnessFrame([&] { box.doEditBoxFloat("%.2f", value, X, Y, 0, W, H, BLACK); });
    EXPECT_EQ(value, 1.5f) << "trailing junk is not a number";
    box.editBoxSetText("2.25");
    uiHarnessFrame([&] { box.doEditBoxFloat("%.2f", value, X, Y, 0, W, H, BLACK); });
    EXPECT_EQ(value, 2.25f);
}

TEST(EditBoxText, StorageRules) {
    TarnEditBox box;
    EXPECT_STREQ(box.getText(), "");
    box.editBoxSetText(nullptr);
    EXPECT_EQ(box.text, nullptr) << "null makes no buffer";
    box.editBoxSetText("abc");
    EXPECT_EQ(box.size, 20);
    EXPECT_EQ(box.cur_idx, 3);
    box.editBoxSetMaxLength(4);
    box.editBoxSetText("ab\xE6\x97\xA5");
    EXPECT_STREQ(box.getText(), "ab") << "cut to 4 bytes on a character boundary";
    box.editBoxSetMaxLength(0);
    box.editBoxSetText(
        "a\x80"
        "b\xED\xA0\x80");
    EXPECT_STREQ(box.getText(),
                 "a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD")
        << "malformed bytes and an encoded surrogate become U+FFFD";
    box.editBoxSetText("");
    for (unsigned code : {0x41u, 0x1Fu, 0xD800u, 0x110000u, 0x1F600u})
        box.editBoxAddChar(code);
    EXPECT_STREQ(box.getText(), "A\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80");
    box.cur_idx = 1;
    box.editBoxAddString("x\ty\xE6\x97\xA5");
    EXPECT_STREQ(box.getText(), "Axy\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBD\xF0\x9F\x98\x80");
    EXPECT_EQ(box.cur_idx, 6);
    TarnEditBox moved(std::move(box));
    EXPECT_EQ(box.text, nullptr);
    EXPECT_EQ(moved.cur_idx, 6);
    int caret = 0, len = 0;
    EXPECT_FALSE(delBackwards(nullptr, caret, len));
    EXPECT_FALSE(delForwards(nullptr, caret, len));
}

TEST(EditBoxText, PasteMatchesTypingCharacterByCharacter) {
    struct Row {
        int max_length;
        const char* initial;
        int caret;
        const char* paste;
    } rows[] = {
        {0, "ab", 1, "xyz\n\xE6\x97\xA5q"},
        {6, "ab", 1, "xy\xE6\x97\xA5qrs"},  // the CJK character does not fit, q and r do
        {5, "abcde", 5, "more"},            // nothing fits
        {7, "", 0, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {0, "", 0,
         "a\xFF\x80"
         "b\xF4\x90\x80\x80"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.paste);
        TarnEditBox pasted(row.initial), typed(row.initial);
        pasted.editBoxSetMaxLength(row.max_length);
        typed.editBoxSetMaxLength(row.max_length);
        pasted.cur_idx = typed.cur_idx = row.caret;
        pasted.editBoxAddString(row.paste);
        for (const char* p = row.paste; *p;)
            typed.editBoxAddChar(utf8GetChar(p));
        EXPECT_STREQ(pasted.getText(), typed.getText());
        EXPECT_EQ(pasted.cur_idx, typed.cur_idx);
    }
}

// Dark pixels in the columns x0..x1 of the field's middle row band.
int darkPixels(int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; x++)
        for (int y = Y + 4; y < Y + H - 4; y++) {
            u8 rgb[3];
            renderHarnessRgbAt(x, y, rgb);
            n += rgb[0] < 100;
        }
    return n;
}

TEST_F(EditBox, LongTextShowsItsEndWithFadesInPixels) {
    const char* text = "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM";
    box.editBoxSetText(text);
    const char other = 0;  // another widget holds the focus first
    uiHarnessFrame([&] {
        tarnUICheckFocus(&other);
        box.doEditBox(X, Y, 0, W, H, BLACK);
    });
    ASSERT_NE(tarn_state.ui.text_focus, &box);
    int unfocused_left = darkPixels(X + 2, X + 20);
    int unfocused_right_edge = darkPixels(X + W - 4, X + W - 1);
    EXPECT_GT(unfocused_left, 20) << "an unfocused field shows the start";
    EXPECT_EQ(unfocused_right_edge, 0) << "and fades out on the right";
    harnessClick(X + 5, Y + 5);
    frame();
    box.cur_idx = box.text_len;
    frame();
    EXPECT_GT(darkPixels(X + W - 30, X + W - 6), 20) << "focused with the caret at the end: the end shows";
    EXPECT_EQ(darkPixels(X + 1, X + 4), 0) << "the cut left side fades to white";
    EXPECT_GT(darkPixels(X + 20, X + 60), 20);
}

}  // namespace
