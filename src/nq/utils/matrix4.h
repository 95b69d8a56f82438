// 4x4 matrices, projections, the matrix stack and small linear systems.
//
//   Matrix4   m0  m1  m2  m3      row-major, element (r, c) at 4r + c;
//             m4  m5  m6  m7      points are columns: M * (x, y, z, 1),
//             m8  m9  m10 m11     so the translation sits in m3, m7, m11
//             m12 m13 m14 m15     and an affine matrix ends (0, 0, 0, 1)
//
// The rotation and projection builders (Matrix4RotateQuat,
// Matrix4RotateQuaternion, Matrix4FromAxisAngle, Matrix4LookAt,
// Matrix4Frustum, Matrix4Perspective) store their matrices TRANSPOSED
// relative to that rule: for a rotation R in the column-vector convention of
// gvector.h they store element (r, c) = R(c, r). Matrix4FromPositionQuat,
// Matrix4Translate and Matrix4Scale follow the row rule.
//
// Argument order follows each operation's historic form (note Copy(src, dst)
// and Multiply(a, b, out)); outputs are pointers, inputs const references.
// Every operation tolerates an output that aliases an input.
#pragma once

#include <cstdint>

#include "nq/utils/gvector.h"

struct Matrix4 {
  float m[16];
};

static_assert(sizeof(Matrix4) == 64, "Matrix4 is sixteen packed floats");

void Matrix4Copy(const Matrix4& src, Matrix4* dst);
// Byte-wise comparison of the 64 bytes: +0 and -0 differ, NaN equals itself.
bool Matrix4Equal(const Matrix4& a, const Matrix4& b);
void Matrix4Identity(Matrix4* m);
// out = a * b.
void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4* out);
// out = b * a.
void Matrix4MultiplyReverse(Matrix4* out, const Matrix4& a, const Matrix4& b);

// out = upper 3x3 * v + (m3, m7, m11).
void Matrix4TransformPoint(const Matrix4& m, const GVector& v, GVector* out);
// out = upper 3x3 * v.
void Matrix4RotateVector(const Matrix4& m, const GVector& v, GVector* out);
// out = (upper 3x3)^T * v.
void Matrix4RotateVectorTransposed(const Matrix4& m, const GVector& v, GVector* out);
// (x, y, z, w) = M * (v, 1); out = (x, y, z) / w when w > 0, else (x, y, z).
void Matrix4ProjectPoint(const Matrix4& m, const GVector& v, GVector* out);
// out = truncated (row 0 . v, row 1 . v), first three columns only.
void Matrix4ProjectToInts(const GVector& v, const Matrix4& m, int32_t out[2]);

// m = m * T(x, y, z).
void Matrix4Translate(Matrix4* m, float x, float y, float z);
void Matrix4TranslateV(Matrix4* m, const GVector& v);
// m = m * diag(x, y, z, 1).
void Matrix4Scale(Matrix4* m, float x, float y, float z);
void Matrix4ScaleV(Matrix4* m, const GVector& v);
// m = m * Q, Q the transposed rotation of the quaternion (x, y, z, w).
void Matrix4RotateQuat(Matrix4* m, float w, float x, float y, float z);
void Matrix4RotateQuaternion(Matrix4* m, const Quaternion& q);
// out = transposed rotation by angle about the unit axis (not multiplied).
void Matrix4FromAxisAngle(Matrix4* out, const GVector& axis, float angle);
// out = out * L * T(-eye), L the transposed camera basis (s, u, -f).
void Matrix4LookAt(const GVector& eye, const GVector& target, const GVector& up, Matrix4* out);
// m = m * F, F the transposed frustum projection.
void Matrix4Frustum(Matrix4* m, float left, float right, float bottom, float top, float nearZ,
                    float farZ);
// m = m * F for a vertical field of view in degrees.
void Matrix4Perspective(Matrix4* m, float fovyDegrees, float aspect, float nearZ, float farZ);
// out = adjugate(in) / det(in); out is left unchanged when det is exactly 0.
void Matrix4Invert(Matrix4* out, const Matrix4& in);
void Matrix4Transpose(Matrix4* dst, const Matrix4& src);

// The six bounding planes (a, b, c, d: a x + b y + c z + d = 0) of the box
// spanned by lower = (x0, y0, near) and upper = (x1, y1, far) in the frame
// (eye; right, up, forward). Order: x0 side, x1 side, y0 side, y1 side, far,
// near. With right = up x forward orthonormal every normal points inwards.
void OrientedBoxPlanes(float out[6][4], const GVector& lower, const GVector& upper,
                       const GVector& eye, const GVector& forward, const GVector& right,
                       const GVector& up);

// ---------------------------------------------------------------------------
// Process-wide matrix stack: a current matrix (all zeros at start) and 20
// saved slots. Unlocked: use it from one thread.

Matrix4* MatrixStackCurrent();
// saved[depth] = current; depth = min(depth + 1, 19).
void MatrixStackPush();
// depth = max(depth - 1, 0); current = saved[depth].
void MatrixStackPop();
int MatrixStackDepth();
void MatrixStackLoadIdentity();
void MatrixStackLoad(const Matrix4& m);
void MatrixStackMultiply(const Matrix4& m);
void MatrixStackRotateQuat(float w, float x, float y, float z);
void MatrixStackRotateQuaternion(const Quaternion& q);
void MatrixStackTranslate(float x, float y, float z);
void MatrixStackTranslateV(const GVector& v);
void MatrixStackScale(float x, float y, float z);
void MatrixStackScaleV(const GVector& v);
void MatrixStackFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
void MatrixStackPerspective(float fovyDegrees, float aspect, float nearZ, float farZ);

// ---------------------------------------------------------------------------
// Dense linear systems of at most kLinearSystemMaxUnknowns unknowns. A is
// stored in rows of 15 floats (element (i, j) at a[15 i + j]); b and x hold n
// floats. Each returns 1 on success, 0 on failure (singular matrix, no
// convergence, or n above the limit).

constexpr int kLinearSystemMaxUnknowns = 15;

// Same as LUSolve.
int SolveLinearSystem(float* a, int n, float* b, float* x);
// In-place LU factors with partial pivoting, starting from the identity row
// permutation (readable through LUPermutation). 0 when any pivot, the last
// one included, is below 1e-15 in magnitude.
int LUDecompose(float* a, int n);
// Decompose, then forward and back substitution; b is overwritten.
int LUSolve(float* a, int n, float* b, float* x);
// The row permutation of the last decomposition on this thread.
const int* LUPermutation();
// At most 9 Gauss-Seidel sweeps from the start values in x; 1 when the
// largest residual of a sweep is below 1e-6.
int GaussSeidelSolve(const float* a, int n, const float* b, float* x);
