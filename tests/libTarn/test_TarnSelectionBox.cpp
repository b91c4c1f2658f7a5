// The selection box in the harness window: keys, type-ahead on a fake frame
// clock, clicks on lists and drop-downs, the height it reports, and an open
// drop-down covering what lies under it. Hover rules need the X pointer and
// live in test_TarnUIPointer.
#include "TarnInput.h"
#include "TarnPrimitives.h"
#include "TarnState.h"
#include "TarnUI.h"
#include "TarnUISelectionBox.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>

namespace {

const int X = 10, Y = 10, W = 100;

class Selection : public ::testing::Test {
protected:
    SelectionBox box = {};

    void SetUp() override { ASSERT_TRUE(uiHarnessOpen()); }
    void TearDown() override {
        spriteListFinished();
        selectionBoxDestroy(&box, nullptr);
    }
    void setItems(std::initializer_list<const char*> items) {
        _arrayClear(&box.options.items);
        for (const char* item : items)
            _arrayAdd(&box.options.items, (char*)item);
    }
    // One frame drawing the box, then the widgets that ask for focus after it;
    // returns the height the box reported.
    int frame(unsigned ms = 16, std::initializer_list<const void*> later = {}) {
        int height = 0;
        uiHarnessFrame(
            [&] {
                height = doSelectionBox(&box, X, Y, 0, W);
                for (const void* w : later)
                    tarnUICheckFocus(w);
            },
            ms);
        return height;
    }
};

TEST_F(Selection, KeysMoveOverEnabledEntriesAndWrapOrPassTheFocus) {
    const char next_widget = 0;
    struct Row {
        const char* name;
        bool menu;
        std::initializer_list<int> disabled;
        int start;
        std::initializer_list<SDL_Keycode> keys;
        int selected;
        bool box_keeps_focus;
    } rows[] = {
        {"down", false, {}, 0, {SDLK_DOWN}, 1, true},
        {"down on the last wraps to the first", false, {}, 4, {SDLK_DOWN}, 0, true},
        {"up on the first wraps to the last", false, {}, 0, {SDLK_UP}, 4, true},
        {"with menu behaviour the last stays and the focus moves on", true, {}, 4, {SDLK_DOWN}, 4, false},
        {"down skips a disabled entry", false, {2}, 1, {SDLK_DOWN}, 3, true},
        {"up skips it too", false, {2}, 3, {SDLK_UP}, 1, true},
        {"home skips a disabled first entry", false, {0}, 3, {SDLK_HOME}, 1, true},
        {"end skips a disabled last entry", false, {4}, 0, {SDLK_END}, 3, true},
        {"s moves down like the arrow", false, {}, 2, {'s'}, 3, true},
        {"w moves up like the arrow", false, {}, 2, {'w'}, 1, true},
        {"page keys do nothing without a height limit", false, {}, 2, {SDLK_PAGEDOWN}, 2, true},
        {"a disabled selection moves to the next enabled entry", false, {1}, 1, {}, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        box = SelectionBox{};
        setItems({"A", "B", "C", "D", "E"});
        for (int d : row.disabled)
            selectionBoxSetDisabledEntry(&box, d, true);
        box.options.menu_behavior = row.menu;
        uiHarnessOpen();  // nobody holds the focus
        frame();          // the box takes it
        box.result.selected = row.start;
        for (SDL_Keycode k : row.keys)
            harnessKey(k);
        frame(16, {&next_widget});
        EXPECT_EQ(box.result.selected, row.selected);
        EXPECT_EQ(tarn_state.ui.text_focus == &box, row.box_keeps_focus);
        selectionBoxDestroy(&box, nullptr);
    }
}

TEST_F(Selection, PagingAndScrollingKeepARowAndAHalfInView) {
    setItems({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    box.options.height_limit = 120;
    EXPECT_EQ(frame(), 120 + 7);
    for (int i = 0; i < 6; i++) {
        harnessKey(SDLK_DOWN);
        frame();
    }
    EXPECT_EQ(box.result.selected, 6);
    EXPECT_EQ(box.state.scroll.pos, 7 * 24 + 36 - 120) << "row 6's bottom plus 36 at the view's bottom";
    harnessKey(SDLK_PAGEDOWN);
    frame();
    EXPECT_EQ(box.result.selected, 9) << "a page is (120 - 1) / 24 = 4 rows, held at the end";
    harnessKey(SDLK_PAGEUP);
    frame();
    EXPECT_EQ(box.result.selected, 5);
    harnessKey(SDLK_HOME);
    frame();
    EXPECT_EQ(box.result.selected, 0);
    EXPECT_EQ(box.state.scroll.pos, 0);
}

TEST_F(Selection, HeightTable) {
    SelectionBoxDisplay frameless = *selectionBoxGetDisplay(&box);
    frameless.no_frame = true;
    struct Row {
        const char* name;
        int items;
        int limit;
        bool drop_down;
        bool no_frame;
        int height;
    } rows[] = {
        {"framed list", 5, 0, false, false, 5 * 24 + 7},
        {"frameless list", 5, 0, false, true, 5 * 24 + 5},
        {"limited list", 10, 120, false, false, 127},
        {"limit above the rows", 3, 120, false, false, 3 * 24 + 7},
        {"drop-down", 5, 0, true, false, 26},
        {"empty list", 0, 0, false, false, 7},
    };
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        box = SelectionBox{};
        for (int i = 0; i < row.items; i++)
            _arrayAdd(&box.options.items, (char*)names[i]);
        box.options.height_limit = row.limit;
        box.options.drop_down = row.drop_down;
        box.options.display = row.no_frame ? &frameless : nullptr;
        EXPECT_EQ(selectionBoxGetHeight(&box), row.height);
        EXPECT_EQ(frame(), row.height);
        _arrayDestroy(&box.options.items);
    }
}

TEST_F(Selection, ClicksSelectEnabledEntries) {
    setItems({"A", "B", "C", "D"});
    selectionBoxSetDisabledEntry(&box, 3, true);
    frame();
    // Rows start at Y + 2 (the frame), 24 high.
    harnessClick(X + 50, Y + 2 + 2 * 24 + 5);
    frame();
    EXPECT_EQ(box.result.selected, 2);
    EXPECT_TRUE(box.result.clicked);
    EXPECT_TRUE(box.result.mouse_selected);
    frame();
    EXPECT_FALSE(box.result.clicked) << "only in the frame of the click";
    harnessClick(X + 50, Y + 2 + 3 * 24 + 5);
    frame();
    EXPECT_EQ(box.result.selected, 2) << "a disabled entry is never selected";
    EXPECT_FALSE(box.result.clicked);
    harnessClick(X + 50, Y + 2 + 1 * 24 + 5, 3);
    frame();
    EXPECT_EQ(box.result.selected, 1);
    EXPECT_TRUE(box.result.right_clicked);
    EXPECT_FALSE(box.result.clicked);
}

TEST_F(Selection, DropDownOpensClosesAndKeepsItsClickFromTheListUnderIt) {
    setItems({"One", "Two", "Three"});
    box.options.drop_down = true;
    SelectionBox under = {};
    _arrayAdd(&under.options.items, (char*)"Under");
    _arrayAdd(&under.options.items, (char*)"Below");
    auto both = [&] {
        uiHarnessFrame([&] {
            EXPECT_EQ(doSelectionBox(&box, X, Y, 0, W), 26);
            doSelectionBox(&under, X, Y + 26, 0, W);
        });
    };
    both();
    harnessClick(X + 50, Y + 5);
    both();
    EXPECT_TRUE(box.state.open);
    // Entry 1 of the open list lies over the list below.
    harnessClick(X + 50, Y + 24 + 24 + 5);
    both();
    EXPECT_EQ(box.result.selected, 1);
    EXPECT_FALSE(box.state.open) << "an entry click closes it";
    EXPECT_FALSE(under.result.clicked) << "the list under it did not get the click";
    harnessClick(X + 50, Y + 5);
    both();
    ASSERT_TRUE(box.state.open);
    harnessClick(120, 120);
    both();
    EXPECT_FALSE(box.state.open) << "a click anywhere else closes it";
    EXPECT_EQ(box.result.selected, 1);
    _arrayDestroy(&under.options.items);
}

TEST_F(Selection, TypeAheadCyclesOneLetterAndSearchesPrefixes) {
    setItems({"Alpha", "Bravo", "Beta", "Charlie", "Sierra", "bob"});
    box.options.drop_down = true;
    frame();
    ASSERT_EQ(tarn_state.ui.text_focus, &box);
    struct Step {
        const char* typed;
        unsigned ms;  // frame time before the keys
        int selected;
        // clang-format off
    } steps[] = {
        {"b", 16, 1}, {"b", 16, 2}, {"b", 16, 5}, {"b", 16, 1},
        {"c", 1100, 3},  // a pause of more than a second starts afresh
        {"b", 1100, 5},  // the next b-entry after Charlie
        {"r", 16, 1},    // "br"
        {"e", 2000, 1},  // no entry starts with "e"
        {"s", 1100, 2},  // s moves down, as the arrow keys' letter
    };
    // clang-format on
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        frame(step.ms);
        harnessKey((SDL_Keycode)step.typed[0]);
        frame();
        EXPECT_EQ(box.result.selected, step.selected);
    }
}

u32 pixel(int x, int y) {
    u8 rgb[3];
    renderHarnessRgbAt(x, y, rgb);
    return (u32)rgb[0] << 24 | (u32)rgb[1] << 16 | (u32)rgb[2] << 8 | 0xFF;
}

TEST_F(Selection, OpenDropDownCoversWhatWasDrawnUnderIt) {
    setItems({"One", "Two", "Three"});
    box.options.drop_down = true;
    box.state.open = true;
    uiHarnessFrame([&] {
        drawRect(X, Y + 30, X + W, Y + 100, 5, (int)0xFF0000FF);
        doSelectionBox(&box, X, Y, 0, W);
    });
    for (int y : {Y + 40, Y + 60, Y + 90})
        EXPECT_NE(pixel(X + 50, y), 0xFF0000FFu) << y;
    EXPECT_EQ(pixel(X + 50, Y + 99), 0xFF0000FFu) << "below the three rows";
}

TEST_F(Selection, FocusStaysWithARecordLyingRightBeforeTheBox) {
    // A one-byte widget record directly before the box, holding the focus: the
    // box's question for an arriving focus must not be taken for that
    // widget's own.
    alignas(SelectionBox) static unsigned char memory[2 * sizeof(SelectionBox)];
    SelectionBox* placed = new (memory + sizeof(SelectionBox)) SelectionBox{};
    const void* widget = memory + sizeof(SelectionBox) - 1;
    _arrayAdd(&placed->options.items, (char*)"One");
    auto draw = [&] {
        uiHarnessFrame([&] {
            tarnUICheckFocus(widget);
            doSelectionBox(placed, X, Y, 0, W);
        });
    };
    for (int i = 0; i < 3; i++) {
        draw();
        EXPECT_EQ(tarn_state.ui.text_focus, widget) << "frame " << i;
        EXPECT_FALSE(placed->result.focused) << "frame " << i;
    }
    selectionBoxDestroy(placed, nullptr);
}

TEST(SelectionBoxCleanUp, FreesWhatTheBoxHoldsAndLeavesItZeroed) {
    // Run under the address sanitizer, a leak or a double free here fails.
    SelectionBox box = {};
    for (const char* text : {"One", "Two", "Three"})
        _arrayAdd(&box.options.items, strdup(text));
    selectionBoxSetDisabledEntry(&box, 5, true);
    selectionBoxSetCenteredEntry(&box, 2, true);
    box.result.selected = 2;
    box.state.scroll.pos = 40;
    tarnUISubItemId(&box, 0);
    selectionBoxDestroy(&box, free);
    EXPECT_EQ(box.options.items, nullptr);
    EXPECT_EQ(box.options.disabled, nullptr);
    EXPECT_EQ(box.options.centered, nullptr);
    EXPECT_EQ(box.result.selected, 0);
    EXPECT_EQ(box.state.scroll.pos, 0);
    selectionBoxDestroy(&box, free);  // a destroyed box is zeroed: destroying again does nothing

    // Texts the box does not own stay with their owner.
    std::string kept = "kept";
    _arrayAdd(&box.options.items, &kept[0]);
    _arrayAdd(&box.options.items, strdup("owned"));
    free(box.options.items[1]);
    selectionBoxClearItems(&box, nullptr);
    EXPECT_EQ(box.options.items, nullptr);
    EXPECT_EQ(kept, "kept");
    _arrayAdd(&box.options.items, strdup("again"));
    selectionBoxClearItems(&box, free);
    EXPECT_EQ(box.options.items, nullptr);
    selectionBoxDestroy(&box, free);
}

}  // namespace
