// Widgets under the real X pointer: hover looks, the click tint in pixels,
// dragging a scroll handle, hover selection in lists and link underlines.
// The X server has one pointer for every test process, so this test runs
// alone and puts the pointer far from every test window when it ends.
#include "TarnInput.h"
#include "TarnMarkup.h"
#include "TarnState.h"
#include "TarnUI.h"
#include "TarnUIScrollArea.h"
#include "TarnUISelectionBox.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

// Moves the pointer to window pixel (x, y) of the harness window (placed at
// the screen's origin) and waits until SDL sees it there.
bool pointerTo(int x, int y) {
    return waitUntil([&] {
        SDL_WarpMouseGlobal(x, y);
        SDL_PumpEvents();
        int mx, my;
        SDL_GetMouseState(&mx, &my);
        return mx == x && my == y;
    });
}

class Pointer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(uiHarnessOpen()); }
    void TearDown() override {
        spriteListFinished();
        SDL_WarpMouseGlobal(1270, 1010);
    }
};

int red(int x, int y) {
    u8 rgb[3];
    renderHarnessRgbAt(x, y, rgb);
    return rgb[0];
}

TEST_F(Pointer, ButtonHoverAndClickTints) {
    auto button = [] { tarnUIButtonText(20, 20, 0, 80, (int)0xFFFFFFFF, "", 0); };
    ASSERT_TRUE(pointerTo(120, 120));
    uiHarnessFrame(button);
    uiHarnessFrame(button);
    int plain = red(30, 26);
    ASSERT_GT(plain, 40);
    ASSERT_TRUE(pointerTo(60, 30));
    uiHarnessFrame(button);
    EXPECT_NEAR(red(30, 26), plain * 0.5, 2) << "hovered";
    EXPECT_TRUE(tarnUIButtonWasMouseOver(nullptr, nullptr));
    harnessClick(60, 30);
    bool clicked = false;
    uiHarnessFrame([&] { clicked = tarnUIButtonText(20, 20, 0, 80, (int)0xFFFFFFFF, "", 0); });
    EXPECT_TRUE(clicked);
    EXPECT_NEAR(red(30, 26), plain * 0.125, 2) << "click and hover in the click frame";
}

TEST_F(Pointer, DraggingTheHandleFollowsThePointer) {
    ScrollArea area = {};
    auto frame = [&] {
        uiHarnessFrame([&] {
            scrollAreaBegin(&area, 10, 10, 0, 100, 100, (int)0xFFFFFFFF);
            scrollAreaEnd(&area, 1000);
        });
    };
    // Handle 16 high at y 26; travel 52 for 900 units of position.
    ASSERT_TRUE(pointerTo(102, 30));
    pushMouseButton(102, 30, 1, true);
    frame();
    ASSERT_TRUE(area.dragging);
    EXPECT_EQ(area.pos, 0);
    ASSERT_TRUE(pointerTo(102, 56));
    frame();
    EXPECT_EQ(area.pos, 900 * 26 / 52);
    pushMouseButton(102, 56, 1, false);
    frame();
    EXPECT_FALSE(area.dragging);
}

TEST_F(Pointer, ListSelectsByHoverOnlyAfterTheMouseMoves) {
    SelectionBox box = {};
    const char* items[] = {"A", "B", "C", "D"};
    for (const char* item : items)
        _arrayAdd(&box.options.items, (char*)item);
    auto frame = [&] { uiHarnessFrame([&] { doSelectionBox(&box, 10, 10, 0, 100); }); };
    ASSERT_TRUE(pointerTo(50, 12 + 2 * 24 + 10));
    frame();
    EXPECT_EQ(box.result.selected, 0) << "a first draw under a motionless mouse selects nothing";
    frame();
    EXPECT_EQ(box.result.selected, 0) << "nor does a mouse that stays";
    ASSERT_TRUE(pointerTo(50, 12 + 2 * 24 + 11));
    frame();
    EXPECT_EQ(box.result.selected, 0) << "a move of one unit is not enough";
    ASSERT_TRUE(pointerTo(50, 12 + 3 * 24 + 4));
    frame();
    EXPECT_EQ(box.result.selected, 3);
    EXPECT_TRUE(box.result.mouse_selected);
    _arrayDestroy(&box.options.items);
}

TEST_F(Pointer, HoveredLinkIsUnderlined) {
    TarnMarkupDisplay d = {};
    d.size_x = d.size_y = 22;
    size_t plain = 0, hovered = 0;
    ASSERT_TRUE(pointerTo(120, 120));
    uiHarnessFrame([&] {
        tarnMarkupPrint(&d, 0, 0, 0, "[url]x.org[/url]");
        plain = harnessQueuedQuads().size();
    });
    ASSERT_TRUE(pointerTo(8, 10));
    uiHarnessFrame([&] {
        tarnMarkupPrint(&d, 0, 0, 0, "[url]x.org[/url]");
        std::vector<QueuedQuad> quads = harnessQueuedQuads();
        hovered = quads.size();
        ASSERT_FALSE(quads.empty());
        EXPECT_EQ(quads.back().colour, 0x6060FFFFu) << "the underline in the hover style's colour";
    });
    EXPECT_EQ(hovered, plain + 1);
}

}  // namespace
