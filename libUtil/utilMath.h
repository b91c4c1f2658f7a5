// Vector and matrix maths on plain float arrays: 3- and 4-vectors, 3x3 and 4x4
// matrices, 2D homogeneous 3x3 matrices, segment tests, an ease curve and two
// bit tricks. Nothing allocates; every result goes into caller-provided arrays.
//
// Matrices are stored row by row (m[row][column]). The 3D functions treat
// vectors as rows (v x M, out[j] = sum over i of v[i] * m[i][j]); the mat2D
// functions treat points as columns (M x (x, y, 1)). Angles are radians.
// Every pointer argument must be non-null and point at enough floats.
#pragma once

#include "utilTypes.h"

// (1, 1, 1). Ordinary data: callers copy from it and must not change it.
extern float unitvec3[3];
// (0, 0, 0).
extern float zerovec3[3];
// The 3x3 identity.
extern float unitmat33[3][3];
// The 4x4 identity.
extern float unitmat44[4][4];

// out = vIn x m (row vector). out must not be vIn (a failed check otherwise).
void mulVecMat3(const float vIn[3], const float m[3][3], float vOut[3]);
// out = vIn x m (row vector, four values). out must not be vIn.
void mulVecMat4(const float vIn[4], const float m[4][4], float vOut[4]);
// Rotation from pitch pyr[0], yaw pyr[1] and roll pyr[2] (radians) into m.
void createMat3PYR(float m[3][3], const float pyr[3]);
// Returns the length of v; when it is above 0, divides v by it in place (a zero
// vector is left unchanged and 0 is returned).
float normalVec3(float v[3]);
// out[i] = the length of row i of m (the scale along each axis).
void getScale(const float m[3][3], float out[3]);
// Copies the nine values of src into dst.
void copyMat3(float dst[3][3], const float src[3][3]);
// dst = every value of src times s. dst may be src.
void scaleMat3(const float src[3][3], float dst[3][3], float s);
// out = a - b, value by value. out may be a or b.
void subMat3(float out[3][3], const float a[3][3], const float b[3][3]);
// c = b x a, so that v x c = (v x b) x a. c must be neither a nor b (a failed
// check otherwise).
void mulMat3(const float a[3][3], const float b[3][3], float c[3][3]);
// Rotation by angle about the unit vector axis into m. The axis is not
// normalised here: the caller passes a unit vector.
void axisAngleToMat3(const float axis[3], float angle, float m[3][3]);
// out = a * (1 - t) + b * t for four values. out may be a or b.
void interpVec4(const float a[4], const float b[4], float t, float out[4]);
// out = a * (1 - t) + b * t for three values. out may be a or b.
void interpVec3(const float a[3], const float b[3], float t, float out[3]);
// The smallest power of two not below n: 0 for n <= 0, 1 for 1, 8 for 5 and 8.
// n must be at most 2^30 for the result to fit an int; larger n give INT_MIN
// (the arithmetic wraps, it never overflows).
int nextHighestPowerOf2(int n);
// Number of set bits in bits (0 to 32).
int numberOfSetBits(u32 bits);
// True unless the rectangles [amin, amax] and [bmin, bmax] lie apart on the x or
// the y axis; rectangles that only touch collide.
bool collision_BoxBox2D(const float amin[2], const float amax[2], const float bmin[2], const float bmax[2]);
// out = the inverse of in, by cofactors. When the determinant's absolute value
// is not above 1e-5, out is left untouched: callers that need to know pre-fill
// out. out may be in.
void invertMat44(float out[4][4], const float in[4][4]);
// m = the 2D rotation [[cos, -sin, 0], [sin, cos, 0], [0, 0, 1]].
void mat2Drot(float m[3][3], float angle);
// m = the 2D translation by t: [[1, 0, tx], [0, 1, ty], [0, 0, 1]].
void mat2Dtranslate(float m[3][3], const float t[2]);
// m = the 2D scale by s: [[sx, 0, 0], [0, sy, 0], [0, 0, 1]].
void mat2Dscale(float m[3][3], const float s[2]);
// out = the first two rows of m x (px, py, 1); only out[0] and out[1] are written.
void mat2DmulVec3(float out[2], const float m[3][3], const float p[2]);
// True when the segments p1-p2 and p3-p4 meet (end points count) and writes the
// meeting point into out; false for parallel or degenerate segments (out
// untouched), even when they overlap.
bool lineLineIntersect(const float p1[2], const float p2[2], const float p3[2], const float p4[2], float out[2]);
// True when p1-p2 and p3-p4 lie on one line and overlap by more than a point;
// segments that only share an end point are not coincident.
bool lineLineCoincident(const float p1[2], const float p2[2], const float p3[2], const float p4[2]);
// The ease curve t^p / (t^p + (1 - t)^p): 0, 0.5 and 1 at t = 0, 0.5 and 1 for
// any positive p, t itself for p = 1. t is expected in [0, 1] (outside it a
// fractional p gives NaN).
float easeInOut(float t, float p);
