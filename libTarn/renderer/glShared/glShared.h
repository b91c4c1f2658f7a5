// GL code shared by both OpenGL back ends: the shadow of the GL state they
// change most (so a call reaches GL only when a value changes), the window
// size and clamp mode, the version-independent renderer-table slots and the
// GL textures. Main thread only; the shadow is valid only while every change
// of these kinds goes through it.
#pragma once

#include "TarnRenderer.h"
#include "utilTypes.h"

#define GL_SHARED_TEXTURE_UNITS 8
#define GL_SHARED_SHADER_PARAMS 12

struct GLState {
    u32 bound_textures[GL_SHARED_TEXTURE_UNITS];  // per unit; all bits set = invalid
    int active_unit;                              // -1 = invalid
    int blend_enabled;                            // 1.4 back end
    int fragment_program_enabled;                 // 1.4 back end
    int vertex_program_enabled;                   // 1.4 back end
    float alpha_ref;                              // 1.4 back end
    float shader_params[GL_SHARED_SHADER_PARAMS][4];
    int blend_src;
    int blend_dst;
    int blend_equation;
    int depth_writes;
    u32 fragment_program;  // 1.4 back end
    u32 vertex_program;    // 1.4 back end
};

struct GLSharedState {
    int window_width;
    int window_height;
    int clamp_mode;  // GL_CLAMP_TO_EDGE when available, else GL_CLAMP
};

extern GLState gl_state;
extern GLSharedState gl_shared_state;

// Binds name on unit through the shadow; name (u32)-1 only marks the shadow
// entry invalid. A unit other than 0 needs multitexture (check).
void glSharedSetTex(int unit, u32 name);

// Bits of glSharedSetState. The low two hold a DrawMode (see glSharedModeBits).
constexpr u32 GLS_MODE = 0x3;         // blend equation and factors of a draw mode
constexpr u32 GLS_BLEND = 0x4;        // blending on
constexpr u32 GLS_DEPTH_WRITE = 0x8;  // depth writes on
constexpr u32 GLS_ALPHA_REF = 0x10;   // in the mask only: set the alpha-test reference (1.4 back end)
// The GLS_MODE field for mode; values outside the four modes blend as regular.
u32 glSharedModeBits(int mode);
// The one setter of the shadowed GL state: sets each part that mask names to
// its value in bits (the alpha-test reference, GREATER than alpha_ref, with
// GLS_ALPHA_REF), calling GL only for parts that differ from the shadow. The
// blend equation goes to GL only where blend min/max is supported.
void glSharedSetState(u32 mask, u32 bits, float alpha_ref = 0);
// Stores value as shader parameter slot (0..GL_SHARED_SHADER_PARAMS - 1);
// true when its bytes differ from what the slot held.
bool glSharedSetShaderParam(int slot, const float value[4]);
// Forgets the shadow (all bits set) and binds texture 0 on every unit; unit 0
// is active afterwards.
void glSharedResetState();
// Shared after-window-create set-up for a window of w x h: shadow matching the
// GL defaults set here, clamp mode, size, viewport, clear values, blending on,
// unpack alignment 1, blend source alpha / one minus source alpha.
void glSharedAfterWindowCreate(int w, int h);
// Records the window size and pauses the special effects for a few frames. No GL call.
void glSharedWindowResize(int w, int h);
// Clears colour (alpha 0) to rgb, and depth.
void glSharedClear(float rgb[3]);
// True when GL has no error pending; else prints one error with file and line
// and returns false (later errors stay for later calls).
bool glSharedCheckError(const char* file, int line);
// The RGBA bytes of the pixel at (x, y), GL window coordinates, as one value
// in memory order (R in the lowest byte).
u32 glSharedReadPixel(int x, int y);
// glGetError().
unsigned glge();

// Textures. A new record holding a fresh GL name; never null.
TarnRenderTexture* glSharedTextureAlloc();
// Deletes the GL texture and frees the record; nothing for null.
void glSharedTextureFree(TarnRenderTexture* texture);
// Applies the filters and wrap modes of options (bound on unit 0 first).
void glSharedTextureApplyOptions(TarnRenderTexture* texture, TarnTextureLoadOptions* options);
// Uploads mip_levels packed levels of a w x h image into the top-left of an
// alloc_w x alloc_h texture; padded levels missing below the chain are filled
// from its last texel.
void glSharedTextureUpload(TarnRenderTexture* texture, TarnTextureFormat format, int w, int h, int alloc_w, int alloc_h,
                           u8* pixels, int mip_levels);
// Copies the w x h frame-buffer rectangle with top-left (x, y) (y from the
// window top) into the texture, reallocating it as alloc_w x alloc_h (capped at
// max_texture_size) when that size changed. Rows land bottom row first.
void glSharedTextureCopyFromFramebuffer(TarnRenderTexture* texture, TarnTextureFormat format, int x, int y, int w,
                                        int h, int alloc_w, int alloc_h);
// Binds the texture (null: texture 0) on unit.
void glSharedTextureSet(TarnRenderTexture* texture, int unit);
// Binds texture i of the growable list on unit i; null or empty binds nothing.
// Without multitexture only texture 0 is bound. The list must hold at most 8
// textures and no more than GL's texture units (check).
void glSharedTextureSetList(TarnTexture** list);
// The GL name of a render texture; 0 for null.
u32 glSharedTextureName(const TarnRenderTexture* texture);
