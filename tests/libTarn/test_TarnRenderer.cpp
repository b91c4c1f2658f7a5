// The renderer on a real GL context in every lane: renderer choice (in
// child processes, each with its own context), capabilities, clearing and
// reading pixels, the state shadow against GL's own state, texture uploads
// read back from GL, frame-buffer copies, the texture registry, texture lists
// and the 3.1 viewport.
#include "TarnTextures.h"
#include "TarnRenderer.h"
#include "glShared/glShared.h"
#include "gl31/gl31.h"
#include "testSupport.h"
#include "renderHarness.h"
#include "utilArray.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

typedef std::vector<u8> Bytes;

class Renderer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(renderHarnessOpen()); }
    void TearDown() override {
        TarnTextures::killAllTextures();
        EXPECT_TRUE(glSharedCheckError(__FILE__, __LINE__));
    }
};

// In a fresh process: window, lane, cap, start; the exit code is the renderer.
void startRendererAndExit(TarnRenderer requested, TarnRenderer max) {
    renderHarnessApplyLane();
    if (max != GR_ERROR)
        tarnSetMaxRenderer(max);
    if (!renderHarnessInitVideo())
        _exit(100);
    SDL_Window* window = SDL_CreateWindow("choice", 0, 0, 32, 32, SDL_WINDOW_OPENGL);
    fflush(stdout);
    dup2(2, 1);
    TarnRenderer r = tarnRendererInit(window, requested);
    fflush(stdout);
    _exit((int)r);
}

TEST(RendererChoice, RequestCapAndFallBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TarnRenderer lane = renderLaneRenderer();
    struct {
        TarnRenderer requested, max, expected;
    } rows[] = {
        {GR_OPENGL31, GR_ERROR, lane},  // no cap: the lane's driver decides
        {GR_OPENGL31, GR_OPENGL14, GR_OPENGL14},
        {GR_OPENGL14, GR_ERROR, GR_OPENGL14},
    };
    for (const auto& row : rows) {
        std::string selected = std::string("Renderer selected: ") + tarnRendererName(row.expected);
        EXPECT_EXIT(startRendererAndExit(row.requested, row.max), ::testing::ExitedWithCode(row.expected), selected)
            << row.requested << " capped at " << row.max;
    }
    EXPECT_STREQ(tarnRendererName(GR_ERROR), "ERROR");
    EXPECT_STREQ(tarnRendererName((TarnRenderer)3), "Unknown");
}

TEST(RendererDebugOutput, NamesEachFieldAndSkipsTheBufferNote) {
    struct {
        unsigned source, type, id, severity;
        const char* expected;
    } rows[] = {
        {GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_ERROR_ARB, 7, GL_DEBUG_SEVERITY_HIGH_ARB, "GL(7,API,Error,High) m\n"},
        {GL_DEBUG_SOURCE_SHADER_COMPILER_ARB, GL_DEBUG_TYPE_MARKER, 1, GL_DEBUG_SEVERITY_NOTIFICATION,
         "GL(1,ShaderCompiler,Marker,Notification) m\n"},
        {1, 2, 3, 4, "GL(3,Unknown,Unknown,Unknown) m\n"},
        {GL_DEBUG_SOURCE_API_ARB, GL_DEBUG_TYPE_OTHER_ARB, 131185, GL_DEBUG_SEVERITY_LOW_ARB, ""},
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStdout();
        tarnRendererDebugCallback(row.source, row.type, row.id, row.severity, 1, "m", nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), row.expected);
    }
}

TEST_F(Renderer, CapabilitiesFollowTheLane) {
    EXPECT_EQ(rdr_caps.renderer, renderLaneRenderer());
    EXPECT_EQ((bool)rdr_caps.supports_np2, renderLane() != LANE_GL31_NP2_OFF);
    EXPECT_EQ(rdr_caps.gl_version_level, renderLane() == LANE_GL14 ? 3 : 5);
    EXPECT_GE(rdr_caps.max_texture_size, 1024);
    EXPECT_TRUE(rdr_caps.supports_multitexture);
    ASSERT_NE(rdr_caps.gl_version, nullptr);
    EXPECT_NE(rdr_caps.gl_version[0], 0);
    // The 1.4 back end has no GLSL to stand in for ARB programs, so its
    // program bits are exactly the driver's extensions.
    if (rdr_caps.renderer == GR_OPENGL14) {
        EXPECT_EQ((bool)rdr_caps.supports_fragment_program, (bool)GLEW_ARB_fragment_program);
    } else {
        EXPECT_TRUE(rdr_caps.supports_programs);
    }
}

TEST_F(Renderer, EverySlotIsFilledWithTheSharedOnesInPlace) {
    const void* slots[] = {(void*)grAfterWindowCreate,
                           (void*)grResetState,
                           (void*)grWindowResize,
                           (void*)grViewport,
                           (void*)grClear,
                           (void*)grImmediateQuad,
                           (void*)grCheckError,
                           (void*)gr3dDraw,
                           (void*)gr3dObjectRelease,
                           (void*)grLoadShaders,
                           (void*)grTextureAlloc,
                           (void*)grTextureApplyOptions,
                           (void*)grTextureUpload,
                           (void*)grTextureCopyFromFramebuffer,
                           (void*)grTextureFree,
                           (void*)grShaderAlloc,
                           (void*)grShaderLoad,
                           (void*)grShaderFree,
                           (void*)grShaderReloadAll,
                           (void*)grParticlesDrawRange,
                           (void*)grParticlesDrawDone,
                           (void*)grSpritesDrawRange,
                           (void*)grSpritesDrawDone,
                           (void*)grReadPixel};
    for (size_t i = 0; i < sizeof(slots) / sizeof(slots[0]); i++)
        EXPECT_NE(slots[i], nullptr) << "slot " << i + 1;
    EXPECT_EQ(grResetState, &glSharedResetState);
    EXPECT_EQ(grTextureUpload, &glSharedTextureUpload);
    EXPECT_EQ(grReadPixel, &glSharedReadPixel);
    EXPECT_EQ(grViewport == &gl31Viewport, rdr_caps.renderer == GR_OPENGL31);
}

TEST(RendererDeath, Gl31HasNoImmediateQuad) {
    ProductionModeOff dev;
    EXPECT_CHECK_FAILS(gl31ImmediateQuad(nullptr, nullptr, DRAWMODE_REGULAR, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1),
                       "gl31ImmediateQuad not implemented");
}

TEST_F(Renderer, ClearThenReadPixels) {
    float rgb[3] = {0.2f, 0.4f, 0.6f};
    grClear(rgb);
    u8 at[3];
    renderHarnessRgbAt(5, 7, at);
    EXPECT_EQ(Bytes(at, at + 3), Bytes({51, 102, 153}));
    u32 pixel = grReadPixel(1, 1);
    EXPECT_EQ(pixel & 0xFFFFFF, 51u | 102u << 8 | 153u << 16);
}

// The shadow's view of the units, active unit and blending, against GL's.
void expectShadowMatchesGL() {
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    if (gl_state.active_unit != -1) {
        EXPECT_EQ(active, GL_TEXTURE0 + gl_state.active_unit);
    }
    for (int unit = 0; unit < GL_SHARED_TEXTURE_UNITS; unit++) {
        if (gl_state.bound_textures[unit] == (u32)-1)
            continue;
        glActiveTexture(GL_TEXTURE0 + unit);
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ((u32)bound, gl_state.bound_textures[unit]) << "unit " << unit;
    }
    glActiveTexture(active);
    GLint src = 0, dst = 0, equation = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    glGetIntegerv(GL_BLEND_EQUATION, &equation);
    if (gl_state.blend_src != -1 && gl_state.blend_src != 0) {
        EXPECT_EQ(src, gl_state.blend_src);
        EXPECT_EQ(dst, gl_state.blend_dst);
    }
    if (gl_state.blend_equation != -1 && gl_state.blend_equation != 0) {
        EXPECT_EQ(equation, gl_state.blend_equation);
    }
    if (gl_state.blend_enabled != -1) {
        EXPECT_EQ(gl_state.blend_enabled, (int)glIsEnabled(GL_BLEND));
    }
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    if (gl_state.depth_writes != -1) {
        EXPECT_EQ(gl_state.depth_writes, (int)depth_writes);
    }
    if (rdr_caps.supports_alpha_test && !std::isnan(gl_state.alpha_ref)) {
        GLfloat alpha_ref = -1;
        glGetFloatv(GL_ALPHA_TEST_REF, &alpha_ref);
        EXPECT_EQ(alpha_ref, gl_state.alpha_ref);
    }
}

TEST_F(Renderer, ShadowAgreesWithGLOverRandomStateSequences) {
    // Right after window creation the shadow states what GL holds.
    EXPECT_EQ(gl_state.blend_enabled, (int)glIsEnabled(GL_BLEND));
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(gl_state.depth_writes, (int)depth_writes);
    expectShadowMatchesGL();

    TarnRenderTexture* textures[3] = {glSharedTextureAlloc(), glSharedTextureAlloc(), glSharedTextureAlloc()};
    // The alpha-test reference only where the back end alpha tests (a core
    // profile has no alpha test).
    u32 parts = GLS_MODE | GLS_BLEND | GLS_DEPTH_WRITE | (rdr_caps.supports_alpha_test ? GLS_ALPHA_REF : 0);
    const float alpha_refs[] = {0, 0.25f, 0.5f};
    for (unsigned seed = 1; seed <= 20; seed++) {
        std::mt19937 rng(seed);
        for (int step = 0; step < 40; step++) {
            switch (rng() % 6) {
            case 0: glSharedResetState(); break;
            case 1: glSharedSetTex((int)(rng() % GL_SHARED_TEXTURE_UNITS), (u32)-1); break;
            case 2:
            case 3: glSharedSetState((u32)rng() & parts, (u32)rng(), alpha_refs[rng() % 3]); break;
            default:
                glSharedTextureSet(rng() % 4 ? textures[rng() % 3] : nullptr, (int)(rng() % GL_SHARED_TEXTURE_UNITS));
            }
            expectShadowMatchesGL();
            if (HasFailure())
                FAIL() << "seed " << seed << " step " << step;
        }
    }
    glSharedSetState(parts, GLS_BLEND | GLS_DEPTH_WRITE, 0);
    // A freed texture's name must not stay in the shadow: GL unbound it.
    glSharedTextureSet(textures[0], 0);
    glSharedTextureFree(textures[0]);
    expectShadowMatchesGL();
    glSharedTextureFree(textures[1]);
    glSharedTextureFree(textures[2]);
}

// Level 0 of a texture as GL holds it, in the given GL format.
Bytes readTexture(TarnTexture* tex, GLenum gl_format, int bpp, int level = 0) {
    glSharedTextureSet(tex->render_texture, 0);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    Bytes out((size_t)w * h * bpp);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, gl_format, GL_UNSIGNED_BYTE, out.data());
    return out;
}

Bytes topLeft(const Bytes& all, int alloc_w, int w, int h, int bpp) {
    Bytes out;
    for (int y = 0; y < h; y++) {
        out.insert(out.end(), all.begin() + (size_t)y * alloc_w * bpp, all.begin() + ((size_t)y * alloc_w + w) * bpp);
    }
    return out;
}

TEST_F(Renderer, UploadsReadBackFromGLWithPadding) {
    bool np2 = rdr_caps.supports_np2;
    GLenum one_channel = rdr_caps.renderer == GR_OPENGL14 ? GL_ALPHA : GL_RED;
    struct {
        TarnTextureFormat format;
        GLenum read_format;
    } rows[] = {{TextureFormat_OneChannel, one_channel}, {TextureFormat_RGB, GL_RGB}, {TextureFormat_RGBA, GL_RGBA}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        int bpp = bytesFromFormat(row.format);
        Bytes pixels(3 * 2 * bpp);
        for (size_t i = 0; i < pixels.size(); i++)
            pixels[i] = (u8)(10 + i * 7);
        TarnTextureLoadOptions options;
        options.format = row.format;
        TarnTexture* tex = TarnTextures::newTexFromData(3, 2, pixels.data(), &options);
        ASSERT_NE(tex, nullptr);
        EXPECT_EQ(tex->m_format, row.format);
        EXPECT_EQ(tex->alloc_width, np2 ? 3 : 4);
        EXPECT_EQ(tex->alloc_height, 2);
        Bytes back = readTexture(tex, row.read_format, bpp);
        ASSERT_EQ(back.size(), (size_t)tex->alloc_width * 2 * bpp);
        EXPECT_EQ(topLeft(back, tex->alloc_width, 3, 2, bpp), pixels);
    }
}

TEST_F(Renderer, MipChainFillsEveryAllocatedLevel) {
    // 5 x 3 has 3 levels (5x3, 2x1, 1x1); padded to 8 x 4 it needs 4.
    Bytes pixels(5 * 3 * 4, 0);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = (u8)(i * 3);
        pixels[i + 3] = 255;
    }
    TarnTextureLoadOptions options;
    options.format = TextureFormat_RGBA;
    options.min_filter = Filter_AutogenMipmap;
    TarnTexture* tex = TarnTextures::newTexFromData(5, 3, pixels.data(), &options);
    ASSERT_NE(tex, nullptr);
    glSharedTextureSet(tex->render_texture, 0);
    GLint min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    int levels = TarnTextures::calcMipLevels(tex->alloc_width, tex->alloc_height, nullptr);
    EXPECT_EQ(levels, rdr_caps.supports_np2 ? 3 : 4);
    Bytes last_supplied = readTexture(tex, GL_RGBA, 4, 2);
    Bytes last = readTexture(tex, GL_RGBA, 4, levels - 1);
    ASSERT_EQ(last.size(), 4u);
    EXPECT_EQ(Bytes(last_supplied.begin(), last_supplied.begin() + 4), last);
}

void fillWindowHalves() {
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, RENDER_HARNESS_SIZE / 2, RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE / 2);
    glClearColor(1, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE / 2);
    glClearColor(0, 0, 1, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(Renderer, FrameBufferCopyHoldsRowsBottomUp) {
    fillWindowHalves();  // top half red, bottom half blue
    // Eight rows from y = 60 (from the top): four red, then four blue.
    TarnTexture* tex = TarnTextures::newTexFromFrameBuffer(3, 60, 6, 8);
    ASSERT_NE(tex, nullptr);
    EXPECT_TRUE(tex->flipped);
    EXPECT_EQ(tex->alloc_width, 8);
    EXPECT_EQ(tex->alloc_height, 8);
    Bytes back = readTexture(tex, GL_RGB, 3);
    ASSERT_EQ(back.size(), 8u * 8 * 3);
    for (int row = 0; row < 8; row++) {
        const u8* p = &back[(size_t)row * 8 * 3];
        Bytes expected = row < 4 ? Bytes({0, 0, 255}) : Bytes({255, 0, 0});
        EXPECT_EQ(Bytes(p, p + 3), expected) << "texture row " << row;
    }
}

TEST_F(Renderer, RegistryLoadsOnceReloadsAndRemakesWhite) {
    TempDir dir;
    std::string path = dir.file("tex.png");
    TarnImage* image = tarnImageCreate(2, 2, TextureFormat_RGB);
    memset(image->data, 40, 12);
    ASSERT_TRUE(pngWrite(path.c_str(), image));

    TarnTexture* first = TarnTextures::loadtex(path.c_str(), nullptr);
    ASSERT_NE(first, nullptr);
    TarnTextureLoadOptions nearest;
    nearest.mag_filter = Filter_Nearest;
    EXPECT_EQ(TarnTextures::loadtex(path.c_str(), &nearest), first);
    glSharedTextureSet(first->render_texture, 0);
    GLint mag = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
    EXPECT_EQ(mag, GL_NEAREST);

    memset(image->data, 200, 12);
    ASSERT_TRUE(pngWrite(path.c_str(), image));
    tarnImageFree(image);
    TarnTextures::reloadSpecificTexture(path.c_str());
    Bytes back = readTexture(first, GL_RGB, 3);
    EXPECT_EQ(topLeft(back, first->alloc_width, 1, 1, 3), Bytes({200, 200, 200}));

    TarnTexture* white = TarnTextures::getWhite();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(TarnTextures::getWhite(), white);
    TarnTextures::killAllTextures();
    EXPECT_EQ(_arrayGetSize(&TarnTextures::m_tex), 0);
    TarnTexture* again = TarnTextures::getWhite();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(_arrayGetSize(&TarnTextures::m_tex), 1);
    EXPECT_EQ(readTexture(again, GL_RGBA, 4), Bytes({255, 255, 255, 255}));

    TarnTexture* none = nullptr;
    TarnTextures::killTex(none);
    TarnTextures::killTex(again);
    EXPECT_EQ(again, nullptr);
    EXPECT_EQ(TarnTextures::loadtex((dir.file("missing.png")).c_str(), nullptr), nullptr);
}

TEST_F(Renderer, TextureListsBindOneTexturePerUnit) {
    TarnTexture* a = TarnTextures::getWhite();
    u8 grey[4] = {9, 9, 9, 9};
    TarnTexture* b = TarnTextures::newTexFromData(1, 1, grey, nullptr);
    glSharedResetState();
    glSharedTextureSetList(nullptr);
    TarnTexture** empty = nullptr;
    _arrayCreate(&empty);
    glSharedTextureSetList(empty);
    EXPECT_EQ(gl_state.bound_textures[0], 0u);
    TarnTexture** list = nullptr;
    _arrayAdd(&list, a);
    _arrayAdd(&list, b);
    glSharedTextureSetList(list);
    EXPECT_EQ(gl_state.bound_textures[0], glSharedTextureName(a->render_texture));
    EXPECT_EQ(gl_state.bound_textures[1], glSharedTextureName(b->render_texture));
    expectShadowMatchesGL();
    _arrayDestroy(&list);
    _arrayDestroy(&empty);
}

TEST(RendererDeath, TextureListOfNineFailsItsCheck) {
    ProductionModeOff dev;
    TarnTexture** list = nullptr;
    for (int i = 0; i < 9; i++)
        _arrayAdd(&list, (TarnTexture*)nullptr);
    rdr_caps.supports_multitexture = 1;
    EXPECT_CHECK_FAILS(glSharedTextureSetList(list), "count <= 8 && count <= glTextureUnits");
    _arrayDestroy(&list);
}

TEST_F(Renderer, Gl31ViewportSitsAtTheTopLeft) {
    if (rdr_caps.renderer != GR_OPENGL31)
        GTEST_SKIP() << "3.1 back end only";
    grWindowResize(RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE);
    grViewport(64, 32, 600, 700);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>({0, 96, 64, 32}));
    EXPECT_FLOAT_EQ(gl31_state.screen_transform[0], 0.0033333334f);
    EXPECT_FLOAT_EQ(gl31_state.screen_transform[1], 0.0028571428f);
    EXPECT_EQ(gl31_state.viewport_width, 64);
    grViewport(RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE, RENDER_HARNESS_SIZE);
}

TEST_F(Renderer, CheckErrorReportsOnePendingError) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 12345);  // GL_INVALID_ENUM
    testing::internal::CaptureStdout();
    EXPECT_FALSE(grCheckError("some/file.cpp", 42));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("GL Error in file some/file.cpp on line 42: 1280 (GL_INVALID_ENUM)\n"), std::string::npos)
        << out;
    EXPECT_TRUE(grCheckError("some/file.cpp", 43));
}

}  // namespace
