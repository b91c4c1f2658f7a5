// The renderer: choice of the OpenGL back end, context and extension-loader
// start, the render capabilities every part of the engine consults, and the
// table of 24 function slots through which the engine reaches the back end.
// Main thread only; nothing may call a slot before tarnRendererInit succeeded.
#pragma once

#include "TarnImageHandler.h"
#include "TarnSpriteList.h"
#include "utilTypes.h"

#include <type_traits>

struct SDL_Window;
struct TarnTexture;
struct TarnTextureLoadOptions;
class TarnShader;
struct TarnRender3DObject;
struct DrawListEntry;
// Back-end records, opaque here: each back end defines its own body.
struct TarnRenderTexture;
struct TarnRenderShader;

enum TarnRenderer : int {
    GR_ERROR = 0,
    GR_OPENGL14 = 1,
    GR_OPENGL31 = 2,
};

// Highest renderer tarnRendererInit may choose; 3 (no cap) until tarnSetMaxRenderer.
extern TarnRenderer max_renderer;

struct RenderCaps {
    u16 supports_np2 : 1;
    u16 np2_override : 2;  // 0 auto, 1 force off, 2 force on (3 also off)
    u16 supports_blend_minmax : 1;
    u16 supports_multitexture : 1;
    u16 multitexture_override : 2;
    u16 subtractive_override : 2;
    u16 supports_vertex_program : 1;
    u16 supports_fragment_program : 1;
    u16 supports_programs : 1;  // both program kinds usable
    // What the back end in use can do (set from its record when it is installed):
    u16 immediate_through_sprites : 1;  // immediate quads go through the sprite path, not grImmediateQuad
    u16 supports_alpha_test : 1;        // sprites may carry an alpha-test reference
    u16 sprites_without_shader : 1;     // a sprite without a shader of its own draws without SpriteShader
    u16 one_channel_as_alpha : 1;       // one-channel textures are GL_ALPHA (else GL_RED, as a core profile needs)
    int gl_version_level;               // 0 below 1.2; 1..4 = 1.2..1.5 (2.x, 3.0 count 4); 5 = 3.1
    int max_texture_size;
    char* gl_vendor;
    char* gl_renderer;
    char* gl_version;
    TarnRenderer renderer;  // in use; GR_ERROR after a failed start
};

extern RenderCaps rdr_caps;

// The camera and light of one 3D draw, filled by the engine: the back ends
// read no engine state of their own.
struct TarnRender3DView {
    float aspect;               // fixed width / height; not above 0: the window's
    float look_at[9];           // eye, target, up
    float light[3][4];          // ambient, diffuse, position
    float view_projection[16];  // in: the last one; out: projection x view of this draw, column-major
};
// Set when fillRenderCaps has run its body (once per process).
extern bool renderer_caps_filled;

// The renderer table, in its slot order.
extern void (*grAfterWindowCreate)(int w, int h);
extern void (*grResetState)();
extern void (*grWindowResize)(int w, int h);
extern void (*grViewport)(int w, int h, int ortho_w, int ortho_h);
extern void (*grClear)(float rgb[3]);
extern void (*grImmediateQuad)(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0,
                               float x1, float y1, float u0, float v0, float u1, float v1, float u0b, float v0b,
                               float u1b, float v1b);
extern bool (*grCheckError)(const char* file, int line);
// draw_list is the address of the engine's growable list of sorted entries:
// the 3.1 back end first queues its particle billboards through the draw-list
// functions (which may move the list), then reads it.
extern void (*gr3dDraw)(DrawListEntry*** draw_list, TarnRender3DView* view);
extern void (*gr3dObjectRelease)(TarnRender3DObject* object);
extern void (*grLoadShaders)();
extern TarnRenderTexture* (*grTextureAlloc)();
extern void (*grTextureApplyOptions)(TarnRenderTexture* texture, TarnTextureLoadOptions* options);
extern void (*grTextureUpload)(TarnRenderTexture* texture, TarnTextureFormat format, int w, int h, int alloc_w,
                               int alloc_h, u8* pixels, int mip_levels);
extern void (*grTextureCopyFromFramebuffer)(TarnRenderTexture* texture, TarnTextureFormat format, int x, int y, int w,
                                            int h, int alloc_w, int alloc_h);
extern void (*grTextureFree)(TarnRenderTexture* texture);
extern TarnRenderShader* (*grShaderAlloc)();
extern bool (*grShaderLoad)(TarnRenderShader* shader, const char* text, const char* file_name);
extern void (*grShaderFree)(TarnRenderShader* shader);
extern void (*grShaderReloadAll)();
extern void (*grParticlesDrawRange)(int first, int count, int pass);
extern void (*grParticlesDrawDone)();
extern void (*grSpritesDrawRange)(SpriteListEntry** entries, int count);
extern void (*grSpritesDrawDone)();
extern u32 (*grReadPixel)(int x, int y);

// One slot of a back-end record: a function of the slot's type. It has no
// default and refuses null, so a record that leaves a slot out or empty does
// not compile.
template <class Fn>
struct TarnRendererSlot {
    Fn* fn;
    constexpr TarnRendererSlot(Fn* f) : fn(f) {}
    TarnRendererSlot(decltype(nullptr)) = delete;
};
#define TARN_RENDERER_SLOT(name) TarnRendererSlot<std::remove_pointer_t<decltype(::name)>> name

// One back end: what it can do, and the function of each of the table's 24
// slots, in the table's order. Each back end has one const record;
// tarnRendererInstall copies a record into the table.
struct TarnRendererBackend {
    bool immediate_through_sprites;  // rdr_caps.immediate_through_sprites
    bool supports_alpha_test;        // rdr_caps.supports_alpha_test
    bool sprites_without_shader;     // rdr_caps.sprites_without_shader
    bool one_channel_as_alpha;       // rdr_caps.one_channel_as_alpha
    TARN_RENDERER_SLOT(grAfterWindowCreate);
    TARN_RENDERER_SLOT(grResetState);
    TARN_RENDERER_SLOT(grWindowResize);
    TARN_RENDERER_SLOT(grViewport);
    TARN_RENDERER_SLOT(grClear);
    TARN_RENDERER_SLOT(grImmediateQuad);
    TARN_RENDERER_SLOT(grCheckError);
    TARN_RENDERER_SLOT(gr3dDraw);
    TARN_RENDERER_SLOT(gr3dObjectRelease);
    TARN_RENDERER_SLOT(grLoadShaders);
    TARN_RENDERER_SLOT(grTextureAlloc);
    TARN_RENDERER_SLOT(grTextureApplyOptions);
    TARN_RENDERER_SLOT(grTextureUpload);
    TARN_RENDERER_SLOT(grTextureCopyFromFramebuffer);
    TARN_RENDERER_SLOT(grTextureFree);
    TARN_RENDERER_SLOT(grShaderAlloc);
    TARN_RENDERER_SLOT(grShaderLoad);
    TARN_RENDERER_SLOT(grShaderFree);
    TARN_RENDERER_SLOT(grShaderReloadAll);
    TARN_RENDERER_SLOT(grParticlesDrawRange);
    TARN_RENDERER_SLOT(grParticlesDrawDone);
    TARN_RENDERER_SLOT(grSpritesDrawRange);
    TARN_RENDERER_SLOT(grSpritesDrawDone);
    TARN_RENDERER_SLOT(grReadPixel);
};
#undef TARN_RENDERER_SLOT

// Fills the renderer table with the record's 24 functions and sets the back
// end's capability bits of rdr_caps (the driver's are fillRenderCaps's). The
// back ends' init functions and tests that run the engine over a table of
// their own call it.
void tarnRendererInstall(const TarnRendererBackend& backend);

// The back ends' entry points, defined in renderer/gl14 and renderer/gl31:
// each installs its own record (tarnRendererInstall). No GL call. They stand
// here, beside the table, so the renderer reaches its back ends without their
// headers and no back end is part of a header cycle with the engine.
void gl14init();
void gl31init();

// Caps the renderer tarnRendererInit may choose (the -renderer option).
void tarnSetMaxRenderer(TarnRenderer max);
// "ERROR", "OpenGL 1.4", "OpenGL 3.1", or "Unknown" for any other value.
const char* tarnRendererName(TarnRenderer renderer);
// Creates the GL context on window, starts GLEW, chooses the back end (the
// request capped by max_renderer; 3.1 falls back to 1.4 when the driver lacks
// it) and fills the table. Returns the renderer in use, or GR_ERROR (table
// unfilled) after printing why. requested must be 1 or 2 (check "0").
TarnRenderer tarnRendererInit(SDL_Window* window, TarnRenderer requested);
// Called right after the window check that precedes the GL context's
// creation, when set (tests time another client's destruction of the window
// into it).
extern void (*tarn_context_test_hook)();
// Probes the driver into rdr_caps, applying the overrides; runs once per
// process. The GL context must be current.
void fillRenderCaps();
// GL debug-output callback: prints one "GL(id,source,type,severity) message"
// line; message id 131185 is ignored.
void tarnRendererDebugCallback(unsigned source, unsigned type, unsigned id, unsigned severity, int length,
                               const char* message, const void* user_data);
