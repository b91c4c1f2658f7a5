// The OpenGL 3.1 back end's entry point and its own slot bodies.
#include "gl31.h"

#include "glShared/glShared.h"
#include "utilAssert.h"

#include <GL/glew.h>

GL31State gl31_state;

static void gl31LoadShaders() {
    gl313dLoadShaders();
}

// The 3.1 back end: every sprite through a shader, no alpha testing, and
// immediate quads drawn through the sprite path (its immediate-quad slot only
// fails a check).
static const TarnRendererBackend gl31_backend = {
    true,   // immediate_through_sprites
    false,  // supports_alpha_test
    false,  // sprites_without_shader
    false,  // one_channel_as_alpha
    gl31AfterWindowCreate,
    glSharedResetState,
    glSharedWindowResize,
    gl31Viewport,
    glSharedClear,
    gl31ImmediateQuad,
    glSharedCheckError,
    gl313dDraw,
    gl313dObjectRelease,
    gl31LoadShaders,
    glSharedTextureAlloc,
    glSharedTextureApplyOptions,
    glSharedTextureUpload,
    glSharedTextureCopyFromFramebuffer,
    glSharedTextureFree,
    gl31ShaderAlloc,
    gl31ShaderLoad,
    gl31ShaderFree,
    gl31ShaderReloadAll,
    gl31ParticlesDrawRange,
    gl31ParticlesDrawDone,
    gl31SpritesDrawRange,
    gl31SpritesDrawDone,
    glSharedReadPixel,
};

void gl31init() {
    tarnRendererInstall(gl31_backend);
}

void gl31AfterWindowCreate(int w, int h) {
    fillRenderCaps();
    glSharedAfterWindowCreate(w, h);
    gl31DrawModeSet(DRAWMODE_REGULAR);
    glDepthFunc(GL_LESS);
}

void gl31Viewport(int w, int h, int ortho_w, int ortho_h) {
    gl31_state.viewport_width = w;
    gl31_state.viewport_height = h;
    glViewport(0, gl_shared_state.window_height - h, w, h);
    gl31_state.screen_transform[0] = 2.0f / (float)ortho_w;
    gl31_state.screen_transform[1] = 2.0f / (float)ortho_h;
    gl31_state.screen_transform[2] = 0;
    gl31_state.screen_transform[3] = 0;
}

void gl31ImmediateQuad(TarnTexture**, TarnShader*, DrawMode, u32, float, float, float, float, float, float, float,
                       float, float, float, float, float) {
    UTIL_CHECKF(0, "gl31ImmediateQuad not implemented");
}
