// Image sets: mip chains against a reference computed here, colour bleeding,
// marker borders and their refusals, the size limit, option files, and the
// bin cache (a cycle, a damaged entry rebuilt, damaged payloads refused).
#include "TarnTextureData.h"

#include "TarnOptions.h"
#include "TarnRenderer.h"
#include "TarnTextures.h"
#include "libUtil/fileTestSupport.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<u8> Bytes;

TarnImage* makeImage(int w, int h, TarnTextureFormat format, const Bytes& pixels) {
    TarnImage* image = tarnImageCreate(w, h, format);
    memcpy(image->data, pixels.data(), pixels.size());
    return image;
}

Bytes patterned(int n, int seed) {
    Bytes b(n);
    for (int i = 0; i < n; i++)
        b[i] = (u8)((i * 53 + seed * 31 + (i * i) % 17) & 0xFF);
    return b;
}

// Reference Mitchell-Netravali weight (B = C = 1/3) in double precision.
double refWeight(double d) {
    d = fabs(d);
    if (d < 1)
        return 7.0 / 6 * d * d * d - 2 * d * d + 8.0 / 9;
    if (d < 2)
        return -7.0 / 18 * d * d * d + 2 * d * d - 10.0 / 3 * d + 16.0 / 9;
    return 0;
}

// The next mip level of src: 2 x 2 average for even sizes, box over the
// halving sides for box-only names or a side of 1 with the other even, else
// bicubic.
Bytes refLevel(const u8* src, int w, int h, int bpp, bool box_only) {
    int w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1);
    Bytes out((size_t)w2 * h2 * bpp);
    bool box = (w % 2 == 0 && h % 2 == 0) || box_only || (w == 1 && h % 2 == 0) || (h == 1 && w % 2 == 0);
    for (int y = 0; y < h2; y++) {
        for (int x = 0; x < w2; x++) {
            for (int c = 0; c < bpp; c++) {
                double v;
                if (box) {
                    int bw = w > 1 ? 2 : 1, bh = h > 1 ? 2 : 1, sum = 0;
                    for (int by = 0; by < bh; by++)
                        for (int bx = 0; bx < bw; bx++)
                            sum += src[((2 * y + by) * w + 2 * x + bx) * bpp + c];
                    v = (sum + bw * bh / 2) / (bw * bh);
                } else {
                    double sx = (double)x / w2 * w + (w * 0.5 / w2 - 0.5);
                    double sy = (double)y / h2 * h + (h * 0.5 / h2 - 0.5);
                    int i = (int)floor(sx), j = (int)floor(sy);
                    double acc = 0;
                    for (int r = -1; r <= 2; r++) {
                        int row = std::min(std::max(j + r, 0), h - 1);
                        for (int k = -1; k <= 2; k++) {
                            int col = std::min(std::max(i + k, 0), w - 1);
                            acc += refWeight(sx - (i + k)) * refWeight(sy - (j + r)) * src[(row * w + col) * bpp + c] /
                                   255.0;
                        }
                    }
                    v = std::min(std::max(acc * 255, 0.0), 255.0);
                }
                out[((size_t)y * w2 + x) * bpp + c] = (u8)v;
            }
        }
    }
    return out;
}

struct MipCase {
    const char* name;
    int w, h;
    TarnTextureFormat format;
    int levels, total_height;
    int tolerance;  // bicubic in single precision may differ by one level
};

TEST(ImageSet, MipChainsMatchTheReference) {
    MipCase cases[] = {
        {"even.png", 4, 4, TextureFormat_RGBA, 3, 6, 0},
        {"odd.png", 3, 3, TextureFormat_RGBA, 2, 4, 1},
        {"odd_2.png", 3, 3, TextureFormat_RGBA, 2, 4, 0},
        {"dir.x/ODD_2.PNG", 3, 3, TextureFormat_RGB, 2, 4, 0},
        {"column.png", 1, 4, TextureFormat_OneChannel, 3, 7, 0},
        {"mixed.png", 5, 3, TextureFormat_RGB, 3, 4, 1},
        {"wide.png", 256, 64, TextureFormat_OneChannel, 9, 64 + (5463 + 255) / 256, 0},
    };
    for (const MipCase& c : cases) {
        SCOPED_TRACE(c.name);
        int bpp = bytesFromFormat(c.format);
        Bytes base = patterned(c.w * c.h * bpp, c.w);
        TarnImage* image = makeImage(c.w, c.h, c.format, base);
        TarnTextureSet* set = getImageSet(c.name, image, true, true);
        ASSERT_NE(image->data, nullptr);  // copied, not taken
        EXPECT_EQ(set->num_levels, c.levels);
        EXPECT_EQ(set->total_height, c.total_height);
        EXPECT_EQ(set->format, c.format);
        EXPECT_EQ(Bytes(set->data, set->data + base.size()), base);
        bool box_only = strstr(c.name, "_2") != nullptr;
        const u8* level = set->data;
        int w = c.w, h = c.h;
        for (int i = 1; i < set->num_levels; i++) {
            Bytes expected = refLevel(level, w, h, bpp, box_only);
            level += (size_t)w * h * bpp;
            w = std::max(w / 2, 1);
            h = std::max(h / 2, 1);
            for (size_t k = 0; k < expected.size(); k++) {
                ASSERT_NEAR(level[k], expected[k], c.tolerance) << "level " << i << " byte " << k;
            }
        }
        textureSetDestroy(set);
        EXPECT_EQ(set, nullptr);
        tarnImageFree(image);
    }
}

TEST(ImageSet, WithoutMipsTheSetTakesThePixelsOver) {
    TarnImage* image = makeImage(2, 1, TextureFormat_RGB, {1, 2, 3, 4, 5, 6});
    u8* pixels = image->data;
    TarnTextureSet* set = getImageSet("FROM_DATA", image, false, false);
    EXPECT_EQ(set->data, pixels);
    EXPECT_EQ(image->data, nullptr);
    EXPECT_EQ(set->num_levels, 1);
    EXPECT_EQ(set->total_height, 1);
    textureSetDestroy(set);
    tarnImageFree(image);
}

TEST(ImageSet, TransparentTexelsTakeTheirOpaqueNeighboursColour) {
    // Row 0: red, clear, blue; row 1 clear; row 2 clear, clear, green.
    const u8 R[4] = {255, 0, 0, 255}, B[4] = {0, 0, 255, 255}, G[4] = {0, 200, 0, 255}, C[4] = {9, 9, 9, 0};
    const u8* grid[9] = {R, C, B, C, C, C, C, C, G};
    Bytes pixels;
    for (const u8* p : grid)
        pixels.insert(pixels.end(), p, p + 4);
    TarnImage* image = makeImage(3, 3, TextureFormat_RGBA, pixels);
    TarnTextureSet* set = textureDataFromImage("bleed.png", image, false, false, false, 0, 0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(image, nullptr);
    struct {
        int x, y;
        Bytes rgba;
    } rows[] = {
        {1, 0, {127, 0, 127, 0}},  // between red and blue
        {0, 1, {255, 0, 0, 0}},    // below red only (its other neighbours are clear)
        {1, 1, {0, 0, 0, 0}},      // no opaque neighbour
        {2, 1, {0, 100, 127, 0}},  // blue above, green below
        {0, 0, {255, 0, 0, 255}},  // opaque texels keep their colour
    };
    for (const auto& r : rows) {
        const u8* p = set->data + (r.y * 3 + r.x) * 4;
        EXPECT_EQ(Bytes(p, p + 4), r.rgba) << r.x << "," << r.y;
    }
    textureSetDestroy(set);
}

// An 18 x 9 image of two 9 x 9 tiles. Tile 0: corner marker, a run of three
// on the top border right after the corner, one more of another colour, a
// vertical run of two. Tile 1: no marker (black and transparent borders only).
Bytes markerFixture() {
    Bytes px(18 * 9 * 4, 0);
    auto set = [&](int x, int y, u32 rgba) {
        for (int c = 0; c < 4; c++)
            px[(y * 18 + x) * 4 + c] = (u8)(rgba >> (24 - 8 * c));
    };
    for (int y = 0; y < 9; y++)
        for (int x = 0; x < 18; x++)
            set(x, y, 0x10000000u | (u32)(x << 16) | (u32)(y << 8) | 0xFF);
    for (int x = 0; x < 18; x++)
        set(x, 0, x < 9 ? 0 : 0x000000FF);
    for (int y = 0; y < 9; y++) {
        set(0, y, 0);
        set(9, y, 0x000000FF);
    }
    set(0, 0, 0xFF0000FF);
    for (int x = 1; x <= 3; x++)
        set(x, 0, 0x00FF00FF);
    set(6, 0, 0x0000FFFF);
    set(0, 4, 0x123456FF);
    set(0, 5, 0x123456FF);
    return px;
}

TEST(ImageSet, MarkerBordersAreReadAndStripped) {
    TarnImage* image = makeImage(18, 9, TextureFormat_RGBA, markerFixture());
    TarnTextureSet* set = textureDataFromImage("tiles.png", image, false, false, true, 9, 9);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->base_size[0], 16);
    EXPECT_EQ(set->base_size[1], 8);
    // Content texel (0, 0) of tile 1 came from image pixel (10, 1).
    const u8* p = set->data + 8 * 4;
    EXPECT_EQ(Bytes(p, p + 4), Bytes({0x10, 10, 1, 0xFF}));
    ASSERT_NE(set->markers, nullptr);
    TarnTexturePerTileMarkerData** tiles = set->markers->per_tile;
    ASSERT_EQ(_arrayGetSize(&tiles), 1);
    EXPECT_EQ(tiles[0]->marker_corner, 0xFF0000FFu);
    ASSERT_EQ(_arrayGetSize(&tiles[0]->markers_horiz), 2);
    TarnTextureMarkerData* run = tiles[0]->markers_horiz[0];
    EXPECT_EQ(run->offs, 0);
    EXPECT_EQ(run->length, 3);
    EXPECT_EQ(run->color, 0x00FF00FFu);
    EXPECT_EQ(tiles[0]->markers_horiz[1]->offs, 5);
    ASSERT_EQ(_arrayGetSize(&tiles[0]->markers_vert), 1);
    EXPECT_EQ(tiles[0]->markers_vert[0]->offs, 3);
    EXPECT_EQ(tiles[0]->markers_vert[0]->length, 2);
    textureSetDestroy(set);
}

TEST(ImageSet, MarkerGridsThatDoNotFitAreRefused) {
    struct {
        const char* what;
        TarnTextureFormat format;
        int tile_w, tile_h;
    } rows[] = {
        {"tile width 0", TextureFormat_RGBA, 0, 9},
        {"width not a multiple", TextureFormat_RGBA, 5, 9},
        {"height not a multiple", TextureFormat_RGBA, 9, 4},
        {"RGB pixels", TextureFormat_RGB, 9, 9},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        int bpp = bytesFromFormat(r.format);
        TarnImage* image = makeImage(18, 9, r.format, patterned(18 * 9 * bpp, 1));
        testing::internal::CaptureStdout();
        TarnTextureSet* set = textureDataFromImage("bad.png", image, true, false, true, r.tile_w, r.tile_h);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(set, nullptr);
        ASSERT_NE(image, nullptr);  // still the caller's
        EXPECT_EQ(image->size[0], 18);
        EXPECT_NE(out.find("bad.png: marker tiles"), std::string::npos) << out;
        tarnImageFree(image);
    }
}

TEST(ImageSet, SizesAbove1024NeedOversizedAndTheRendererMaximum) {
    int saved = rdr_caps.max_texture_size;
    rdr_caps.max_texture_size = 4096;
    struct {
        int w, h;
        bool oversized, accepted;
    } rows[] = {{2048, 512, false, false}, {2048, 512, true, true}, {8192, 4, true, false}, {1024, 1024, false, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " oversized " << r.oversized);
        TarnImage* image = tarnImageCreate(r.w, r.h, TextureFormat_OneChannel);
        memset(image->data, 7, (size_t)r.w * r.h);
        testing::internal::CaptureStdout();
        TarnTextureSet* set = textureDataFromImage("big.png", image, false, r.oversized, false, 0, 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(set != nullptr, r.accepted);
        if (!r.accepted) {
            EXPECT_NE(out.find("big.png: texture size exceeds 1024x1024 - not allowed"), std::string::npos) << out;
        }
        textureSetDestroy(set);
        tarnImageFree(image);
    }
    rdr_caps.max_texture_size = saved;
}

// Image files in a temporary working folder, with the option switches reset.
class ImageSetFiles : public TempFolderTest {
protected:
    void TearDown() override {
        g_texture_binning = 0;
        g_texopts = 0;
        TempFolderTest::TearDown();
    }
    static void putPng(const std::string& rel, int w, int h, TarnTextureFormat format, const Bytes& pixels) {
        TarnImage* image = makeImage(w, h, format, pixels);
        makeDirsForFile(rel.c_str());
        ASSERT_TRUE(pngWrite(rel.c_str(), image));
        tarnImageFree(image);
    }
    static Bytes setBytes(const TarnTextureSet* set) {
        return Bytes(set->data,
                     set->data + (size_t)set->base_size[0] * set->total_height * bytesFromFormat(set->format));
    }
};

TEST_F(ImageSetFiles, OptionFileOverridesTheLoadingOptions) {
    putPng("img/a.png", 4, 2, TextureFormat_RGBA, patterned(32, 3));
    TarnTextureLoadOptions options;  // linear: no mips asked for
    g_texopts = 1;
    TarnTextureSet* set = getImageSetFromFile("img/a.png", options);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->num_levels, 3);  // no option file: mips on
    EXPECT_EQ(set->format, TextureFormat_RGBA);
    textureSetDestroy(set);

    put("img/a.png.texopt", "nomip 1\nalpha 1\n");
    set = getImageSetFromFile("img/a.png", options);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->num_levels, 1);
    EXPECT_EQ(set->format, TextureFormat_OneChannel);
    textureSetDestroy(set);
}

TEST_F(ImageSetFiles, BinCacheCycleRebuildsADamagedEntry) {
    Bytes pixels = patterned(6 * 3 * 4, 5);
    pixels[3] = 0;  // one clear texel, so bleeding shows in the cached form
    putPng("img/b.png", 6, 3, TextureFormat_RGBA, pixels);
    TarnTextureLoadOptions options;
    options.min_filter = Filter_AutogenMipmap;
    TarnTextureSet* plain = getImageSetFromFile("img/b.png", options);
    ASSERT_NE(plain, nullptr);

    g_texture_binning = 1;
    for (int pass = 0; pass < 3; pass++) {
        SCOPED_TRACE(pass);
        if (pass == 2) {
            // Damage the cached PNG: the entry must be built again from the image.
            std::string bin = get("bin/b.png.bin");
            ASSERT_GT(bin.size(), 40u);
            bin[bin.size() - 20] ^= 0x5A;
            bin.resize(bin.size() - 8);
            put("bin/b.png.bin", bin);
        }
        TarnTextureSet* cached = getImageSetFromFile("img/b.png", options);
        ASSERT_NE(cached, nullptr);
        EXPECT_EQ(cached->num_levels, 3);
        EXPECT_EQ(cached->total_height, plain->total_height);
        EXPECT_EQ(setBytes(cached), setBytes(plain));
        textureSetDestroy(cached);
        EXPECT_NE(get("bin/b.png.bin"), "<missing>");
    }
    TarnTextureSet* healed = texBinPayloadRead(nullptr, 0);
    EXPECT_EQ(healed, nullptr);
    textureSetDestroy(plain);
}

TEST_F(ImageSetFiles, BinCacheLoadsMarkerImagesUncached) {
    putPng("img/m.png", 18, 9, TextureFormat_RGBA, markerFixture());
    g_texture_binning = 1;
    TarnTextureLoadOptions options;
    options.load_markers = true;
    options.tile_width = 9;
    options.tile_height = 9;
    TarnTextureSet* set = getImageSetFromFile("img/m.png", options);
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set->markers, nullptr);
    EXPECT_EQ(set->base_size[0], 16);
    EXPECT_EQ(get("bin/m.png.bin"), "<missing>");
    textureSetDestroy(set);
}

TEST(ImageSetPayload, DamagedPayloadsAreRefused) {
    TarnImage* image = makeImage(4, 2, TextureFormat_RGB, patterned(24, 2));
    TarnTextureSet* set = getImageSet("p.png", image, true, true);
    tarnImageFree(image);
    u8* payload;
    int size;
    ASSERT_TRUE(texBinPayloadWrite(set, payload, size));
    Bytes good(payload, payload + size);
    free(payload);
    TarnTextureSet* back = texBinPayloadRead(good.data(), (int)good.size());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Bytes(back->data, back->data + 4 * set->total_height * 3),
              Bytes(set->data, set->data + 4 * set->total_height * 3));
    textureSetDestroy(back);

    struct {
        const char* what;
        int offset;  // header byte to change, or -1 to cut the payload
        u8 value;
    } rows[] = {{"cut short", -1, 0},   {"width", 0, 5},        {"height", 4, 9},
                {"total height", 8, 2}, {"level count", 12, 2}, {"format", 16, 1},
                {"PNG size", 24, 3},    {"PNG body", 40, 0xEE}, {"format word beyond every format value", 19, 0x40}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes bad = good;
        if (r.offset < 0) {
            bad.resize(bad.size() - 5);
        } else {
            bad[r.offset] = r.value;
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(texBinPayloadRead(bad.data(), (int)bad.size()), nullptr);
        testing::internal::GetCapturedStderr();
    }
    textureSetDestroy(set);
}

}  // namespace
