// The batcher both OpenGL back ends draw sprites and 2D particles through:
// consecutive sprite entries of byte-equal state, and consecutive particle
// systems of equal blend mode, texture and camera, are gathered into one
// vertex block and handed to the back end's flush in one call. Effect entries
// end the open batch and run their callback between the back end's hooks.
// Main thread only.
#pragma once

#include "TarnSpriteList.h"

// What a back end does with the batches.
struct GLSharedBatchBackend {
    // Draws count (> 0) vertices. For a sprite batch, state is the batch's
    // entry state: make its textures, shader, parameters and blending current
    // first; its triangles flag chooses triangles over quads. For particles,
    // state is null: quads under the blend mode and unit-0 texture the batcher set.
    void (*flush)(const SpriteEntryState* state, const SpritePoint* vertices, int count);
    // Before and after each range of sprites or particles.
    void (*begin)();
    void (*end)();
    // Before the first particle system of a range: the shader and fixed
    // state particles draw with.
    void (*particles_begin)();
    // Just before and after an effect callback: GL as a callback may expect
    // it (the regular blend mode at least), and back.
    void (*effect_begin)();
    void (*effect_end)();
    // Most vertices one sprite or particle batch may hold (a longer run is
    // split); 0 for no limit.
    int max_sprite_vertices;
    int max_particle_vertices;
};

// Draws the entries in order through backend. An effect callback may call
// this again (through the back end's slot); the outer run goes on afresh
// after it. Nothing when sprite_draw is 0.
void glSharedBatchSprites(const GLSharedBatchBackend& backend, SpriteListEntry** entries, int count);
// Draws pass of the 2D particle systems first .. first + count - 1 of
// particle_systems through backend: each drawable system's quads, batched
// while mode, texture and camera stay equal. A pass without texture draws
// with the white texture. Nothing when particles_draw is 0.
void glSharedBatchParticles(const GLSharedBatchBackend& backend, int first, int count, int pass);
