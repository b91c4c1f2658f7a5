// The sprite and 2D particle batcher of both OpenGL back ends.
#include "glSharedBatch.h"

#include "TarnOptions.h"
#include "TarnParticleDraw.h"
#include "TarnTextures.h"
#include "glShared.h"
#include "utilPerf.h"

#include <cstdlib>
#include <cstring>

// The open batch: its vertices and, for sprites, the state they share. One
// block serves both back ends and both kinds; an effect callback that draws
// reuses it after the outer run has flushed.
static SpritePoint* block;
static int block_capacity;
static int block_count;
static const SpriteEntryState* batch_state;

static void flush(const GLSharedBatchBackend& backend) {
    if (block_count)
        backend.flush(batch_state, block, block_count);
    block_count = 0;
}

// Room for n more vertices at the end of the block (kept content).
static SpritePoint* reserve(int n) {
    if (block_capacity < block_count + n) {
        int capacity = (block_count + n) * 3 / 2;
        block = (SpritePoint*)realloc(block, (size_t)capacity * sizeof(SpritePoint));
        block_capacity = capacity;
    }
    return block + block_count;
}

// Flushes first when n more vertices would pass the limit (0: none).
static void splitBefore(const GLSharedBatchBackend& backend, int n, int limit) {
    if (limit && block_count + n > limit)
        flush(backend);
}

static void runEffect(const GLSharedBatchBackend& backend, SpriteListEntry* spe) {
    AutoTimer timer("callback");
    backend.effect_begin();
    spe->effect(spe->state.shader);
    backend.effect_end();
}

void glSharedBatchSprites(const GLSharedBatchBackend& backend, SpriteListEntry** entries, int count) {
    if (!g_sprite_draw)
        return;
    backend.begin();
    block_count = 0;
    batch_state = nullptr;
    for (int i = 0; i < count; i++) {
        SpriteListEntry* spe = entries[i];
        if (spe->effect) {
            flush(backend);
            runEffect(backend, spe);
            // The callback may have drawn through the batcher: start afresh.
            block_count = 0;
            batch_state = nullptr;
            continue;
        }
        if (batch_state && !memcmp(batch_state, &spe->state, sizeof(SpriteEntryState))) {
            splitBefore(backend, spe->num_points, backend.max_sprite_vertices);
        } else {
            flush(backend);
            batch_state = &spe->state;
        }
        memcpy(reserve(spe->num_points), spe->points, (size_t)spe->num_points * sizeof(SpritePoint));
        block_count += spe->num_points;
    }
    flush(backend);
    batch_state = nullptr;
    backend.end();
}

static void appendParticles(const ParticleSystem* system, const ParticleSystemPassInfo* info, int pass) {
    AutoTimer timer("transform");
    const TarnCamera2D* camera = system->camera;
    float sx = camera->scale_x, sy = camera->scale_y;
    float ox = -camera->applied_x0 * sx, oy = -camera->applied_y0 * sy;
    SpritePoint* out = reserve(4 * system->count);
    for (int k = 0; k < system->count; k++) {
        const Particle* p = &system->particles[k];
        u8 rgba[4];
        particleColor(system, info, p, pass == 0, rgba);
        u32 color;
        memcpy(&color, rgba, 4);
        float cell[4];
        particleCell(info, p, cell);
        particleQuad(system, p, sx, sy, ox, oy, cell, color, out + 4 * k);
    }
    block_count += 4 * system->count;
}

void glSharedBatchParticles(const GLSharedBatchBackend& backend, int first, int count, int pass) {
    if (!g_particles_draw)
        return;
    backend.begin();
    backend.particles_begin();
    block_count = 0;
    batch_state = nullptr;
    bool open = false;
    int mode = 0;
    TarnTexture* texture = nullptr;
    TarnCamera2D* camera = nullptr;
    for (int i = first; i < first + count; i++) {
        ParticleSystem* system = particle_systems[i];
        ParticleSystemPassInfo* info = particleDrawablePass(system, pass);
        if (!info)
            continue;
        if (open && (info->DrawMode != mode || info->texture != texture || system->camera != camera)) {
            flush(backend);
            open = false;
        }
        splitBefore(backend, 4 * system->count, backend.max_particle_vertices);
        if (!open) {
            AutoTimer timer("set_mode_texture");
            glSharedSetState(GLS_MODE, glSharedModeBits(info->DrawMode));
            TarnTexture* shown = info->texture ? info->texture : TarnTextures::getWhite();
            glSharedTextureSet(shown->render_texture, 0);
            open = true;
            mode = info->DrawMode;
            texture = info->texture;
            camera = system->camera;
        }
        appendParticles(system, info, pass);
    }
    flush(backend);
    backend.end();
}
