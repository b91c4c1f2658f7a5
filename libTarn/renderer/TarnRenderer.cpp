// Renderer choice, GL context start and the render capabilities.
#include "TarnRenderer.h"

#include "TarnGraphicsNative.h"
#include "TarnOptions.h"
#include "utilAssert.h"
#include "utilString.h"

#include <GL/glew.h>
#include <SDL.h>

#include <cstdlib>
#include <cstring>

TarnRenderer max_renderer = (TarnRenderer)3;
RenderCaps rdr_caps;
bool renderer_caps_filled;

void (*grAfterWindowCreate)(int w, int h);
void (*grResetState)();
void (*grWindowResize)(int w, int h);
void (*grViewport)(int w, int h, int ortho_w, int ortho_h);
void (*grClear)(float rgb[3]);
void (*grImmediateQuad)(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0,
                        float x1, float y1, float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b,
                        float v1b);
bool (*grCheckError)(const char* file, int line);
void (*gr3dDraw)(DrawListEntry*** draw_list, TarnRender3DView* view);
void (*gr3dObjectRelease)(TarnRender3DObject* object);
void (*grLoadShaders)();
TarnRenderTexture* (*grTextureAlloc)();
void (*grTextureApplyOptions)(TarnRenderTexture* texture, TarnTextureLoadOptions* options);
void (*grTextureUpload)(TarnRenderTexture* texture, TarnTextureFormat format, int w, int h, int alloc_w, int alloc_h,
                        u8* pixels, int mip_levels);
void (*grTextureCopyFromFramebuffer)(TarnRenderTexture* texture, TarnTextureFormat format, int x, int y, int w, int h,
                                     int alloc_w, int alloc_h);
void (*grTextureFree)(TarnRenderTexture* texture);
TarnRenderShader* (*grShaderAlloc)();
bool (*grShaderLoad)(TarnRenderShader* shader, const char* text, const char* file_name);
void (*grShaderFree)(TarnRenderShader* shader);
void (*grShaderReloadAll)();
void (*grParticlesDrawRange)(int first, int count, int pass);
void (*grParticlesDrawDone)();
void (*grSpritesDrawRange)(SpriteListEntry** entries, int count);
void (*grSpritesDrawDone)();
u32 (*grReadPixel)(int x, int y);

void tarnRendererInstall(const TarnRendererBackend& b) {
    rdr_caps.immediate_through_sprites = b.immediate_through_sprites;
    rdr_caps.supports_alpha_test = b.supports_alpha_test;
    rdr_caps.sprites_without_shader = b.sprites_without_shader;
    rdr_caps.one_channel_as_alpha = b.one_channel_as_alpha;
    grAfterWindowCreate = b.grAfterWindowCreate.fn;
    grResetState = b.grResetState.fn;
    grWindowResize = b.grWindowResize.fn;
    grViewport = b.grViewport.fn;
    grClear = b.grClear.fn;
    grImmediateQuad = b.grImmediateQuad.fn;
    grCheckError = b.grCheckError.fn;
    gr3dDraw = b.gr3dDraw.fn;
    gr3dObjectRelease = b.gr3dObjectRelease.fn;
    grLoadShaders = b.grLoadShaders.fn;
    grTextureAlloc = b.grTextureAlloc.fn;
    grTextureApplyOptions = b.grTextureApplyOptions.fn;
    grTextureUpload = b.grTextureUpload.fn;
    grTextureCopyFromFramebuffer = b.grTextureCopyFromFramebuffer.fn;
    grTextureFree = b.grTextureFree.fn;
    grShaderAlloc = b.grShaderAlloc.fn;
    grShaderLoad = b.grShaderLoad.fn;
    grShaderFree = b.grShaderFree.fn;
    grShaderReloadAll = b.grShaderReloadAll.fn;
    grParticlesDrawRange = b.grParticlesDrawRange.fn;
    grParticlesDrawDone = b.grParticlesDrawDone.fn;
    grSpritesDrawRange = b.grSpritesDrawRange.fn;
    grSpritesDrawDone = b.grSpritesDrawDone.fn;
    grReadPixel = b.grReadPixel.fn;
}

void tarnSetMaxRenderer(TarnRenderer max) {
    max_renderer = max;
}

const char* tarnRendererName(TarnRenderer renderer) {
    switch (renderer) {
    case GR_ERROR: return "ERROR";
    case GR_OPENGL14: return "OpenGL 1.4";
    case GR_OPENGL31: return "OpenGL 3.1";
    default: return "Unknown";
    }
}

static TarnRenderer rendererFailed() {
    rdr_caps.renderer = GR_ERROR;
    return GR_ERROR;
}

void (*tarn_context_test_hook)();

// Creates the context for r. A failed 3.1 core request that left an SDL error
// text is retried once as a plain 1.0 context. None is made, nor retried, once
// another client has destroyed the window: SDL's GL code reads the window's
// attributes without checking the reply, and crashes on a window that is gone.
// The caller holds the display, so the window found here stays.
static SDL_GLContext createContext(SDL_Window* window, TarnRenderer r) {
    if (tarnGraphicsNativeWindowGone(window))
        return nullptr;
    if (tarn_context_test_hook)
        tarn_context_test_hook();
    if (r != GR_OPENGL31) {
        SDL_ClearError();
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (!context)
            engineReportf("OpenGL context creation error! SDL Error: %s\n", SDL_GetError());
        return context;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    if (g_gl_debug)
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    // A stale error text from earlier SDL calls would otherwise read as a failure here.
    SDL_ClearError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    const char* error = SDL_GetError();
    if (error && error[0]) {
        engineReportf("OpenGL context creation error! SDL Error: %s\n", error);
        if (!context && tarnGraphicsNativeWindowGone(window))
            return nullptr;
        if (!context) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
            SDL_ClearError();
            context = SDL_GL_CreateContext(window);
        }
    }
    if (!context)
        printf_wrapped("OpenGL context could not be created! SDL Error: %s\n", SDL_GetError());
    return context;
}

TarnRenderer tarnRendererInit(SDL_Window* window, TarnRenderer requested) {
    TarnRenderer r = requested;
    if (max_renderer < r)
        r = max_renderer;
    // Another client's destruction of the window waits until the context
    // exists; the start's check after it then finds the window gone.
    tarnGraphicsNativeHoldDisplay(window);
    SDL_GLContext context = createContext(window, r);
    tarnGraphicsNativeReleaseDisplay();
    if (!context)
        return rendererFailed();
    GLenum glew = glewInit();
    if (glew != GLEW_OK) {
        printf_wrapped("Error initializing GLEW! %s\n", (const char*)glewGetErrorString(glew));
        return rendererFailed();
    }
    // GLEW's probing may leave an error behind; the first real check must not see it.
    glGetError();
    if (r == GR_OPENGL31) {
        if (!GLEW_VERSION_3_1) {
            r = GR_OPENGL14;
        } else if (GLEW_ARB_debug_output && g_gl_debug) {
            glDebugMessageCallbackARB((GLDEBUGPROCARB)tarnRendererDebugCallback, nullptr);
            glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS_ARB);
        }
    }
    printf_wrapped("Renderer selected: %s\n", tarnRendererName(r));
    rdr_caps.renderer = r;
    if (r == GR_OPENGL14) {
        gl14init();
    } else if (r == GR_OPENGL31) {
        gl31init();
    } else {
        UTIL_CHECK(0);
    }
    return r;
}

static bool printExtension(const char* name, bool supported) {
    printf_wrapped("%s : %s\n", name, supported ? "SUPPORTED" : "NOT Supported");
    return supported;
}

// An override of 0 detects; 2 forces on; 1 and 3 force off.
static void applyOverride(int override_value, bool& supported) {
    if (override_value)
        supported = override_value == 2;
}

static char* copyGLString(GLenum name) {
    const char* s = (const char*)glGetString(name);
    return strdup(s ? s : "");
}

void fillRenderCaps() {
    if (renderer_caps_filled)
        return;
    renderer_caps_filled = true;
    RenderCaps& caps = rdr_caps;
    bool blend_minmax = printExtension("EXT_blend_minmax", GLEW_EXT_blend_minmax);
    bool np2 = printExtension("ARB_texture_non_power_of_two", GLEW_ARB_texture_non_power_of_two);
    bool multitexture = printExtension("ARB_multitexture", GLEW_ARB_multitexture);
    bool vertex_program = printExtension("ARB_vertex_program", GLEW_ARB_vertex_program);
    bool fragment_program = printExtension("ARB_fragment_program", GLEW_ARB_fragment_program);
    applyOverride(caps.np2_override, np2);
    applyOverride(caps.multitexture_override, multitexture);
    applyOverride(caps.subtractive_override, blend_minmax);

    if (GLEW_VERSION_1_2)
        caps.gl_version_level = 1;
    if (GLEW_VERSION_1_3)
        caps.gl_version_level = 2;
    if (GLEW_VERSION_1_4)
        caps.gl_version_level = 3;
    if (GLEW_VERSION_1_5)
        caps.gl_version_level = 4;
    if (GLEW_VERSION_3_1) {
        caps.gl_version_level = 5;
        // GLSL stands in for the ARB programs only on the 3.1 back end; the
        // 1.4 back end needs the ARB entry points themselves.
        if (caps.renderer == GR_OPENGL31) {
            vertex_program = true;
            fragment_program = true;
        }
        if (__glewBlendEquation) {
            blend_minmax = true;
            __glewBlendEquationEXT = __glewBlendEquation;
        }
        if (__glewActiveTexture) {
            multitexture = true;
            __glewActiveTextureARB = __glewActiveTexture;
        }
    }
    caps.supports_blend_minmax = blend_minmax;
    caps.supports_np2 = np2;
    caps.supports_multitexture = multitexture;
    caps.supports_vertex_program = vertex_program;
    caps.supports_fragment_program = fragment_program;
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    caps.max_texture_size = max_size;
    if (vertex_program && fragment_program)
        caps.supports_programs = 1;
    caps.gl_vendor = copyGLString(GL_VENDOR);
    caps.gl_renderer = copyGLString(GL_RENDERER);
    caps.gl_version = copyGLString(GL_VERSION);
    printf_wrapped("GL_VENDOR: %s\n", caps.gl_vendor);
    printf_wrapped("GL_RENDERER: %s\n", caps.gl_renderer);
    printf_wrapped("GL_VERSION: %s\n", caps.gl_version);
}

static const char* debugSourceName(unsigned source) {
    switch (source) {
    case GL_DEBUG_SOURCE_API_ARB: return "API";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB: return "WindowSystem";
    case GL_DEBUG_SOURCE_SHADER_COMPILER_ARB: return "ShaderCompiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY_ARB: return "ThirdParty";
    case GL_DEBUG_SOURCE_APPLICATION_ARB: return "Application";
    case GL_DEBUG_SOURCE_OTHER_ARB: return "Other";
    default: return "Unknown";
    }
}

static const char* debugTypeName(unsigned type) {
    switch (type) {
    case GL_DEBUG_TYPE_ERROR_ARB: return "Error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB: return "Deprecatedbehavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB: return "UndefinedBehavior";
    case GL_DEBUG_TYPE_PORTABILITY_ARB: return "Portability";
    case GL_DEBUG_TYPE_PERFORMANCE_ARB: return "Performance";
    case GL_DEBUG_TYPE_OTHER_ARB: return "Other";
    case GL_DEBUG_TYPE_MARKER: return "Marker";
    default: return "Unknown";
    }
}

static const char* debugSeverityName(unsigned severity) {
    switch (severity) {
    case GL_DEBUG_SEVERITY_NOTIFICATION: return "Notification";
    case GL_DEBUG_SEVERITY_HIGH_ARB: return "High";
    case GL_DEBUG_SEVERITY_MEDIUM_ARB: return "Medium";
    case GL_DEBUG_SEVERITY_LOW_ARB: return "Low";
    default: return "Unknown";
    }
}

void tarnRendererDebugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int, const char* message,
                               const void*) {
    // A driver note on buffer placement that some drivers print for every upload.
    if (id == 131185)
        return;
    printf_wrapped("GL(%d,%s,%s,%s) %s\n", (int)id, debugSourceName(source), debugTypeName(type),
                   debugSeverityName(severity), message ? message : "");
}
