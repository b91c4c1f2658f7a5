// Particle geometry shared by both back ends.
#include "TarnParticleDraw.h"

#include "TarnState.h"
#include "utilArray.h"
#include "utilColor.h"

#include <cmath>
#include <cstring>

// The colour curve's value at age: the first key before it, the last after
// it, else the two keys around it mixed.
static void curveColor(ColorPoint** keys, u32 age, u8 out[4]) {
    int n = _arrayGetSize(&keys);
    if ((s64)age < (s64)keys[0]->time || n == 1) {
        memcpy(out, keys[0]->color, 4);
        return;
    }
    int k = 0;
    while (k + 1 < n && (s64)keys[k + 1]->time <= (s64)age)
        k++;
    if (k + 1 >= n) {
        memcpy(out, keys[n - 1]->color, 4);
        return;
    }
    float span = (float)(keys[k + 1]->time - keys[k]->time);
    float t = span != 0 ? (float)((s64)age - keys[k]->time) / span : 1.0f;
    for (int c = 0; c < 4; c++)
        out[c] = (u8)floorf(keys[k + 1]->color[c] * t + keys[k]->color[c] * (1 - t));
}

void particleColor(const ParticleSystem* system, const ParticleSystemPassInfo* pass, const Particle* p, bool apply_hsv,
                   u8 out[4]) {
    memcpy(out, pass->color, 4);
    ColorPoint** keys = pass->colors;
    if (_arrayGetSize(&keys) > 0) {
        u8 key[4];
        curveColor(keys, p->age, key);
        for (int c = 0; c < 4; c++)
            out[c] = (u8)(pass->color[c] * key[c] / 255);
    }
    if (apply_hsv)
        HSVshift(out, system->hsv_shift);
}

void particleCell(const ParticleSystemPassInfo* pass, const Particle* p, float cell[4]) {
    int columns = pass->TextureTile[0];
    int rows = pass->TextureTile[1];
    cell[0] = 0, cell[1] = 1, cell[2] = 0, cell[3] = 1;
    if (columns >= 2) {
        int c = p->tile_rand[0] % columns;
        cell[0] = c * pass->inv_tiles_x;
        cell[1] = (c + 1) * pass->inv_tiles_x;
    }
    if (rows >= 2) {
        int r = p->tile_rand[1] % rows;
        cell[2] = r * pass->inv_tiles_y;
        cell[3] = (r + 1) * pass->inv_tiles_y;
    }
}

ParticleSystemPassInfo* particleDrawablePass(const ParticleSystem* system, int pass) {
    if (system->draw_callback || system->count == 0)
        return nullptr;
    if (system->immediate && system->last_update_frame != (int)tarn_state.frame.frame_index)
        return nullptr;
    ParticleSystemPassInfo** passes = system->info ? system->info->passes : nullptr;
    if (pass < 0 || pass >= _arrayGetSize(&passes))
        return nullptr;
    return passes[pass];
}

void particleQuad(const ParticleSystem* system, const Particle* p, float sx, float sy, float ox, float oy,
                  const float cell[4], u32 color, SpritePoint out[4]) {
    float v_top = sy < 0 ? cell[3] : cell[2];
    float v_bottom = sy < 0 ? cell[2] : cell[3];
    float angle = p->rot * 0.017453292f /* pi / 180 */;
    float s = sinf(angle), c = cosf(angle);
    float X = p->pos[0] * sx + ox, Y = p->pos[1] * sy + oy;
    float a = p->size[0] / 2, b = p->size[1] / 2;
    const float dx[4] = {-a, a, a, -a};
    const float dy[4] = {-b, -b, b, b};
    const float u[4] = {cell[0], cell[1], cell[1], cell[0]};
    const float v[4] = {v_top, v_top, v_bottom, v_bottom};
    for (int i = 0; i < 4; i++) {
        out[i].x = X + sx * system->scale[0] * (dx[i] * c - dy[i] * s);
        out[i].y = Y + sy * system->scale[1] * (dx[i] * s + dy[i] * c);
        out[i].u = u[i];
        out[i].v = v[i];
        out[i].color = color;
    }
}
