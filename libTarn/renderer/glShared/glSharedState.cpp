// The shared GL state shadow and the version-independent renderer-table slots
// (each back end's record names them).
#include "glShared.h"

#include "TarnGraphics.h"
#include "utilAssert.h"
#include "utilPerf.h"

#include <GL/glew.h>

#include <cstring>

GLState gl_state;
GLSharedState gl_shared_state;

static void activateUnit(int unit) {
    if (gl_state.active_unit == unit) return;
    UTIL_CHECK(rdr_caps.supports_multitexture);
    glActiveTextureARB(GL_TEXTURE0 + unit);
    gl_state.active_unit = unit;
}

void glSharedSetTex(int unit, u32 name) {
    UTIL_CHECK(unit == 0 || rdr_caps.supports_multitexture);
    UTIL_CHECK(unit >= 0 && unit < GL_SHARED_TEXTURE_UNITS);
    int slot = 0;
    if (rdr_caps.supports_multitexture) {
        activateUnit(unit);
        slot = unit;
    }
    if (gl_state.bound_textures[slot] == name) return;
    AutoTimer timer("glBindTexture");
    if (name != (u32)-1) glBindTexture(GL_TEXTURE_2D, name);
    gl_state.bound_textures[slot] = name;
}

void glSharedSetBlendFunc(int src, int dst) {
    if (gl_state.blend_src == src && gl_state.blend_dst == dst) return;
    glBlendFunc(src, dst);
    gl_state.blend_src = src;
    gl_state.blend_dst = dst;
}

void glSharedSetBlendEquation(int equation) {
    if (gl_state.blend_equation == equation) return;
    // The core entry point where the context has it (a core profile exports
    // no EXT one); the extension's on older drivers.
    if (glBlendEquation)
        glBlendEquation(equation);
    else if (glBlendEquationEXT)
        glBlendEquationEXT(equation);
    gl_state.blend_equation = equation;
}

void glSharedResetState() {
    memset(&gl_state, 0xff, sizeof(gl_state));
    if (rdr_caps.supports_multitexture) {
        for (int unit = GL_SHARED_TEXTURE_UNITS - 1; unit >= 0; unit--) glSharedSetTex(unit, 0);
    } else {
        glSharedSetTex(0, 0);
    }
}

void glSharedAfterWindowCreate(int w, int h) {
    memset(&gl_state, 0, sizeof(gl_state));
    for (u32& name : gl_state.bound_textures) name = (u32)-1;
    // GL's own state after the calls below: unit 0 active, blending on, depth
    // writes on. The blend factors and equation stay 0 so the first setting is sent.
    gl_state.blend_enabled = 1;
    gl_state.depth_writes = GL_TRUE;
    gl_shared_state.clamp_mode = (GLEW_EXT_texture_edge_clamp || GLEW_VERSION_1_2) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    glSharedWindowResize(w, h);
    glViewport(0, 0, w, h);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glSharedSetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void glSharedWindowResize(int w, int h) {
    tarn_auto_disable_special_effects = tarn_auto_disable_special_effects_frames;
    gl_shared_state.window_width = w;
    gl_shared_state.window_height = h;
}

void glSharedClear(float rgb[3]) {
    glClearColor(rgb[0], rgb[1], rgb[2], 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

static const char* glErrorName(GLenum code) {
    switch (code) {
    case 0x500: return "GL_INVALID_ENUM";
    case 0x501: return "GL_INVALID_VALUE";
    case 0x502: return "GL_INVALID_OPERATION";
    case 0x503: return "GL_STACK_OVERFLOW";
    case 0x504: return "GL_STACK_UNDERFLOW";
    case 0x505: return "GL_OUT_OF_MEMORY";
    default: return "";
    }
}

bool glSharedCheckError(const char* file, int line) {
    GLenum code = glGetError();
    if (code == GL_NO_ERROR) return true;
    printf_wrapped("GL Error in file %s on line %d: %d (%s)\n", file, line, (int)code, glErrorName(code));
    return false;
}

u32 glSharedReadPixel(int x, int y) {
    u32 pixel = 0;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

unsigned glge() { return glGetError(); }
