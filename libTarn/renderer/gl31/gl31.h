// The OpenGL 3.1 back end: its entry point, its own slot bodies and state.
#pragma once

#include "TarnRenderer.h"

struct GL31State {
    int viewport_width;
    int viewport_height;
    float screen_transform[4]; // (2 / ortho width, 2 / ortho height, 0, 0)
    float mv_inv_trans[9];     // normal matrix of the 3D object drawn (column-major)
    float mvp[16];             // its model-view-projection matrix (column-major)
};

extern GL31State gl31_state;

// Fills all 24 slots of the renderer table with the 3.1 back end. No GL call.
void gl31init();
// After window create: render caps, the shared set-up, blend equation add, depth test less.
void gl31AfterWindowCreate(int w, int h);
// Drawing area w x h at the window's top-left; (0, 0)-(ortho_w, ortho_h)
// mapped onto it with y down (screen_transform). ortho sizes must be non-zero.
void gl31Viewport(int w, int h, int ortho_w, int ortho_h);
// Not offered on this back end: fails the check "gl31ImmediateQuad not implemented".
void gl31ImmediateQuad(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0,
                       float x1, float y1, float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b,
                       float v1b);

// GLSL shaders (gl31/gl31Shaders.cpp).
TarnRenderShader* gl31ShaderAlloc();
bool gl31ShaderLoad(TarnRenderShader* shader, const char* text, const char* file_name);
void gl31ShaderFree(TarnRenderShader* shader);
void gl31ShaderReloadAll();

// Sprite and particle drawing (gl31/gl31Sprites.cpp).
void gl31SpritesDrawRange(SpriteListEntry** entries, int count);
void gl31SpritesDrawDone();
void gl31ParticlesDrawRange(int first, int count, int pass);
void gl31ParticlesDrawDone();

// 3D drawing (gl31/gl313d.cpp).
void gl313dDraw();
void gl313dObjectRelease(TarnRender3DObject* object);
void gl313dLoadShaders();
