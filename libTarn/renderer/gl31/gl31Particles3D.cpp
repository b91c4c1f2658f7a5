// 3D particle systems on the OpenGL 3.1 back end: each system becomes, for
// one frame, an object of camera-facing quads in the draw list's frame arena,
// drawn by the ordinary 3D drawing with the particle shader.
#include "gl31.h"

#include "TarnDrawList.h"
#include "TarnParticleDraw.h"
#include "TarnParticles.h"
#include "glShared/glShared3d.h"
#include "utilArray.h"
#include "utilMath.h"

#include <cstring>

// The material of a pass: the particle shader over the pass texture, with its
// own one-element list in the arena (every system keeps its own texture).
static Material* passMaterial(Arena* arena, const ParticleSystemPassInfo* pass) {
    Material* material = (Material*)arenaCalloc(arena, sizeof(Material));
    material->shader = MatParticle;
    if (pass->texture) {
        material->textures = arenaCallocArray<TarnTexture>(arena, 1);
        _arrayAdd(&material->textures, pass->texture);
    }
    return material;
}

static Tarn3DObject* billboardObject(Arena* arena, const ParticleSystem* system, const ParticleSystemPassInfo* pass,
                                     const BillboardBasis& basis) {
    int count = system->count;
    Tarn3DSubObject* sub = (Tarn3DSubObject*)arenaCalloc(arena, sizeof(Tarn3DSubObject));
    sub->name = "PARTICLE";
    sub->draw_mode = (DrawMode)pass->DrawMode;
    sub->vertex_count = 4 * count;
    sub->vertices = (TarnVertex*)arenaCalloc(arena, 4 * count * (int)sizeof(TarnVertex));
    sub->triangle_count = 2 * count;
    sub->triangles = (int(*)[3])arenaCalloc(arena, 2 * count * (int)sizeof(int[3]));
    copyMat3(sub->rotation, unitmat33);
    sub->use_vertex_colors = true;
    Tarn3DBatch* batch = (Tarn3DBatch*)arenaCalloc(arena, sizeof(Tarn3DBatch));
    batch->material = passMaterial(arena, pass);
    batch->triangle_count = sub->triangle_count;
    sub->batches = arenaCallocArray<Tarn3DBatch>(arena, 1);
    _arrayAdd(&sub->batches, batch);
    float zbias = system->info->zbias;
    for (int k = 0; k < count; k++) {
        const Particle* p = &system->particles[k];
        u8 rgba[4];
        particleColor(system, pass, p, true, rgba);
        float cell[4];  // u0, u1, v0, v1
        particleCell(pass, p, cell);
        float a[3], b[3], c[3];
        for (int i = 0; i < 3; i++) {
            c[i] = p->pos[i] + basis.n[i] * zbias;
            a[i] = basis.r[i] * p->size[0] / 2;
            b[i] = basis.u[i] * p->size[1] / 2;
        }
        // Corners right-bottom, left-bottom, left-top, right-top.
        const float side[4] = {1, -1, -1, 1};
        const float height[4] = {-1, -1, 1, 1};
        const float us[4] = {cell[1], cell[0], cell[0], cell[1]};
        const float vs[4] = {cell[2], cell[2], cell[3], cell[3]};
        TarnVertex* v = sub->vertices + 4 * k;
        for (int corner = 0; corner < 4; corner++) {
            for (int i = 0; i < 3; i++) {
                v[corner].pos[i] = c[i] + side[corner] * a[i] + height[corner] * b[i];
                v[corner].normal[i] = basis.d[i];
            }
            v[corner].uv[0] = us[corner];
            v[corner].uv[1] = vs[corner];
            for (int i = 0; i < 4; i++)
                v[corner].color[i] = (float)rgba[i] / 255.0f;
        }
        int o = 4 * k;
        const int quad[2][3] = {{o, o + 2, o + 1}, {o + 2, o, o + 3}};
        memcpy(sub->triangles[2 * k], quad, sizeof(quad));
    }
    Tarn3DObject* object = (Tarn3DObject*)arenaCalloc(arena, sizeof(Tarn3DObject));
    object->sub_objects = arenaCallocArray<Tarn3DSubObject>(arena, 1);
    _arrayAdd(&object->sub_objects, sub);
    return object;
}

void gl313dQueueParticles(const float look_at[9]) {
    int systems = _arrayGetSize(&particle_systems_3d);
    if (!systems)
        return;
    Arena* arena = drawListArena();
    BillboardBasis basis = glShared3dBillboardBasis(look_at);
    for (int i = 0; i < systems; i++) {
        const ParticleSystem* system = particle_systems_3d[i];
        const ParticleSystemInfo* info = system->info;
        if (!info || _arrayGetSize(&info->passes) < 1 || !info->passes[0])
            continue;
        Tarn3DObject* object = billboardObject(arena, system, info->passes[0], basis);
        drawListQueueObject(object, zerovec3, unitmat33, nullptr, nullptr, -1, true);
        tarn3DObjectRelease(object);
    }
}
