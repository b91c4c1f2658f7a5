// The geometry both back ends give a particle: its colour, its texture cell
// and its quad. Pure functions; no GL.
#pragma once

#include "TarnParticles.h"

// The colour of particle p drawn with pass, as bytes R, G, B, A: each pass
// byte times the colour curve's byte at p's age / 255 (the curve interpolated
// between the keys around the age); then, when apply_hsv, the system's HSV
// shift. pass must not be null.
void particleColor(const ParticleSystem* system, const ParticleSystemPassInfo* pass, const Particle* p, bool apply_hsv,
                   u8 out[4]);
// The texture cell of p in pass as {u0, u1, v_top, v_bottom}: the whole
// texture below two columns or rows, else the tile chosen by p's tile_rand.
void particleCell(const ParticleSystemPassInfo* pass, const Particle* p, float cell[4]);
// The pass info of system for sprite pass, or null when the back ends skip
// the system there: a draw callback, an immediate system not updated this
// frame, no such pass, or no particles.
ParticleSystemPassInfo* particleDrawablePass(const ParticleSystem* system, int pass);
// The quad of p in window pixels for the camera scale (sx, sy) and origin
// (ox, oy): corners top-left, top-right, bottom-right, bottom-left with the
// cell's coordinates (top and bottom exchanged when sy < 0) and color (bytes
// R, G, B, A in memory).
void particleQuad(const ParticleSystem* system, const Particle* p, float sx, float sy, float ox, float oy,
                  const float cell[4], u32 color, SpritePoint out[4]);
