// Sprite and 2D particle drawing of the OpenGL 1.4 back end: batches of
// byte-equal state drawn from client arrays (in a ring of 100 buffer objects
// when the driver has them), the alpha test for sprites that ask for it and
// the sprites' shader parameters as fragment-program environment parameters.
#include "gl14.h"

#include "TarnOptions.h"
#include "TarnParticleDraw.h"
#include "TarnShader.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"
#include "glShared/glShared3d.h"
#include "utilMath.h"
#include "utilAssert.h"
#include "utilPerf.h"
#include "TarnGraphics.h"
#include "utilArray.h"

#include <GL/glew.h>
#include <cstdlib>
#include <cmath>
#include <cstring>

#define RING_SIZE 100

int gl14_batches_drawn;

// One kind of streamed vertices (sprites or particles): its buffer ring and
// its staging memory.
struct VertexStream {
    GLuint buffers[RING_SIZE];
    int buffer_index;
    SpritePoint* staging;
    int capacity;
    int count;
};

static VertexStream sprite_stream;
static VertexStream particle_stream;
static bool sprite_shader_set;
// The last entry added to the open sprite batch; its triangles flag chooses the primitive.
static SpriteListEntry* last_added;

static bool haveBufferObjects() { return glBindBuffer != nullptr; }

static void createBuffers(VertexStream* stream) {
    if (haveBufferObjects() && !stream->buffers[0])
        glGenBuffers(RING_SIZE, stream->buffers);
}

static void setClientArrays(bool on) {
    GLenum arrays[3] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY};
    for (GLenum array : arrays) {
        if (on)
            glEnableClientState(array);
        else
            glDisableClientState(array);
    }
}

static void ensureCapacity(VertexStream* stream, int vertices, bool keep) {
    if (stream->capacity >= vertices)
        return;
    int capacity = (int)(vertices * 1.5);
    if (keep) {
        stream->staging = (SpritePoint*)realloc(stream->staging, (size_t)capacity * sizeof(SpritePoint));
    } else {
        free(stream->staging);
        stream->staging = (SpritePoint*)malloc((size_t)capacity * sizeof(SpritePoint));
    }
    stream->capacity = capacity;
}

static void flush(VertexStream* stream, GLenum primitive) {
    if (!stream->count)
        return;
    AutoTimer timer("drawFinish");
    const char* base = (const char*)stream->staging;
    if (haveBufferObjects()) {
        stream->buffer_index = (stream->buffer_index + 1) % RING_SIZE;
        glBindBuffer(GL_ARRAY_BUFFER, stream->buffers[stream->buffer_index]);
        glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)stream->count * (GLsizeiptr)sizeof(SpritePoint), stream->staging,
                     GL_STREAM_DRAW);
        base = nullptr;
    }
    glVertexPointer(2, GL_FLOAT, sizeof(SpritePoint), base + offsetof(SpritePoint, x));
    glTexCoordPointer(2, GL_FLOAT, sizeof(SpritePoint), base + offsetof(SpritePoint, u));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(SpritePoint), base + offsetof(SpritePoint, color));
    glDrawArrays(primitive, 0, stream->count);
    gl14_batches_drawn++;
    stream->count = 0;
}

static void flushSprites() {
    flush(&sprite_stream, last_added && last_added->state.params.triangles ? GL_TRIANGLES : GL_QUADS);
}

static void setAlphaRef(float alpha_ref) {
    if (gl_state.alpha_ref == alpha_ref)
        return;
    AutoTimer timer("glAlphaFunc : changed");
    gl_state.alpha_ref = alpha_ref;
    glAlphaFunc(GL_GREATER, alpha_ref);
}

static void setBlending(bool on) {
    if (gl_state.blend_enabled == (on ? 1 : 0))
        return;
    AutoTimer timer("enableBlend: changed");
    gl_state.blend_enabled = on ? 1 : 0;
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
}

static void runEffect(SpriteListEntry* spe) {
    AutoTimer timer("callback");
    gl14DrawModeSet(DRAWMODE_REGULAR);
    setAlphaRef(0);
    setBlending(true);
    glColor4ub(255, 255, 255, 255);
    setClientArrays(false);
    spe->effect(spe->state.shader);
    setClientArrays(true);
}

static void bindEntryState(SpriteListEntry* spe) {
    AutoTimer timer("set_textures_shaders");
    glSharedTextureSetList(spe->state.textures);
    if (spe->state.shader) {
        gl14ShaderSet(spe->state.shader->render_shader);
        sprite_shader_set = true;
    } else if (sprite_shader_set) {
        gl14ShaderSet(nullptr);
        sprite_shader_set = false;
    }
    const SpriteParameters& params = spe->state.params;
    setAlphaRef(params.alphaRef);
    setBlending(params.alphaRef == 0);
    gl14DrawModeSet(params.draw_mode);
    if (!rdr_caps.supports_fragment_program)
        return;
    for (int k = 0; k < 4; k++) {
        float* cached = gl_state.shader_params[k];
        const float* wanted = params.shader_params[k];
        if (cached[0] != wanted[0] || cached[1] != wanted[1] || cached[2] != wanted[2] || cached[3] != wanted[3]) {
            memcpy(cached, wanted, sizeof(float) * 4);
            glProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, (GLuint)k, wanted);
        }
    }
}

static void appendSprite(SpriteListEntry* spe) {
    ensureCapacity(&sprite_stream, sprite_stream.count + spe->num_points, true);
    memcpy(sprite_stream.staging + sprite_stream.count, spe->points, (size_t)spe->num_points * sizeof(SpritePoint));
    sprite_stream.count += spe->num_points;
    last_added = spe;
}

static void unbindArrayBuffer() {
    if (haveBufferObjects())
        glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void gl14SpritesDrawRange(SpriteListEntry** entries, int count) {
    AutoTimer timer("gl14SpritesDrawRange");
    if (!g_sprite_draw)
        return;
    createBuffers(&sprite_stream);
    setClientArrays(true);
    ensureCapacity(&sprite_stream, count * 4, true);
    sprite_stream.count = 0;
    last_added = nullptr;
    for (int i = 0; i < count; i++) {
        SpriteListEntry* spe = entries[i];
        if (spe->effect) {
            flushSprites();
            runEffect(spe);
            // The callback may have drawn through this back end: start afresh.
            sprite_stream.count = 0;
            last_added = nullptr;
            continue;
        }
        bool same = sprite_stream.count && last_added &&
                    !memcmp(&last_added->state, &spe->state, sizeof(SpriteEntryState));
        if (!same) {
            flushSprites();
            bindEntryState(spe);
        }
        appendSprite(spe);
    }
    flushSprites();
    setClientArrays(false);
    unbindArrayBuffer();
}

void gl14SpritesDrawDone() {
    if (rdr_caps.supports_blend_minmax)
        glSharedSetBlendEquation(GL_FUNC_ADD);
    glSharedSetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    setAlphaRef(0);
    setBlending(true);
    glColor4ub(255, 255, 255, 255);
    glSharedTextureSet(nullptr, 0);
    if (sprite_shader_set) {
        gl14ShaderSet(nullptr);
        sprite_shader_set = false;
    }
    sprite_stream.buffer_index = 0;
}

// The render texture a particle pass draws with; the white texture when the
// pass has none, so untextured particles show their colour.
static TarnRenderTexture* passTexture(const ParticleSystemPassInfo* pass) {
    return pass->texture ? pass->texture->render_texture : TarnTextures::getWhite()->render_texture;
}

void gl14ParticlesDrawRange(int first, int count, int pass) {
    AutoTimer timer("gl14ParticlesDrawRange");
    if (!g_particles_draw)
        return;
    createBuffers(&particle_stream);
    setClientArrays(true);
    setAlphaRef(0);
    setBlending(true);
    gl14ShaderSet(nullptr);
    bool batch_set = false;
    int batch_mode = 0;
    TarnTexture* batch_texture = nullptr;
    TarnCamera2D* batch_camera = nullptr;
    particle_stream.count = 0;
    for (int i = first; i < first + count; i++) {
        ParticleSystem* system = particle_systems[i];
        ParticleSystemPassInfo* info = particleDrawablePass(system, pass);
        if (!info)
            continue;
        int needed = particle_stream.count + 4 * system->count;
        if (particle_stream.capacity < needed) {
            flush(&particle_stream, GL_QUADS);
            ensureCapacity(&particle_stream, needed, false);
            batch_set = false;
        }
        if (!batch_set || !particle_stream.count || info->DrawMode != batch_mode || info->texture != batch_texture ||
            system->camera != batch_camera) {
            flush(&particle_stream, GL_QUADS);
            AutoTimer mode_timer("set_mode_texture");
            gl14DrawModeSet((DrawMode)info->DrawMode);
            glSharedTextureSet(passTexture(info), 0);
            batch_set = true;
            batch_mode = info->DrawMode;
            batch_texture = info->texture;
            batch_camera = system->camera;
        }
        const TarnCamera2D* camera = system->camera;
        float sx = camera->scale_x, sy = camera->scale_y;
        float ox = -camera->applied_x0 * sx, oy = -camera->applied_y0 * sy;
        for (int k = 0; k < system->count; k++) {
            const Particle* p = &system->particles[k];
            u8 rgba[4];
            particleColor(system, info, p, pass == 0, rgba);
            u32 color;
            memcpy(&color, rgba, 4);
            float cell[4];
            particleCell(info, p, cell);
            particleQuad(system, p, sx, sy, ox, oy, cell, color, particle_stream.staging + particle_stream.count);
            particle_stream.count += 4;
        }
    }
    flush(&particle_stream, GL_QUADS);
    setClientArrays(false);
    unbindArrayBuffer();
}

void gl14ParticlesDrawDone() {
    glSharedTextureSet(nullptr, 0);
    gl14DrawModeSet(DRAWMODE_REGULAR);
    glColor4ub(255, 255, 255, 255);
    particle_stream.buffer_index = 0;
}

static void drawBillboards(const ParticleSystem* system, const ParticleSystemPassInfo* pass) {
    const BillboardBasis basis = glShared3dBillboardBasis();
    const float* right = basis.r;
    const float* vertical = basis.u;
    float bias[3] = {basis.n[0], basis.n[1], basis.n[2]};
    for (float& b : bias)
        b *= system->info->zbias;
    setAlphaRef(0);
    setBlending(true);
    gl14DrawModeSet((DrawMode)pass->DrawMode);
    glPushMatrix();
    glSharedTextureSet(passTexture(pass), 0);
    for (int i = 0; i < system->count; i++) {
        const Particle* p = &system->particles[i];
        u8 rgba[4];
        particleColor(system, pass, p, true, rgba);
        float cell[4];
        particleCell(pass, p, cell);
        glColor4ub(rgba[0], rgba[1], rgba[2], rgba[3]);
        glPushMatrix();
        glTranslatef(p->pos[0], p->pos[1], p->pos[2]);
        glRotatef(p->rot, 0, 0, 1);
        float w = p->size[0] / 2, h = p->size[1] / 2;
        const float sr[4] = {-w, w, w, -w};
        const float sv[4] = {-h, -h, h, h};
        const float u[4] = {cell[0], cell[1], cell[1], cell[0]};
        const float v[4] = {cell[2], cell[2], cell[3], cell[3]};
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) {
            glTexCoord2f(u[k], v[k]);
            glVertex3f(bias[0] + right[0] * sr[k] + vertical[0] * sv[k], bias[1] + right[1] * sr[k] + vertical[1] * sv[k],
                       bias[2] + right[2] * sr[k] + vertical[2] * sv[k]);
        }
        glEnd();
        glPopMatrix();
    }
    glPopMatrix();
}

void gl14ParticlesDraw3D() {
    if (gl_state.depth_writes != 0) {
        gl_state.depth_writes = 0;
        glDepthMask(GL_FALSE);
    }
    glDisable(GL_CULL_FACE);
    for (int i = 0; i < _arrayGetSize(&particle_systems_3d); i++) {
        ParticleSystem* system = particle_systems_3d[i];
        ParticleSystemInfo* info = system->info;
        if (!info || _arrayGetSize(&info->passes) < 1 || !info->passes[0])
            continue;
        drawBillboards(system, info->passes[0]);
    }
    glEnable(GL_CULL_FACE);
    // Depth writes end on, whatever they were before.
    if (gl_state.depth_writes != 1) {
        gl_state.depth_writes = 1;
        glDepthMask(GL_TRUE);
    }
    glSharedTextureSet(nullptr, 0);
    gl14DrawModeSet(DRAWMODE_REGULAR);
    glColor4ub(255, 255, 255, 255);
}
