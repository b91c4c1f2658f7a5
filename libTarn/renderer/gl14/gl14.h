// The OpenGL 1.4 back end's own slot bodies (its entry point, gl14init, is
// declared with the renderer table).
#pragma once

#include "TarnRenderer.h"

// After window create: render caps and the shared set-up.
void gl14AfterWindowCreate(int w, int h);
// Drawing area w x h at the window's top-left, (0, 0)-(ortho_w, ortho_h)
// mapped onto it with y down; identity model-view.
void gl14Viewport(int w, int h, int ortho_w, int ortho_h);
// Blend equation (only with blend min/max) and factors of mode through the
// shadow; unknown modes blend as regular.
void gl14DrawModeSet(DrawMode mode);
// Current colour from 0xRRGGBBAA.
void gl14SetColor(u32 rgba);
// Draws one textured quad at once (null textures and shader allowed); the
// corner at y0 takes v1. Leaves texture 0 and no fragment program bound.
void gl14ImmediateQuad(TarnTexture** textures, TarnShader* shader, DrawMode mode, u32 color, float x0, float y0,
                       float x1, float y1, float u0, float v0, float u1, float v1, float u0b, float v0b, float u1b,
                       float v1b);

// Sprite and particle drawing (gl14/gl14Sprites.cpp).

// Batches actually drawn since start (a count for tests and profiling).
extern int gl14_batches_drawn;
// Draws the entries in order, one draw call per run of byte-equal state;
// effect entries call their callback with regular blending, alpha reference
// 0 and white colour. Nothing when sprite_draw is 0.
void gl14SpritesDrawRange(SpriteListEntry** entries, int count);
// Ends the frame's sprite drawing: regular blending, no texture, no program.
void gl14SpritesDrawDone();
// Draws pass of the 2D systems first .. first + count - 1 of
// particle_systems. Nothing when particles_draw is 0.
void gl14ParticlesDrawRange(int first, int count, int pass);
// Ends the frame's particle drawing.
void gl14ParticlesDrawDone();
// Draws pass 0 of every 3D system as billboards facing look_at (eye, target,
// up), with depth writes and culling off; leaves depth writes and culling on.
void gl14ParticlesDraw3D(const float look_at[9]);

// ARB programs (gl14/gl14Shaders.cpp).

enum Gl14ProgramKind : int { GL14_VERTEX_PROGRAM = 0, GL14_FRAGMENT_PROGRAM = 1 };

// The 1.4 body of the opaque TarnRenderShader (heap, zero-filled).
struct Gl14RenderShader {
    int program_id;  // ARB program name; -1 when the driver has no fragment programs
    int kind;        // Gl14ProgramKind of the last successful kind test
};

// A new record; its program_id is a fresh ARB program name, or -1 without
// fragment programs. Never null.
TarnRenderShader* gl14ShaderAlloc();
// False at once for a shader without program; else gl14ShaderLoadProgram.
bool gl14ShaderLoad(TarnRenderShader* shader, const char* text, const char* file_name);
// Loads text as a vertex program when it holds "!!ARBvp1.0" anywhere, else as
// a fragment program when it holds "!!ARBfp1.0"; false (reported) for neither
// or for a compile error. Null text counts as neither.
bool gl14ShaderLoadProgram(TarnRenderShader* shader, const char* text, const char* file_name);
// Compiles text's segment for target (a GL_*_PROGRAM_ARB) into program_id.
// Errors print the driver text, the source line and a caret; false then.
// text must not be null (check "input_data").
bool gl14CompileProgram(unsigned target, int program_id, const char* text, const char* file_name);
// Reads the line and column of a driver error text ("line L, column C" or
// Mesa's "line L, char C"); 0 for what is absent. The column is clamped to 0..1,024.
void gl14ParseProgramError(const char* error, int* line, int* column);
// Prints line (1-based) of source, cut at 1,024 bytes, then column + 1 blanks
// and " ^" without a line break. Nothing when the line does not exist.
void gl14PrintSourceLine(const char* source, int line, int column);
// Makes shader's program current (enabling its kind); null or a shader
// without program switches fragment programs off (vertex programs for a
// vertex-kind shader). Null never touches vertex programs.
void gl14ShaderSet(TarnRenderShader* shader);
// Switches vertex programs off when they are recorded as on.
void gl14ShaderUnsetVertex();
// Deletes the program and frees the record; nothing for null.
void gl14ShaderFree(TarnRenderShader* shader);
// Does nothing: the 1.4 back end caches no shader pieces.
void gl14ShaderReloadAll();

// 3D drawing (gl14/gl143d.cpp).

// Draws the sorted 3D draw list under the view's camera and light, then the
// 3D particles; stores the view-projection in view. Leaves depth test,
// normalising, culling and the client arrays off, no program bound.
void gl143dDraw(DrawListEntry*** draw_list, TarnRender3DView* view);
// Never called on this back end (no sub-object gets GL buffers here): fails
// the check "This should never be called on this renderer".
void gl143dObjectRelease(TarnRender3DObject* object);
// Loads the normal.vp vertex program; without MatSingleTexShader the 3D
// drawing falls back to fixed-function lighting (supports_programs cleared).
void gl143dLoadShaders();
// The grLoadShaders slot: gl143dLoadShaders.
void gl14LoadShaders();
