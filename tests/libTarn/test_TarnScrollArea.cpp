// Scroll areas in the harness window: the scroll input table (wheel, arrows,
// trough, elastic overshoot, small areas whose handle fills its travel), the
// focus call, the checks a script can reach, and the content seen through one
// area and through nested areas in pixels.
#include "TarnCamera.h"
#include "TarnInput.h"
#include "TarnPrimitives.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTile.h"
#include "TarnUI.h"
#include "TarnUIScrollArea.h"
#include "inputPump.h"
#include "renderHarness.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

const int X = 10, Y = 10, W = 100, H = 100;
const u32 WHITE = 0xFFFFFFFF;

class Scroll : public ::testing::Test {
protected:
    ScrollArea area = {};

    void SetUp() override { ASSERT_TRUE(uiHarnessOpen()); }
    void TearDown() override { spriteListFinished(); }

    // One frame of an area of W x H at (X, Y) over content_h, with what the
    // content draws; returns the quads the end queued (background first).
    std::vector<QueuedQuad> frame(
        int content_h, int h = H, unsigned ms = 16, const std::function<void()>& content = [] {}) {
        std::vector<QueuedQuad> bar;
        uiHarnessFrame(
            [&] {
                scrollAreaBegin(&area, X, Y, 0, W, h, (int)WHITE);
                content();
                size_t before = harnessQueuedQuads().size();
                scrollAreaEnd(&area, content_h);
                std::vector<QueuedQuad> all = harnessQueuedQuads();
                bar.assign(all.begin() + (long)before, all.end());
            },
            ms);
        return bar;
    }
    static void wheelAt(int x, int y, int notches) {
        pushMouseMotion(x, y);
        harnessWheel(notches);
    }
};

TEST_F(Scroll, InputTable) {
    const int BAR_X = X + W - 16, BOTTOM_ARROW_Y = Y + H - 16;
    struct Row {
        const char* name;
        int content_h;
        int start_pos;
        std::function<void()> events;
        int pos;
        float eased;
    } rows[] = {
        {"content shorter than the area takes no input", 50, 0, [] { wheelAt(50, 50, -3); }, 0, 0},
        {"three notches in one frame", 1000, 0, [] { wheelAt(50, 50, -3); }, 156, 0},
        {"a notch up", 1000, 100, [] { wheelAt(50, 50, 1); }, 48, 0},
        {"a notch outside the area", 1000, 0, [] { wheelAt(120, 50, -1); }, 0, 0},
        {"down arrow", 1000, 0, [&] { harnessClick(BAR_X + 8, BOTTOM_ARROW_Y + 8); }, 26, 0},
        {"up arrow", 1000, 100, [&] { harnessClick(BAR_X + 8, Y + 8); }, 74, 0},
        {"trough below the handle pages down", 1000, 0, [&] { harnessClick(BAR_X + 8, Y + 80); }, 100, 0},
        {"trough above the handle pages up", 1000, 500, [&] { harnessClick(BAR_X + 8, Y + 20); }, 400, 0},
        {"past the end stops one past it and overshoots", 150, 0, [] { wheelAt(50, 50, -2); }, 51, 50},
        {"a little past the end", 150, 40, [] { wheelAt(50, 50, -1); }, 51, 41},
        {"past the top", 1000, 10, [] { wheelAt(50, 50, 2); }, 0, -50},
        {"content as tall as the area", 100, 0, [] { wheelAt(50, 50, -1); }, 0, 0},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        area = ScrollArea{};
        area.pos = row.start_pos;
        row.events();
        frame(row.content_h);
        EXPECT_EQ(area.pos, row.pos);
        EXPECT_FLOAT_EQ(area.eased, row.eased);
    }
}

TEST_F(Scroll, OvershootDecaysWithTheFrameTime) {
    wheelAt(50, 50, -2);
    frame(150);
    ASSERT_FLOAT_EQ(area.eased, 50);
    frame(150, H, 16);
    EXPECT_FLOAT_EQ(area.eased, 50 * (1 - 16 * 8 / 1000.0f));
    frame(150, H, 100);
    EXPECT_NEAR(area.eased, 50 * 0.872f * 0.2f, 1e-4);
    frame(150, H, 125);
    EXPECT_EQ(area.eased, 0) << "a frame of 125 ms or more ends the spring at once";
    EXPECT_EQ(area.pos, 51);
}

TEST_F(Scroll, HandleGeometryAndColours) {
    const u32 HOVER = 0x7F7F7FFF;
    // Quads of the end: background, up arrow, down arrow, trough, top cap,
    // body, bottom cap, grip.
    std::vector<QueuedQuad> bar = frame(100);
    ASSERT_EQ(bar.size(), 8u);
    EXPECT_EQ(bar[0].colour, 0x202020FFu);
    EXPECT_FLOAT_EQ(bar[4].y, Y + 16) << "content exactly as tall: the handle at the top of its travel";
    EXPECT_FLOAT_EQ(bar[6].y + bar[6].h, Y + H - 16) << "and filling it";
    for (size_t i = 1; i < bar.size(); i++)
        EXPECT_EQ(bar[i].colour, HOVER) << "everything fits: the bar in the hover colour";
    area = ScrollArea{};
    area.pos = 900;
    bar = frame(1000);
    ASSERT_EQ(bar.size(), 8u);
    EXPECT_FLOAT_EQ(bar[4].y, Y + H - 16 - 16) << "a tenth of the travel is below the 16-unit minimum";
    EXPECT_EQ(bar[4].colour, WHITE);
    bool no_background = true;
    area.no_background = &no_background;
    EXPECT_EQ(frame(1000).size(), 7u);
}

TEST_F(Scroll, DraggingAHandleThatFillsItsTravelLeavesThePosition) {
    for (int h : {40, 48}) {
        SCOPED_TRACE(h);
        area = ScrollArea{};
        area.pos = 5;
        // The handle is 16 high, at the top of a travel of h - 32.
        pushMouseButton(X + W - 8, Y + 20, 1, true);
        frame(1000, h);
        EXPECT_TRUE(area.dragging);
        pushMouseMotion(X + W - 8, Y + h);
        pushMouseButton(X + W - 8, Y + h, 1, false);
        frame(1000, h);
        EXPECT_FALSE(area.dragging);
        EXPECT_EQ(area.pos, 5);
    }
}

TEST_F(Scroll, DragReleaseSetsThePositionFromTheReleasePoint) {
    area.pos = 0;
    // Content 1000 in 100: handle 16 high at Y + 16; travel 68 - 16 = 52.
    pushMouseButton(X + W - 8, Y + 16, 1, true);
    frame(1000);
    ASSERT_TRUE(area.dragging);
    pushMouseButton(X + W - 8, Y + 16 + 26, 1, false);
    frame(1000);
    EXPECT_FALSE(area.dragging);
    EXPECT_EQ(area.pos, 900 * 26 / 52);
}

TEST_F(Scroll, FocusScrollsOnlyAsFarAsNeeded) {
    struct Row {
        const char* name;
        int pos, top, bottom;
        int new_pos;
    } rows[] = {
        {"already shown", 100, 120, 180, 100},
        {"above", 100, 40, 70, 40},
        {"below", 100, 230, 260, 160},
        {"a negative top counts as 0", 100, -30, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        area = ScrollArea{};
        area.pos = row.pos;
        scrollAreaFocus(&area, row.top, row.bottom, 100);
        EXPECT_EQ(area.pos, row.new_pos);
        EXPECT_FLOAT_EQ(area.eased, (float)(row.pos - row.new_pos));
    }
}

TEST_F(Scroll, ScriptReachableMisusePrintsALineInsteadOfStopping) {
    uiHarnessFrame([&] {
        scrollAreaEnd(&area, 10);
        EXPECT_NE(lastConsoleLine().find("scrollAreaEnd"), std::string::npos);
        scrollAreaEnd(nullptr, 10);
        scrollAreaBegin(&area, X, Y, 0, W, H, (int)WHITE);
        scrollAreaEnd(&area, -5);
        EXPECT_FALSE(area.began);
        EXPECT_EQ(tarn_state.sprite_list.clipper_stack_size, 0);
    });
    EXPECT_EQ(area.pos, 0);
}

// A cancel closes what a begin opened without the end's input and drawing,
// innermost first; a clip stack that is not as the begin left it stays.
TEST_F(Scroll, CancelRestoresTheCameraAndTheClip) {
    ScrollArea inner = {};
    struct Row {
        const char* name;
        std::function<void()> open, cancel;
        int depth;  // clip rectangles left after the cancel
    } rows[] = {
        {"one area", [&] { scrollAreaBegin(&area, X, Y, 0, W, H, (int)WHITE); }, [&] { scrollAreaCancel(&area); }, 0},
        {"nested, innermost first",
         [&] {
             scrollAreaBegin(&area, X, Y, 0, W, H, (int)WHITE);
             scrollAreaBegin(&inner, 5, 5, 0, 50, 50, (int)WHITE);
         },
         [&] {
             scrollAreaCancel(&inner);
             scrollAreaCancel(&area);
         },
         0},
        {"a clip pushed after the begin is not popped",
         [&] {
             scrollAreaBegin(&area, X, Y, 0, W, H, (int)WHITE);
             spriteListClipperPush(0, 0, 5, 5);
         },
         [&] { scrollAreaCancel(&area); }, 2},
        {"an area not begun", [] {}, [&] { scrollAreaCancel(&area); }, 0},
        {"a null area", [] {}, [] { scrollAreaCancel(nullptr); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        area = ScrollArea{};
        inner = ScrollArea{};
        size_t quads = 0;
        uiHarnessFrame([&] {
            TarnCamera2D before = *tarnCameraGet2D();
            row.open();
            quads = harnessQueuedQuads().size();
            row.cancel();
            EXPECT_EQ(harnessQueuedQuads().size(), quads) << "a cancel draws nothing";
            EXPECT_FALSE(area.began);
            EXPECT_FALSE(inner.began);
            EXPECT_EQ(tarnCameraGet2D()->x0, before.x0);
            EXPECT_EQ(tarnCameraGet2D()->y0, before.y0);
            EXPECT_EQ(tarnCameraGet2D()->x1, before.x1);
            EXPECT_EQ(spriteListClipperCount(), row.depth);
            while (spriteListClipperCount() > 0)
                spriteListClipperPop();
        });
    }
}

// Ten 24-high bands of distinct colours as content.
const u32 BANDS[10] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFF00FF, 0xFF00FFFF,
                       0x00FFFFFF, 0x800000FF, 0x008000FF, 0x000080FF, 0x808000FF};

void drawBands() {
    for (int i = 0; i < 10; i++)
        drawRect(0, 24.0f * i, 200, 24.0f * (i + 1), 5, (int)BANDS[i]);
}

u32 pixel(int x, int y) {
    u8 rgb[3];
    renderHarnessRgbAt(x, y, rgb);
    return (u32)rgb[0] << 24 | (u32)rgb[1] << 16 | (u32)rgb[2] << 8 | 0xFF;
}

TEST_F(Scroll, ContentIsShownScrolledAndClippedAlsoInsideAnotherArea) {
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested" : "alone");
        ScrollArea outer = {};
        area = ScrollArea{};
        area.pos = 48;
        uiHarnessFrame([&] {
            if (nested)
                scrollAreaBegin(&outer, 0, 0, 0, 128, 128, (int)WHITE);
            scrollAreaBegin(&area, X, Y, 1, W, H, (int)WHITE);
            drawBands();
            scrollAreaEnd(&area, 240);
            if (nested)
                scrollAreaEnd(&outer, 128);
        });
        EXPECT_EQ(pixel(X + 20, Y), BANDS[2]) << "pos 48 shows band 2 at the top";
        EXPECT_EQ(pixel(X + 20, Y + 23), BANDS[2]);
        EXPECT_EQ(pixel(X + 20, Y + 24), BANDS[3]);
        EXPECT_EQ(pixel(X + 20, Y + H - 1), BANDS[6]);
        EXPECT_EQ(pixel(X + 20, Y + H + 4), nested ? 0x202020FFu : 0x000000FFu) << "below the area: no band";
        EXPECT_NE(pixel(X + W - 8, Y + 50), BANDS[4]) << "the bar column shows the bar, not content";
    }
}

}  // namespace
