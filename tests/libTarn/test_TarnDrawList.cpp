// The 3D draw list without GL: order handed to the renderer, the queued
// geometry, the end of the frame, animation and scrolls, and the shared 3D
// camera against glm.
#include "TarnDrawList.h"
#include "TarnRenderer.h"
#include "TarnState.h"
#include "glShared/glShared.h"
#include "glShared/glShared3d.h"
#include "testSupport.h"
#include "utilArray.h"
#include "utilMath.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The entries gr3dDraw received, in order, by their first vertex's x.
std::vector<float> drawn;

void recordDraw(DrawListEntry*** draw_list, TarnRender3DView*) {
    drawn.clear();
    DrawListEntry** list = *draw_list;
    for (int i = 0; i < _arrayGetSize(&list); i++)
        drawn.push_back(list[i]->object->sub_objects[0]->vertices[0].pos[0]);
}

struct DrawListTest : ::testing::Test {
    void SetUp() override {
        tarnStateInit();
        tarnStatePush(TARN_STATE_PUSH_FRESH);
        // Identity view-projection: an item's depth is its position's z.
        memcpy(tarn_state.view_3d.view_matrix_3d, unitmat44, sizeof(unitmat44));
        gr3dDraw = recordDraw;
        drawn.clear();
    }
    void TearDown() override {
        drawListFinished();
        tarnStatePop();
    }
};

// A triangle whose first vertex carries the label in x.
void queueLabelled(float label, float z, bool depth_sorted) {
    TarnVertex v[3] = {};
    v[0].pos[0] = label;
    v[1].pos[0] = 1;
    v[2].pos[1] = 1;
    float position[3] = {0, 0, z};
    drawListQueuePolygon(3, v, position, unitmat33, nullptr, nullptr, depth_sorted, false);
}

TEST_F(DrawListTest, SortPutsOpaqueItemsInQueueOrderThenSortedItemsFarthestFirst) {
    struct Item {
        float label, z;
        bool sorted;
    };
    struct Row {
        std::vector<Item> queued;
        std::vector<float> expected;
    } rows[] = {
        {{{4, 0, true}, {1, 0, false}, {2, 0, false}}, {1, 2, 4}},
        {{{1, -5, true}, {2, -2, true}}, {2, 1}},
        {{{3, 9, false}, {1, -1, false}, {2, 100, false}}, {3, 1, 2}},
        {{{5, -2, true}, {6, 7, true}, {7, 0, false}, {8, 3, true}}, {7, 6, 8, 5}},
    };
    for (const Row& row : rows) {
        for (const Item& item : row.queued)
            queueLabelled(item.label, item.z, item.sorted);
        drawListDraw();
        EXPECT_EQ(drawn, row.expected);
        drawListFinished();
    }
}

TEST_F(DrawListTest, CompareGivesZeroForEqualItems) {
    queueLabelled(1, -3, true);
    queueLabelled(2, -3, true);
    queueLabelled(3, 0, false);
    DrawListEntry** list = tarn_state.draw_3d.draw_list;
    EXPECT_EQ(drawListCompare(&list[0], &list[0]), 0);
    EXPECT_EQ(drawListCompare(&list[0], &list[1]), 0);
    EXPECT_EQ(drawListCompare(&list[2], &list[2]), 0);
    EXPECT_GT(drawListCompare(&list[0], &list[2]), 0);
    EXPECT_LT(drawListCompare(&list[2], &list[1]), 0);
}

TEST_F(DrawListTest, PolygonsAreFansWithTheirOwnSubObjectAndEntry) {
    TarnVertex v[5] = {};
    for (int i = 0; i < 5; i++)
        v[i].pos[0] = (float)i;
    float position[3] = {1, 2, 3};
    float rotation[3][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    float red[4] = {1, 0, 0, 0.5f};
    drawListQueuePolygon(5, v, position, rotation, nullptr, nullptr, false, true);
    drawListQueuePolygon(5, v, position, rotation, nullptr, red, false, false);
    ASSERT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list), 2);
    ASSERT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_temp_objects), 2);
    const int reversed[3][3] = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}};
    const int forward[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int item = 0; item < 2; item++) {
        const DrawListEntry* e = tarn_state.draw_3d.draw_list[item];
        EXPECT_EQ(e->tag, -1);
        EXPECT_EQ(e->sequence, item + 1);
        EXPECT_EQ(e->scrolls, nullptr);
        EXPECT_FALSE(e->depth_sorted);
        EXPECT_EQ(e->depth, -1);
        const float model[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(e->model[r][c], model[r][c]) << r << "," << c;
        ASSERT_EQ(_arrayGetSize(&e->object->sub_objects), 1);
        const Tarn3DSubObject* sub = e->object->sub_objects[0];
        EXPECT_STREQ(sub->name, "POLYGON");
        EXPECT_EQ(sub->vertex_count, 5);
        EXPECT_NE(sub->vertices, v);
        EXPECT_EQ(sub->vertices[4].pos[0], 4);
        ASSERT_EQ(sub->triangle_count, 3);
        for (int t = 0; t < 3; t++)
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(sub->triangles[t][k], item == 0 ? reversed[t][k] : forward[t][k]);
        ASSERT_EQ(_arrayGetSize(&sub->batches), 1);
        EXPECT_EQ(sub->batches[0]->first_triangle, 0);
        EXPECT_EQ(sub->batches[0]->triangle_count, 3);
        EXPECT_EQ(sub->draw_mode, DRAWMODE_REGULAR);
        EXPECT_EQ(sub->use_vertex_colors, item == 0);
    }
    EXPECT_EQ(tarn_state.draw_3d.draw_list[0]->color[3], 1);
    EXPECT_EQ(tarn_state.draw_3d.draw_list[1]->color[3], 0.5f);
}

TEST_F(DrawListTest, DoubleSidedQueuesBothWindings) {
    TarnVertex v[3] = {};
    drawListQueuePolygonDoubleSided(3, v, zerovec3, unitmat33, nullptr, nullptr, false);
    ASSERT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list), 2);
    EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_temp_objects), 2);
    EXPECT_EQ(tarn_state.draw_3d.draw_list[0]->object->sub_objects[0]->triangles[0][1], 1);
    EXPECT_EQ(tarn_state.draw_3d.draw_list[1]->object->sub_objects[0]->triangles[0][1], 2);
}

TEST_F(DrawListTest, FewerThanThreeVerticesFailTheCheck) {
    TarnVertex v[2] = {};
    EXPECT_CHECK_FAILS(drawListQueuePolygon(2, v, zerovec3, unitmat33, nullptr, nullptr, false, false),
                       "vert_count >= 3");
}

TEST_F(DrawListTest, QuadSitsAtItsCentreWithCornerNormalsAndByteColours) {
    const float p0[3] = {0, 0, 0}, p1[3] = {2, 0, 0}, p2[3] = {2, 2, 0}, p3[3] = {0, 2, 0};
    drawListQueueQuad(p0, p1, p2, p3, nullptr, 0xFF8000FFu, false);
    const DrawListEntry* e = tarn_state.draw_3d.draw_list[0];
    EXPECT_EQ(e->model[3][0], 1);
    EXPECT_EQ(e->model[3][1], 1);
    EXPECT_EQ(e->color[0], 1);
    EXPECT_FLOAT_EQ(e->color[1], 128 / 255.0f);
    EXPECT_EQ(e->color[2], 0);
    EXPECT_EQ(e->color[3], 1);
    const Tarn3DSubObject* sub = e->object->sub_objects[0];
    EXPECT_FALSE(sub->use_vertex_colors);
    const float pos[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(sub->vertices[k].pos[0], pos[k][0]) << k;
        EXPECT_EQ(sub->vertices[k].pos[1], pos[k][1]) << k;
        EXPECT_EQ(sub->vertices[k].uv[0], uv[k][0]) << k;
        EXPECT_EQ(sub->vertices[k].uv[1], uv[k][1]) << k;
        // Counter-clockwise corners seen from +z: every normal points to -z.
        EXPECT_EQ(sub->vertices[k].normal[0], 0) << k;
        EXPECT_EQ(sub->vertices[k].normal[1], 0) << k;
        EXPECT_EQ(sub->vertices[k].normal[2], -1) << k;
    }
    EXPECT_EQ(sub->triangles[1][2], 3);

    // A corner on top of its neighbour: the zero edge stays zero, no NaN.
    drawListQueueQuad(p0, p0, p2, p3, nullptr, 0xFFFFFFFFu, false);
    const Tarn3DSubObject* flat = tarn_state.draw_3d.draw_list[1]->object->sub_objects[0];
    for (int k = 0; k < 4; k++)
        for (int i = 0; i < 3; i++)
            EXPECT_FALSE(std::isnan(flat->vertices[k].normal[i])) << k;
    EXPECT_EQ(flat->vertices[0].normal[2], 0);
}

TEST_F(DrawListTest, FinishedRecyclesEntriesAndClearsTheArena) {
    for (int frame = 0; frame < 100; frame++) {
        for (int i = 0; i < 50; i++)
            queueLabelled((float)i, 0, i % 2 == 0);
        drawListDraw();
        drawListFinished();
        EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list), 0);
        EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_temp_objects), 0);
        EXPECT_EQ(_arrayGetSize(&tarn_state.draw_3d.draw_list_free), 50);
        EXPECT_EQ(tarn_state.draw_3d.draw_list_arena->current_block, -1);
        EXPECT_LE(_arrayGetSize(&tarn_state.draw_3d.draw_list_arena->blocks), 1);
    }
}

// A sub-object animated over translation keys (0 s, origin) and (2 s, x = 2).
struct Animated {
    AnimKeyFrame k0 = {0, {0, 0, 0, 0}}, k1 = {2, {2, 0, 0, 0}};
    Tarn3DSubObject sub = {};
    Tarn3DObject object = {};
    Animated(float period, float time) {
        _arrayAdd(&sub.translation_keys, &k0);
        _arrayAdd(&sub.translation_keys, &k1);
        sub.anim_period = period;
        sub.anim_time = time;
        _arrayAdd(&object.sub_objects, &sub);
    }
    ~Animated() {
        _arrayDestroy(&sub.translation_keys);
        _arrayDestroy(&sub.rotation_keys);
        _arrayDestroy(&object.sub_objects);
    }
};

TEST(DrawListAnimation, UpdateWrapsIntoThePeriod) {
    struct Row {
        float period, time;
        unsigned ms;
        float time_after, x_after;
    } rows[] = {
        {2, 1.9f, 300, 0.2f, 0.2f},
        {2, 0.5f, 500, 1.0f, 1.0f},
        {2, 3.9f, 2100, 0.0f, 0.0f},  // 6 s: three whole periods
        {0, 1.9f, 300, 2.2f, 2.0f},   // no period: runs on, the last key holds
    };
    for (const Row& row : rows) {
        Animated a(row.period, row.time);
        tarn3DObjectUpdate(&a.object, row.ms);
        EXPECT_NEAR(a.sub.anim_time, row.time_after, 1e-5) << row.period << " " << row.time;
        EXPECT_NEAR(a.sub.translation[0], row.x_after, 1e-5) << row.period << " " << row.time;
        EXPECT_FALSE(std::isnan(a.sub.translation[0]));
    }
}

TEST(DrawListAnimation, KeyIntervals) {
    AnimKeyFrame k[3] = {{0, {}}, {1, {}}, {3, {}}};
    AnimKeyFrame** list = nullptr;
    for (AnimKeyFrame& key : k)
        _arrayAdd(&list, &key);
    struct Row {
        float time;
        int before, after;
        float fraction;
    } rows[] = {{0.5f, 0, 1, 0.5f}, {2, 1, 2, 0.5f}, {5, 1, 2, 1}, {-1, 0, 1, -1}, {1, 0, 1, 1}};
    for (const Row& row : rows) {
        float fraction;
        AnimKeyFrame *before, *after;
        interpKeyFrames(list, row.time, fraction, before, after);
        EXPECT_EQ(before, &k[row.before]) << row.time;
        EXPECT_EQ(after, &k[row.after]) << row.time;
        EXPECT_FLOAT_EQ(fraction, row.fraction) << row.time;
    }
    // Two keys at one time: the later one holds, no division by zero.
    AnimKeyFrame same[2] = {{1, {0, 0, 0, 0}}, {1, {5, 0, 0, 0}}};
    AnimKeyFrame** pair = nullptr;
    _arrayAdd(&pair, &same[0]);
    _arrayAdd(&pair, &same[1]);
    float fraction;
    AnimKeyFrame *before, *after;
    interpKeyFrames(pair, 1, fraction, before, after);
    EXPECT_EQ(fraction, 1);
    _arrayDestroy(&pair);
    _arrayDestroy(&list);
}

TEST(DrawListAnimation, RotationRowsAreRenormalised) {
    AnimKeyFrame k0 = {0, {0, 0, 1, 0}}, k1 = {1, {0, 0, 1, 1.5707964f}};
    Tarn3DSubObject sub = {};
    _arrayAdd(&sub.rotation_keys, &k0);
    _arrayAdd(&sub.rotation_keys, &k1);
    Tarn3DObject object = {};
    _arrayAdd(&object.sub_objects, &sub);
    tarn3DObjectUpdate(&object, 500);
    for (int row = 0; row < 3; row++) {
        const float* r = sub.rotation[row];
        EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1, 1e-5) << row;
    }
    // Halfway between the x axis and its quarter turn about z.
    EXPECT_NEAR(fabsf(sub.rotation[0][0]), 0.70710677f, 1e-5);
    EXPECT_NEAR(fabsf(sub.rotation[0][1]), 0.70710677f, 1e-5);
    EXPECT_EQ(sub.rotation[2][2], 1);
    _arrayDestroy(&sub.rotation_keys);
    _arrayDestroy(&object.sub_objects);
}

TEST(DrawListMaterials, ScrollsAdvanceByRateWithoutWrapping) {
    TextureScroll scroll = {};
    scroll.rate[0] = 0.5f;
    Material material = {};
    _arrayAdd(&material.scrolls, &scroll);
    _arrayAdd(&loaded_materials, &material);
    struct Row {
        unsigned ms;
        float u;
    } rows[] = {{1000, 0.5f}, {300, 0.65f}, {0, 0.65f}, {3700, 2.5f}};
    for (const Row& row : rows) {
        materialUpdateAll(row.ms);
        EXPECT_NEAR(scroll.offset[0], row.u, 1e-5) << row.ms;
        EXPECT_EQ(scroll.offset[1], 0);
    }
    _arrayRemove(&loaded_materials, &material);
    _arrayDestroy(&material.scrolls);
}

// --- The shared 3D camera, against glm ---

void expectMatrix(const float* got, const glm::mat4& want, const char* what) {
    const float* w = &want[0][0];
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(got[i], w[i], 1e-5f * fmaxf(1, fabsf(w[i]))) << what << " element " << i;
}

TEST(DrawList3DCamera, ProjectionAndViewMatchGlm) {
    TarnRender3DView camera = {};
    const float look[9] = {10, 10, 10, 0, 0, 0, 0, 0, 1};
    memcpy(camera.look_at, look, sizeof(look));
    struct Row {
        float setting;
        int w, h;
        float aspect;
    } rows[] = {{-1, 800, 600, 800.0f / 600.0f}, {2.0f, 800, 600, 2.0f}, {-1, 128, 128, 1.0f}};
    for (const Row& row : rows) {
        camera.aspect = row.setting;
        gl_shared_state.window_width = row.w;
        gl_shared_state.window_height = row.h;
        float projection[16], view[16];
        glShared3dCamera(&camera, projection, view);
        glm::mat4 p = glm::perspective(glm::radians(45.0f), row.aspect, 0.7f, 10000.0f);
        glm::mat4 v = glm::lookAt(glm::vec3(10, 10, 10), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1));
        expectMatrix(projection, p, "projection");
        expectMatrix(view, v, "view");
        expectMatrix(camera.view_projection, p * v, "view-projection");
        EXPECT_NEAR(projection[0], 1 / (row.aspect * 0.41421357f), 1e-5);
        EXPECT_NEAR(projection[5], 2.4142134f, 1e-5);
        EXPECT_NEAR(projection[10], -1.0001401f, 1e-6);
        EXPECT_NEAR(projection[14], -1.4000981f, 1e-6);
    }
}

TEST(DrawList3DCamera, NormalMatrixAndProductsMatchGlm) {
    glm::mat4 m = glm::translate(glm::mat4(1), glm::vec3(3, -2, 5)) *
                  glm::rotate(glm::mat4(1), 0.7f, glm::normalize(glm::vec3(1, 2, 3))) *
                  glm::scale(glm::mat4(1), glm::vec3(2, 1, 0.5f));
    glm::mat4 v = glm::lookAt(glm::vec3(4, -6, 2), glm::vec3(1, 1, 0), glm::vec3(0, 0, 1));
    float product[16];
    glShared3dMul(&v[0][0], &m[0][0], product);
    expectMatrix(product, v * m, "product");
    float normal[9];
    glShared3dNormalMatrix(&m[0][0], normal);
    glm::mat3 want = glm::transpose(glm::inverse(glm::mat3(m)));
    for (int i = 0; i < 9; i++)
        EXPECT_NEAR(normal[i], (&want[0][0])[i], 1e-5) << i;
}

}  // namespace
