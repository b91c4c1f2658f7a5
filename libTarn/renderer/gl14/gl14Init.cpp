// The OpenGL 1.4 back end's entry point and its own slot bodies.
//
// PLACEHOLDER until the fixed-function back end lands: the table holds the
// shared slots; after-window-create does the shared set-up, the viewport only
// places the drawing area, and the drawing slots draw nothing.
#include "gl14.h"

#include "glShared/glShared.h"

#include <GL/glew.h>

void gl14init() {
    glSharedInstallSlots();
    grAfterWindowCreate = gl14AfterWindowCreate;
    grViewport = gl14Viewport;
    grImmediateQuad = gl14ImmediateQuad;
    gr3dDraw = gl143dDraw;
    gr3dObjectRelease = gl143dObjectRelease;
    grLoadShaders = gl14LoadShaders;
    grShaderAlloc = gl14ShaderAlloc;
    grShaderLoad = gl14ShaderLoad;
    grShaderFree = gl14ShaderFree;
    grShaderReloadAll = gl14ShaderReloadAll;
    grParticlesDrawRange = gl14ParticlesDrawRange;
    grParticlesDrawDone = gl14ParticlesDrawDone;
    grSpritesDrawRange = gl14SpritesDrawRange;
    grSpritesDrawDone = gl14SpritesDrawDone;
}

void gl14AfterWindowCreate(int w, int h) {
    fillRenderCaps();
    glSharedAfterWindowCreate(w, h);
}

void gl14Viewport(int w, int h, int, int) { glViewport(0, gl_shared_state.window_height - h, w, h); }

void gl14ImmediateQuad(TarnTexture**, TarnShader*, DrawMode, u32, float, float, float, float, float, float, float,
                       float, float, float, float, float) {}

void gl14SpritesDrawRange(SpriteListEntry**, int) {}

void gl14SpritesDrawDone() {}

void gl14ParticlesDrawRange(int, int, int) {}

void gl14ParticlesDrawDone() {}
