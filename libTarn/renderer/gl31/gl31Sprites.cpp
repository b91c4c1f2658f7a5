// Sprite and particle drawing of the OpenGL 3.1 back end: each batch of the
// shared batcher is uploaded into the next buffer of a ring of 100 and drawn
// with one call, quads through a shared 16-bit quad index buffer.
#include "gl31.h"

#include "TarnGraphics.h"
#include "TarnShader.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"
#include "glShared/glSharedBatch.h"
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

static GLuint index_buffer;
static int index_capacity;

int gl31IndexBufferCapacity() {
    return index_capacity;
}

void gl31DrawModeSet(DrawMode mode) {
    glSharedSetState(GLS_MODE, glSharedModeBits(mode));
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

static void bindEntryState(const SpriteEntryState* state) {
    AutoTimer timer("set_textures_shaders");
    glSharedTextureSetList(state->textures);
    UTIL_CHECKF(state->shader, "spe->state.shader");
    for (int k = 0; k < 4; k++)
        glSharedSetShaderParam(k, state->params.shader_params[k]);
    gl31ShaderSet(state->shader->render_shader);
    gl31DrawModeSet(state->params.draw_mode);
}

static void flush(const SpriteEntryState* state, const SpritePoint* vertices, int count) {
    if (state)
        bindEntryState(state);
    AutoTimer timer("drawFinish");
    ring_position = (ring_position + 1) % RING_SIZE;
    glBindVertexArray(ring_arrays[ring_position]);
    glBindBuffer(GL_ARRAY_BUFFER, ring_buffers[ring_position]);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)count * (GLsizeiptr)sizeof(SpritePoint), vertices, GL_STREAM_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(SpritePoint), (void*)offsetof(SpritePoint, x));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(SpritePoint), (void*)offsetof(SpritePoint, u));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(SpritePoint), (void*)offsetof(SpritePoint, color));
    if (state && state->params.triangles) {
        glDrawArrays(GL_TRIANGLES, 0, count);
    } else {
        int index_count;
        bindSpriteIndexBuffer(count / 4, &index_count);
        glDrawElements(GL_TRIANGLES, index_count, GL_UNSIGNED_SHORT, nullptr);
    }
    gl31_batches_drawn++;
}

static void unbindAll() {
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

static void noOp() {}

static void effectBegin() {
    gl31DrawModeSet(DRAWMODE_REGULAR);
    unbindAll();
}

static void particlesBegin() {
    gl31ShaderSet(SpriteShader ? SpriteShader->render_shader : nullptr);
}

static const GLSharedBatchBackend gl31_batches = {
    flush, createRing, noOp, particlesBegin, effectBegin, noOp, BATCH_MAX_VERTICES, PARTICLE_BATCH_MAX_VERTICES,
};

void gl31SpritesDrawRange(SpriteListEntry** entries, int count) {
    AutoTimer timer("gl31SpritesDrawRange");
    glSharedBatchSprites(gl31_batches, entries, count);
}

void gl31SpritesDrawDone() {
    gl31DrawModeSet(DRAWMODE_REGULAR);
    ring_position = 0;
    unbindAll();
}

void gl31ParticlesDrawRange(int first, int count, int pass) {
    AutoTimer timer("gl31ParticlesDrawRange");
    glSharedBatchParticles(gl31_batches, first, count, pass);
}

void gl31ParticlesDrawDone() {}
