// The OpenGL 1.4 back end's entry point and its own slot bodies: set-up,
// viewport, blend modes and the immediate quad.
#include "gl14.h"

#include "TarnShader.h"
#include "glShared/glShared.h"

#include <GL/glew.h>

// The 1.4 back end: fixed-function sprites with alpha testing, and immediate
// quads of its own.
static const TarnRendererBackend gl14_backend = {
    false,  // immediate_through_sprites
    true,   // supports_alpha_test
    true,   // sprites_without_shader
    true,   // one_channel_as_alpha
    gl14AfterWindowCreate,
    glSharedResetState,
    glSharedWindowResize,
    gl14Viewport,
    glSharedClear,
    gl14ImmediateQuad,
    glSharedCheckError,
    gl143dDraw,
    gl143dObjectRelease,
    gl14LoadShaders,
    glSharedTextureAlloc,
    glSharedTextureApplyOptions,
    glSharedTextureUpload,
    glSharedTextureCopyFromFramebuffer,
    glSharedTextureFree,
    gl14ShaderAlloc,
    gl14ShaderLoad,
    gl14ShaderFree,
    gl14ShaderReloadAll,
    gl14ParticlesDrawRange,
    gl14ParticlesDrawDone,
    gl14SpritesDrawRange,
    gl14SpritesDrawDone,
    glSharedReadPixel,
};

void gl14init() {
    tarnRendererInstall(gl14_backend);
}

void gl14AfterWindowCreate(int w, int h) {
    fillRenderCaps();
    glSharedAfterWindowCreate(w, h);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0);
    glEnable(GL_TEXTURE_2D);
    gl14DrawModeSet(DRAWMODE_REGULAR);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void gl14Viewport(int w, int h, int ortho_w, int ortho_h) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, ortho_w, ortho_h, 0, -1, 1);
    glViewport(0, gl_shared_state.window_height - h, w, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void gl14DrawModeSet(DrawMode mode) {
    glSharedSetState(GLS_MODE, glSharedModeBits(mode));
}

void gl14SetColor(u32 rgba) {
    glColor4ub((GLubyte)(rgba >> 24), (GLubyte)(rgba >> 16), (GLubyte)(rgba >> 8), (GLubyte)rgba);
}

void gl14ImmediateQuad(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0,
                       float x1, float y1, float u0, float v0, float u1, float v1, float su0, float sv0, float su1,
                       float sv1) {
    glSharedTextureSetList(textures);
    gl14ShaderSet(shader ? shader->render_shader : nullptr);
    gl14DrawModeSet(mode);
    gl14SetColor(color);
    const float x[4] = {x0, x0, x1, x1};
    const float y[4] = {y0, y1, y1, y0};
    const float u[4] = {u0, u0, u1, u1};
    const float v[4] = {v1, v0, v0, v1};
    const float fixed_u[4] = {0, 0, 1, 1};
    const float fixed_v[4] = {1, 0, 0, 1};
    const float su[4] = {su0, su0, su1, su1};
    const float sv[4] = {sv1, sv0, sv0, sv1};
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        if (glMultiTexCoord2f) {
            glMultiTexCoord2f(GL_TEXTURE0, u[i], v[i]);
            glMultiTexCoord2f(GL_TEXTURE1, fixed_u[i], fixed_v[i]);
            glMultiTexCoord2f(GL_TEXTURE2, su[i], sv[i]);
        } else {
            glTexCoord2f(u[i], v[i]);
        }
        glVertex2f(x[i], y[i]);
    }
    glEnd();
    glSharedTextureSet(nullptr, 0);
    gl14ShaderSet(nullptr);
}
