// Drawing primitives on a real GL context in every lane: the quads and edge
// parameters they queue, and rectangles, circles and lines read back as pixels.
#include "TarnGraphics.h"
#include "TarnPrimitives.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const int S = RENDER_HARNESS_SIZE;

SpriteListEntry* queued(int n) {
    SpriteBucket& b = tarn_state.sprite_list.sprites[0].bucket[0];
    return n < b.count ? b.items[n].entry : nullptr;
}
int queuedCount() {
    return tarn_state.sprite_list.sprites[0].bucket[0].count;
}
float keySort(u64 key) {
    return (float)((key >> 16) & 0xFFFFFF) / 256.0f - 32768.0f;
}

class Primitives : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
        if (!FontAAShader)
            FontAAShader = new TarnShader("data/shaders/font.fp");
        if (!TarnTiles) {
            TarnTileCreateOptions o;
            o.tile_width = o.tile_height = 64;
            TarnTiles = TarnTile::CreateAndReturnTileEx("data/graphics/TarnTiles.png", &o);
        }
        ASSERT_NE(TarnTiles, nullptr);
    }
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessPixelCamera();
    }
    void TearDown() override { spriteListFinished(); }
    void frame() { renderHarnessDrawQueued(); }
    int red(int x, int y) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        return got[0];
    }
    void expectRgb(int x, int y, u32 rgb, int tolerance = 1) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        EXPECT_NEAR(got[0], (int)(rgb >> 16 & 0xFF), tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got[1], (int)(rgb >> 8 & 0xFF), tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got[2], (int)(rgb & 0xFF), tolerance) << "at " << x << "," << y;
    }
};

TEST_F(Primitives, QueuedQuadsAndEdgeParameters) {
    drawRect(10, 20, 0, 5, 0, (int)0xFFFFFFFF);
    SpriteListEntry* e = queued(0);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(keySort(e->key), 20);
    EXPECT_FLOAT_EQ(e->points[0].x, 0);
    EXPECT_FLOAT_EQ(e->points[0].y, 5);
    EXPECT_FLOAT_EQ(e->points[2].x, 10);
    EXPECT_FLOAT_EQ(e->points[2].y, 20);

    drawCircle(40, 50, 0, 8, 5, 0.5f, 0, 1, 1, (int)0xFFFFFFFF);
    e = queued(1);
    EXPECT_EQ(e->state.shader, FontAAShader);
    EXPECT_FLOAT_EQ(keySort(e->key), 50);
    EXPECT_FLOAT_EQ(e->points[0].x, 40);
    EXPECT_FLOAT_EQ(e->points[1].x, 56);
    EXPECT_FLOAT_EQ(e->points[0].y, 34);
    EXPECT_FLOAT_EQ(e->points[2].y, 66);
    if (rdr_caps.supports_fragment_program) {
        EXPECT_NEAR(e->state.params.shader_params[0][0], 100, 1e-3);
        EXPECT_NEAR(e->state.params.shader_params[0][1], -49.5, 1e-3);
        EXPECT_EQ(e->state.params.alphaRef, 0);
    } else {
        EXPECT_FLOAT_EQ(e->state.params.alphaRef, 0.5f);
    }

    drawLine(0, 0, 10, 0, 0, 2, -1, (int)0xFF0000FF, (int)0x00FF00FF);
    e = queued(2);
    const float corners[4][2] = {{0, -2}, {10, -2}, {10, 2}, {0, 2}};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(e->points[i].x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(e->points[i].y, corners[i][1]) << i;
    }
    if (rdr_caps.supports_fragment_program) {
        EXPECT_FLOAT_EQ(e->state.params.shader_params[0][0], 1);
    }

    drawCone(0, 0, 10, 0, 0, 1, 3, 0, (int)0xFFFFFFFF);
    e = queued(3);
    EXPECT_FLOAT_EQ(e->points[0].y, 1);
    EXPECT_FLOAT_EQ(e->points[2].y, -3);
    EXPECT_FLOAT_EQ(e->state.params.shader_params[0][0], 1);
    EXPECT_EQ(e->state.params.alphaRef, 0);

    // Coinciding end points have no direction: nothing is queued.
    drawLine(5, 5, 5, 5, 0, 2, 0, (int)0xFFFFFFFF);
    drawCone(5, 5, 5, 5, 0, 1, 2, 0, (int)0xFFFFFFFF);
    EXPECT_EQ(queuedCount(), 4);

    drawHollowRect(0, 0, 10, 10, 0, 2, (int)0xFFFFFFFF);
    EXPECT_EQ(queuedCount(), 8);
}

TEST_F(Primitives, RectanglesShowTheirColourExactly) {
    drawRect(10, 10, 30, 20, 0, (int)0x336699FF);
    drawHollowRect(60, 60, 70, 70, 0, 2, (int)0xC08040FF);
    frame();
    for (int x : {10, 20, 29}) {
        expectRgb(x, 10, 0x336699, 0);
        expectRgb(x, 19, 0x336699, 0);
    }
    expectRgb(9, 15, 0);
    expectRgb(30, 15, 0);
    expectRgb(20, 9, 0);
    expectRgb(20, 20, 0);
    // The frame covers (58, 58)-(72, 72) without its inside.
    for (int p : {58, 59, 70, 71}) {
        expectRgb(p, 65, 0xC08040, 0);
        expectRgb(65, p, 0xC08040, 0);
    }
    expectRgb(58, 58, 0xC08040, 0);
    expectRgb(65, 65, 0);
    expectRgb(57, 65, 0);
    expectRgb(72, 65, 0);
}

TEST_F(Primitives, CircleAndLineEdgesLieWhereTheyAreDrawn) {
    drawCircle(40, 40, 0, 16, 0.99f, (int)0xFF0000FF);
    drawLine(80, 20, 120, 20, 0, 4, 0.99f, (int)0xFF0000FF);
    frame();
    // Disc of radius 16: solid well inside, empty well outside.
    expectRgb(40, 40, 0xFF0000, 2);
    expectRgb(40 + 13, 40, 0xFF0000, 2);
    expectRgb(40, 40 - 13, 0xFF0000, 2);
    expectRgb(40 + 19, 40, 0, 2);
    expectRgb(40 + 13, 40 + 13, 0, 2);  // 18.4 from the centre
    // Line of half width 4 around y = 20: the gradient reaches the edge
    // halfway out, so the visible line spans 18 .. 22.
    expectRgb(100, 20, 0xFF0000, 2);
    expectRgb(100, 18, 0xFF0000, 2);
    expectRgb(100, 21, 0xFF0000, 2);
    expectRgb(100, 17, 0, 2);
    expectRgb(100, 22, 0, 2);
    // A soft circle fades: the centre is brighter than near the rim.
    drawCircle(40, 100, 0, 16, 0, (int)0xFF0000FF);
    frame();
    if (rdr_caps.supports_fragment_program) {
        EXPECT_GT(red(40, 100), red(40 + 12, 100));
    }
}

}  // namespace
