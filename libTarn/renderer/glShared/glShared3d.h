// The 3D pieces both OpenGL back ends share: the camera (a 45 degree
// perspective and a right-handed look-at of the draw's view), column-major
// matrix products, the sub-objects an entry selects, the default batch and the
// texture-scroll values.
#pragma once

#include "TarnDrawList.h"
#include "TarnRenderer.h"

// Computes the projection (the view's aspect; -1 or any value not above 0
// takes the window's width / height) and the view's look-at, both
// column-major, and stores projection x view into its view_projection.
void glShared3dCamera(TarnRender3DView* view, float projection[16], float look[16]);
// The perspective with a vertical field of view of 45 degrees, near 0.7 and
// far 10,000, column-major.
void glShared3dPerspective(float aspect, float out[16]);
// The right-handed look-at from eye towards target with up, column-major.
void glShared3dLookAt(const float eye[3], const float target[3], const float up[3], float out[16]);
// out = the cross product a x b of 3-vectors; out must be neither a nor b.
void glShared3dCross(const float a[3], const float b[3], float out[3]);
// The camera basis 3D particle billboards face, from look_at (eye, target, up):
// right r, up u, view direction d and the zbias direction n (towards the
// origin's side of the target). Each vector is normalised unless its length is
// 0, when it stays as it is.
struct BillboardBasis {
    float r[3], u[3], d[3], n[3];
};
BillboardBasis glShared3dBillboardBasis(const float look_at[9]);
// out = a x b for column-major 4x4 matrices; out may be a or b.
void glShared3dMul(const float a[16], const float b[16], float out[16]);
// The transpose of the inverse of the upper 3x3 of m (column-major 4x4), as
// a column-major 3x3; the identity when that part cannot be inverted.
void glShared3dNormalMatrix(const float m[16], float out[9]);
// True when the entry's tag selects sub-object index (-1 selects all).
bool glShared3dSelected(const DrawListEntry* entry, int index);
// Gives a sub-object with triangles and no batch one batch without material
// over all triangles; the batch stays with the sub-object.
void glShared3dEnsureBatch(Tarn3DSubObject* sub);
// True when scroll moves texture (its file name equals the scroll's texture
// name ignoring case). Null texture or name: false.
bool glShared3dScrollMatches(const TextureScroll* scroll, const TarnTexture* texture);
// The shader value of a scroll: (scale u or 1 for 0, scale v or 1 for 0,
// offset u, offset v).
void glShared3dScrollParam(const TextureScroll* scroll, float out[4]);
