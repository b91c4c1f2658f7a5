// Nine-slice boxes on a real GL context in every lane: the cells DrawBox,
// DrawBox2 and DrawHBox queue from a skin's markers, the one-time marker
// message and stretched fallback, and corners keeping their colour in pixels.
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextureData.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const int S = RENDER_HARNESS_SIZE;

SpriteListEntry* queued(int n) {
    SpriteBucket& b = tarn_state.sprite_list.sprites[0].bucket[0];
    return n < b.count ? b.items[n].entry : nullptr;
}
int queuedCount() {
    return tarn_state.sprite_list.sprites[0].bucket[0].count;
}

struct Marker {
    int offs;
    u32 color;
};

class TileBox : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
    }
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessPixelCamera();
    }
    void TearDown() override {
        spriteListFinished();
        if (tile) {
            textureMarkersDestroy(tile->layers[0]->markers);
            tile->layers[0]->markers = nullptr;
            delete tile;
        }
        spriteListFinished();
    }
    // A 32 x 32 skin: red where the corner cells lie (texels 0-7 and 24-31 on
    // both axes), green elsewhere; with the given markers on its only tile.
    void makeSkin(std::vector<Marker> horiz, std::vector<Marker> vert) {
        std::vector<u8> px(32 * 32 * 4);
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                bool corner = (x < 8 || x >= 24) && (y < 8 || y >= 24);
                u8* p = &px[(y * 32 + x) * 4];
                p[0] = corner ? 255 : 0, p[1] = corner ? 0 : 255, p[2] = 0, p[3] = 255;
            }
        tile = new TarnTile();
        ASSERT_TRUE(tile->CreateTileFromData(32, 32, px.data(), TextureFormat_RGBA, Filter_Linear, Filter_Linear, 0,
                                             defaultGetShaderFunc));
        TarnTextureMarkers* m = (TarnTextureMarkers*)calloc(1, sizeof(TarnTextureMarkers));
        TarnTexturePerTileMarkerData* pt =
            (TarnTexturePerTileMarkerData*)calloc(1, sizeof(TarnTexturePerTileMarkerData));
        for (const Marker& h : horiz)
            _arrayAdd((void***)&pt->markers_horiz, newMarker(h));
        for (const Marker& v : vert)
            _arrayAdd((void***)&pt->markers_vert, newMarker(v));
        _arrayAdd((void***)&m->per_tile, pt);
        tile->layers[0]->markers = m;
    }
    static TarnTextureMarkerData* newMarker(const Marker& mk) {
        TarnTextureMarkerData* d = (TarnTextureMarkerData*)calloc(1, sizeof(TarnTextureMarkerData));
        d->offs = mk.offs, d->length = 1, d->color = mk.color;
        return d;
    }
    void frame() { renderHarnessDrawQueued(); }
    void expectRgb(int x, int y, u32 rgb) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        EXPECT_NEAR(got[0], (int)(rgb >> 16 & 0xFF), 2) << "at " << x << "," << y;
        EXPECT_NEAR(got[1], (int)(rgb >> 8 & 0xFF), 2) << "at " << x << "," << y;
        EXPECT_NEAR(got[2], (int)(rgb & 0xFF), 2) << "at " << x << "," << y;
    }
    TarnTile* tile = nullptr;
};

const u32 RED = 0xFF0000FF, GREEN = 0x00FF00FF;

TEST_F(TileBox, DrawBoxCellsFromTheSkinsMarkers) {
    makeSkin({{7, RED}, {24, RED}}, {{7, RED}, {24, RED}});
    struct Row {
        float w, h;
        float returned;
        std::vector<float> lefts;  // x of each queued cell's left edge, in queue order
        std::vector<float> tops;
    };
    const Row rows[] = {
        {100, 50, 50, {0, 8, 92, 0, 8, 92, 0, 8, 92}, {0, 0, 0, 8, 8, 8, 42, 42, 42}},
        {100, 10, 16, {0, 8, 92, 0, 8, 92}, {0, 0, 0, 8, 8, 8}},
        {10, 50, 50, {0, 8, 0, 8, 0, 8}, {0, 0, 8, 8, 42, 42}},
    };
    for (const Row& r : rows) {
        EXPECT_FLOAT_EQ(tile->DrawBox(0, 0, 0, r.w, r.h, (int)0xFFFFFFFF, 1), r.returned);
        ASSERT_EQ(queuedCount(), (int)r.lefts.size()) << r.w << "x" << r.h;
        for (int i = 0; i < queuedCount(); i++) {
            EXPECT_FLOAT_EQ(queued(i)->points[0].x, r.lefts[i]) << i;
            EXPECT_FLOAT_EQ(queued(i)->points[0].y, r.tops[i]) << i;
        }
        spriteListFinished();
    }
    // The middle cell of the first row: 84 x 34 with inset texture coordinates.
    tile->DrawBox(0, 0, 0, 100, 50, (int)0xFFFFFFFF, 1);
    SpriteListEntry* mid = queued(4);
    EXPECT_FLOAT_EQ(mid->points[2].x - mid->points[0].x, 84);
    EXPECT_FLOAT_EQ(mid->points[2].y - mid->points[0].y, 34);
    EXPECT_FLOAT_EQ(mid->points[0].u, 8.5f / 32);
    EXPECT_FLOAT_EQ(mid->points[2].u, 23.5f / 32);
}

TEST_F(TileBox, WrongMarkersReportOnceThenDrawTheStretchedFallback) {
    makeSkin({{7, RED}, {20, RED}, {24, RED}}, {{7, RED}, {24, RED}});
    tile->filename = strdup("skin.png");
    CaptureStdout();
    EXPECT_FLOAT_EQ(tile->DrawBox(5, 6, 0, 40, 30, (int)0xFFFFFFFF, 1), 30);
    EXPECT_FLOAT_EQ(tile->DrawBox2(0, 0, 100, 100, 5, 6, 0, 40, 30, (int)0xFFFFFFFF, 1), 30);
    tile->DrawHBox(5, 6, 0, 40, (int)0xFFFFFFFF, 1);
    std::string printed = GetCapturedStdout();
    EXPECT_STREQ(last_error, "DrawBox(skin.png): Expected exactly 2 horizontal and 2 vertical markers ");
    EXPECT_EQ(printed.find("DrawBox2"), std::string::npos) << printed;
    ASSERT_EQ(queuedCount(), 2);  // one stretched quad per box, none for the bar
    for (int i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(queued(i)->points[0].x, 5);
        EXPECT_FLOAT_EQ(queued(i)->points[2].x, 45);
        EXPECT_FLOAT_EQ(queued(i)->points[2].y, 36);
    }
}

TEST_F(TileBox, DrawBox2AndHBoxLayOutTheirCells) {
    // Red cuts at 3, 7, 24, 28 and green content edges at 5, 26 on both axes;
    // the horizontal bar reads one vertical marker, so it gets its own skin.
    makeSkin({{3, RED}, {5, GREEN}, {7, RED}, {24, RED}, {26, GREEN}, {28, RED}},
             {{3, RED}, {5, GREEN}, {7, RED}, {24, RED}, {26, GREEN}, {28, RED}});
    // Content 40..80; box from 38 (two texels out each side) 44 wide; outer 0..128.
    EXPECT_FLOAT_EQ(tile->DrawBox2(0, 0, 128, 128, 40, 40, 0, 40, 40, (int)0xFFFFFFFF, 1), 44);
    ASSERT_EQ(queuedCount(), 25);
    const float lefts[5] = {0, 38, 43, 77, 82};
    for (int c = 0; c < 5; c++)
        EXPECT_FLOAT_EQ(queued(c)->points[0].x, lefts[c]) << c;
    EXPECT_FLOAT_EQ(queued(24)->points[2].x, 128);
    EXPECT_FLOAT_EQ(queued(24)->points[2].y, 128);
    spriteListFinished();
    textureMarkersDestroy(tile->layers[0]->markers);
    tile->layers[0]->markers = nullptr;
    delete tile;
    tile = nullptr;

    makeSkin({{3, RED}, {5, GREEN}, {24, RED}, {26, GREEN}}, {{4, RED}});
    tile->DrawHBox(20, 20, 0, 40, (int)0xFFFFFFFF, 1);
    ASSERT_EQ(queuedCount(), 3);
    // Bar from 20 - 6 = 14, 40 + 6 + (32 - 26) = 52 wide, top 16, 32 high.
    EXPECT_FLOAT_EQ(queued(0)->points[0].x, 14);
    EXPECT_FLOAT_EQ(queued(0)->points[0].y, 16);
    EXPECT_FLOAT_EQ(queued(0)->points[2].y, 48);
    EXPECT_FLOAT_EQ(queued(2)->points[2].x, 66);
    spriteListFinished();
    // Ends wider than the bar: two narrowed cells at full height.
    tile->DrawHBox(20, 20, 0, -8, (int)0xFFFFFFFF, 1);
    ASSERT_EQ(queuedCount(), 2);
    EXPECT_FLOAT_EQ(queued(1)->points[2].y - queued(1)->points[0].y, 32);
    EXPECT_LT(queued(1)->points[2].x - queued(0)->points[0].x, 12.01f);
}

TEST_F(TileBox, CornersKeepTheirColourInPixels) {
    makeSkin({{7, RED}, {24, RED}}, {{7, RED}, {24, RED}});
    tile->DrawBox(10, 10, 0, 100, 60, (int)0xFFFFFFFF, 1);
    frame();
    for (int p : {11, 16})
        expectRgb(p, p, 0xFF0000);
    expectRgb(108, 68, 0xFF0000);
    expectRgb(11, 68, 0xFF0000);
    expectRgb(108, 11, 0xFF0000);
    expectRgb(60, 40, 0x00FF00);
    expectRgb(60, 12, 0x00FF00);
    expectRgb(12, 40, 0x00FF00);
    expectRgb(9, 40, 0);
    expectRgb(110, 40, 0);
}

}  // namespace
