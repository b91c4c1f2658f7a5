// Sprite and particle drawing of the OpenGL 3.1 back end: consecutive entries
// with byte-equal state are merged into one batch, uploaded into the next
// buffer of a ring of 100 and drawn with one call, quads through a shared
// 16-bit quad index buffer.
#include "gl31.h"

#include "TarnGraphics.h"
#include "TarnOptions.h"
#include "TarnParticleDraw.h"
#include "TarnShader.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilPerf.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#define RING_SIZE 100
#define INDEX_BUFFER_MIN_QUADS 200
#define INDEX_BUFFER_MAX_QUADS 16384
// 16-bit indices reach 65,535: a batch holds at most this many vertices.
#define BATCH_MAX_VERTICES 65535
#define PARTICLE_BATCH_MAX_VERTICES 65536

int gl31_batches_drawn;

static GLuint ring_arrays[RING_SIZE];
static GLuint ring_buffers[RING_SIZE];
static bool ring_created;
static int ring_position;

static SpritePoint* block;
static int block_capacity;
static int block_count;

static bool batch_open;
static int batch_triangles;
static const SpriteEntryState* batch_state;

static int particle_mode;
static TarnTexture* particle_texture;
static TarnCamera2D* particle_camera;

static GLuint index_buffer;
static int index_capacity;

int gl31IndexBufferCapacity() { return index_capacity; }

void gl31DrawModeSet(DrawMode mode) {
    switch (mode) {
    case DRAWMODE_ADDITIVE:
        glSharedSetBlendEquation(GL_FUNC_ADD);
        glSharedSetBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case DRAWMODE_SUBTRACTIVE:
        glSharedSetBlendEquation(GL_FUNC_REVERSE_SUBTRACT);
        glSharedSetBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case DRAWMODE_COLOR_AS_ALPHA:
        glSharedSetBlendEquation(GL_FUNC_ADD);
        glSharedSetBlendFunc(GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR);
        break;
    default:
        glSharedSetBlendEquation(GL_FUNC_ADD);
        glSharedSetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    }
}

static void createRing() {
    if (ring_created)
        return;
    ring_created = true;
    glGenBuffers(RING_SIZE, ring_buffers);
    glGenVertexArrays(RING_SIZE, ring_arrays);
    for (GLuint array : ring_arrays) {
        glBindVertexArray(array);
        for (GLuint attribute = 0; attribute < 3; attribute++)
            glEnableVertexAttribArray(attribute);
    }
    glBindVertexArray(0);
}

static void growBlock(int capacity) {
    block = (SpritePoint*)realloc(block, (size_t)capacity * sizeof(SpritePoint));
    block_capacity = capacity;
}

int bindSpriteIndexBuffer(int quads, int* index_count) {
    *index_count = 6 * quads;
    if (index_buffer && quads <= index_capacity) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
        return *index_count;
    }
    if (index_buffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &index_buffer);
        index_buffer = 0;
    }
    AutoTimer timer("create_index_buffer");
    int grown = (int)floor(1.5 * index_capacity);
    if (grown > INDEX_BUFFER_MAX_QUADS)
        grown = INDEX_BUFFER_MAX_QUADS;
    int capacity = INDEX_BUFFER_MIN_QUADS;
    if (grown > capacity)
        capacity = grown;
    if (quads > capacity)
        capacity = quads;
    UTIL_CHECKF(capacity * 4 <= 65536, "max_len * 4 <= 65536");
    u16* indices = (u16*)malloc((size_t)capacity * 6 * sizeof(u16));
    for (int q = 0; q < capacity; q++) {
        u16 v = (u16)(4 * q);
        u16* out = indices + 6 * q;
        out[0] = v, out[1] = (u16)(v + 1), out[2] = (u16)(v + 3);
        out[3] = (u16)(v + 3), out[4] = (u16)(v + 1), out[5] = (u16)(v + 2);
    }
    glGenBuffers(1, &index_buffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)capacity * 12, indices, GL_STATIC_DRAW);
    free(indices);
    index_capacity = capacity;
    return *index_count;
}

static void drawFinish() {
    AutoTimer timer("drawFinish");
    if (!batch_open)
        return;
    ring_position = (ring_position + 1) % RING_SIZE;
    glBindVertexArray(ring_arrays[ring_position]);
    glBindBuffer(GL_ARRAY_BUFFER, ring_buffers[ring_position]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)block_count * (GLsizeiptr)sizeof(SpritePoint), block, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SpritePoint), (void*)offsetof(SpritePoint, x));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpritePoint), (void*)offsetof(SpritePoint, u));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpritePoint), (void*)offsetof(SpritePoint, color));
    if (batch_triangles) {
        glDrawArrays(GL_TRIANGLES, 0, block_count);
    } else {
        int index_count;
        bindSpriteIndexBuffer(block_count / 4, &index_count);
        glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_SHORT, nullptr);
    }
    gl31_batches_drawn++;
    block_count = 0;
    batch_open = false;
}

static void appendPoints(const SpritePoint* points, int n) {
    if (block_capacity < block_count + n)
        growBlock((block_count + n) * 3 / 2);
    memcpy(block + block_count, points, (size_t)n * sizeof(SpritePoint));
    block_count += n;
}

static void unbindForCallback() {
    gl31DrawModeSet(DRAWMODE_REGULAR);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

static void bindEntryState(SpriteListEntry* spe) {
    AutoTimer timer("set_textures_shaders");
    glSharedTextureSetList(spe->state.textures);
    UTIL_CHECKF(spe->state.shader, "spe->state.shader");
    for (int k = 0; k < 4; k++) {
        float* cached = gl_state.shader_params[k];
        const float* wanted = spe->state.params.shader_params[k];
        if (cached[0] != wanted[0] || cached[1] != wanted[1] || cached[2] != wanted[2] || cached[3] != wanted[3])
            memcpy(cached, wanted, sizeof(float) * 4);
    }
    gl31ShaderSet(spe->state.shader->render_shader);
    gl31DrawModeSet(spe->state.params.draw_mode);
    batch_open = true;
    batch_triangles = spe->state.params.triangles;
    batch_state = &spe->state;
}

void gl31SpritesDrawRange(SpriteListEntry** entries, int count) {
    AutoTimer timer("gl31SpritesDrawRange");
    if (!g_sprite_draw)
        return;
    block_count = 0;
    batch_open = false;
    createRing();
    if (block_capacity < 4 * count)
        growBlock(6 * count);
    for (int i = 0; i < count; i++) {
        SpriteListEntry* spe = entries[i];
        if (spe->effect) {
            drawFinish();
            AutoTimer callback_timer("callback");
            unbindForCallback();
            // The callback may draw and re-enter this function: the batch
            // state and the block live in module state, re-read after it.
            spe->effect(spe->state.shader);
            block_count = 0;
            batch_open = false;
            continue;
        }
        if (batch_open && !memcmp(batch_state, &spe->state, sizeof(SpriteEntryState))) {
            if (block_count + spe->num_points > BATCH_MAX_VERTICES) {
                drawFinish();
                batch_open = true;
            }
        } else {
            drawFinish();
            bindEntryState(spe);
        }
        appendPoints(spe->points, spe->num_points);
    }
    drawFinish();
}

void gl31SpritesDrawDone() {
    gl31DrawModeSet(DRAWMODE_REGULAR);
    ring_position = 0;
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Starts a particle batch under pass's mode and texture and system's camera.
static void bindParticleState(const ParticleSystemPassInfo* pass, TarnCamera2D* camera) {
    AutoTimer timer("set_mode_texture");
    gl31DrawModeSet((DrawMode)pass->DrawMode);
    // A pass without texture draws with the white texture, not texture 0.
    glSharedTextureSet(pass->texture ? pass->texture->render_texture : TarnTextures::getWhite()->render_texture, 0);
    particle_mode = pass->DrawMode;
    particle_texture = pass->texture;
    particle_camera = camera;
    batch_open = true;
    batch_triangles = 0;
}

static void appendParticles(const ParticleSystem* system, const ParticleSystemPassInfo* pass, int sprite_pass) {
    AutoTimer timer("transform");
    const TarnCamera2D* camera = system->camera;
    float sx = camera->scale_x, sy = camera->scale_y;
    float ox = -camera->applied_x0 * sx, oy = -camera->applied_y0 * sy;
    for (int i = 0; i < system->count; i++) {
        const Particle* p = &system->particles[i];
        u8 rgba[4];
        particleColor(system, pass, p, sprite_pass == 0, rgba);
        u32 color;
        memcpy(&color, rgba, 4);
        float cell[4];
        particleCell(pass, p, cell);
        particleQuad(system, p, sx, sy, ox, oy, cell, color, block + block_count);
        block_count += 4;
    }
}

void gl31ParticlesDrawRange(int first, int count, int pass) {
    AutoTimer timer("gl31ParticlesDrawRange");
    if (!g_particles_draw)
        return;
    createRing();
    block_count = 0;
    batch_open = false;
    batch_triangles = 0;
    gl31ShaderSet(SpriteShader ? SpriteShader->render_shader : nullptr);
    for (int i = first; i < first + count; i++) {
        ParticleSystem* system = particle_systems[i];
        ParticleSystemPassInfo* info = particleDrawablePass(system, pass);
        if (!info)
            continue;
        int needed = block_count + 4 * system->count;
        // 16-bit indices: flush before the batch passes 65,536 vertices,
        // however large the block has grown through sprite drawing.
        if (needed > block_capacity || needed > PARTICLE_BATCH_MAX_VERTICES) {
            drawFinish();
            int capacity = (int)floor(1.5 * needed);
            if (capacity >= PARTICLE_BATCH_MAX_VERTICES)
                capacity = PARTICLE_BATCH_MAX_VERTICES;
            if (capacity > block_capacity)
                growBlock(capacity);
        }
        if (!batch_open || info->DrawMode != particle_mode || info->texture != particle_texture ||
            system->camera != particle_camera) {
            drawFinish();
            bindParticleState(info, system->camera);
        }
        appendParticles(system, info, pass);
    }
    drawFinish();
}

void gl31ParticlesDrawDone() {}
