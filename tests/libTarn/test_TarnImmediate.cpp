// Immediate quads read through a recording renderer table (no GL): the colour
// rule, the OpenGL 1.4 call, the OpenGL 3.1 path through the sprite list (its
// points and shader parameters, and everything it must leave as it was), the
// full-screen coordinates, and the 3D view values.
#include "TarnGraphics.h"

#include "TarnCamera.h"
#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

TEST(ImmediateColor, TruncatesAndWrapsEachChannel) {
    struct Case {
        float r, g, b, a;
        u32 expected;
    };
    const Case cases[] = {
        {1, 0.5f, 0, 1, 0xFF7F00FF},      // 127.5 truncates to 127
        {1.5f, 0, 0, 1, 0x7E0000FF},      // 382 wraps to 0x7E
        {2, 2, 2, 2, 0xFEFEFEFE},
        {-0.1f, 0, 0, 0, 0xE7000000},     // -25 in its low 8 bits
        {NAN, 1, NAN, 1, 0x00FF00FF},     // NaN counts as 0
        {1e20f, -1e20f, 0, 1, 0x000000FF},  // limited to +-2^30 first, whose low byte is 0
    };
    for (const Case& c : cases) {
        tarnColorImmediate(c.r, c.g, c.b, c.a);
        EXPECT_EQ(tarn_state.immediate_color, c.expected) << c.r << " " << c.g << " " << c.b << " " << c.a;
    }
}

// --- The recording table ---

struct QuadCall {
    TarnTexture** textures;
    TarnShader* shader;
    DrawMode mode;
    u32 color;
    float v[12];  // positions, then both coordinate sets
};
std::vector<QuadCall> quads;

struct SpriteCall {
    int count;
    SpriteListEntry entry;
    SpritePoint points[4];
};
std::vector<SpriteCall> sprite_calls;
int sprites_done;

void recordQuad(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0, float x1,
                float y1, float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b, float v1b) {
    quads.push_back({textures, shader, mode, color, {x0, y0, x1, y1, u0, v0, u1, v1, u0b, v0b, u1b, v1b}});
}
void recordSprites(SpriteListEntry** entries, int count) {
    SpriteCall call;
    call.count = count;
    memcpy(&call.entry, entries[0], sizeof(SpriteListEntry));
    memcpy(call.points, entries[0]->points, sizeof(call.points));
    sprite_calls.push_back(call);
}
void recordSpritesDone() { sprites_done++; }
void ignoreViewport(int, int, int, int) {}

TarnShader* const FAKE_SHADER = (TarnShader*)0x40;

class Immediate : public ::testing::Test {
protected:
    RenderCaps saved_caps = rdr_caps;
    std::vector<TarnTexture*> made;
    TarnTexture** list = nullptr;

    void SetUp() override {
        grImmediateQuad = recordQuad;
        grSpritesDrawRange = recordSprites;
        grSpritesDrawDone = recordSpritesDone;
        grViewport = ignoreViewport;
        rdr_caps.supports_fragment_program = 1;
        TarnTextures::no_load_textures = true;
        quads.clear();
        sprite_calls.clear();
        sprites_done = 0;
        renderHarnessPixelCamera();
        tarn_state.ortho_size[0] = 200;
        tarn_state.ortho_size[1] = 100;
    }
    void TearDown() override {
        spriteListFinished();
        _arrayDestroy(&list);
        for (TarnTexture* t : made) delete t;
        rdr_caps = saved_caps;
    }
    TarnTexture* texture(int w, int h, int aw, int ah, bool flipped) {
        TarnTexture* t = new TarnTexture();
        t->width = w;
        t->height = h;
        t->alloc_width = aw;
        t->alloc_height = ah;
        t->flipped = flipped;
        made.push_back(t);
        _arrayAdd(&list, t);
        return t;
    }
};

TEST_F(Immediate, OpenGL14DrawsOneQuadWithModeAndColour) {
    rdr_caps.renderer = GR_OPENGL14;
    texture(8, 8, 8, 8, false);
    tarnDrawModeSetImmediate(DRAWMODE_ADDITIVE);
    tarnColorImmediate(1, 0, 0, 1);
    tarnDrawQuadImmediate2(list, FAKE_SHADER, 1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f);
    tarnDrawModeSetImmediate(DRAWMODE_REGULAR);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].textures, list);
    EXPECT_EQ(quads[0].shader, FAKE_SHADER);
    EXPECT_EQ(quads[0].mode, DRAWMODE_ADDITIVE);
    EXPECT_EQ(quads[0].color, 0xFF0000FFu);
    const float expected[12] = {1, 2, 3, 4, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 12; i++) EXPECT_EQ(quads[0].v[i], expected[i]) << i;
    EXPECT_TRUE(sprite_calls.empty());
}

TEST_F(Immediate, EmptyTextureRangeDrawsNothing) {
    texture(8, 8, 8, 8, false);
    for (TarnRenderer r : {GR_OPENGL14, GR_OPENGL31}) {
        rdr_caps.renderer = r;
        tarnDrawQuadImmediate2(list, FAKE_SHADER, 0, 0, 10, 10, 0.5f, 0, 0.5f, 1, 0, 0, 1, 1);
        tarnDrawQuadImmediate2(list, FAKE_SHADER, 0, 0, 10, 10, 0, 0.25f, 1, 0.25f, 0, 0, 1, 1);
    }
    EXPECT_TRUE(quads.empty());
    EXPECT_TRUE(sprite_calls.empty());
}

struct SpritePathCase {
    const char* name;
    bool flipped;
    float v_top, v_bottom;  // v of the two upper and the two lower points
};

TEST_F(Immediate, OpenGL31PassesThroughTheSpriteListAndLeavesItAsItWas) {
    rdr_caps.renderer = GR_OPENGL31;
    // A frame in progress: one sprite queued, a persistent camera of another scale.
    static TarnCamera2D persistent;
    tarnCameraSet2D(&tarn_state.camera_2d, 5, 5, 55, 30, false);
    tarn_state.last_camera_2d = &persistent;
    SpritePoint p[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}};
    spriteListQueue(FAKE_SHADER, 3, 0, 0, nullptr, 4, p, 0, nullptr);
    const TarnCamera2D camera_before = tarn_state.camera_2d;
    const int count_before = tarn_state.sprites[0].bucket[0].count;

    const SpritePathCase cases[] = {
        {"texture rows top-down", false, 0.5f, 1.0f},
        {"frame-buffer copy, rows bottom-up", true, 1.0f, 0.5f},
    };
    for (const SpritePathCase& c : cases) {
        sprite_calls.clear();
        sprites_done = 0;
        _arrayDestroy(&list);
        texture(64, 32, 128, 64, c.flipped);
        tarn_state.sprites_queued = !c.flipped;  // either value must survive
        tarnDrawModeSetImmediate(DRAWMODE_SUBTRACTIVE);
        tarnColorImmediate(0, 1, 0, 1);
        tarnDrawQuadImmediate2(list, FAKE_SHADER, 10, 20, 110, 70, 0.25f, 0.5f, 0.75f, 1.0f, 0.5f, 0.5f, 1, 1);
        tarnDrawModeSetImmediate(DRAWMODE_REGULAR);

        ASSERT_EQ(sprite_calls.size(), 1u) << c.name;
        EXPECT_EQ(sprites_done, 1) << c.name;
        const SpriteCall& call = sprite_calls[0];
        EXPECT_EQ(call.count, 1);
        EXPECT_EQ(call.entry.state.shader, FAKE_SHADER);
        EXPECT_EQ(call.entry.state.textures, list);
        EXPECT_EQ(call.entry.state.params.draw_mode, DRAWMODE_SUBTRACTIVE);
        // Camera units were projection pixels while it was queued.
        const float xy[4][2] = {{10, 20}, {110, 20}, {110, 70}, {10, 70}};
        const float uv[4][2] = {{0.25f, c.v_top}, {0.75f, c.v_top}, {0.75f, c.v_bottom}, {0.25f, c.v_bottom}};
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(call.points[i].x, xy[i][0]) << c.name << " point " << i;
            EXPECT_FLOAT_EQ(call.points[i].y, xy[i][1]) << c.name << " point " << i;
            EXPECT_EQ(call.points[i].u, uv[i][0]) << c.name << " point " << i;
            EXPECT_EQ(call.points[i].v, uv[i][1]) << c.name << " point " << i;
            EXPECT_EQ(call.points[i].color, __builtin_bswap32(0x00FF00FFu));
        }
        // Parameter 0 maps the first range onto 0..1, parameter 1 onto the second range.
        const float param0[4] = {2, 2, -0.5f, -1};
        const float param1[4] = {1, 1, 0.25f, 0};
        for (int k = 0; k < 4; k++) {
            EXPECT_FLOAT_EQ(call.entry.state.params.shader_params[0][k], param0[k]) << c.name << " k " << k;
            EXPECT_FLOAT_EQ(call.entry.state.params.shader_params[1][k], param1[k]) << c.name << " k " << k;
            EXPECT_EQ(call.entry.state.params.shader_params[2][k], 0);
        }

        EXPECT_EQ(tarn_state.sprites[0].bucket[0].count, count_before) << c.name;
        EXPECT_EQ(tarn_state.sprites_queued, !c.flipped) << c.name;
        EXPECT_EQ(memcmp(&tarn_state.camera_2d, &camera_before, sizeof(TarnCamera2D)), 0) << c.name;
        EXPECT_EQ(tarn_state.last_camera_2d, &persistent) << c.name;
    }
    EXPECT_TRUE(quads.empty());
}

TEST_F(Immediate, OpenGL31RefusesAClipRectangle) {
    rdr_caps.renderer = GR_OPENGL31;
    texture(8, 8, 8, 8, false);
    spriteListClipperPush(0, 0, 50, 50);
    EXPECT_CHECK_FAILS(tarnDrawQuadImmediate2(list, FAKE_SHADER, 0, 0, 10, 10, 0, 0, 1, 1, 0, 0, 1, 1),
                       "!tarn_state.clipper_stack_size");
    spriteListClipperPop();
}

TEST_F(Immediate, FullScreenCoordinates) {
    rdr_caps.renderer = GR_OPENGL14;
    int saved_w = screen_x_physical, saved_h = screen_y_physical;
    screen_x_physical = 640;
    screen_y_physical = 480;
    texture(300, 200, 512, 256, true);
    tarnDrawFullScreenQuadImmediate2(list, nullptr);
    texture(100, 50, 128, 64, false);
    tarnDrawFullScreenQuadImmediate2(list, nullptr);
    screen_x_physical = saved_w;
    screen_y_physical = saved_h;

    ASSERT_EQ(quads.size(), 2u);
    const float one[12] = {0, 0, 640, 480, 0, 0, 300.0f / 512, 200.0f / 256, 0, 0, 300.0f / 512, 200.0f / 256};
    const float two[12] = {0, 0, 640, 480, 0, 0, 300.0f / 512, 200.0f / 256,
                           0.5f / 128, 0.5f / 64, 99.5f / 128, 49.5f / 64};
    for (int i = 0; i < 12; i++) {
        EXPECT_FLOAT_EQ(quads[0].v[i], one[i]) << "one texture, value " << i;
        EXPECT_FLOAT_EQ(quads[1].v[i], two[i]) << "two textures, value " << i;
    }
}

TEST(View3D, LookAtAndPushPop) {
    tarnStateInit();
    const float eye[3] = {1, 2, 3}, target[3] = {4, 5, 6}, up[3] = {0, 1, 0};
    tarnGraphicsSet3DLookAt(eye, target, up);
    float e[3], t[3], u[3];
    tarnGraphicsGet3DLookAt(e, t, u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(e[i], eye[i]);
        EXPECT_EQ(t[i], target[i]);
        EXPECT_EQ(u[i], up[i]);
    }

    float saved_aspect = tarn_settings->aspect;
    tarn_settings->aspect = 1.5f;
    tarnGraphicsSetClearColor(0.1f, 0.2f, 0.3f);
    tarnGraphicsPush3DView();
    const float other[3] = {9, 9, 9};
    tarnGraphicsSet3DLookAt(other, other, other);
    tarnGraphicsSetClearColor(1, 1, 1);
    tarn_settings->aspect = 2.0f;  // the user changed it meanwhile
    tarnGraphicsPop3DView();
    tarnGraphicsGet3DLookAt(e, t, u);
    EXPECT_EQ(e[0], 1);
    EXPECT_EQ(t[2], 6);
    EXPECT_EQ(u[1], 1);
    EXPECT_EQ(tarn_state.clear_color[0], 0.1f);
    EXPECT_EQ(tarn_state.clear_color[2], 0.3f);
    EXPECT_EQ(tarn_settings->aspect, 1.5f);
    tarn_settings->aspect = saved_aspect;

    EXPECT_EQ(tarnGraphicsGetUIZ(), 1000);
    tarnGraphicsSetUIZ(12);
    EXPECT_EQ(tarnGraphicsGetUIZ(), 12);
}

}  // namespace
