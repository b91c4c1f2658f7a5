// ARB assembly programs of the OpenGL 1.4 back end.
//
// PLACEHOLDER until the ARB program code lands: a render shader is an empty
// record and no program loads.
#include "gl14.h"

#include <cstdlib>

struct Gl14RenderShader {
    u32 vertex_program;
    u32 fragment_program;
};

TarnRenderShader* gl14ShaderAlloc() { return (TarnRenderShader*)calloc(1, sizeof(Gl14RenderShader)); }

bool gl14ShaderLoad(TarnRenderShader*, const char*, const char*) { return false; }

void gl14ShaderFree(TarnRenderShader* shader) { free(shader); }

void gl14ShaderReloadAll() {}
