// Tiles on a real GL context in every lane: frame geometry and the entries a
// draw queues, extra layers found by name, and sheets drawn as pixels at
// several scales without bleeding from neighbouring frames.
#include "TarnGraphics.h"
#include "TarnImageHandler.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "TarnTile.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int S = RENDER_HARNESS_SIZE;

// The n-th entry queued into pass, in queue order (bucket 0).
SpriteListEntry* queued(int pass, int n) {
    SpriteBucket& b = tarn_state.sprite_list.sprites[pass].bucket[0];
    return n < b.count ? b.items[n].entry : nullptr;
}
int queuedCount(int pass) {
    return tarn_state.sprite_list.sprites[pass].bucket[0].count;
}
float keySort(u64 key) {
    return (float)((key >> 16) & 0xFFFFFF) / 256.0f - 32768.0f;
}
u16 keyOrder(u64 key) {
    return (u16)(key & 0xFFFF);
}
// A queued colour back as 0xRRGGBBAA.
u32 queuedColor(const SpritePoint& p) {
    return __builtin_bswap32(p.color);
}

// Writes a w x h RGBA PNG of one colour (0xRRGGBBAA).
void writeSolidPng(const std::string& path, int w, int h, u32 color) {
    std::vector<u8> px(w * h * 4);
    for (int i = 0; i < w * h; i++)
        for (int c = 0; c < 4; c++)
            px[i * 4 + c] = (u8)(color >> (24 - 8 * c));
    TarnImage image = {px.data(), {w, h}, 4, TextureFormat_RGBA};
    ASSERT_TRUE(pngWrite(path.c_str(), &image));
}

class Tile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
    }
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessPixelCamera();
    }
    void TearDown() override { spriteListFinished(); }
    void frame() { renderHarnessDrawQueued(); }
    void expectRgb(int x, int y, u32 rgb, int tolerance = 2) {
        u8 got[3];
        renderHarnessRgbAt(x, y, got);
        EXPECT_NEAR(got[0], (int)(rgb >> 16 & 0xFF), tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got[1], (int)(rgb >> 8 & 0xFF), tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(got[2], (int)(rgb & 0xFF), tolerance) << "at " << x << "," << y;
    }
    // A 16 x 16 sheet of four solid 8 x 8 frames: red, green, blue, white.
    static std::vector<u8> sheetPixels(u32 first = 0xFF0000FF) {
        u32 colors[4] = {first, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
        std::vector<u8> px(16 * 16 * 4);
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++)
                for (int c = 0; c < 4; c++)
                    px[(y * 16 + x) * 4 + c] = (u8)(colors[(y / 8) * 2 + x / 8] >> (24 - 8 * c));
        return px;
    }
    static TarnTile* sheet(u32 first = 0xFF0000FF) {
        std::vector<u8> px = sheetPixels(first);
        TarnTile* t = new TarnTile();
        EXPECT_TRUE(t->CreateTileFromData(16, 16, px.data(), TextureFormat_RGBA, Filter_Linear, Filter_Linear, 0,
                                          defaultGetShaderFunc));
        t->SetTileDims(8, 8);
        return t;
    }
};

// A texture record without GPU storage, sized by hand.
struct FakeTexture {
    TarnTexture* tex;
    explicit FakeTexture(int w, int h, int aw, int ah, bool flipped = false) {
        TarnTextures::no_load_textures = true;
        tex = new TarnTexture();
        TarnTextures::no_load_textures = false;
        tex->width = w, tex->height = h, tex->alloc_width = aw, tex->alloc_height = ah, tex->flipped = flipped;
    }
    ~FakeTexture() { delete tex; }
};

TEST_F(Tile, GeometryFromSizesAndDrawnScale) {
    struct Row {
        const char* what;
        int w, h, aw, ah, tw, th;
        bool flipped, exact;
        int frame;
        float draw_w;
        int per_row, total, fx, fy;
        float u0, v0, u1, v1;
    };
    const Row rows[] = {
        {"frame origin", 64, 64, 64, 64, 16, 16, false, false, 5, 16, 4, 16, 16, 16, 16.5f / 64, 16.5f / 64, 31.5f / 64,
         31.5f / 64},
        {"np2 off: 100 on 128", 100, 100, 128, 128, 50, 50, false, false, 0, 50, 2, 5, 0, 0, 0.5f / 128, 0.5f / 128,
         49.5f / 128, 49.5f / 128},
        {"rows of the image, not of the padding: 96 on 128", 96, 96, 128, 128, 32, 32, false, false, 3, 32, 3, 12, 0,
         32, 0.5f / 128, 32.5f / 128, 31.5f / 128, 63.5f / 128},
        {"half size insets 1.5", 64, 64, 64, 64, 16, 16, false, false, 0, 8, 4, 16, 0, 0, 1.5f / 64, 1.5f / 64,
         14.5f / 64, 14.5f / 64},
        {"exact uvs", 64, 64, 64, 64, 16, 16, false, true, 1, 8, 4, 16, 16, 0, 16.f / 64, 0, 32.f / 64, 16.f / 64},
        {"flipped capture swaps v", 64, 64, 64, 64, 16, 16, true, false, 0, 16, 4, 16, 0, 0, 0.5f / 64, 15.5f / 64,
         15.5f / 64, 0.5f / 64},
    };
    for (const Row& r : rows) {
        FakeTexture fake(r.w, r.h, r.aw, r.ah, r.flipped);
        TarnTexture** list = nullptr;
        _arrayAdd((void***)&list, fake.tex);
        TarnTileCreateOptions o;
        o.tile_width = r.tw, o.tile_height = r.th, o.exact_uvs = r.exact;
        TarnTile tile;
        tile.CreateTileFromTextures(list, &o);
        _arrayDestroy((void***)&list);
        EXPECT_EQ(tile.tiles_per_row, r.per_row) << r.what;
        EXPECT_EQ(tile.GetNumTiles(), r.total) << r.what;
        const TarnFrameRect* fr = tile.GetFrameRect(r.frame);
        EXPECT_EQ(fr->x, r.fx) << r.what;
        EXPECT_EQ(fr->y, r.fy) << r.what;
        float uv[2][2];
        tile.GetUVs(uv, r.frame, r.draw_w, r.draw_w);
        EXPECT_FLOAT_EQ(uv[0][0], r.u0) << r.what;
        EXPECT_FLOAT_EQ(uv[0][1], r.v0) << r.what;
        EXPECT_FLOAT_EQ(uv[1][0], r.u1) << r.what;
        EXPECT_FLOAT_EQ(uv[1][1], r.v1) << r.what;
        spriteListFinished();  // frees the deferred layer list
    }
}

TEST_F(Tile, QueuedEntriesCarrySortOrderColourAndPassShaders) {
    TarnTile* t = sheet();
    t->DrawStretchedColor(10, 20, 0, 30, 40, 0, 0x11223344, -1e20f);
    ASSERT_EQ(queuedCount(0), 1);
    SpriteListEntry* e = queued(0, 0);
    EXPECT_FLOAT_EQ(keySort(e->key), 60);
    EXPECT_EQ(keyOrder(e->key), 40);
    EXPECT_EQ(e->state.textures, t->layers);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(queuedColor(e->points[i]), 0x11223344u);
    EXPECT_FLOAT_EQ(e->points[0].x, 10);
    EXPECT_FLOAT_EQ(e->points[2].x, 40);
    EXPECT_FLOAT_EQ(e->points[2].y, 60);

    t->DrawStretched(0, 0, 0, 8, 8, 0, 0x80, 5);
    e = queued(0, 1);
    EXPECT_FLOAT_EQ(keySort(e->key), 5);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(queuedColor(e->points[i]), 0xFFFFFF80u);

    // A two-pass shader choice queues one sprite into each pass.
    std::vector<int> passes;
    t->get_shader = [&](TarnTile*, int pass, int* count) -> TarnShader* {
        passes.push_back(pass);
        *count = 2;
        return pass == 1 ? SpriteShader : nullptr;
    };
    t->Draw(0, 0, 0, 3);
    EXPECT_EQ(passes, (std::vector<int>{0, 1}));
    EXPECT_EQ(queuedCount(0), 3);
    ASSERT_EQ(queuedCount(1), 1);
    EXPECT_EQ(queued(1, 0)->state.shader, SpriteShader);
    delete t;

    TarnTile empty;
    empty.DrawStretchedColor(0, 0, 0, 1, 1, 0, 0xFFFFFFFF, 0);
    EXPECT_EQ(queuedCount(0), 3);
}

TEST_F(Tile, SolidFramesDoNotBleedAtAnyScale) {
    TarnTile* t = sheet();
    struct Row {
        float x, y, size;
        int frame;
        u32 rgb;
    };
    const Row rows[] = {{4, 4, 8, 0, 0xFF0000},
                        {20, 4, 24, 1, 0x00FF00},
                        {50, 4, 4, 2, 0x0000FF},
                        {60, 40, 24, 3, 0xFFFFFF},
                        {4, 40, 4, 0, 0xFF0000}};
    for (const Row& r : rows)
        t->DrawStretchedColor(r.x, r.y, 0, r.size, r.size, r.frame, 0xFFFFFFFF, 0);
    frame();
    for (const Row& r : rows) {
        int x0 = (int)r.x, y0 = (int)r.y, n = (int)r.size;
        for (int i = 0; i < n; i++) {
            expectRgb(x0 + i, y0, r.rgb);
            expectRgb(x0 + i, y0 + n - 1, r.rgb);
            expectRgb(x0, y0 + i, r.rgb);
            expectRgb(x0 + n - 1, y0 + i, r.rgb);
        }
        expectRgb(x0 - 1, y0 + n / 2, 0);
        expectRgb(x0 + n, y0 + n / 2, 0);
    }
    delete t;
}

TEST_F(Tile, DestroyedOrRecreatedTileStillDrawsItsQueuedSprites) {
    TarnTile* t = sheet();
    t->DrawStretchedColor(0, 0, 0, 8, 8, 0, 0xFFFFFFFF, 0);
    std::vector<u8> px = sheetPixels(0xFFFF00FF);
    ASSERT_TRUE(t->CreateTileFromData(16, 16, px.data(), TextureFormat_RGBA, Filter_Linear, Filter_Linear, 0,
                                      defaultGetShaderFunc));
    t->SetTileDims(8, 8);
    t->DrawStretchedColor(20, 0, 0, 8, 8, 0, 0xFFFFFFFF, 0);
    TarnTile* u = sheet();
    u->DrawStretchedColor(40, 0, 0, 8, 8, 1, 0xFFFFFFFF, 0);
    delete u;
    frame();
    expectRgb(4, 4, 0xFF0000);   // the first texture, freed only now
    expectRgb(24, 4, 0xFFFF00);  // the re-created one
    expectRgb(44, 4, 0x00FF00);  // the destroyed tile's sprite
    delete t;
}

TEST_F(Tile, LoadsExtraLayersByNameAndRefusesBadNames) {
    TempDir dir;
    writeSolidPng(dir.file("ui.PNG"), 8, 8, 0xFF0000FF);
    writeSolidPng(dir.file("ui_1.png"), 8, 8, 0x00FF00FF);
    writeSolidPng(dir.file("ui_2.PNG"), 8, 8, 0x0000FFFF);
    writeSolidPng(dir.file("odd%s%n.png"), 8, 8, 0x0000FFFF);
    writeSolidPng(dir.file("odd%s%n_1.png"), 8, 8, 0x0000FFFF);
    writeSolidPng(dir.file("noext"), 8, 8, 0x0000FFFF);
    TarnTileCreateOptions o;
    o.num_layers = 4;
    TarnTile* t = TarnTile::CreateAndReturnTileEx(dir.file("ui.PNG").c_str(), &o);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetNumLayers(), 3);  // ui_3 is missing
    EXPECT_EQ(t->GetTileWidth(), 8);
    EXPECT_STREQ(t->filename, dir.file("ui.PNG").c_str());
    delete t;

    o.num_layers = 2;
    t = TarnTile::CreateAndReturnTileEx(dir.file("odd%s%n.png").c_str(), &o);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetNumLayers(), 2);
    delete t;

    EXPECT_EQ(TarnTile::CreateAndReturnTileEx(dir.file("noext").c_str(), &o), nullptr);
    EXPECT_EQ(TarnTile::CreateAndReturnTileEx(dir.file("missing.png").c_str(), nullptr), nullptr);
    o.num_layers = 1;
    o.tile_width = 0;
    EXPECT_EQ(TarnTile::CreateAndReturnTileEx(dir.file("ui.PNG").c_str(), &o), nullptr);
}

}  // namespace
