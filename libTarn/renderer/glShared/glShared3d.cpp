// The 3D pieces both OpenGL back ends share.
#include "glShared3d.h"

#include "TarnTextures.h"
#include "glShared.h"
#include "utilArray.h"
#include "utilMath.h"

#include <cmath>
#include <cstdlib>
#include <strings.h>

static const float FIELD_OF_VIEW = 45.0f * 3.14159265358979f / 180.0f;
static const float NEAR_PLANE = 0.7f;
static const float FAR_PLANE = 10000.0f;

void glShared3dPerspective(float aspect, float out[16]) {
    float tan_half = tanf(FIELD_OF_VIEW / 2);
    for (int i = 0; i < 16; i++)
        out[i] = 0;
    out[0] = 1.0f / (aspect * tan_half);
    out[5] = 1.0f / tan_half;
    out[10] = -(FAR_PLANE + NEAR_PLANE) / (FAR_PLANE - NEAR_PLANE);
    out[11] = -1;
    out[14] = -(2 * FAR_PLANE * NEAR_PLANE) / (FAR_PLANE - NEAR_PLANE);
}

void glShared3dCross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

BillboardBasis glShared3dBillboardBasis(const float look_at[9]) {
    const float* eye = look_at;
    const float* target = look_at + 3;
    float up[3] = {look_at[6], look_at[7], look_at[8]};
    BillboardBasis basis;
    normalVec3(up);
    for (int i = 0; i < 3; i++) {
        basis.d[i] = target[i] - eye[i];
        basis.n[i] = -target[i];
    }
    normalVec3(basis.d);
    glShared3dCross(basis.d, up, basis.r);
    normalVec3(basis.r);
    glShared3dCross(basis.r, basis.d, basis.u);
    normalVec3(basis.u);
    normalVec3(basis.n);
    return basis;
}

static float dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void glShared3dLookAt(const float eye[3], const float target[3], const float up[3], float out[16]) {
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    normalVec3(f);
    float s[3], u[3];
    glShared3dCross(f, up, s);
    normalVec3(s);
    glShared3dCross(s, f, u);
    const float rows[3][4] = {{s[0], s[1], s[2], -dot(s, eye)},
                              {u[0], u[1], u[2], -dot(u, eye)},
                              {-f[0], -f[1], -f[2], dot(f, eye)}};
    for (int col = 0; col < 4; col++) {
        for (int row = 0; row < 3; row++)
            out[col * 4 + row] = rows[row][col];
        out[col * 4 + 3] = col == 3 ? 1.0f : 0.0f;
    }
}

void glShared3dMul(const float a[16], const float b[16], float out[16]) {
    float r[16];
    for (int col = 0; col < 4; col++)
        for (int row = 0; row < 4; row++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    for (int i = 0; i < 16; i++)
        out[i] = r[i];
}

void glShared3dNormalMatrix(const float m[16], float out[9]) {
    // a(r, c) of the upper 3x3; the inverse transpose is the cofactor matrix
    // divided by the determinant.
    auto a = [m](int r, int c) { return m[c * 4 + r]; };
    float cof[3][3];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            out[c * 3 + r] = det != 0 ? cof[r][c] / det : (r == c ? 1.0f : 0.0f);
}

void glShared3dCamera(TarnRender3DView* view, float projection[16], float look[16]) {
    float aspect = view->aspect;
    if (!(aspect > 0) && gl_shared_state.window_height > 0)
        aspect = (float)gl_shared_state.window_width / (float)gl_shared_state.window_height;
    if (!(aspect > 0))
        aspect = 1;
    glShared3dPerspective(aspect, projection);
    const float* at = view->look_at;
    glShared3dLookAt(at, at + 3, at + 6, look);
    glShared3dMul(projection, look, view->view_projection);
}

bool glShared3dSelected(const DrawListEntry* entry, int index) {
    return entry->tag == -1 || entry->tag == index;
}

void glShared3dEnsureBatch(Tarn3DSubObject* sub) {
    if (_arrayGetSize(&sub->batches) || sub->triangle_count <= 0)
        return;
    Tarn3DBatch* batch = (Tarn3DBatch*)calloc(1, sizeof(Tarn3DBatch));
    batch->triangle_count = sub->triangle_count;
    _arrayAdd(&sub->batches, batch);
}

bool glShared3dScrollMatches(const TextureScroll* scroll, const TarnTexture* texture) {
    return scroll->texture && texture && texture->m_fn && !strcasecmp(texture->m_fn, scroll->texture);
}

void glShared3dScrollParam(const TextureScroll* scroll, float out[4]) {
    out[0] = scroll->scale[0] != 0 ? scroll->scale[0] : 1.0f;
    out[1] = scroll->scale[1] != 0 ? scroll->scale[1] : 1.0f;
    out[2] = scroll->offset[0];
    out[3] = scroll->offset[1];
}
