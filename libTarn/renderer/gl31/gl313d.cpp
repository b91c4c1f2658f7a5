// 3D drawing of the OpenGL 3.1 back end: one vertex array and two buffers per
// sub-object, drawn with the material programs fed through the shared
// shader parameters and the matrices of gl31_state.
#include "gl31.h"

#include "TarnDrawList.h"
#include "TarnGraphics.h"
#include "TarnShader.h"
#include "TarnTextures.h"
#include "glShared/glShared.h"
#include "glShared/glShared3d.h"
#include "utilArray.h"
#include "utilAssert.h"
#include "utilMath.h"

#include <GL/glew.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>

TarnShader* MatParticle;

static float projection[16];
static float view[16];

static const float NEUTRAL_SCROLL[4] = {1, 1, 0, 0};

static void setParam(int slot, const float value[4]) {
    glSharedSetShaderParam(slot, value);
}

void gl313dLoadShaders() {
    MatParticle = new TarnShader("data/shaders/particle.fp");
}

void gl313dObjectRelease(TarnRender3DObject* ro) {
    UTIL_CHECKF(ro->vao, "ro->vao");
    glDeleteVertexArrays(1, &ro->vao);
    glDeleteBuffers(1, &ro->vbo);
    glDeleteBuffers(1, &ro->ibo);
    free(ro);
}

static void makeRenderObject(Tarn3DSubObject* sub) {
    TarnRender3DObject* ro = (TarnRender3DObject*)calloc(1, sizeof(TarnRender3DObject));
    UTIL_CHECKF(!ro->vao, "!ro->vao");
    glGenVertexArrays(1, &ro->vao);
    glBindVertexArray(ro->vao);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(3);
    if (sub->use_vertex_colors)
        glEnableVertexAttribArray(2);
    else
        glDisableVertexAttribArray(2);
    glGenBuffers(1, &ro->vbo);
    glBindBuffer(GL_ARRAY_BUFFER, ro->vbo);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)sub->vertex_count * (GLsizeiptr)sizeof(TarnVertex), sub->vertices,
                 GL_STATIC_DRAW);
    const GLsizei stride = sizeof(TarnVertex);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(TarnVertex, pos));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(TarnVertex, uv));
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(TarnVertex, normal));
    if (sub->use_vertex_colors)
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, (const void*)offsetof(TarnVertex, color));
    glGenBuffers(1, &ro->ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ro->ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)sub->triangle_count * 12, sub->triangles, GL_STATIC_DRAW);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    sub->render_object = ro;
    sub->geometry_dirty = false;
}

// Makes the GL objects of every sub-object of the list that has none or whose
// geometry changed.
static void makeRenderObjects(DrawListEntry** list) {
    for (int e = _arrayGetSize(&list) - 1; e >= 0; e--) {
        Tarn3DObject* object = list[e]->object;
        for (int k = _arrayGetSize(&object->sub_objects) - 1; k >= 0; k--) {
            Tarn3DSubObject* sub = object->sub_objects[k];
            if (sub->render_object && !sub->geometry_dirty)
                continue;
            if (sub->render_object) {
                gl313dObjectRelease(sub->render_object);
                sub->render_object = nullptr;
            }
            makeRenderObject(sub);
        }
    }
}

static void viewSetUp(TarnRender3DView* view3d) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glShared3dCamera(view3d, projection, view);
    const float(*light)[4] = view3d->light;
    setParam(0, light[0]);
    setParam(1, light[1]);
    float d[3] = {-light[2][0], -light[2][1], -light[2][2]};
    normalVec3(d);
    float direction[4] = {0, 0, 0, 0};
    for (int row = 0; row < 3; row++)
        direction[row] = view[0 * 4 + row] * d[0] + view[1 * 4 + row] * d[1] + view[2 * 4 + row] * d[2];
    setParam(2, direction);
}

// Parameters 3 + i from the scrolls that move material texture i; the last
// match in the walk (lists back to front) holds.
static void applyScrolls(TextureScroll** scrolls, const Material* material) {
    for (int s = _arrayGetSize(&scrolls) - 1; s >= 0; s--) {
        for (int i = _arrayGetSize(&material->textures) - 1; i >= 0; i--) {
            if (i + 3 >= GL_SHARED_SHADER_PARAMS || !glShared3dScrollMatches(scrolls[s], material->textures[i]))
                continue;
            float value[4];
            glShared3dScrollParam(scrolls[s], value);
            setParam(3 + i, value);
        }
    }
}

static void subObjectMatrices(const DrawListEntry* entry, const Tarn3DSubObject* sub) {
    float local[16] = {};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            local[row * 4 + col] = sub->rotation[row][col];  // rows stored: a column-major transpose, as the entry
    for (int i = 0; i < 3; i++)
        local[12 + i] = sub->translation[i];
    local[15] = 1;
    float model[16], model_view[16];
    glShared3dMul(&entry->model[0][0], local, model);
    glShared3dMul(view, model, model_view);
    glShared3dMul(projection, model_view, gl31_state.mvp);
    glShared3dNormalMatrix(model_view, gl31_state.mv_inv_trans);
}

static void drawBatch(const DrawListEntry* entry, const Tarn3DBatch* batch) {
    const Material* material = batch->material;
    bool textured = material && _arrayGetSize(&material->textures) > 0;
    if (textured)
        glSharedTextureSetList(material->textures);
    else
        glSharedTextureSet(TarnTextures::getWhite()->render_texture, 0);
    for (int slot = 3; slot <= 6; slot++)
        setParam(slot, NEUTRAL_SCROLL);
    if (textured) {
        applyScrolls(entry->scrolls, material);
        applyScrolls(material->scrolls, material);
    }
    TarnShader* shader = MatSingleTexShader;
    if (material) {
        setParam(8, material->shader_param);
        if (material->shader)
            shader = material->shader;
        else if (_arrayGetSize(&material->textures) == 2)
            shader = MatDualTexShader;
    }
    if (!shader)
        return;
    gl31ShaderSet(shader->render_shader);
    glDrawElements(GL_TRIANGLES, 3 * batch->triangle_count, GL_UNSIGNED_INT,
                   (const void*)(uintptr_t)(12 * batch->first_triangle));
}

static void drawEntry(const DrawListEntry* entry) {
    Tarn3DSubObject** subs = entry->object->sub_objects;
    for (int k = 0; k < _arrayGetSize(&subs); k++) {
        if (!glShared3dSelected(entry, k))
            continue;
        Tarn3DSubObject* sub = subs[k];
        glShared3dEnsureBatch(sub);
        glBindVertexArray(sub->render_object->vao);
        if (!sub->use_vertex_colors)
            glVertexAttrib4fv(2, entry->color);
        u32 depth_write = sub->draw_mode == DRAWMODE_REGULAR ? GLS_DEPTH_WRITE : 0;
        glSharedSetState(GLS_MODE | GLS_DEPTH_WRITE, glSharedModeBits(sub->draw_mode) | depth_write);
        subObjectMatrices(entry, sub);
        for (int b = 0; b < _arrayGetSize(&sub->batches); b++)
            drawBatch(entry, sub->batches[b]);
    }
}

void gl313dDraw(DrawListEntry*** draw_list, TarnRender3DView* view3d) {
    gl313dQueueParticles(view3d->look_at);
    DrawListEntry** list = *draw_list;
    makeRenderObjects(list);
    viewSetUp(view3d);
    for (int e = 0; e < _arrayGetSize(&list); e++)
        drawEntry(list[e]);
    glBindVertexArray(0);
    glSharedSetState(GLS_DEPTH_WRITE, GLS_DEPTH_WRITE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    gl31DrawModeSet(DRAWMODE_REGULAR);
}
