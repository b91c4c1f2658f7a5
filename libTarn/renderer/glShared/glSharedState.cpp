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
    if (gl_state.active_unit == unit)
        return;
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
    if (gl_state.bound_textures[slot] == name)
        return;
    AutoTimer timer("glBindTexture");
    if (name != (u32)-1)
        glBindTexture(GL_TEXTURE_2D, name);
    gl_state.bound_textures[slot] = name;
}

static void setBlendFunc(int src, int dst) {
    if (gl_state.blend_src == src && gl_state.blend_dst == dst)
        return;
    glBlendFunc(src, dst);
    gl_state.blend_src = src;
    gl_state.blend_dst = dst;
}

static void setBlendEquation(int equation) {
    if (gl_state.blend_equation == equation)
        return;
    // The core entry point where the context has it (a core profile exports
    // no EXT one); the extension's on older drivers.
    if (glBlendEquation)
        glBlendEquation(equation);
    else if (glBlendEquationEXT)
        glBlendEquationEXT(equation);
    gl_state.blend_equation = equation;
}

// Equation and factors of each draw mode, indexed by DrawMode.
static const struct {
    int equation, src, dst;
} BLEND_MODES[4] = {
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},  // regular
    {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE},                  // additive
    {GL_FUNC_REVERSE_SUBTRACT, GL_SRC_ALPHA, GL_ONE},     // subtractive
    {GL_FUNC_ADD, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR},  // colour as alpha
};

u32 glSharedModeBits(int mode) {
    return mode >= 0 && mode <= DRAWMODE_COLOR_AS_ALPHA ? (u32)mode : 0;
}

void glSharedSetState(u32 mask, u32 bits, float alpha_ref) {
    if (mask & GLS_MODE) {
        const auto& blend = BLEND_MODES[bits & GLS_MODE];
        if (rdr_caps.supports_blend_minmax)
            setBlendEquation(blend.equation);
        setBlendFunc(blend.src, blend.dst);
    }
    if (mask & GLS_BLEND) {
        int on = (bits & GLS_BLEND) ? 1 : 0;
        if (gl_state.blend_enabled != on) {
            AutoTimer timer("enableBlend: changed");
            gl_state.blend_enabled = on;
            if (on)
                glEnable(GL_BLEND);
            else
                glDisable(GL_BLEND);
        }
    }
    if (mask & GLS_DEPTH_WRITE) {
        int on = (bits & GLS_DEPTH_WRITE) ? 1 : 0;
        if (gl_state.depth_writes != on) {
            gl_state.depth_writes = on;
            glDepthMask(on ? GL_TRUE : GL_FALSE);
        }
    }
    // A NaN in the shadow (after a reset) never compares equal, so it is sent.
    if ((mask & GLS_ALPHA_REF) && !(gl_state.alpha_ref == alpha_ref)) {
        AutoTimer timer("glAlphaFunc : changed");
        gl_state.alpha_ref = alpha_ref;
        glAlphaFunc(GL_GREATER, alpha_ref);
    }
}

bool glSharedSetShaderParam(int slot, const float value[4]) {
    UTIL_CHECK(slot >= 0 && slot < GL_SHARED_SHADER_PARAMS);
    float* cached = gl_state.shader_params[slot];
    if (!memcmp(cached, value, 4 * sizeof(float)))
        return false;
    memcpy(cached, value, 4 * sizeof(float));
    return true;
}

void glSharedResetState() {
    memset(&gl_state, 0xff, sizeof(gl_state));
    if (rdr_caps.supports_multitexture) {
        for (int unit = GL_SHARED_TEXTURE_UNITS - 1; unit >= 0; unit--)
            glSharedSetTex(unit, 0);
    } else {
        glSharedSetTex(0, 0);
    }
}

void glSharedAfterWindowCreate(int w, int h) {
    memset(&gl_state, 0, sizeof(gl_state));
    for (u32& name : gl_state.bound_textures)
        name = (u32)-1;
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
    setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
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
    if (code == GL_NO_ERROR)
        return true;
    printf_wrapped("GL Error in file %s on line %d: %d (%s)\n", file, line, (int)code, glErrorName(code));
    return false;
}

u32 glSharedReadPixel(int x, int y) {
    u32 pixel = 0;
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    return pixel;
}

unsigned glge() {
    return glGetError();
}
