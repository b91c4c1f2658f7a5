// The OpenGL 3.1 back end's entry point and its own slot bodies.
#include "gl31.h"

#include "glShared/glShared.h"
#include "utilAssert.h"

#include <GL/glew.h>

GL31State gl31_state;

static void gl31LoadShaders() { gl313dLoadShaders(); }

void gl31init() {
    glSharedInstallSlots();
    grAfterWindowCreate = gl31AfterWindowCreate;
    grViewport = gl31Viewport;
    grImmediateQuad = gl31ImmediateQuad;
    gr3dDraw = gl313dDraw;
    gr3dObjectRelease = gl313dObjectRelease;
    grLoadShaders = gl31LoadShaders;
    grShaderAlloc = gl31ShaderAlloc;
    grShaderLoad = gl31ShaderLoad;
    grShaderFree = gl31ShaderFree;
    grShaderReloadAll = gl31ShaderReloadAll;
    grParticlesDrawRange = gl31ParticlesDrawRange;
    grParticlesDrawDone = gl31ParticlesDrawDone;
    grSpritesDrawRange = gl31SpritesDrawRange;
    grSpritesDrawDone = gl31SpritesDrawDone;
}

void gl31AfterWindowCreate(int w, int h) {
    fillRenderCaps();
    glSharedAfterWindowCreate(w, h);
    glSharedSetBlendEquation(GL_FUNC_ADD);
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
