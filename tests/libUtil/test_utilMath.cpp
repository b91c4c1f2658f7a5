// Vector and matrix maths: products, rotations, inversion, 2D transforms,
// segment tests, bit tricks and the ease curve.
#include "utilMath.h"
#include "testSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>

namespace {

const float kEps = 1e-5f;

void expectMat3Near(const float a[3][3], const float b[3][3], float eps) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(a[i][j], b[i][j], eps) << "at " << i << "," << j;
}

void expectMat4Near(const float a[4][4], const float b[4][4], float eps) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(a[i][j], b[i][j], eps) << "at " << i << "," << j;
}

// Plain row-by-column product r = x * y of 4x4 matrices.
void matMul4(const float x[4][4], const float y[4][4], float r[4][4]) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += (double)x[i][k] * y[k][j];
            r[i][j] = (float)s;
        }
}

double det3(const float m[3][3]) {
    return (double)m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           (double)m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           (double)m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Rows of a rotation are unit length and mutually orthogonal, with determinant 1.
void expectRotation(const float m[3][3]) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            double dot = (double)m[i][0] * m[j][0] + (double)m[i][1] * m[j][1] + (double)m[i][2] * m[j][2];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-5) << "rows " << i << "," << j;
        }
    EXPECT_NEAR(det3(m), 1.0, 1e-5);
}

void cross3(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

TEST(Math, ConstantsHoldIdentityAndUnitValues) {
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(unitvec3[i], 1.0f);
        EXPECT_EQ(zerovec3[i], 0.0f);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(unitmat33[i][j], i == j ? 1.0f : 0.0f);
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_EQ(unitmat44[i][j], i == j ? 1.0f : 0.0f);
}

TEST(Math, RowVectorProducts) {
    const float m3[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const float v3[3] = {1, 10, 100};
    float o3[3];
    mulVecMat3(v3, m3, o3);
    // out[j] = sum_i v[i] m[i][j]
    EXPECT_FLOAT_EQ(o3[0], 1 + 40 + 700);
    EXPECT_FLOAT_EQ(o3[1], 2 + 50 + 800);
    EXPECT_FLOAT_EQ(o3[2], 3 + 60 + 900);

    const float m4[4][4] = {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {5, 6, 7, 1}};
    const float v4[4] = {1, 1, 1, 1};
    float o4[4];
    mulVecMat4(v4, m4, o4);
    EXPECT_FLOAT_EQ(o4[0], 6);
    EXPECT_FLOAT_EQ(o4[1], 8);
    EXPECT_FLOAT_EQ(o4[2], 10);
    EXPECT_FLOAT_EQ(o4[3], 1);
}

TEST(MathDeathTest, ProductsRefuseTheirInputAsOutput) {
    ProductionModeOff dev;
    float m3[3][3];
    memcpy(m3, unitmat33, sizeof(m3));
    float m4[4][4];
    memcpy(m4, unitmat44, sizeof(m4));
    float v[4] = {1, 2, 3, 4};
    EXPECT_CHECK_FAILS(mulVecMat3(v, m3, v), "vIn!=vOut");
    EXPECT_CHECK_FAILS(mulVecMat4(v, m4, v), "vIn!=vOut");
    float other[3][3] = {};
    EXPECT_CHECK_FAILS(mulMat3(m3, other, m3), "a!=c && b!=c");
    EXPECT_CHECK_FAILS(mulMat3(other, m3, m3), "a!=c && b!=c");
}

TEST(Math, MatrixProductAppliesBThenA) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-2, 2);
    for (int round = 0; round < 20; round++) {
        float a[3][3], b[3][3], c[3][3], v[3];
        for (int i = 0; i < 3; i++) {
            v[i] = dist(gen);
            for (int j = 0; j < 3; j++) {
                a[i][j] = dist(gen);
                b[i][j] = dist(gen);
            }
        }
        mulMat3(a, b, c);
        float vc[3], vb[3], vba[3];
        mulVecMat3(v, c, vc);
        mulVecMat3(v, b, vb);
        mulVecMat3(vb, a, vba);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(vc[i], vba[i], 1e-4);
    }
    // Known product: c = b x a.
    const float a[3][3] = {{1, 2, 0}, {0, 1, 0}, {0, 0, 1}};
    const float b[3][3] = {{0, 1, 0}, {1, 0, 0}, {0, 0, 2}};
    float c[3][3];
    mulMat3(a, b, c);
    const float expect[3][3] = {{0, 1, 0}, {1, 2, 0}, {0, 0, 2}};
    expectMat3Near(c, expect, 0);
}

TEST(Math, ElementWiseMatrixHelpers) {
    const float a[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const float b[3][3] = {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}};
    float out[3][3];
    copyMat3(out, a);
    expectMat3Near(out, a, 0);
    scaleMat3(a, out, 2);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(out[i][j], a[i][j] * 2);
    scaleMat3(out, out, 0.5f);  // in place
    expectMat3Near(out, a, 0);
    subMat3(out, a, b);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(out[i][j], a[i][j] - b[i][j]);

    const float scaled[3][3] = {{3, 0, 4}, {0, 2, 0}, {0, 0, -7}};
    float s[3];
    getScale(scaled, s);
    EXPECT_FLOAT_EQ(s[0], 5);
    EXPECT_FLOAT_EQ(s[1], 2);
    EXPECT_FLOAT_EQ(s[2], 7);
}

TEST(Math, NormalVec3) {
    float zero[3] = {0, 0, 0};
    EXPECT_EQ(normalVec3(zero), 0.0f);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);

    float v[3] = {3, 4, 0};
    EXPECT_FLOAT_EQ(normalVec3(v), 5);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);
    EXPECT_EQ(v[2], 0.0f);
}

TEST(Math, Interpolation) {
    const float a[4] = {0, 10, -4, 1};
    const float b[4] = {10, 20, 4, 1};
    struct Case {
        float t;
        float expect[4];
    } cases[] = {
        {0, {0, 10, -4, 1}},
        {1, {10, 20, 4, 1}},
        {0.25f, {2.5f, 12.5f, -2, 1}},
        {2, {20, 30, 12, 1}},  // extrapolates, nothing is clamped
    };
    for (const Case& c : cases) {
        float o4[4], o3[3];
        interpVec4(a, b, c.t, o4);
        interpVec3(a, b, c.t, o3);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(o4[i], c.expect[i], kEps) << "t " << c.t;
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(o3[i], c.expect[i], kEps) << "t " << c.t;
    }
}

TEST(Math, PitchYawRollMatchesTheTable) {
    // Yaw of a quarter turn alone.
    const float yaw[3] = {0, (float)M_PI / 2, 0};
    float m[3][3];
    createMat3PYR(m, yaw);
    const float expectYaw[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    expectMat3Near(m, expectYaw, kEps);

    // Roll of a quarter turn alone.
    const float roll[3] = {0, 0, (float)M_PI / 2};
    createMat3PYR(m, roll);
    const float expectRoll[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    expectMat3Near(m, expectRoll, kEps);

    // Pitch of a quarter turn alone.
    const float pitch[3] = {(float)M_PI / 2, 0, 0};
    createMat3PYR(m, pitch);
    const float expectPitch[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    expectMat3Near(m, expectPitch, kEps);

    const float angles[][3] = {{0.3f, -1.2f, 2.5f}, {-2.0f, 0.7f, 0.1f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& pyr : angles) {
        createMat3PYR(m, pyr);
        double sP = sin(pyr[0]), cP = cos(pyr[0]), sY = sin(pyr[1]), cY = cos(pyr[1]);
        double sR = sin(pyr[2]), cR = cos(pyr[2]);
        const float expect[3][3] = {
            {(float)(cR * cY), (float)(-sP * sR * cY - cP * sY), (float)(-cP * sR * cY + sP * sY)},
            {(float)(cR * sY), (float)(cP * cY - sP * sR * sY), (float)(-cP * sR * sY - sP * cY)},
            {(float)sR, (float)(sP * cR), (float)(cP * cR)},
        };
        expectMat3Near(m, expect, kEps);
        expectRotation(m);
    }
}

TEST(Math, AxisAngleRotation) {
    // A quarter turn about z takes the row vector x to y.
    const float z[3] = {0, 0, 1};
    float m[3][3];
    axisAngleToMat3(z, (float)M_PI / 2, m);
    const float x[3] = {1, 0, 0};
    float out[3];
    mulVecMat3(x, m, out);
    EXPECT_NEAR(out[0], 0, kEps);
    EXPECT_NEAR(out[1], 1, kEps);
    EXPECT_NEAR(out[2], 0, kEps);

    // Zero angle is the identity; the axis itself is left in place.
    float axis[3] = {1, 2, 3};
    normalVec3(axis);
    axisAngleToMat3(axis, 0, m);
    expectMat3Near(m, unitmat33, kEps);
    for (float angle : {0.5f, 2.0f, -1.3f}) {
        axisAngleToMat3(axis, angle, m);
        expectRotation(m);
        mulVecMat3(axis, m, out);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], axis[i], kEps);
    }
}

TEST(Math, InverseTimesMatrixIsIdentity) {
    const float cases[][4][4] = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}},
        {{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 0.5f, 0}, {3, -2, 7, 1}},
        {{4, 7, 2, 3}, {0, 5, 0, 1}, {1, 0, 6, 2}, {3, 2, 1, 8}},
        {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}},  // permutation
    };
    for (const auto& m : cases) {
        float inv[4][4], prod[4][4];
        invertMat44(inv, m);
        matMul4(m, inv, prod);
        expectMat4Near(prod, unitmat44, 1e-5f);
        matMul4(inv, m, prod);
        expectMat4Near(prod, unitmat44, 1e-5f);
    }

    std::mt19937 gen(11);
    std::uniform_real_distribution<float> dist(-1, 1);
    for (int round = 0; round < 50; round++) {
        float m[4][4];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                m[i][j] = dist(gen) + (i == j ? 4.0f : 0.0f);  // well conditioned
        float inv[4][4], prod[4][4];
        invertMat44(inv, m);
        matMul4(m, inv, prod);
        expectMat4Near(prod, unitmat44, 1e-4f);
        // In place gives the same inverse.
        float copy[4][4];
        memcpy(copy, m, sizeof(m));
        invertMat44(copy, copy);
        expectMat4Near(copy, inv, 0);
    }
}

TEST(Math, NearlySingularMatrixLeavesOutputUntouched) {
    // Determinant 1e-6, then exactly 0.
    const float tiny[4][4] = {{1e-6f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const float singular[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    for (const auto* m : {&tiny, &singular}) {
        float out[4][4];
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                out[i][j] = 42.0f;
        invertMat44(out, *m);
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++)
                EXPECT_EQ(out[i][j], 42.0f);
    }
    // Just above the threshold inverts.
    const float small[4][4] = {{2e-5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float out[4][4] = {};
    invertMat44(out, small);
    EXPECT_NEAR(out[0][0], 50000.0f, 1.0f);
}

// A view matrix for row vectors: the camera at eye looks towards target, up is
// the y axis of the view, the view looks down -z.
void lookAt(const float eye[3], const float target[3], const float up[3], float m[4][4]) {
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    normalVec3(f);
    float s[3];
    cross3(f, up, s);
    normalVec3(s);
    float u[3];
    cross3(s, f, u);
    const float cols[3][3] = {{s[0], s[1], s[2]}, {u[0], u[1], u[2]}, {-f[0], -f[1], -f[2]}};
    for (int c = 0; c < 3; c++) {
        for (int r = 0; r < 3; r++)
            m[r][c] = cols[c][r];
        m[3][c] = -(cols[c][0] * eye[0] + cols[c][1] * eye[1] + cols[c][2] * eye[2]);
        m[c][3] = 0;
    }
    m[3][3] = 1;
}

TEST(Math, LookAtViewAndItsInverse) {
    const float eye[3] = {3, 4, 5};
    const float target[3] = {0, 1, -1};
    const float up[3] = {0, 1, 0};
    float view[4][4];
    lookAt(eye, target, up, view);

    // The eye maps to the origin, the target onto the -z axis at its distance.
    float p[4], out[4];
    const float e4[4] = {eye[0], eye[1], eye[2], 1};
    mulVecMat4(e4, view, out);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(out[i], 0, 1e-5);
    const float t4[4] = {target[0], target[1], target[2], 1};
    mulVecMat4(t4, view, out);
    float dist = sqrtf(9 + 9 + 36);
    EXPECT_NEAR(out[0], 0, 1e-5);
    EXPECT_NEAR(out[1], 0, 1e-5);
    EXPECT_NEAR(out[2], -dist, 1e-5);

    // Its 3x3 part is a rotation; the inverse takes the view origin back to the eye.
    float rot[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            rot[i][j] = view[i][j];
    expectRotation(rot);
    float inv[4][4];
    invertMat44(inv, view);
    const float origin[4] = {0, 0, 0, 1};
    mulVecMat4(origin, inv, p);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(p[i], eye[i], 1e-4);
    float prod[4][4];
    matMul4(view, inv, prod);
    expectMat4Near(prod, unitmat44, 1e-5f);
}

TEST(Math, OrthographicProjectionAndItsInverse) {
    // Row-vector orthographic projection of the box [l, r] x [b, t] x [-n, -f].
    const float l = -4, r = 6, b = -1, t = 3, n = 0.5f, f = 100;
    const float ortho[4][4] = {
        {2 / (r - l), 0, 0, 0},
        {0, 2 / (t - b), 0, 0},
        {0, 0, -2 / (f - n), 0},
        {-(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1},
    };
    struct Corner {
        float p[4];
        float ndc[3];
    } corners[] = {
        {{l, b, -n, 1}, {-1, -1, -1}},
        {{r, t, -f, 1}, {1, 1, 1}},
        {{l, t, -f, 1}, {-1, 1, 1}},
        {{(l + r) / 2, (b + t) / 2, -(n + f) / 2, 1}, {0, 0, 0}},
    };
    float inv[4][4];
    invertMat44(inv, ortho);
    for (const Corner& c : corners) {
        float out[4], back[4];
        mulVecMat4(c.p, ortho, out);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(out[i], c.ndc[i], 1e-5);
        EXPECT_NEAR(out[3], 1, 1e-6);
        mulVecMat4(out, inv, back);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(back[i], c.p[i], 1e-3);
    }
}

TEST(Math, TwoDimensionalTransformsUseColumnVectors) {
    float rot[3][3], tr[3][3], sc[3][3], out[2];
    mat2Drot(rot, (float)M_PI / 2);
    const float px[2] = {1, 0};
    mat2DmulVec3(out, rot, px);
    EXPECT_NEAR(out[0], 0, kEps);
    EXPECT_NEAR(out[1], 1, kEps);

    const float t[2] = {2, 3};
    mat2Dtranslate(tr, t);
    const float expectT[3][3] = {{1, 0, 2}, {0, 1, 3}, {0, 0, 1}};
    expectMat3Near(tr, expectT, 0);
    const float s[2] = {2, -1};
    mat2Dscale(sc, s);
    const float expectS[3][3] = {{2, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    expectMat3Near(sc, expectS, 0);

    // mulMat3(a, b, c) is the product b x a: T x R rotates first, then moves.
    float tr_rot[3][3];
    mulMat3(rot, tr, tr_rot);
    mat2DmulVec3(out, tr_rot, px);
    EXPECT_NEAR(out[0], 2, kEps);
    EXPECT_NEAR(out[1], 4, kEps);

    // Only two values are written.
    float guard[3] = {7, 7, 99};
    const float p[2] = {1, 1};
    mat2DmulVec3(guard, sc, p);
    EXPECT_FLOAT_EQ(guard[0], 2);
    EXPECT_FLOAT_EQ(guard[1], -1);
    EXPECT_EQ(guard[2], 99);
}

TEST(Math, BitTricks) {
    struct {
        int n, expect;
    } pow2[] = {{0, 0},
                {1, 1},
                {2, 2},
                {3, 4},
                {5, 8},
                {8, 8},
                {64, 64},
                {65, 128},
                {1000, 1024},
                {-5, 0},
                {INT_MIN, 0},
                {1 << 30, 1 << 30},
                {(1 << 29) + 1, 1 << 30},
                {(1 << 30) + 1, INT_MIN}};
    for (const auto& c : pow2)
        EXPECT_EQ(nextHighestPowerOf2(c.n), c.expect) << "n " << c.n;

    struct {
        u32 bits;
        int expect;
    } bits[] = {{0, 0}, {0xFFFFFFFFu, 32}, {0x80000001u, 2}, {0xF0F0F0F0u, 16}, {1, 1}};
    for (const auto& c : bits)
        EXPECT_EQ(numberOfSetBits(c.bits), c.expect) << std::hex << c.bits;
    std::mt19937 gen(3);
    for (int i = 0; i < 1000; i++) {
        u32 v = gen();
        EXPECT_EQ(numberOfSetBits(v), __builtin_popcount(v)) << std::hex << v;
    }
}

TEST(Math, BoxCollision) {
    const float amin[2] = {0, 0}, amax[2] = {1, 1};
    struct {
        float bmin[2], bmax[2];
        bool expect;
    } cases[] = {
        {{1, 0}, {2, 1}, true},             // shares the right edge
        {{0, 1}, {1, 2}, true},             // shares the top edge
        {{1, 1}, {2, 2}, true},             // shares a corner
        {{1.001f, 0}, {2.001f, 1}, false},  // small gap in x
        {{0, -2}, {1, -0.5f}, false},       // gap in y below
        {{0.25f, 0.25f}, {0.5f, 0.5f}, true},
        {{-1, -1}, {3, 3}, true},  // contains a
        {{-3, 0.5f}, {-2, 0.6f}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(collision_BoxBox2D(amin, amax, c.bmin, c.bmax), c.expect) << c.bmin[0] << "," << c.bmin[1];
        EXPECT_EQ(collision_BoxBox2D(c.bmin, c.bmax, amin, amax), c.expect);
    }
}

TEST(Math, SegmentIntersection) {
    struct {
        float p1[2], p2[2], p3[2], p4[2];
        bool meet;
        float at[2];
        bool coincident;
        // clang-format off
    } cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, {1, 1}, false},      // crossing
        {{0, 0}, {1, 1}, {1, 1}, {2, 0}, true, {1, 1}, false},      // shared end point
        {{0, 0}, {1, 1}, {2, 0}, {3, -1}, false, {}, false},        // lines cross outside
        {{0, 0}, {2, 0}, {0, 1}, {2, 1}, false, {}, false},         // parallel apart
        {{0, 0}, {2, 0}, {1, 0}, {3, 0}, false, {}, true},          // overlapping collinear
        {{0, 0}, {1, 0}, {1, 0}, {2, 0}, false, {}, false},         // collinear, only touch
        {{0, 0}, {0, 2}, {0, 1}, {0, 3}, false, {}, true},          // vertical overlap
        {{0, 0}, {0, 1}, {0, 1}, {0, 3}, false, {}, false},         // vertical, only touch
        {{0, 0}, {0, 1}, {0, 2}, {0, 3}, false, {}, false},         // vertical, apart
        {{0, 0}, {4, 4}, {1, 1}, {2, 2}, false, {}, true},          // diagonal, contained
        {{0, 0}, {2, 0}, {1, -1}, {1, 0}, true, {1, 0}, false},     // T meeting at an end
    };
    // clang-format on
    for (const auto& c : cases) {
        float out[2] = {-99, -99};
        EXPECT_EQ(lineLineIntersect(c.p1, c.p2, c.p3, c.p4, out), c.meet)
            << c.p1[0] << "," << c.p1[1] << " " << c.p3[0] << "," << c.p3[1];
        if (c.meet) {
            EXPECT_NEAR(out[0], c.at[0], kEps);
            EXPECT_NEAR(out[1], c.at[1], kEps);
        } else {
            EXPECT_EQ(out[0], -99);
        }
        EXPECT_EQ(lineLineCoincident(c.p1, c.p2, c.p3, c.p4), c.coincident)
            << c.p1[0] << "," << c.p1[1] << " " << c.p3[0] << "," << c.p3[1];
    }
}

TEST(Math, EaseInOut) {
    for (float p : {0.5f, 1.0f, 2.0f, 3.7f}) {
        EXPECT_FLOAT_EQ(easeInOut(0, p), 0);
        EXPECT_FLOAT_EQ(easeInOut(0.5f, p), 0.5f);
        EXPECT_FLOAT_EQ(easeInOut(1, p), 1);
    }
    for (float t : {0.1f, 0.3f, 0.77f})
        EXPECT_NEAR(easeInOut(t, 1), t, 1e-6);
    EXPECT_NEAR(easeInOut(0.75f, 2), 0.9f, 1e-6);
    EXPECT_NEAR(easeInOut(0.25f, 2), 0.1f, 1e-6);
}

}  // namespace
