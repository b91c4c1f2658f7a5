// The sprite list without GL: keys and draw order, the pools, clipping and
// the clip stack.
#include "TarnSpriteList.h"
#include "TarnRenderer.h"
#include "TarnState.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A pixel camera: camera units are window pixels, offset by (ox, oy), zoomed.
TarnCamera2D pixelCamera(float ox = 0, float oy = 0, float zoom = 1) {
    TarnCamera2D c = {};
    c.x0 = c.applied_x0 = ox;
    c.y0 = c.applied_y0 = oy;
    c.x1 = c.applied_x1 = ox + 128 / zoom;
    c.y1 = c.applied_y1 = oy + 128 / zoom;
    c.scale_x = c.scale_y = zoom;
    return c;
}

class SpriteList : public ::testing::Test {
protected:
    void SetUp() override {
        tarnStateInit();
        tarn_state.camera_2d = pixelCamera();
        rdr_caps.supports_fragment_program = 0;
    }
    void TearDown() override {
        spriteListFinished();
        while (tarn_state.sprite_list.clipper_stack_size)
            spriteListClipperPop();
    }
    // Queues a 4-point quad (x, y, w, h) whose colour's red byte tags it.
    void quad(float z, float sort, u16 order, u8 tag, float x = 0, float y = 0, float w = 1, float h = 1) {
        SpritePoint p[4] = {{x, y, 0, 0, 0xff0000ffu | (u32)tag << 16},
                            {x + w, y, 1, 0, 0x00ff00ffu | (u32)tag << 16},
                            {x + w, y + h, 1, 1, 0x0000ffffu | (u32)tag << 16},
                            {x, y + h, 0, 1, 0xffffffffu}};
        p[0].color = (u32)tag << 24 | 0xff;
        spriteListQueue(nullptr, z, sort, order, nullptr, 4, p, 0, nullptr);
    }
    std::vector<int> drawOrder() {
        std::vector<int> tags;
        SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
        for (int i = 0; i < _arrayGetSize(&sorted); i++)
            tags.push_back(sorted[i]->effect ? -1 : (int)(sorted[i]->points[0].color & 0xff));  // R after the swap
        return tags;
    }
};

TEST(SpriteListKey, FieldsAtTheirBoundaries) {
    struct Row {
        float z, sort;
        u16 order;
        u64 key;
    } rows[] = {
        {0, 0, 0, 0x800000ull << 16},
        {1.0f, 0, 7, (0x3f8000ull << 40) | (0x800000ull << 16) | 7},
        {0, -32768, 0, 0},
        {0, 32768, 0, 0},  // wraps through the mask onto -32768
        {0, 1.0f / 256, 0, 0x800001ull << 16},
        {0, 1e30f, 0, 0xffffffull << 16},  // clamped to the int range, then masked
        {0, -1e30f, 0, 0},
        {0, NAN, 0, 0},
        {-1.0f, 0, 0, (0xbf8000ull << 40) | (0x800000ull << 16)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(spriteListKey(row.z, row.sort, row.order), row.key) << row.z << " " << row.sort;
}

TEST(SpriteListPools, CapacityClasses) {
    int rows[][2] = {{-1, 1}, {0, 1}, {1, 0}, {4, 0}, {5, 1}, {16, 1}, {17, 2}, {64, 2}, {65, 3}, {256, 3}};
    for (auto& row : rows)
        EXPECT_EQ(spriteListPoolIndex(row[0]), row[1]) << row[0];
}

TEST_F(SpriteList, DrawOrderByZThenSortThenOrderWithStableTies) {
    quad(2, 0, 0, 1);
    quad(1, 5, 0, 2);
    quad(1, -5, 0, 3);
    quad(1, -5, 9, 4);
    quad(1, -5, 2, 5);
    quad(-1, 0, 0, 6);  // negative z sorts after every non-negative z
    quad(1, -5, 2, 7);  // equal key: after 5, in queue order
    spriteListQueueEffect(
        1, 0, [](void*) {}, nullptr);  // sort field of sort 0
    spriteListSort();
    EXPECT_EQ(drawOrder(), (std::vector<int>{3, 5, 7, 4, -1, 2, 1, 6}));
}

TEST_F(SpriteList, MergeOfPresortBucketsGivesTiesToTheLowerSlot) {
    quad(3, 0, 0, 1);
    tarn_state.sprite_list.sprite_presort_bucket = 5;
    quad(1, 0, 0, 2);
    quad(3, 0, 0, 3);
    tarn_state.sprite_list.sprite_presort_bucket = 2;
    quad(2, 0, 0, 4);
    quad(3, 0, 0, 5);
    tarn_state.sprite_list.sprite_presort_bucket = 0;
    spriteListSort();
    // Buckets 0, 2 and 5 all hold z 3; compaction moves bucket 5 to slot 1, and
    // when slot 0 runs out, slot 2 takes its place and wins the next tie.
    EXPECT_EQ(drawOrder(), (std::vector<int>{2, 4, 1, 5, 3}));
}

TEST_F(SpriteList, EmptySortAndRepeatedSort) {
    spriteListSort();
    EXPECT_EQ(_arrayGetSize(&tarn_state.sprite_list.sprites[0].sorted), 0);
    quad(1, 0, 0, 1);
    spriteListSort();
    spriteListSort();  // nothing queued since: no-op
    EXPECT_EQ(drawOrder(), (std::vector<int>{1}));
}

TEST_F(SpriteList, QueueTransformsToWindowPixelsAndSwapsColour) {
    tarn_state.camera_2d = pixelCamera(10, 20, 2);
    SpritePoint p[3] = {{11, 21, 0.5f, 0.25f, 0x11223344}, {12, 22, 0, 0, 0}, {13, 23, 0, 0, 0}};
    spriteListQueue(nullptr, 0, 0, 0, nullptr, 3, p, 1, nullptr);
    SpriteListEntry* e = tarn_state.sprite_list.sprites[1].bucket[0].items[0].entry;
    EXPECT_EQ(e->points[0].x, 2);
    EXPECT_EQ(e->points[2].y, 6);
    const u8* bytes = (const u8*)&e->points[0].color;
    EXPECT_EQ(bytes[0], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    EXPECT_EQ(e->state.shader, nullptr);  // no fragment programs: always none
}

TEST_F(SpriteList, EntriesReturnToTheirPoolsAndAreReused) {
    // Frame 1 warms up; frames 2 and 3 must use exactly the same entries.
    std::vector<SpriteListEntry*> frames[3];
    for (auto& frame : frames) {
        for (int i = 0; i < 200; i++)
            quad((float)(i % 7), 0, (u16)i, 1);
        spriteListSort();
        quad(0, 0, 0, 2);  // queued after the sort: still recycled
        quad(0, 0, 0, 3);
        spriteListPop(0);
        for (SpriteListEntry** e = tarn_state.sprite_list.sprites[0].sorted;
             e && e < tarn_state.sprite_list.sprites[0].sorted + 200; e++)
            frame.push_back(*e);
        std::sort(frame.begin(), frame.end());
        spriteListFinished();
        EXPECT_EQ(_arrayGetSize(&tarn_state.sprite_list.sprite_pools[0]), 202);
    }
    EXPECT_EQ(frames[1], frames[2]);
}

TEST_F(SpriteList, ClipTable) {
    struct Row {
        float x, y, w, h;  // quad
        bool kept;
        float x0, y0, u0, x2, y2, v2;  // corrected corners 0 and 2
    } rows[] = {
        {20, 20, 10, 10, true, 20, 20, 0, 30, 30, 1},     // inside
        {0, 0, 5, 5, false, 0, 0, 0, 0, 0, 0},            // wholly left-above
        {50, 20, 10, 10, false, 0, 0, 0, 0, 0, 0},        // at the right edge: outside
        {5, 20, 20, 10, true, 10, 20, 0.25f, 25, 30, 1},  // straddles the left edge
        {35, 35, 10, 10, true, 35, 35, 0, 40, 40, 0.5f},  // straddles right and bottom
    };
    spriteListClipperPush(10, 10, 30, 30);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.x);
        size_t before = _arrayGetSize(&tarn_state.sprite_list.sprite_pools[0]);
        quad(0, 0, 0, 1, row.x, row.y, row.w, row.h);
        SpriteBucket& b = tarn_state.sprite_list.sprites[0].bucket[0];
        if (!row.kept) {
            EXPECT_EQ((size_t)_arrayGetSize(&tarn_state.sprite_list.sprite_pools[0]), before + (before ? 0 : 1));
            continue;
        }
        SpriteListEntry* e = b.items[b.count - 1].entry;
        EXPECT_FLOAT_EQ(e->points[0].x, row.x0);
        EXPECT_FLOAT_EQ(e->points[0].y, row.y0);
        EXPECT_FLOAT_EQ(e->points[0].u, row.u0);
        EXPECT_FLOAT_EQ(e->points[2].x, row.x2);
        EXPECT_FLOAT_EQ(e->points[2].y, row.y2);
        EXPECT_FLOAT_EQ(e->points[2].v, row.v2);
    }
}

TEST_F(SpriteList, ZeroWidthQuadClipsWithoutNaN) {
    spriteListClipperPush(10, 10, 30, 30);
    // A skewed quad whose top side has zero length and starts left of the edge.
    SpritePoint p[4] = {{5, 20, 0, 0, 0xff}, {5, 20, 1, 0, 0xff}, {30, 30, 1, 1, 0xff}, {5, 30, 0, 1, 0xff}};
    spriteListQueue(nullptr, 0, 0, 0, nullptr, 4, p, 0, nullptr);
    SpriteBucket& b = tarn_state.sprite_list.sprites[0].bucket[0];
    ASSERT_EQ(b.count, 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_FALSE(std::isnan(b.items[0].entry->points[i].u));
        EXPECT_FALSE(std::isnan(b.items[0].entry->points[i].v));
    }
}

TEST_F(SpriteList, OtherPointCountsAreNeverClipped) {
    spriteListClipperPush(10, 10, 30, 30);
    SpritePoint p[3] = {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}, {0, 100, 0, 0, 0}};
    spriteListQueue(nullptr, 0, 0, 0, nullptr, 3, p, 0, nullptr);
    EXPECT_EQ(tarn_state.sprite_list.sprites[0].bucket[0].items[0].entry->points[1].x, 100);
}

TEST_F(SpriteList, ClipperTestIsHalfOpenAndPushesNest) {
    EXPECT_TRUE(spriteListClipperTest(-1000, 1000));
    spriteListClipperPush(10, 10, 30, 30);
    struct {
        float x, y;
        bool in;
    } rows[] = {{10, 10, true}, {39.9f, 39.9f, true}, {40, 20, false}, {20, 40, false}, {9.9f, 20, false}};
    for (auto& row : rows)
        EXPECT_EQ(spriteListClipperTest(row.x, row.y), row.in) << row.x << "," << row.y;
    // A push under a zoomed camera: the parent is carried into its units.
    tarn_state.camera_2d = pixelCamera(0, 0, 2);
    spriteListClipperPush(0, 0, 100, 100);
    const ClipperEntry& top = tarn_state.sprite_list.clipper_stack[1];
    EXPECT_FLOAT_EQ(top.x, 5);
    EXPECT_FLOAT_EQ(top.w, 15);
    spriteListClipperPop();
    float x = 50, y = 5;
    EXPECT_FALSE(spriteListClipPoint(x, y));
    EXPECT_FLOAT_EQ(x, 40);
    EXPECT_FLOAT_EQ(y, 10);
}

TEST(SpriteListDeath, BrokenPreconditions) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ProductionModeOff dev;
    tarnStateInit();
    tarn_state.camera_2d = pixelCamera();
    EXPECT_CHECK_FAILS(
        {
            for (int i = 0; i < 5; i++)
                spriteListClipperPush(0, 0, 1, 1);
        },
        "clipper_stack_size < ARRAY_SIZE");
    EXPECT_CHECK_FAILS(spriteListClipperPop(), "clipper_stack_size > 0");
    EXPECT_CHECK_FAILS(spriteListPop(0), "bucket->count > 0");
    tarn_state.camera_2d.invalid = true;
    EXPECT_CHECK_FAILS(spriteListQueue(nullptr, 0, 0, 0, nullptr, 0, nullptr, 0, nullptr), "camera_2d.invalid");
}

}  // namespace
