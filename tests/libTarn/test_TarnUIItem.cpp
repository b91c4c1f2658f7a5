// The widget skeleton's pure parts: the colour an item's state gives it under
// each widget's feedback, and sub-item identities.
#include "TarnUI.h"
#include "utilColor.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TarnUIItem itemWith(bool pressed, bool held, bool hovered, bool disabled) {
    TarnUIItem item = {};
    item.pressed = pressed;
    item.held = held;
    item.hovered = hovered;
    item.disabled = disabled;
    return item;
}

TEST(UIItemColour, EachWidgetAnswersItsStateWithItsOwnFactors) {
    const u32 base = 0xC08040FF;
    const TarnUIStyle& s = tarn_ui_style;
    struct Row {
        const char* name;
        const TarnUIFeedback* fb;
        TarnUIItem item;
        u32 expected;
    } rows[] = {
        {"an idle button keeps its colour", &s.button, itemWith(false, false, false, false), base},
        {"a hovered button is half", &s.button, itemWith(false, false, true, false), colorIntDarken(base, 0.5f)},
        {"a pressed button under the mouse is a quarter of a half", &s.button, itemWith(true, false, true, false),
         colorIntDarken(colorIntDarken(base, 0.25f), 0.5f)},
        {"a press that left the mouse elsewhere is a quarter", &s.button, itemWith(true, false, false, false),
         colorIntDarken(base, 0.25f)},
        {"a disabled button is half and ignores the hover", &s.button, itemWith(false, false, true, true),
         colorIntDarken(base, 0.5f)},
        {"a pressed and hovered image button darkens once", &s.image_button, itemWith(true, false, true, false),
         colorIntDarken(base, 0.75f)},
        {"a hovered check box", &s.check_box, itemWith(false, false, true, false), colorIntDarken(base, 0.6f)},
        {"a held scroll handle shows pressed, not hovered", &s.scroll_handle, itemWith(false, true, true, false),
         colorIntDarken(base, 0.75f)},
        {"a hovered scroll handle", &s.scroll_handle, itemWith(false, false, true, false), colorIntDarken(base, 0.5f)},
        {"a pressed scroll arrow looks hovered", &s.scroll_arrow, itemWith(true, false, false, false),
         colorIntDarken(base, 0.5f)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(tarnUIItemColour(base, row.item, *row.fb), row.expected);
    }
    TarnUIItem released = {};
    released.released = true;
    EXPECT_EQ(tarnUIItemColour(base, released, s.scroll_handle), colorIntDarken(base, 0.75f))
        << "the frame a hold ends in still shows pressed";
    EXPECT_EQ(tarnUIItemColour(0x12345678, itemWith(true, false, true, false), s.button) & 0xFF, 0x78u)
        << "alpha is kept";
}

TEST(UISubItemId, DistinctFromEveryRecordAndEveryOtherPairAndStable) {
    // Owners one byte apart: a sub-item identity made by stepping back from
    // the owner's address would land on the record before it.
    static char records[8];
    std::set<const void*> seen;
    for (const char& r : records)
        seen.insert(&r);
    for (int owner = 1; owner < 8; owner++) {
        for (int index = 0; index < 3; index++) {
            const void* id = tarnUISubItemId(&records[owner], index);
            EXPECT_TRUE(seen.insert(id).second) << "owner " << owner << " index " << index;
            EXPECT_EQ(tarnUISubItemId(&records[owner], index), id) << "the same pair gives the same identity";
        }
    }
    for (int owner = 1; owner < 8; owner++)
        tarnUISubItemRelease(&records[owner]);
    const void* again = tarnUISubItemId(&records[1], 0);
    for (const char& r : records)
        EXPECT_NE(again, (const void*)&r) << "a released owner's new identity is still its own";
    tarnUISubItemRelease(&records[1]);
}

}  // namespace
