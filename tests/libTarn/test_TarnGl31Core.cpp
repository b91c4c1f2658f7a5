// The 3.1 shaders and sprite drawing on a strict 3.2 core context made here,
// where compatibility-only calls (quads, vertex array 0 draws, ARB calls)
// are errors that a compatibility context would hide.
#include "testPaths.h"
#include "TarnGraphics.h"
#include "TarnRenderer.h"
#include "TarnShader.h"
#include "TarnSpriteList.h"
#include "TarnState.h"
#include "TarnTextures.h"
#include "gl31/gl31.h"
#include "glShared/glShared.h"
#include "renderHarness.h"
#include "utilArray.h"
#include "utilFile.h"

#include <GL/glew.h>
#include <SDL.h>
#include <gtest/gtest.h>

namespace {

const int S = 64;

bool openCoreContext() {
    static int state = -1;
    if (state >= 0)
        return state == 1;
    state = 0;
    if (!renderHarnessInitVideo())
        return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("core", 0, 0, S, S, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window) || glewInit() != GLEW_OK)
        return false;
    while (glGetError() != GL_NO_ERROR) {
    }
    gl31init();
    rdr_caps.renderer = GR_OPENGL31;
    glSharedAfterWindowCreate(S, S);
    rdr_caps.supports_blend_minmax = 1;  // a core context has blend equations; fillRenderCaps is not run here
    glSharedSetState(GLS_MODE, glSharedModeBits(DRAWMODE_REGULAR));
    while (glGetError() != GL_NO_ERROR) {
    }  // the shared set-up's compatibility-only enables
    // A core context reports no ARB program extensions; GLSL is what counts here.
    rdr_caps.supports_fragment_program = 1;
    fileAddSearchDir(testSourcePath("/libTarn").c_str(), false);
    SpriteShader = new TarnShader("data/shaders/sprite.fp");
    state = SpriteShader->error ? 0 : 1;
    return state == 1;
}

TEST(Gl31Core, SpritesQuadsAndEffectsDrawWithoutGLErrors) {
    ASSERT_TRUE(openCoreContext());
    grViewport(S, S, S, S);
    tarnStateInit();
    TarnCamera2D& c = tarn_state.camera_2d;
    c.x1 = c.applied_x1 = S;
    c.y1 = c.applied_y1 = S;
    c.scale_x = c.scale_y = 1;
    TarnTexture** white = nullptr;
    _arrayAdd(&white, TarnTextures::getWhite());
    ASSERT_TRUE(glSharedCheckError(__FILE__, __LINE__));
    SpritePoint p[4] = {{0, 0, 0, 0, 0xff0000ff},
                        {32, 0, 1, 0, 0xff0000ff},
                        {32, 32, 1, 1, 0xff0000ff},
                        {0, 32, 0, 1, 0xff0000ff}};
    spriteListQueue(nullptr, 0, 0, 0, white, 4, p, 0, nullptr);
    spriteListQueueEffect(
        0, 0, [](void*) {}, nullptr);
    SpriteParameters triangles = {};
    triangles.triangles = 1;
    SpritePoint t[3] = {{32, 32, 0, 0, 0x00ff00ff}, {64, 32, 0, 0, 0x00ff00ff}, {32, 64, 0, 0, 0x00ff00ff}};
    spriteListQueue(nullptr, 0, 0, 0, white, 3, t, 0, &triangles);
    float black[3] = {0, 0, 0};
    grClear(black);
    spriteListSort();
    SpriteListEntry** sorted = tarn_state.sprite_list.sprites[0].sorted;
    grSpritesDrawRange(sorted, _arrayGetSize(&sorted));
    grSpritesDrawDone();
    spriteListFinished();
    EXPECT_TRUE(glSharedCheckError(__FILE__, __LINE__));
    u8 rgba[4];
    glReadPixels(10, S - 1 - 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    glReadPixels(36, S - 1 - 36, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255);
    _arrayDestroy(&white);
}

}  // namespace
