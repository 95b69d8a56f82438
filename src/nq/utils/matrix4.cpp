// 4x4 matrix operations, projection builders and the matrix stack.
// Layout and the transposed-builder rule are drawn in matrix4.h.
#include "nq/utils/matrix4.h"

#include <cmath>
#include <cstring>

namespace {

// Used only by Matrix4Perspective, which converts degrees to radians in double precision before
// taking the tangent.
constexpr double kPi = 3.14159265358979323846;

// m = m * f.
void PostMultiply(Matrix4* m, const Matrix4& f) {
  // Composes on the right, m = m * f, so f acts on a point before the transform already in m;
  // every builder and the stack's MatrixStackMultiply go through here.
  Matrix4 r;
  Matrix4Multiply(*m, f, &r);
  *m = r;
}

// x86 truncation semantics without undefined behaviour: NaN and values out
// of range give INT32_MIN.
int32_t TruncateToInt32(float v) {
  // The lower bound is the float just below -2^31, so any float that passes truncates into int32
  // range; NaN fails both comparisons and is caught by the negation.
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

// memmove rather than memcpy, so passing the same matrix as src and dst is harmless.
void Matrix4Copy(const Matrix4& src, Matrix4* dst) { std::memmove(dst->m, src.m, sizeof src.m); }

bool Matrix4Equal(const Matrix4& a, const Matrix4& b) {
  return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

void Matrix4Identity(Matrix4* m) {
  std::memset(m->m, 0, sizeof m->m);
  // The diagonal elements (r, r) sit at 4r + r: 0, 5, 10 and 15.
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4* out) {
  // Results go into the local r and are copied out only at the end, so out may be the same object
  // as a or b.
  Matrix4 r;
  for (int i = 0; i < 4; ++i) {
    const float* ai = a.m + 4 * i;
    // Element (i, j) is row i of a dotted with column j of b, whose entries sit at j, 4 + j, 8 + j
    // and 12 + j.
    for (int j = 0; j < 4; ++j)
      r.m[4 * i + j] = ai[0] * b.m[j] + ai[1] * b.m[4 + j] + ai[2] * b.m[8 + j] + ai[3] * b.m[12 + j];
  }
  *out = r;
}

void Matrix4MultiplyReverse(Matrix4* out, const Matrix4& a, const Matrix4& b) {
  // Only the operand order differs from Matrix4Multiply; the aliasing rule carries over because
  // that function uses a temporary.
  Matrix4Multiply(b, a, out);
}

void Matrix4TransformPoint(const Matrix4& m, const GVector& v, GVector* out) {
  // The braced value is built in full before the assignment, so out may alias v; row 3 is ignored
  // and w is taken to be 1.
  const float* e = m.m;
  *out = {e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3], e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7],
          e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11]};
}

void Matrix4RotateVector(const Matrix4& m, const GVector& v, GVector* out) {
  const float* e = m.m;
  *out = {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[4] * v.x + e[5] * v.y + e[6] * v.z,
          e[8] * v.x + e[9] * v.y + e[10] * v.z};
}

void Matrix4RotateVectorTransposed(const Matrix4& m, const GVector& v, GVector* out) {
  // Reads the 3x3 by columns; for a pure rotation this applies the inverse rotation.
  const float* e = m.m;
  *out = {e[0] * v.x + e[4] * v.y + e[8] * v.z, e[1] * v.x + e[5] * v.y + e[9] * v.z,
          e[2] * v.x + e[6] * v.y + e[10] * v.z};
}

void Matrix4ProjectPoint(const Matrix4& m, const GVector& v, GVector* out) {
  const float* e = m.m;
  float x = e[0] * v.x + e[1] * v.y + e[2] * v.z + e[3];
  float y = e[4] * v.x + e[5] * v.y + e[6] * v.z + e[7];
  float z = e[8] * v.x + e[9] * v.y + e[10] * v.z + e[11];
  float w = e[12] * v.x + e[13] * v.y + e[14] * v.z + e[15];
  // Only a positive w divides. For example, w = 2 with (x, y, z) = (4, 6, 8) gives (2, 3, 4),
  // while w = 0 or w = -1 returns (x, y, z) unchanged.
  if (w > 0.0f) {
    *out = {x / w, y / w, z / w};
  } else {
    *out = {x, y, z};
  }
}

// The vector comes before the matrix here. The translation column and rows 2 and 3 are not read.
void Matrix4ProjectToInts(const GVector& v, const Matrix4& m, int32_t out[2]) {
  const float* e = m.m;
  out[0] = TruncateToInt32(e[0] * v.x + e[1] * v.y + e[2] * v.z);
  out[1] = TruncateToInt32(e[4] * v.x + e[5] * v.y + e[6] * v.z);
}

void Matrix4Translate(Matrix4* m, float x, float y, float z) {
  for (int r = 0; r < 4; ++r) {
    float* row = m->m + 4 * r;
    // Adds the row dotted with (x, y, z), which equals m * T(x, y, z); row 3 is updated too. On
    // the identity, translating by (1, 2, 3) leaves m3 = 1, m7 = 2, m11 = 3.
    row[3] += row[0] * x + row[1] * y + row[2] * z;
  }
}

void Matrix4TranslateV(Matrix4* m, const GVector& v) { Matrix4Translate(m, v.x, v.y, v.z); }

void Matrix4Scale(Matrix4* m, float x, float y, float z) {
  for (int r = 0; r < 4; ++r) {
    float* row = m->m + 4 * r;
    // Scaling columns 0 to 2 of every row equals m * diag(x, y, z, 1); the translation column is
    // untouched.
    row[0] *= x;
    row[1] *= y;
    row[2] *= z;
  }
}

void Matrix4ScaleV(Matrix4* m, const GVector& v) { Matrix4Scale(m, v.x, v.y, v.z); }

void Matrix4RotateQuat(Matrix4* m, float w, float x, float y, float z) {
  Matrix3 r;
  // The arguments arrive as (w, x, y, z), but Quaternion is brace-initialised in the order x, y,
  // z, w.
  QuatToMatrix3(&r, Quaternion{x, y, z, w});
  Matrix4 q;
  std::memset(q.m, 0, sizeof q.m);
  // Reading r at (col, row) places the row-major Matrix3 transposed into q, per the header rule.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) q.m[4 * row + col] = r.m[3 * col + row];
  // memset has already zeroed the translation column and the bottom row; only the corner 1 is left
  // to set.
  q.m[15] = 1.0f;
  PostMultiply(m, q);
}

void Matrix4RotateQuaternion(Matrix4* m, const Quaternion& q) {
  Matrix4RotateQuat(m, q.w, q.x, q.y, q.z);
}

void Matrix4FromAxisAngle(Matrix4* out, const GVector& axis, float angle) {
  // The angle is in radians, since it goes straight to std::cos and std::sin.
  float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  float x = axis.x, y = axis.y, z = axis.z;
  // R = c I + t a a^T + s [a]x, stored transposed.
  float r[9] = {c + t * x * x,     t * x * y - s * z, t * x * z + s * y,
                t * x * y + s * z, c + t * y * y,     t * y * z - s * x,
                t * x * z - s * y, t * y * z + s * x, c + t * z * z};
  float* e = out->m;
  for (int row = 0; row < 3; ++row) {
    // Swapping row and column while copying, together with the zeroed fourth column and bottom
    // row, writes all 16 elements, so out need not be initialised.
    for (int col = 0; col < 3; ++col) e[4 * row + col] = r[3 * col + row];
    e[4 * row + 3] = 0.0f;
  }
  e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
}

void Matrix4LookAt(const GVector& eye, const GVector& target, const GVector& up, Matrix4* out) {
  // s is built from f and up and normalised, and u = s x f, so u is perpendicular to both s and f.
  GVector f = NormalizeOrZero(target - eye);
  GVector s = NormalizeOrZero(Cross(f, up));
  GVector u = Cross(s, f);
  // s, u and -f occupy columns 0, 1 and 2, which is the transposed layout of the camera basis.
  Matrix4 l = {{s.x, u.x, -f.x, 0.0f,  //
                s.y, u.y, -f.y, 0.0f,  //
                s.z, u.z, -f.z, 0.0f,  //
                0.0f, 0.0f, 0.0f, 1.0f}};
  // Multiplying by L first and translating afterwards puts T(-eye) rightmost, so points are
  // shifted by -eye before the basis is applied.
  PostMultiply(out, l);
  Matrix4Translate(out, -eye.x, -eye.y, -eye.z);
}

void Matrix4Frustum(Matrix4* m, float left, float right, float bottom, float top, float nearZ,
                    float farZ) {
  Matrix4 f;
  std::memset(f.m, 0, sizeof f.m);
  // The entries sit at transposed positions: (right + left) / (right - left) at m8 and the -1 at
  // m11 rather than m14. For left = -1, right = 1 and nearZ = 1, m0 = 1 and m8 = 0.
  f.m[0] = 2.0f * nearZ / (right - left);
  f.m[8] = (right + left) / (right - left);
  f.m[5] = 2.0f * nearZ / (top - bottom);
  f.m[9] = (top + bottom) / (top - bottom);
  f.m[10] = -(farZ + nearZ) / (farZ - nearZ);
  f.m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
  f.m[11] = -1.0f;
  PostMultiply(m, f);
}

void Matrix4Perspective(Matrix4* m, float fovyDegrees, float aspect, float nearZ, float farZ) {
  // The product fovy * pi / 360 is half the angle in radians. For fovy = 90 and nearZ = 1, top =
  // 1; with aspect 2, right = 2, so m0 = 0.5 and m5 = 1.
  float top = static_cast<float>(std::tan(double(fovyDegrees) * kPi / 360.0)) * nearZ;
  float right = aspect * top;
  Matrix4 f;
  std::memset(f.m, 0, sizeof f.m);
  f.m[0] = nearZ / right;
  f.m[5] = nearZ / top;
  f.m[10] = -(nearZ + farZ) / (farZ - nearZ);
  f.m[14] = -2.0f * farZ * nearZ / (farZ - nearZ);
  f.m[11] = -1.0f;
  PostMultiply(m, f);
}

// Cofactor expansion; valid for either storage order since
// inverse(transpose(M)) == transpose(inverse(M)).
void Matrix4Invert(Matrix4* out, const Matrix4& in) {
  const float* m = in.m;
  float inv[16];
  // Each inv[k] is a cofactor, written at the transposed position, which makes inv the adjugate.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

  // Expansion along row 0 reuses the cofactors already computed in inv[0], inv[4], inv[8] and
  // inv[12].
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // Every cofactor is read from in before out is written, so out may alias in; a tiny but non-zero
  // determinant still divides.
  if (det == 0.0f) return;
  // Divided, not multiplied by 1 / det: a tiny determinant has a reciprocal
  // beyond float range, which would turn every zero cofactor into NaN.
  for (int i = 0; i < 16; ++i) out->m[i] = inv[i] / det;
}

void Matrix4Transpose(Matrix4* dst, const Matrix4& src) {
  // The temporary lets dst and src be the same matrix.
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[4 * i + j] = src.m[4 * j + i];
  *dst = r;
}

namespace {

// Plane through three points, normal (p1 - p0) x (p2 - p0) normalised.
void PlaneFromPoints(float out[4], const GVector& p0, const GVector& p1, const GVector& p2) {
  // The normal follows the winding of p0, p1, p2 by the right-hand rule.
  GVector n = NormalizeOrZero(Cross(p1 - p0, p2 - p0));
  out[0] = n.x;
  out[1] = n.y;
  out[2] = n.z;
  // Setting d = -n . p0 puts p0 on the plane. For n = (0, 0, 1) and p0 = (0, 0, 5), d = -5.
  out[3] = -Dot(n, p0);
}

}  // namespace

void OrientedBoxPlanes(float out[6][4], const GVector& lower, const GVector& upper,
                       const GVector& eye, const GVector& forward, const GVector& right,
                       const GVector& up) {
  float x0 = lower.x, y0 = lower.y, nearZ = lower.z;
  float x1 = upper.x, y1 = upper.y, farZ = upper.z;
  // The near and far faces are centred on the forward axis at distances nearZ and farZ from eye.
  GVector nearCentre = eye + forward * nearZ;
  GVector farCentre = eye + forward * farZ;
  auto nearPoint = [&](float x, float y) { return nearCentre + right * x + up * y; };
  auto farPoint = [&](float x, float y) { return farCentre + right * x + up * y; };

  // Each side plane takes three corners, ordered so that the cross product points into the box for
  // the frame the header describes.
  PlaneFromPoints(out[0], nearPoint(x0, y0), nearPoint(x0, y1), farPoint(x0, y1));
  PlaneFromPoints(out[1], nearPoint(x1, y0), farPoint(x1, y0), farPoint(x1, y1));
  PlaneFromPoints(out[2], nearPoint(x0, y0), farPoint(x0, y0), farPoint(x1, y0));
  PlaneFromPoints(out[3], nearPoint(x0, y1), nearPoint(x1, y1), farPoint(x1, y1));
  // The far and near planes are built straight from forward, without normalising it, so their
  // coefficients scale with its length. A point p gets the value forward . (farCentre - p) for the
  // far plane and forward . (p - nearCentre) for the near plane.
  out[4][0] = -forward.x;
  out[4][1] = -forward.y;
  out[4][2] = -forward.z;
  out[4][3] = Dot(forward, farCentre);
  out[5][0] = forward.x;
  out[5][1] = forward.y;
  out[5][2] = forward.z;
  out[5][3] = -Dot(forward, nearCentre);
}

// ---------------------------------------------------------------------------
// Matrix stack: process-wide and unlocked, used from the render-recording
// thread only. The current matrix starts all zeros.

namespace {

// Slots 0 to 19. The depth stays below this count, so g_saved is indexed within bounds by both
// push and pop.
constexpr int kStackSlots = 20;

// A static without an initialiser starts as all zeros; composing onto it before a load leaves it
// zero.
Matrix4 g_current;
Matrix4 g_saved[kStackSlots];
int g_depth = 0;

}  // namespace

// The pointer names the static g_current and remains valid for the whole run; writes through it
// change the stack's current matrix.
Matrix4* MatrixStackCurrent() { return &g_current; }

// A push at the last slot overwrites it: the depth never passes 19.
void MatrixStackPush() {
  // Example: pushing A and then B fills slots 0 and 1 and leaves depth 2; a pop then restores B at
  // depth 1, and a second pop restores A at depth 0.
  g_saved[g_depth] = g_current;
  if (g_depth < kStackSlots - 1) ++g_depth;
}

void MatrixStackPop() {
  if (g_depth > 0) --g_depth;
  // At depth 0 the pop still copies slot 0, so repeated pops keep reloading the first saved
  // matrix.
  g_current = g_saved[g_depth];
}

int MatrixStackDepth() { return g_depth; }

void MatrixStackLoadIdentity() { Matrix4Identity(&g_current); }
void MatrixStackLoad(const Matrix4& m) { g_current = m; }
// Composes on the right through PostMultiply, like every other stack builder.
void MatrixStackMultiply(const Matrix4& m) { PostMultiply(&g_current, m); }
void MatrixStackRotateQuat(float w, float x, float y, float z) {
  Matrix4RotateQuat(&g_current, w, x, y, z);
}
void MatrixStackRotateQuaternion(const Quaternion& q) { Matrix4RotateQuaternion(&g_current, q); }
void MatrixStackTranslate(float x, float y, float z) { Matrix4Translate(&g_current, x, y, z); }
void MatrixStackTranslateV(const GVector& v) { Matrix4TranslateV(&g_current, v); }
void MatrixStackScale(float x, float y, float z) { Matrix4Scale(&g_current, x, y, z); }
void MatrixStackScaleV(const GVector& v) { Matrix4ScaleV(&g_current, v); }
void MatrixStackFrustum(float left, float right, float bottom, float top, float nearZ,
                        float farZ) {
  Matrix4Frustum(&g_current, left, right, bottom, top, nearZ, farZ);
}
void MatrixStackPerspective(float fovyDegrees, float aspect, float nearZ, float farZ) {
  Matrix4Perspective(&g_current, fovyDegrees, aspect, nearZ, farZ);
}
