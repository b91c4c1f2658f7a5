// The OpenGL 1.4 back end: its entry point and its own slot bodies.
#pragma once

#include "TarnRenderer.h"

// Fills all 24 slots of the renderer table with the 1.4 back end. No GL call.
void gl14init();
// After window create: render caps and the shared set-up.
void gl14AfterWindowCreate(int w, int h);
void gl14Viewport(int w, int h, int ortho_w, int ortho_h);
void gl14ImmediateQuad(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0,
                       float x1, float y1, float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b,
                       float v1b);
void gl14SpritesDrawRange(SpriteListEntry** entries, int count);
void gl14SpritesDrawDone();
void gl14ParticlesDrawRange(int first, int count, int pass);
void gl14ParticlesDrawDone();

// ARB programs (gl14/gl14Shaders.cpp).
TarnRenderShader* gl14ShaderAlloc();
bool gl14ShaderLoad(TarnRenderShader* shader, const char* text, const char* file_name);
void gl14ShaderFree(TarnRenderShader* shader);
void gl14ShaderReloadAll();

// 3D drawing (gl14/gl143d.cpp).
void gl143dDraw();
void gl143dObjectRelease(TarnRender3DObject* object);
void gl14LoadShaders();
