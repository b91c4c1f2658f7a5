// Immediate quads read through recording back-end records installed in the
// renderer table (no GL): the record's copy into the table, the colour rule,
// the back end's own immediate quad, the path through the sprite list on a
// back end without one (its points and shader parameters, and everything it
// must leave as it was), the full-screen coordinates, and the 3D view values.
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
#include <type_traits>
#include <vector>

namespace {

TEST(ImmediateColor, TruncatesAndWrapsEachChannel) {
    struct Case {
        float r, g, b, a;
        u32 expected;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0.5f, 0, 1, 0xFF7F00FF},      // 127.5 truncates to 127
        {1.5f, 0, 0, 1, 0x7E0000FF},      // 382 wraps to 0x7E
        {2, 2, 2, 2, 0xFEFEFEFE},
        {-0.1f, 0, 0, 0, 0xE7000000},     // -25 in its low 8 bits
        {NAN, 1, NAN, 1, 0x00FF00FF},     // NaN counts as 0
        {1e20f, -1e20f, 0, 1, 0x000000FF},  // limited to +-2^30 first, whose low byte is 0
    };
    // clang-format on
    for (const Case& c : cases) {
        tarnColorImmediate(c.r, c.g, c.b, c.a);
        EXPECT_EQ(tarn_state.immediate.immediate_color, c.expected) << c.r << " " << c.g << " " << c.b << " " << c.a;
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
void recordSpritesDone() {
    sprites_done++;
}
void ignoreViewport(int, int, int, int) {}

// A slot function of type Fn that counts its calls in slot_calls[I] and
// returns a zero value.
int slot_calls[24];
template <int I, class Fn>
struct CountCalls;
template <int I, class R, class... A>
struct CountCalls<I, R(A...)> {
    static R call(A...) {
        slot_calls[I]++;
        return R();
    }
};
#define COUNTED(i, slot) CountCalls<i, std::remove_pointer_t<decltype(::slot)>>::call

// A slot that the immediate-quad code must not reach.
template <class Fn>
struct Unexpected;
template <class R, class... A>
struct Unexpected<R(A...)> {
    static R call(A...) {
        ADD_FAILURE() << "unexpected renderer slot call";
        return R();
    }
};
#define UNEXPECTED(slot) Unexpected<std::remove_pointer_t<decltype(::slot)>>::call

// Every slot counted, with capability bits unlike the real back ends' (so the
// copy of each bit shows).
const TarnRendererBackend counting_backend = {
    true,
    true,
    false,
    true,
    COUNTED(0, grAfterWindowCreate),
    COUNTED(1, grResetState),
    COUNTED(2, grWindowResize),
    COUNTED(3, grViewport),
    COUNTED(4, grClear),
    COUNTED(5, grImmediateQuad),
    COUNTED(6, grCheckError),
    COUNTED(7, gr3dDraw),
    COUNTED(8, gr3dObjectRelease),
    COUNTED(9, grLoadShaders),
    COUNTED(10, grTextureAlloc),
    COUNTED(11, grTextureApplyOptions),
    COUNTED(12, grTextureUpload),
    COUNTED(13, grTextureCopyFromFramebuffer),
    COUNTED(14, grTextureFree),
    COUNTED(15, grShaderAlloc),
    COUNTED(16, grShaderLoad),
    COUNTED(17, grShaderFree),
    COUNTED(18, grShaderReloadAll),
    COUNTED(19, grParticlesDrawRange),
    COUNTED(20, grParticlesDrawDone),
    COUNTED(21, grSpritesDrawRange),
    COUNTED(22, grSpritesDrawDone),
    COUNTED(23, grReadPixel),
};

// Recording back ends: one with its own immediate quad (as the 1.4 back end),
// one that draws immediate quads through the sprite path (as the 3.1).
#define RECORDING_BACKEND(through_sprites, alpha_test, without_shader)                                                 \
    {                                                                                                                  \
        through_sprites, alpha_test, without_shader, false, UNEXPECTED(grAfterWindowCreate), UNEXPECTED(grResetState), \
            UNEXPECTED(grWindowResize), ignoreViewport, UNEXPECTED(grClear), recordQuad, UNEXPECTED(grCheckError),     \
            UNEXPECTED(gr3dDraw), UNEXPECTED(gr3dObjectRelease), UNEXPECTED(grLoadShaders),                            \
            UNEXPECTED(grTextureAlloc), UNEXPECTED(grTextureApplyOptions), UNEXPECTED(grTextureUpload),                \
            UNEXPECTED(grTextureCopyFromFramebuffer), UNEXPECTED(grTextureFree), UNEXPECTED(grShaderAlloc),            \
            UNEXPECTED(grShaderLoad), UNEXPECTED(grShaderFree), UNEXPECTED(grShaderReloadAll),                         \
            UNEXPECTED(grParticlesDrawRange), UNEXPECTED(grParticlesDrawDone), recordSprites, recordSpritesDone,       \
            UNEXPECTED(grReadPixel)                                                                                    \
    }
const TarnRendererBackend quad_backend = RECORDING_BACKEND(false, true, true);
const TarnRendererBackend sprite_backend = RECORDING_BACKEND(true, false, false);

TEST(RendererTable, InstallCopiesEverySlotAndTheBackEndsCapabilities) {
    RenderCaps saved_caps = rdr_caps;
    memset(slot_calls, 0, sizeof(slot_calls));
    tarnRendererInstall(counting_backend);
    EXPECT_TRUE(rdr_caps.immediate_through_sprites);
    EXPECT_TRUE(rdr_caps.supports_alpha_test);
    EXPECT_FALSE(rdr_caps.sprites_without_shader);
    EXPECT_TRUE(rdr_caps.one_channel_as_alpha);
    float rgb[3] = {0, 0, 0};
    grAfterWindowCreate(1, 1);
    grResetState();
    grWindowResize(1, 1);
    grViewport(1, 1, 1, 1);
    grClear(rgb);
    grImmediateQuad(nullptr, nullptr, DRAWMODE_REGULAR, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    grCheckError("f", 1);
    gr3dDraw(nullptr, nullptr);
    gr3dObjectRelease(nullptr);
    grLoadShaders();
    grTextureAlloc();
    grTextureApplyOptions(nullptr, nullptr);
    grTextureUpload(nullptr, (TarnTextureFormat)0, 1, 1, 1, 1, nullptr, 1);
    grTextureCopyFromFramebuffer(nullptr, (TarnTextureFormat)0, 0, 0, 1, 1, 1, 1);
    grTextureFree(nullptr);
    grShaderAlloc();
    grShaderLoad(nullptr, "", "");
    grShaderFree(nullptr);
    grShaderReloadAll();
    grParticlesDrawRange(0, 0, 0);
    grParticlesDrawDone();
    grSpritesDrawRange(nullptr, 0);
    grSpritesDrawDone();
    grReadPixel(0, 0);
    for (int i = 0; i < 24; i++)
        EXPECT_EQ(slot_calls[i], 1) << "slot " << i + 1;

    tarnRendererInstall(sprite_backend);
    EXPECT_TRUE(rdr_caps.immediate_through_sprites);
    EXPECT_FALSE(rdr_caps.supports_alpha_test);
    EXPECT_FALSE(rdr_caps.sprites_without_shader);
    tarnRendererInstall(quad_backend);
    EXPECT_FALSE(rdr_caps.immediate_through_sprites);
    EXPECT_TRUE(rdr_caps.supports_alpha_test);
    EXPECT_TRUE(rdr_caps.sprites_without_shader);
    EXPECT_EQ(grImmediateQuad, &recordQuad);
    EXPECT_EQ(grSpritesDrawRange, &recordSprites);
    rdr_caps = saved_caps;
}

TarnShader* const FAKE_SHADER = (TarnShader*)0x40;

class Immediate : public ::testing::Test {
protected:
    RenderCaps saved_caps = rdr_caps;
    std::vector<TarnTexture*> made;
    TarnTexture** list = nullptr;

    void SetUp() override {
        tarnRendererInstall(quad_backend);
        rdr_caps.supports_fragment_program = 1;
        TarnTextures::no_load_textures = true;
        quads.clear();
        sprite_calls.clear();
        sprites_done = 0;
        renderHarnessPixelCamera();
        tarn_state.viewport.ortho_size[0] = 200;
        tarn_state.viewport.ortho_size[1] = 100;
    }
    void TearDown() override {
        spriteListFinished();
        _arrayDestroy(&list);
        for (TarnTexture* t : made)
            delete t;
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
    tarnRendererInstall(quad_backend);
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
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(quads[0].v[i], expected[i]) << i;
    EXPECT_TRUE(sprite_calls.empty());
}

TEST_F(Immediate, EmptyTextureRangeDrawsNothing) {
    texture(8, 8, 8, 8, false);
    for (const TarnRendererBackend* backend : {&quad_backend, &sprite_backend}) {
        tarnRendererInstall(*backend);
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
    tarnRendererInstall(sprite_backend);
    // A frame in progress: one sprite queued, a persistent camera of another scale.
    static TarnCamera2D persistent;
    tarnCameraSet2D(&tarn_state.camera_2d, 5, 5, 55, 30, false);
    tarn_state.last_camera_2d = &persistent;
    SpritePoint p[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 1, 0, 0, 0}};
    spriteListQueue(FAKE_SHADER, 3, 0, 0, nullptr, 4, p, 0, nullptr);
    const TarnCamera2D camera_before = tarn_state.camera_2d;
    const int count_before = tarn_state.sprite_list.sprites[0].bucket[0].count;

    const SpritePathCase cases[] = {
        {"texture rows top-down", false, 0.5f, 1.0f},
        {"frame-buffer copy, rows bottom-up", true, 1.0f, 0.5f},
    };
    for (const SpritePathCase& c : cases) {
        sprite_calls.clear();
        sprites_done = 0;
        _arrayDestroy(&list);
        texture(64, 32, 128, 64, c.flipped);
        tarn_state.sprite_list.sprites_queued = !c.flipped;  // either value must survive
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

        EXPECT_EQ(tarn_state.sprite_list.sprites[0].bucket[0].count, count_before) << c.name;
        EXPECT_EQ(tarn_state.sprite_list.sprites_queued, !c.flipped) << c.name;
        EXPECT_EQ(memcmp(&tarn_state.camera_2d, &camera_before, sizeof(TarnCamera2D)), 0) << c.name;
        EXPECT_EQ(tarn_state.last_camera_2d, &persistent) << c.name;
    }
    EXPECT_TRUE(quads.empty());
}

TEST_F(Immediate, OpenGL31RefusesAClipRectangle) {
    tarnRendererInstall(sprite_backend);
    texture(8, 8, 8, 8, false);
    spriteListClipperPush(0, 0, 50, 50);
    EXPECT_CHECK_FAILS(tarnDrawQuadImmediate2(list, FAKE_SHADER, 0, 0, 10, 10, 0, 0, 1, 1, 0, 0, 1, 1),
                       "!tarn_state.clipper_stack_size");
    spriteListClipperPop();
}

TEST_F(Immediate, FullScreenCoordinates) {
    tarnRendererInstall(quad_backend);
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
    const float two[12] = {0,          0,         640,         480,       0, 0, 300.0f / 512, 200.0f / 256,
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
    EXPECT_EQ(tarn_state.viewport.clear_color[0], 0.1f);
    EXPECT_EQ(tarn_state.viewport.clear_color[2], 0.3f);
    EXPECT_EQ(tarn_settings->aspect, 1.5f);
    tarn_settings->aspect = saved_aspect;

    EXPECT_EQ(tarnGraphicsGetUIZ(), 1000);
    tarnGraphicsSetUIZ(12);
    EXPECT_EQ(tarnGraphicsGetUIZ(), 12);
}

}  // namespace
