// Vector and matrix maths on plain float arrays.
#include "utilMath.h"

#include "utilAssert.h"

#include <cmath>
#include <cstring>

float unitvec3[3] = {1, 1, 1};
float zerovec3[3] = {0, 0, 0};
float unitmat33[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
float unitmat44[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

void mulVecMat3(const float vIn[3], const float m[3][3], float vOut[3]) {
    // the check reports its condition as written
    // clang-format off
    assert_util(vIn!=vOut);
    // clang-format on
    for (int j = 0; j < 3; j++) {
        vOut[j] = vIn[0] * m[0][j] + vIn[1] * m[1][j] + vIn[2] * m[2][j];
    }
}

void mulVecMat4(const float vIn[4], const float m[4][4], float vOut[4]) {
    // the check reports its condition as written
    // clang-format off
    assert_util(vIn!=vOut);
    // clang-format on
    for (int j = 0; j < 4; j++) {
        vOut[j] = vIn[0] * m[0][j] + vIn[1] * m[1][j] + vIn[2] * m[2][j] + vIn[3] * m[3][j];
    }
}

void createMat3PYR(float m[3][3], const float pyr[3]) {
    float sP = sinf(pyr[0]), cP = cosf(pyr[0]);
    float sY = sinf(pyr[1]), cY = cosf(pyr[1]);
    float sR = sinf(pyr[2]), cR = cosf(pyr[2]);

    m[0][0] = cR * cY;
    m[0][1] = -sP * sR * cY - cP * sY;
    m[0][2] = -cP * sR * cY + sP * sY;

    m[1][0] = cR * sY;
    m[1][1] = cP * cY - sP * sR * sY;
    m[1][2] = -cP * sR * sY - sP * cY;

    m[2][0] = sR;
    m[2][1] = sP * cR;
    m[2][2] = cP * cR;
}

float normalVec3(float v[3]) {
    float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
    return len;
}

void getScale(const float m[3][3], float out[3]) {
    for (int i = 0; i < 3; i++) {
        out[i] = sqrtf(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    }
}

void copyMat3(float dst[3][3], const float src[3][3]) {
    memmove(dst, src, sizeof(float) * 9);
}

void scaleMat3(const float src[3][3], float dst[3][3], float s) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            dst[i][j] = src[i][j] * s;
    }
}

void subMat3(float out[3][3], const float a[3][3], const float b[3][3]) {
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            out[i][j] = a[i][j] - b[i][j];
    }
}

void mulMat3(const float a[3][3], const float b[3][3], float c[3][3]) {
    // the check reports its condition as written
    // clang-format off
    assert_util(a!=c && b!=c);
    // clang-format on
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            c[i][j] = b[i][0] * a[0][j] + b[i][1] * a[1][j] + b[i][2] * a[2][j];
        }
    }
}

void axisAngleToMat3(const float axis[3], float angle, float m[3][3]) {
    float x = axis[0], y = axis[1], z = axis[2];
    float s = sinf(angle), c = cosf(angle);
    float d = 1 - c;

    m[0][0] = x * x * d + c;
    m[0][1] = x * y * d + z * s;
    m[0][2] = x * z * d - y * s;

    m[1][0] = y * x * d - z * s;
    m[1][1] = y * y * d + c;
    m[1][2] = y * z * d + x * s;

    m[2][0] = z * x * d + y * s;
    m[2][1] = z * y * d - x * s;
    m[2][2] = z * z * d + c;
}

void interpVec4(const float a[4], const float b[4], float t, float out[4]) {
    for (int i = 0; i < 4; i++)
        out[i] = a[i] * (1 - t) + b[i] * t;
}

void interpVec3(const float a[3], const float b[3], float t, float out[3]) {
    for (int i = 0; i < 3; i++)
        out[i] = a[i] * (1 - t) + b[i] * t;
}

int nextHighestPowerOf2(int n) {
    // Every n <= 0 gives 0 (the bit smearing below gives that for all of them
    // but INT_MIN, whose n - 1 would overflow). The rest runs unsigned, so that
    // n above 2^30 wraps instead of overflowing a signed int.
    if (n <= 0)
        return 0;
    u32 v = (u32)n - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    v += 1u;
    return (int)v;
}

int numberOfSetBits(u32 bits) {
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
    return (int)((bits * 0x01010101u) >> 24);
}

bool collision_BoxBox2D(const float amin[2], const float amax[2], const float bmin[2], const float bmax[2]) {
    for (int axis = 0; axis < 2; axis++) {
        if (bmin[axis] > amax[axis] || amin[axis] > bmax[axis])
            return false;
    }
    return true;
}

void invertMat44(float out[4][4], const float in[4][4]) {
    const float(*a)[4] = in;
    // 2x2 minors of the first two rows and of the last two rows.
    float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];

    float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];

    float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (fabsf(det) <= 1e-5f)
        return;
    float inv = 1.0f / det;

    // Built in a local first, so that out may be in.
    float b[4][4];
    b[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv;
    b[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv;
    b[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv;
    b[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv;

    b[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv;
    b[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv;
    b[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv;
    b[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv;

    b[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv;
    b[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv;
    b[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv;
    b[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv;

    b[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv;
    b[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv;
    b[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv;
    b[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv;

    memcpy(out, b, sizeof(b));
}

void mat2Drot(float m[3][3], float angle) {
    float s = sinf(angle), c = cosf(angle);
    m[0][0] = c;
    m[0][1] = -s;
    m[0][2] = 0;
    m[1][0] = s;
    m[1][1] = c;
    m[1][2] = 0;
    m[2][0] = 0;
    m[2][1] = 0;
    m[2][2] = 1;
}

void mat2Dtranslate(float m[3][3], const float t[2]) {
    m[0][0] = 1;
    m[0][1] = 0;
    m[0][2] = t[0];
    m[1][0] = 0;
    m[1][1] = 1;
    m[1][2] = t[1];
    m[2][0] = 0;
    m[2][1] = 0;
    m[2][2] = 1;
}

void mat2Dscale(float m[3][3], const float s[2]) {
    m[0][0] = s[0];
    m[0][1] = 0;
    m[0][2] = 0;
    m[1][0] = 0;
    m[1][1] = s[1];
    m[1][2] = 0;
    m[2][0] = 0;
    m[2][1] = 0;
    m[2][2] = 1;
}

void mat2DmulVec3(float out[2], const float m[3][3], const float p[2]) {
    float x = p[0], y = p[1];  // read first: out may be p
    out[0] = m[0][0] * x + m[0][1] * y + m[0][2];
    out[1] = m[1][0] * x + m[1][1] * y + m[1][2];
}

// Denominator shared by the segment tests; 0 for parallel or degenerate segments.
static float segmentDen(const float p1[2], const float p2[2], const float p3[2], const float p4[2]) {
    return (p4[1] - p3[1]) * (p2[0] - p1[0]) - (p4[0] - p3[0]) * (p2[1] - p1[1]);
}

// Numerators of the parameters along p1-p2 (ua) and along p3-p4 (ub).
static float segmentNumA(const float p1[2], const float p3[2], const float p4[2]) {
    return (p4[0] - p3[0]) * (p1[1] - p3[1]) - (p4[1] - p3[1]) * (p1[0] - p3[0]);
}
static float segmentNumB(const float p1[2], const float p2[2], const float p3[2]) {
    return (p2[0] - p1[0]) * (p1[1] - p3[1]) - (p2[1] - p1[1]) * (p1[0] - p3[0]);
}

bool lineLineIntersect(const float p1[2], const float p2[2], const float p3[2], const float p4[2], float out[2]) {
    float den = segmentDen(p1, p2, p3, p4);
    if (den == 0)
        return false;
    float ua = segmentNumA(p1, p3, p4) / den;
    if (ua < 0 || ua > 1)
        return false;
    float ub = segmentNumB(p1, p2, p3) / den;
    if (ub < 0 || ub > 1)
        return false;
    float x = p1[0] + ua * (p2[0] - p1[0]);
    float y = p1[1] + ua * (p2[1] - p1[1]);
    out[0] = x;
    out[1] = y;
    return true;
}

static float minf2(float a, float b) {
    return a < b ? a : b;
}
static float maxf2(float a, float b) {
    return a > b ? a : b;
}

bool lineLineCoincident(const float p1[2], const float p2[2], const float p3[2], const float p4[2]) {
    if (segmentDen(p1, p2, p3, p4) != 0)
        return false;
    if (segmentNumA(p1, p3, p4) != 0 || segmentNumB(p1, p2, p3) != 0)
        return false;
    // Collinear: compare the ranges along y for a vertical first segment, else along x.
    int axis = (p1[0] == p2[0]) ? 1 : 0;
    return maxf2(p3[axis], p4[axis]) > minf2(p1[axis], p2[axis]) &&
           maxf2(p1[axis], p2[axis]) > minf2(p3[axis], p4[axis]);
}

float easeInOut(float t, float p) {
    double a = pow((double)t, (double)p);
    double b = pow(1.0 - (double)t, (double)p);
    return (float)(a / (a + b));
}
