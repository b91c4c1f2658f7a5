// The OpenGL 3.1 back end's own slot bodies and state (its entry point,
// gl31init, is declared with the renderer table).
#pragma once

#include "TarnRenderer.h"

struct GL31State {
    int viewport_width;
    int viewport_height;
    float screen_transform[4];  // (2 / ortho width, 2 / ortho height, 0, 0)
    float mv_inv_trans[9];      // normal matrix of the 3D object drawn (column-major)
    float mvp[16];              // its model-view-projection matrix (column-major)
};

extern GL31State gl31_state;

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

#define GL31_SHADER_PARAMS 12

// The 3.1 body of the opaque TarnRenderShader (heap, zero-filled).
struct Gl31RenderShader {
    u32 program;                    // 0 = none
    u32 fragment_shader;            // owned; 0 = none
    int screen_transform_location;  // -1 when absent
    int mvp_location;
    int mv_inv_trans_location;
    int param_locations[GL31_SHADER_PARAMS];
    float last_screen_transform[4];  // values the program last received
    float last_mvp[16];
    float last_mv_inv_trans[9];
    float last_params[GL31_SHADER_PARAMS][4];
    int highest_param;  // highest slot with a location; 0 when none
};

// Pragmas of one fragment segment: the vertex-shader file and the uniform
// names replacing "param%d".
struct GL31ShaderPragmas {
    char* vertex_shader;
    char* param[GL31_SHADER_PARAMS];
};
extern struct ParseInfo parse_GL31ShaderPragmas[];

// A new zero-filled record. Never null.
TarnRenderShader* gl31ShaderAlloc();
// Links text's "#version 140" segment with the vertex shader its pragma
// names (relative, without ".."); false (reported) on any failure, keeping
// the record's previous program. text must not be null (check "input_data").
bool gl31ShaderLoad(TarnRenderShader* shader, const char* text, const char* file_name);
// Makes the shader's program current (null: program 0) and uploads the
// uniforms whose values changed since this program last received them.
void gl31ShaderSet(TarnRenderShader* shader);
// Deletes the program and fragment shader and frees the record; null is ignored.
void gl31ShaderFree(TarnRenderShader* shader);
// Forgets the vertex-shader cache and the current program.
void gl31ShaderReloadAll();
// For a compiler log line "0(N)...", "ERROR: 0:N:..." or Mesa's "0:N(C)...":
// sets *number to N and returns the text after "0(N)", "ERROR: 0:N" or
// "0:N"; null (number 0) for any other line. Never reads past the line.
const char* gl31LogLineRest(const char* line, int* number);
// Prints one log line, as "file(N + line_offset)rest" when it has a line number.
void gl31PrintLogLine(const char* line, const char* file_name, int line_offset);
// Prints a shader's compile log line by line with remapped line numbers.
void gl31PrintShaderLog(unsigned shader, const char* file_name, int line_offset);
// True for a relative vertex-shader name without a ".." component.
bool gl31VertexShaderNameAllowed(const char* name);

// Sprite and particle drawing (gl31/gl31Sprites.cpp).

// Batches actually drawn since start (a count for tests and profiling).
extern int gl31_batches_drawn;
// Sets blend equation and factors of mode through the shadow; unknown modes
// blend as regular.
void gl31DrawModeSet(DrawMode mode);
// Draws the entries in order, one draw call per run of byte-equal state
// (split before 65,535 vertices); effect entries call their callback with
// the regular blend mode and no vertex array bound. Nothing when sprite_draw is 0.
void gl31SpritesDrawRange(SpriteListEntry** entries, int count);
// Ends the frame's sprite drawing: regular blend, nothing bound.
void gl31SpritesDrawDone();
// Draws pass of the 2D systems first .. first + count - 1 of particle_systems
// with the default sprite shader. Nothing when particles_draw is 0.
void gl31ParticlesDrawRange(int first, int count, int pass);
// Does nothing.
void gl31ParticlesDrawDone();
// Binds a quad index buffer of at least quads quads (at most 16,384, check)
// and returns 6 * quads, also in *index_count.
int bindSpriteIndexBuffer(int quads, int* index_count);
// Quads the index buffer holds; 0 before the first.
int gl31IndexBufferCapacity();

// 3D drawing (gl31/gl313d.cpp).

// The GL copy of one sub-object's geometry, owned by the sub-object.
struct TarnRender3DObject {
    u32 vao;
    u32 vbo;
    u32 ibo;
};

// The 3D particle shader ("data/shaders/particle.fp"); null until
// gl313dLoadShaders ran.
class TarnShader;
extern TarnShader* MatParticle;

// Draws the sorted 3D draw list under the view's camera and light: queues the
// 3D particle systems first, makes the GL objects of new and dirty
// sub-objects, then draws every entry; stores the view-projection in view.
// Leaves depth test and culling off, draw mode 0, depth writes on and no
// vertex array bound.
void gl313dDraw(DrawListEntry*** draw_list, TarnRender3DView* view);
// Deletes the vertex array and buffers of object and frees it; its vertex
// array must exist (check "ro->vao").
void gl313dObjectRelease(TarnRender3DObject* object);
// Creates MatParticle.
void gl313dLoadShaders();

// 3D particle billboards (gl31/gl31Particles3D.cpp).

// Turns every 3D particle system whose definition has a first pass into a
// frame-arena object of quads facing look_at (eye, target, up), queued
// depth-sorted into the draw list and put on the release list.
void gl313dQueueParticles(const float look_at[9]);
