// Shaders and sprite drawing on a real GL context in every lane: the shipped
// shader files, the error-shader fall-back, blend modes, batching, alpha
// test, draw order, clipping, the 3.1 index buffer and batch limits, effects
// that draw, and hand-built particle systems, all read back as pixels.
#include "TarnGraphics.h"
#include "TarnParticleDraw.h"
#include "TarnParticles.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "gl14/gl14.h"
#include "gl31/gl31.h"
#include "glShared/glShared.h"
#include "renderHarness.h"
#include "testSupport.h"
#include "utilArray.h"
#include "TarnOptions.h"
#include "utilFile.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

const int S = RENDER_HARNESS_SIZE;

int batchesDrawn() {
    return rdr_caps.renderer == GR_OPENGL31 ? gl31_batches_drawn : gl14_batches_drawn;
}
bool onGl31() {
    return rdr_caps.renderer == GR_OPENGL31;
}

class SpriteDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessUseEngineData();
    }
    void SetUp() override {
        ASSERT_TRUE(renderHarnessOpen());
        renderHarnessPixelCamera();
        _arrayAdd(&white, TarnTextures::getWhite());
    }
    void TearDown() override {
        spriteListFinished();
        _arrayDestroy(&white);
        _arrayDestroy(&other);
        EXPECT_TRUE(glSharedCheckError(__FILE__, __LINE__));
    }
    // Queues an axis-aligned quad of colour 0xRRGGBBAA.
    void quad(float x, float y, float w, float h, u32 color, float z = 0, SpriteParameters* params = nullptr,
              TarnShader* shader = nullptr, TarnTexture** textures = nullptr, float sort = 0) {
        SpritePoint p[4] = {{x, y, 0, 0, color},
                            {x + w, y, 1, 0, color},
                            {x + w, y + h, 1, 1, color},
                            {x, y + h, 0, 1, color}};
        spriteListQueue(shader, z, sort, 0, textures ? textures : white, 4, p, 0, params);
    }
    // Clears to background, sorts and draws pass 0, finishes the list.
    void frame(float r = 0, float g = 0, float b = 0) {
        float rgb[3] = {r, g, b};
        grClear(rgb);
        spriteListSort();
        SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
        grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
        grSpritesDrawDone();
        spriteListFinished();
    }
    void expectRgb(int x, int y, int r, int g, int b, int tolerance = 2) {
        u8 rgb[3];
        renderHarnessRgbAt(x, y, rgb);
        EXPECT_NEAR(rgb[0], r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(rgb[1], g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(rgb[2], b, tolerance) << "at " << x << "," << y;
    }
    TarnTexture** white = nullptr;
    TarnTexture** other = nullptr;
};

// The shipped shaders each back end has a segment for.
TEST_F(SpriteDraw, EveryShippedShaderLoadsSilently) {
    std::vector<const char*> files = {
        "sprite.fp",      "sprite_tinted.fp", "sprite_tint_dual.fp", "sprite_tinted_auto.fp", "sprite_effects.fp",
        "font.fp",        "font_outline.fp",  "font_glow.fp",        "font_outline_glow.fp",  "mat_singletex.fp",
        "mat_dualtex.fp", "error.fp"};
    files.push_back(onGl31() ? "particle.fp" : "normal.vp");
    if (!rdr_caps.supports_fragment_program)
        GTEST_SKIP() << "no fragment programs";
    for (const char* file : files) {
        std::string path = std::string("data/shaders/") + file;
        CaptureStdout();
        TarnShader shader(path.c_str());
        std::string printed = GetCapturedStdout();
        EXPECT_EQ(printed, "") << file;
        EXPECT_FALSE(shader.error) << file;
    }
}

TEST_F(SpriteDraw, BrokenShaderFallsBackToMagentaAndMissingOneIsAnError) {
    if (!rdr_caps.supports_fragment_program)
        GTEST_SKIP() << "no fragment programs";
    TempDir dir;
    std::string text =
        "!!ARBfp1.0\nTEMP t;\nMOV nothing, t;\nEND\n#version 140\n"
        "#pragma tarn_param(vertex_shader data/shaders/sprite.vp)\nout vec4 frag;\nvoid main() { frag = nope; }\nEND\n";
    std::string broken = dir.write("broken.fp", text);
    CaptureStdout();
    TarnShader shader(broken.c_str());
    std::string printed = GetCapturedStdout();
    EXPECT_TRUE(shader.error);
    EXPECT_NE(printed.find("Error loading shader " + broken + "\n"), std::string::npos) << printed;
    if (!onGl31()) {
        // Mesa's text and the offending line with its caret.
        EXPECT_NE(printed.find("line 3, char"), std::string::npos) << printed;
        EXPECT_NE(printed.find("MOV nothing, t;\n"), std::string::npos) << printed;
    } else {
        EXPECT_NE(printed.find("Unable to compile shader " + broken), std::string::npos) << printed;
        EXPECT_NE(printed.find(broken + "(8)"), std::string::npos) << printed;  // remapped to the file's line
    }
    quad(10, 10, 20, 20, 0xffffffff, 0, nullptr, &shader);
    frame();
    expectRgb(20, 20, 255, 0, 255);

    CaptureStdout();
    TarnShader missing("data/shaders/none.fp");
    EXPECT_EQ(GetCapturedStdout(), "Error loading shader data/shaders/none.fp: File not found\n");
    EXPECT_TRUE(missing.error);
}

struct BlendRow {
    DrawMode mode;
    u32 color;
    int r, g, b;
};

TEST_F(SpriteDraw, EachDrawModeOverAKnownBackground) {
    // Background (64, 128, 192); source (200, 100, 40) at alpha 128 (0.502).
    bool subtract = onGl31() || rdr_caps.supports_blend_minmax;
    BlendRow rows[] = {
        {DRAWMODE_REGULAR, 0xc8642880, 132, 114, 116},
        {DRAWMODE_ADDITIVE, 0xc8642880, 164, 178, 212},
        {DRAWMODE_SUBTRACTIVE, 0xc8642880, subtract ? 0 : 164, subtract ? 78 : 178, subtract ? 172 : 212},
        {DRAWMODE_COLOR_AS_ALPHA, 0xc8642880, 200 * 200 / 255 + 64 * 55 / 255, 100 * 100 / 255 + 128 * 155 / 255,
         40 * 40 / 255 + 192 * 215 / 255},
    };
    for (const BlendRow& row : rows) {
        SCOPED_TRACE(row.mode);
        SpriteParameters params = {};
        params.draw_mode = row.mode;
        quad(0, 0, S, S, row.color, 0, &params);
        frame(64 / 255.0f, 128 / 255.0f, 192 / 255.0f);
        expectRgb(64, 64, row.r, row.g, row.b, 3);
    }
}

TEST_F(SpriteDraw, EqualStateBatchesAndChangesSplit) {
    TarnTexture* second = TarnTextures::getWhite();
    _arrayAdd(&other, second);
    struct Row {
        const char* name;
        int pattern;  // 0 all equal, 1 alternating texture lists, 2 effect in the middle
        int batches;
    } rows[] = {{"equal", 0, 1}, {"alternating lists", 1, 10}, {"effect", 2, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 10; i++) {
            if (row.pattern == 2 && i == 5)
                spriteListQueueEffect(
                    0, 0, [](void*) {}, nullptr);
            quad((float)(i * 12), 0, 10, 10, 0xffffffff, 0, nullptr, nullptr,
                 row.pattern == 1 && i % 2 ? other : white);
        }
        int before = batchesDrawn();
        frame();
        EXPECT_EQ(batchesDrawn() - before, row.batches);
        expectRgb(5, 5, 255, 255, 255);
        expectRgb(113, 5, 255, 255, 255);
    }
}

TEST_F(SpriteDraw, AlphaRefDrawsWithoutBlendingOnGl14) {
    if (onGl31())
        GTEST_SKIP() << "alpha reference must be 0 on 3.1";
    SpriteParameters tested = {};
    tested.alphaRef = 0.5f;
    quad(0, 0, 40, 40, 0xff000040, 0, &tested);   // alpha 0.25: discarded
    quad(40, 0, 40, 40, 0xff0000c0, 0, &tested);  // alpha 0.75: drawn opaque, no blending
    quad(80, 0, 40, 40, 0xff000080, 1);           // alpha reference 0: blended again
    int before = batchesDrawn();
    frame(0, 0, 1);
    EXPECT_EQ(batchesDrawn() - before, 2);
    expectRgb(20, 20, 0, 0, 255);
    expectRgb(60, 20, 255, 0, 0);
    expectRgb(100, 20, 128, 0, 127);
}

TEST_F(SpriteDraw, ZThenSortOrderAndTheClipRectangle) {
    quad(10, 10, 40, 40, 0x0000ffff, 2);                                 // blue at z 2, queued first
    quad(30, 30, 40, 40, 0xff0000ff, 1);                                 // red at z 1: under the blue
    quad(80, 10, 40, 40, 0x00ff00ff, 0, nullptr, nullptr, nullptr, 5);   // green, sort 5
    quad(90, 20, 40, 40, 0xffff00ff, 0, nullptr, nullptr, nullptr, -5);  // yellow, sort -5: drawn first
    spriteListClipperPush(0, 80, 64, 20);
    quad(0, 70, 128, 40, 0xffffffff, 3);  // only (0..63, 80..99) remains
    spriteListClipperPop();
    frame();
    expectRgb(40, 40, 0, 0, 255);
    expectRgb(60, 60, 255, 0, 0);
    expectRgb(95, 30, 0, 255, 0);
    expectRgb(32, 90, 255, 255, 255);
    expectRgb(70, 90, 0, 0, 0);
    expectRgb(32, 75, 0, 0, 0);
}

TEST_F(SpriteDraw, ViewportSitsTopLeftAfterAResize) {
    grWindowResize(S, S);
    grViewport(64, 64, S, S);  // the full projection squeezed into the top-left quarter
    quad(0, 0, S, S, 0xff0000ff);
    frame();
    grViewport(S, S, S, S);
    expectRgb(10, 10, 255, 0, 0);
    expectRgb(70, 70, 0, 0, 0);
    expectRgb(10, 100, 0, 0, 0);
}

// Two shaders reading their parameter vector 0, alternating across batches
// and frames: each quad keeps its own colour.
TEST_F(SpriteDraw, ProgramsAlternatingKeepTheirOwnParameters) {
    if (!rdr_caps.supports_fragment_program)
        GTEST_SKIP() << "no fragment programs";
    TempDir dir;
    std::string text_a =
        "!!ARBfp1.0\nMOV result.color, program.env[0];\nEND\n#version 140\n"
        "#pragma tarn_param(vertex_shader data/shaders/sprite.vp)\nuniform vec4 param0;\nout vec4 frag;\n"
        "void main() { frag = param0; }\nEND\n";
    std::string text_b =
        "!!ARBfp1.0\nPARAM p = program.env[0];\nMOV result.color, p.yxzw;\nEND\n#version 140\n"
        "#pragma tarn_param(vertex_shader data/shaders/sprite.vp)\n#pragma tarn_param(param0 tint)\n"
        "uniform vec4 tint;\nout vec4 frag;\nvoid main() { frag = tint.yxzw; }\nEND\n";
    std::string a = dir.write("a.fp", text_a), b = dir.write("b.fp", text_b);
    TarnShader shader_a(a.c_str()), shader_b(b.c_str());
    ASSERT_FALSE(shader_a.error);
    ASSERT_FALSE(shader_b.error);
    SpriteParameters green = {}, red = {};
    green.shader_params[0][1] = 1, green.shader_params[0][3] = 1;  // a: green as given
    red.shader_params[0][1] = 1, red.shader_params[0][3] = 1;      // b: the same vector swizzled to red
    for (int f = 0; f < 2; f++) {
        quad(0, 0, 40, 40, 0xffffffff, 0, &green, &shader_a);
        quad(40, 0, 40, 40, 0xffffffff, 0, &red, &shader_b);
        quad(80, 0, 40, 40, 0xffffffff, 0, &green, &shader_a);
        frame();
        expectRgb(20, 20, 0, 255, 0);
        expectRgb(60, 20, 255, 0, 0);
        expectRgb(100, 20, 0, 255, 0);
        grResetState();
    }
}

TEST_F(SpriteDraw, SpriteDrawOffConsumesEntriesWithoutDrawing) {
    quad(0, 0, S, S, 0xffffffff);
    g_sprite_draw = 0;
    frame();
    g_sprite_draw = 1;
    expectRgb(64, 64, 0, 0, 0);
    EXPECT_EQ(tarn_state.sprite_list.sprites[0].bucket[0].count, 0);
}

// Rewritten shader files come back on reloadAllShaders, vertex shader included.
TEST_F(SpriteDraw, ReloadAllPicksUpRewrittenFiles) {
    if (!rdr_caps.supports_fragment_program)
        GTEST_SKIP() << "no fragment programs";
    TempDir dir(TempDir::ENTER);  // vertex shaders are named relative to the data root
    auto fragment = [&](const char* rgb) {
        return std::string("!!ARBfp1.0\nMOV result.color, {") + rgb + ", 1.0};\nEND\n#version 140\n" +
               "#pragma tarn_param(vertex_shader reload_v.vp)\nout vec4 frag;\nvoid main() { frag = vec4(" + rgb +
               ", 1.0); }\nEND\n";
    };
    auto vertex = [](const char* x) {
        return std::string("#version 140\nin vec2 vpos;\nuniform vec4 screen_transform;\nvoid main() {\n") +
               "gl_Position = vec4(" + x + ", 1.0 - vpos.y * screen_transform.y, 0.0, 1.0); }\nEND\n";
    };
    std::string file = dir.write("f.fp", fragment("0.0, 1.0, 0.0"));
    dir.write("reload_v.vp", vertex("vpos.x * screen_transform.x - 1.0"));
    TarnShader shader(file.c_str());
    ASSERT_FALSE(shader.error);
    quad(0, 0, 40, 40, 0xffffffff, 0, nullptr, &shader);
    frame();
    expectRgb(20, 20, 0, 255, 0);
    dir.write("f.fp", fragment("1.0, 0.0, 0.0"));
    dir.write("reload_v.vp", vertex("1.0 - vpos.x * screen_transform.x"));  // mirrored in x
    TarnShader::reloadAllShaders();
    ASSERT_FALSE(shader.error);
    quad(0, 0, 40, 40, 0xffffffff, 0, nullptr, &shader);
    frame();
    if (onGl31()) {
        expectRgb(S - 20, 20, 255, 0, 0);
        expectRgb(20, 20, 0, 0, 0);
    } else {
        expectRgb(20, 20, 255, 0, 0);
    }
}

// The ARB program switches against GL's own state.
TEST_F(SpriteDraw, ArbProgramStateCacheTable) {
    if (onGl31() || !rdr_caps.supports_fragment_program)
        GTEST_SKIP() << "1.4 back end with ARB programs only";
    TarnShader fragment("data/shaders/sprite.fp");
    TarnShader vertex("data/shaders/normal.vp");
    ASSERT_FALSE(fragment.error);
    ASSERT_FALSE(vertex.error);
    int fragment_id = ((Gl14RenderShader*)fragment.render_shader)->program_id;
    auto bound = [](GLenum target) {
        GLint id = -1;
        glGetProgramivARB(target, GL_PROGRAM_BINDING_ARB, &id);
        return id;
    };
    struct Row {
        const char* step;
        bool fragment_on, vertex_on;
    };
    auto expectState = [&](const Row& row) {
        EXPECT_EQ(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB), row.fragment_on) << row.step;
        EXPECT_EQ(glIsEnabled(GL_VERTEX_PROGRAM_ARB), row.vertex_on) << row.step;
        EXPECT_EQ(gl_state.fragment_program_enabled, row.fragment_on ? 1 : 0) << row.step;
    };
    gl14ShaderSet(fragment.render_shader);
    gl14ShaderSet(fragment.render_shader);
    expectState({"fragment twice", true, false});
    EXPECT_EQ(bound(GL_FRAGMENT_PROGRAM_ARB), fragment_id);
    gl14ShaderSet(vertex.render_shader);
    gl14ShaderSet(nullptr);
    expectState({"null after a vertex program", false, true});
    gl14ShaderUnsetVertex();
    expectState({"vertex unset", false, false});
    gl14ShaderSet(fragment.render_shader);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);  // behind the shadow's back
    grResetState();
    gl14ShaderSet(fragment.render_shader);
    expectState({"after a reset", true, false});
    gl14ShaderSet(nullptr);
    expectState({"null", false, false});
}

// --- OpenGL 3.1 limits ---

TEST_F(SpriteDraw, Gl31IndexBufferGrowsAndLargeRunsSplit) {
    if (!onGl31())
        GTEST_SKIP() << "3.1 back end only";
    int index_count = 0;
    bindSpriteIndexBuffer(200, &index_count);
    EXPECT_EQ(index_count, 1200);
    EXPECT_GE(gl31IndexBufferCapacity(), 200);
    int before_capacity = gl31IndexBufferCapacity();
    bindSpriteIndexBuffer(before_capacity + 50, &index_count);
    EXPECT_EQ(gl31IndexBufferCapacity(), std::max(before_capacity * 3 / 2, before_capacity + 50));
    grResetState();

    // 20,000 equal quads: split before 65,535 vertices into two draws; the
    // last quad is drawn.
    for (int i = 0; i < 19999; i++)
        quad(0, 0, 1, 1, 0x202020ff);
    quad(120, 120, 8, 8, 0x00ff00ff);
    int before = gl31_batches_drawn;
    frame();
    EXPECT_EQ(gl31_batches_drawn - before, 2);  // 16,383 quads, then the other 3,617
    expectRgb(124, 124, 0, 255, 0);
    expectRgb(0, 0, 0x20, 0x20, 0x20);
}

// An effect that draws a quad of its own through the sprite drawing, between
// two sprites of equal state.
SpriteListEntry* effect_entry;
void drawingEffect(void*) {
    SpriteListEntry* entries[1] = {effect_entry};
    grSpritesDrawRange(entries, 1);
}

TEST_F(SpriteDraw, EffectMayDrawBetweenEqualSprites) {
    SpriteParameters additive = {};
    additive.draw_mode = DRAWMODE_ADDITIVE;
    quad(0, 0, 40, 40, 0xff000080);
    quad(40, 0, 40, 40, 0x00ff00ff, 0, &additive);  // the effect's own entry, drawn from the callback
    SpriteBucket& bucket = tarn_state.sprite_list.sprites[0].bucket[0];
    effect_entry = bucket.items[--bucket.count].entry;
    spriteListQueueEffect(0, 0, drawingEffect, nullptr);
    quad(80, 0, 40, 40, 0xff000080);
    frame(0, 0, 1);
    expectRgb(20, 20, 128, 0, 127);
    expectRgb(60, 20, 0, 255, 255);
    expectRgb(100, 20, 128, 0, 127);  // regular blending again, not the effect's additive mode
    free(effect_entry);
}

// --- Hand-built particle systems ---

struct HandSystem {
    ParticleSystemInfo info = {};
    ParticleSystemPassInfo pass = {};
    Particle particles[2] = {};
    ParticleSystem system = {};
    TarnCamera2D camera = {};
    HandSystem(float sy) {
        pass.color[0] = 255, pass.color[1] = 128, pass.color[2] = 0, pass.color[3] = 255;
        pass.texture = nullptr;
        _arrayAdd(&info.passes, &pass);
        for (int i = 0; i < 2; i++) {
            particles[i].pos[0] = 32 + 64 * i;
            particles[i].pos[1] = sy < 0 ? -64 : 64;
            particles[i].size[0] = particles[i].size[1] = 20;
        }
        system.info = &info;
        system.particles = particles;
        system.count = 2;
        system.scale[0] = system.scale[1] = 1;
        system.hsv_shift[1] = system.hsv_shift[2] = 1;
        camera.scale_x = 1;
        camera.scale_y = sy;
        camera.applied_y0 = sy < 0 ? 0 : 0;
        system.camera = &camera;
    }
    ~HandSystem() { _arrayDestroy(&info.passes); }
};

TEST_F(SpriteDraw, HandBuiltParticlesWithoutTextureDrawTheirColour) {
    HandSystem hand(1);
    _arrayAdd(&particle_systems, &hand.system);
    float rgb[3] = {0, 0, 0};
    grClear(rgb);
    grParticlesDrawRange(0, 1, 0);
    grParticlesDrawRange(0, 1, 1);  // one pass only: nothing more
    grParticlesDrawDone();
    _arrayDestroy(&particle_systems);
    expectRgb(32, 64, 255, 128, 0);
    expectRgb(96, 64, 255, 128, 0);
    expectRgb(64, 64, 0, 0, 0);
}

TEST(ParticleGeometry, NegativeCameraYScaleFlipsV) {
    HandSystem hand(-1);
    hand.pass.TextureTile[0] = hand.pass.TextureTile[1] = 1;
    float cell[4];
    particleCell(&hand.pass, &hand.particles[0], cell);
    SpritePoint up[4], down[4];
    particleQuad(&hand.system, &hand.particles[0], 1, 1, 0, 0, cell, 0, up);
    particleQuad(&hand.system, &hand.particles[0], 1, -1, 0, 0, cell, 0, down);
    EXPECT_EQ(up[0].v, 0);
    EXPECT_EQ(up[2].v, 1);
    EXPECT_EQ(down[0].v, 1);
    EXPECT_EQ(down[2].v, 0);
    EXPECT_EQ(down[0].y, 64 + 10);  // corner (-a, -b) mirrored below the centre
}

TEST_F(SpriteDraw, Gl31LargeParticleSystemsAfterManySpritesStayWithinOneBatchLimit) {
    if (!onGl31())
        GTEST_SKIP() << "3.1 back end only";
    for (int i = 0; i < 20000; i++)
        quad(0, 0, 1, 1, 0x000000ff);
    frame();  // the vertex block has grown past 65,536 vertices
    std::vector<Particle> particles(9999);
    for (Particle& p : particles)
        p.size[0] = p.size[1] = 2, p.pos[0] = 64, p.pos[1] = 64;
    HandSystem hands[3] = {HandSystem(1), HandSystem(1), HandSystem(1)};
    for (HandSystem& hand : hands) {
        hand.system.particles = particles.data();
        hand.system.count = 9999;
        hand.system.camera = &hands[0].camera;
        _arrayAdd(&particle_systems, &hand.system);
    }
    int before = gl31_batches_drawn;
    grParticlesDrawRange(0, 3, 0);
    grParticlesDrawDone();
    _arrayDestroy(&particle_systems);
    EXPECT_EQ(gl31_batches_drawn - before, 3);  // two systems together would pass 65,536 vertices
    expectRgb(64, 64, 255, 128, 0);
}

}  // namespace
