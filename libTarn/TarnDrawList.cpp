// The 3D draw list: queueing, sorting, the end of the frame and key-frame
// animation of 3D objects. Materials live in TarnDrawListMaterial.cpp.
#include "TarnDrawList.h"

#include "TarnRenderer.h"
#include "TarnSettings.h"
#include "TarnState.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilMath.h"
#include "utilPerf.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

static const int DRAW_LIST_ARENA_BLOCK = 131072;

Arena* drawListArena() {
    if (!tarn_state.draw_3d.draw_list_arena)
        tarn_state.draw_3d.draw_list_arena = arenaCreate(DRAW_LIST_ARENA_BLOCK);
    return tarn_state.draw_3d.draw_list_arena;
}

static DrawListEntry* takeEntry() {
    DrawListEntry* entry = (DrawListEntry*)_arrayPop(&tarn_state.draw_3d.draw_list_free);
    if (entry)
        memset(entry, 0, sizeof(*entry));
    else
        entry = (DrawListEntry*)calloc(1, sizeof(DrawListEntry));
    return entry;
}

void drawListQueueObject(Tarn3DObject* object, const float position[3], const float rotation[3][3],
                         TextureScroll** scrolls, const float* color, int tag, bool depth_sorted) {
    DrawListEntry* entry = takeEntry();
    entry->tag = tag;
    entry->object = object;
    entry->scrolls = scrolls;
    for (int i = 0; i < 4; i++)
        entry->color[i] = color ? color[i] : 1.0f;
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++)
            entry->model[row][col] = rotation[row][col];
        entry->model[row][3] = 0;
        entry->model[3][row] = position[row];
    }
    entry->model[3][3] = 1;
    entry->depth_sorted = depth_sorted;
    entry->depth = -1;
    if (depth_sorted) {
        float p[4] = {position[0], position[1], position[2], 1};
        float clip[4];
        mulVecMat4(p, (const float(*)[4])tarn_state.view_3d.view_matrix_3d, clip);
        entry->depth = clip[2];
    }
    entry->sequence = _arrayAdd(&tarn_state.draw_3d.draw_list, entry) + 1;
}

void drawListQueuePolygon(int vert_count, const TarnVertex* vertices, const float position[3],
                          const float rotation[3][3], Material* material, const float* color, bool depth_sorted,
                          bool reverse_winding) {
    UTIL_CHECKF(vert_count >= 3, "vert_count >= 3");
    Arena* arena = drawListArena();
    Tarn3DSubObject* sub = (Tarn3DSubObject*)arenaCalloc(arena, sizeof(Tarn3DSubObject));
    sub->name = "POLYGON";
    sub->vertex_count = vert_count;
    sub->vertices = (TarnVertex*)arenaCalloc(arena, vert_count * (int)sizeof(TarnVertex));
    memcpy(sub->vertices, vertices, (size_t)vert_count * sizeof(TarnVertex));
    sub->triangle_count = vert_count - 2;
    sub->triangles = (int(*)[3])arenaCalloc(arena, sub->triangle_count * (int)sizeof(int[3]));
    for (int i = 1; i <= vert_count - 2; i++) {
        int* tri = sub->triangles[i - 1];
        tri[0] = 0;
        tri[1] = reverse_winding ? i + 1 : i;
        tri[2] = reverse_winding ? i : i + 1;
    }
    Tarn3DBatch* batch = (Tarn3DBatch*)arenaCalloc(arena, sizeof(Tarn3DBatch));
    batch->material = material;
    batch->triangle_count = sub->triangle_count;
    sub->batches = arenaCallocArray<Tarn3DBatch>(arena, 1);
    _arrayAdd(&sub->batches, batch);
    sub->draw_mode = DRAWMODE_REGULAR;
    copyMat3(sub->rotation, unitmat33);
    sub->use_vertex_colors = color == nullptr;
    Tarn3DObject* object = (Tarn3DObject*)arenaCalloc(arena, sizeof(Tarn3DObject));
    object->sub_objects = arenaCallocArray<Tarn3DSubObject>(arena, 1);
    _arrayAdd(&object->sub_objects, sub);
    drawListQueueObject(object, position, rotation, nullptr, color, -1, depth_sorted);
    tarn3DObjectRelease(object);
}

void drawListQueuePolygonDoubleSided(int vert_count, const TarnVertex* vertices, const float position[3],
                                     const float rotation[3][3], Material* material, const float* color,
                                     bool depth_sorted) {
    drawListQueuePolygon(vert_count, vertices, position, rotation, material, color, depth_sorted, false);
    drawListQueuePolygon(vert_count, vertices, position, rotation, material, color, depth_sorted, true);
}

// to - from, made unit length unless it has length 0.
static void unitEdge(const float* from, const float* to, float out[3]) {
    for (int i = 0; i < 3; i++)
        out[i] = to[i] - from[i];
    normalVec3(out);
}

static void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void drawListQueueQuad(const float* p0, const float* p1, const float* p2, const float* p3, Material* material,
                       unsigned color, bool depth_sorted) {
    const float* corner[4] = {p0, p1, p2, p3};
    static const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    float centre[3];
    for (int i = 0; i < 3; i++)
        centre[i] = (p0[i] + p1[i] + p2[i] + p3[i]) / 4;
    TarnVertex v[4] = {};
    for (int k = 0; k < 4; k++) {
        const float* prev = corner[(k + 3) % 4];
        const float* next = corner[(k + 1) % 4];
        float a[3], b[3];
        unitEdge(prev, corner[k], a);  // unit(p_k - p_prev)
        unitEdge(next, corner[k], b);  // unit(p_k - p_next)
        cross3(a, b, v[k].normal);
        for (int i = 0; i < 3; i++)
            v[k].pos[i] = corner[k][i] - centre[i];
        v[k].uv[0] = uvs[k][0];
        v[k].uv[1] = uvs[k][1];
    }
    float rgba[4] = {(float)(color >> 24) / 255.0f, (float)((color >> 16) & 0xFF) / 255.0f,
                     (float)((color >> 8) & 0xFF) / 255.0f, (float)(color & 0xFF) / 255.0f};
    drawListQueuePolygon(4, v, centre, unitmat33, material, rgba, depth_sorted, false);
}

int drawListCompare(const void* a, const void* b) {
    const DrawListEntry* x = *(const DrawListEntry* const*)a;
    const DrawListEntry* y = *(const DrawListEntry* const*)b;
    if (x->depth_sorted != y->depth_sorted)
        return x->depth_sorted ? 1 : -1;
    if (!x->depth_sorted)
        return (x->sequence > y->sequence) - (x->sequence < y->sequence);
    return (x->depth < y->depth) - (x->depth > y->depth);
}

void drawListDraw() {
    AutoTimer timer("drawListDraw");
    int count = _arrayGetSize(&tarn_state.draw_3d.draw_list);
    if (count > 1)
        qsort(tarn_state.draw_3d.draw_list, (size_t)count, sizeof(DrawListEntry*), drawListCompare);
    TarnRender3DView view;
    view.aspect = tarn_settings->aspect;
    memcpy(view.look_at, tarn_state.view_3d.look_at, sizeof(view.look_at));
    memcpy(view.light, tarn_state.view_3d.material_params_3d, sizeof(view.light));
    memcpy(view.view_projection, tarn_state.view_3d.view_matrix_3d, sizeof(view.view_projection));
    gr3dDraw(&tarn_state.draw_3d.draw_list, &view);
    memcpy(tarn_state.view_3d.view_matrix_3d, view.view_projection, sizeof(view.view_projection));
}

void drawListFinished() {
    AutoTimer timer("drawListFinished");
    for (int i = _arrayGetSize(&tarn_state.draw_3d.draw_list) - 1; i >= 0; i--) {
        DrawListEntry* entry = tarn_state.draw_3d.draw_list[i];
        UTIL_DEVCHECKF(entry, "false");
        if (entry)
            _arrayAdd(&tarn_state.draw_3d.draw_list_free, entry);
    }
    for (int i = 0; i < _arrayGetSize(&tarn_state.draw_3d.draw_list_temp_objects); i++) {
        Tarn3DObject* object = tarn_state.draw_3d.draw_list_temp_objects[i];
        for (int k = 0; k < _arrayGetSize(&object->sub_objects); k++) {
            Tarn3DSubObject* sub = object->sub_objects[k];
            if (sub->render_object) {
                gr3dObjectRelease(sub->render_object);
                sub->render_object = nullptr;
            }
        }
    }
    _arrayClear(&tarn_state.draw_3d.draw_list_temp_objects);
    _arrayClear(&tarn_state.draw_3d.draw_list);
    arenaClear(tarn_state.draw_3d.draw_list_arena);
}

void tarn3DObjectRelease(Tarn3DObject* object) {
    _arrayAdd(&tarn_state.draw_3d.draw_list_temp_objects, object);
}

void tarn3DObjectDataDirty(Tarn3DObject* object) {
    for (int i = 0; i < _arrayGetSize(&object->sub_objects); i++)
        object->sub_objects[i]->geometry_dirty = true;
}

void interpKeyFrames(AnimKeyFrame** keys, float time, float& fraction, AnimKeyFrame*& before, AnimKeyFrame*& after) {
    int n = _arrayGetSize(&keys);
    fraction = 0;
    before = after = nullptr;
    if (n < 2)
        return;
    int i = 1;
    while (i < n - 1 && keys[i]->time < time)
        i++;
    before = keys[i - 1];
    after = keys[i];
    float span = after->time - before->time;
    // Two keys at the same time: the later key holds.
    fraction = span == 0 ? 1.0f : (time - before->time) / span;
    if (fraction > 1)
        fraction = 1;
}

static void animateSubObject(Tarn3DSubObject* sub, unsigned elapsed_ms) {
    sub->anim_time += (float)elapsed_ms / 1000.0f;
    // A period of 0 would divide by zero; such an animation simply runs on.
    if (sub->anim_period > 0 && sub->anim_period < sub->anim_time)
        sub->anim_time -= truncf(sub->anim_time / sub->anim_period) * sub->anim_period;
    float fraction;
    AnimKeyFrame *before, *after;
    if (_arrayGetSize(&sub->translation_keys) >= 2) {
        interpKeyFrames(sub->translation_keys, sub->anim_time, fraction, before, after);
        interpVec3(before->value, after->value, fraction, sub->translation);
    }
    if (_arrayGetSize(&sub->rotation_keys) >= 2) {
        interpKeyFrames(sub->rotation_keys, sub->anim_time, fraction, before, after);
        float a[3][3], b[3][3];
        axisAngleToMat3(before->value, before->value[3], a);
        axisAngleToMat3(after->value, after->value[3], b);
        for (int row = 0; row < 3; row++) {
            interpVec3(a[row], b[row], fraction, sub->rotation[row]);
            normalVec3(sub->rotation[row]);
        }
    }
}

void tarn3DObjectUpdate(Tarn3DObject* object, unsigned elapsed_ms) {
    for (int i = 0; i < _arrayGetSize(&object->sub_objects); i++) {
        Tarn3DSubObject* sub = object->sub_objects[i];
        if (_arrayGetSize(&sub->translation_keys) || _arrayGetSize(&sub->rotation_keys))
            animateSubObject(sub, elapsed_ms);
    }
}
