// GLSL shaders of the OpenGL 3.1 back end.
//
// PLACEHOLDER until the GLSL shader code lands: a render shader is an empty
// record and no shader loads.
#include "gl31.h"

#include <cstdlib>

struct Gl31RenderShader {
    u32 program;
};

TarnRenderShader* gl31ShaderAlloc() { return (TarnRenderShader*)calloc(1, sizeof(Gl31RenderShader)); }

bool gl31ShaderLoad(TarnRenderShader*, const char*, const char*) { return false; }

void gl31ShaderFree(TarnRenderShader* shader) { free(shader); }

void gl31ShaderReloadAll() {}
