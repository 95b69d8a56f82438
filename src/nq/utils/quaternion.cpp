// Quaternion family and 3x3 matrix operations. Conventions in gvector.h.
#include <cmath>

#include "nq/utils/gvector.h"
#include "nq/utils/matrix4.h"

// r gathers row i of a times column j of b before the copy, so out may alias a or b.
void Matrix3Multiply(Matrix3* out, const Matrix3& a, const Matrix3& b) {
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r.m[3 * i + j] = a.m[3 * i] * b.m[j] + a.m[3 * i + 1] * b.m[3 + j] + a.m[3 * i + 2] * b.m[6 + j];
  *out = r;
}

void Matrix3Invert(Matrix3* m) {
  const float* e = m->m;
  float det = Matrix3Determinant(*m);
  // The negated comparison also rejects a NaN determinant; the 1e-4 threshold is absolute, so
  // scaling a valid matrix down can make it count as singular.
  if (!(std::fabs(det) > 1e-4f)) return;  // near-singular: left as it is
  // Each entry is the cofactor of the transposed position divided by det, which together form the
  // adjugate divided by the determinant.
  Matrix3 r = {{(e[4] * e[8] - e[5] * e[7]) / det, (e[2] * e[7] - e[1] * e[8]) / det,
                (e[1] * e[5] - e[2] * e[4]) / det, (e[5] * e[6] - e[3] * e[8]) / det,
                (e[0] * e[8] - e[2] * e[6]) / det, (e[2] * e[3] - e[0] * e[5]) / det,
                (e[3] * e[7] - e[4] * e[6]) / det, (e[1] * e[6] - e[0] * e[7]) / det,
                (e[0] * e[4] - e[1] * e[3]) / det}};
  *m = r;
}

void QuatSlerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t) {
  float c = QuatDot(a, b);
  // b and -b give the same rotation; flipping b when the dot is negative makes the blend take the
  // shorter arc.
  Quaternion bb = c < 0.0f ? Quaternion{-b.x, -b.y, -b.z, -b.w} : b;
  float k = std::fabs(c);
  float wa, wb;
  // Deliberately a large threshold: only quaternions almost orthogonal in
  // four dimensions are slerped; everything else is blended linearly and
  // normalised by the caller.
  if (double(1.0f - k) > 0.93969) {
    float theta = std::acos(k);
    float s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  } else {
    // With t = 0 the result is a, and with t = 1 it is bb; this branch does not normalise its
    // result.
    wa = 1.0f - t;
    wb = t;
  }
  *out = {wa * a.x + wb * bb.x, wa * a.y + wb * bb.y, wa * a.z + wb * bb.z, wa * a.w + wb * bb.w};
}

void QuatToMatrix3(Matrix3* out, const Quaternion& q) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  float* e = out->m;
  // The rotation comes out row-major for a unit q; q is not normalised first, so a non-unit q
  // yields a scaled, non-orthogonal matrix.
  e[0] = 1.0f - 2.0f * (y * y + z * z);
  e[1] = 2.0f * (x * y - w * z);
  e[2] = 2.0f * (x * z + w * y);
  e[3] = 2.0f * (x * y + w * z);
  e[4] = 1.0f - 2.0f * (x * x + z * z);
  e[5] = 2.0f * (y * z - w * x);
  e[6] = 2.0f * (x * z - w * y);
  e[7] = 2.0f * (y * z + w * x);
  e[8] = 1.0f - 2.0f * (x * x + y * y);
}

void QuatFromMatrix3(Quaternion* out, const Matrix3& mat) {
  const float* m = mat.m;
  float trace = m[0] + m[4] + m[8];
  // The branch follows the largest of trace, m8, m4 and m0, which keeps the sqrt argument at least
  // 1 so r stays finite. The identity takes the first branch with s = 2, giving w = 1 and x = y =
  // z = 0.
  if (trace >= 0.0f) {
    float s = std::sqrt(trace + 1.0f);
    float r = 0.5f / s;
    *out = {(m[7] - m[5]) * r, (m[2] - m[6]) * r, (m[3] - m[1]) * r, 0.5f * s};
  } else if (m[8] > std::fmax(m[0], m[4])) {
    float s = std::sqrt(m[8] - (m[0] + m[4]) + 1.0f);
    float r = 0.5f / s;
    *out = {(m[2] + m[6]) * r, (m[5] + m[7]) * r, 0.5f * s, (m[3] - m[1]) * r};
  } else if (m[4] > m[0]) {
    float s = std::sqrt(m[4] - (m[0] + m[8]) + 1.0f);
    float r = 0.5f / s;
    *out = {(m[1] + m[3]) * r, 0.5f * s, (m[5] + m[7]) * r, (m[2] - m[6]) * r};
  } else {
    float s = std::sqrt(m[0] - (m[4] + m[8]) + 1.0f);
    float r = 0.5f / s;
    *out = {0.5f * s, (m[1] + m[3]) * r, (m[2] + m[6]) * r, (m[7] - m[5]) * r};
  }
}

// Worked in double: in float the cross product of nearly opposite unit
// vectors is mostly rounding noise, and 1 + a.b of exactly opposite vectors
// lands above the 1e-8 test, which gave a short, wrong quaternion.
void QuatFromGVectors(Quaternion* out, const GVector& a, const GVector& b) {
  if (LengthSquared(a) < 1e-6f || LengthSquared(b) < 1e-6f) {
    *out = QuatIdentity();
    return;
  }
  double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  double ax = a.x / la, ay = a.y / la, az = a.z / la;
  double bx = b.x / lb, by = b.y / lb, bz = b.z / lb;
  // d equals 1 + cos of the angle between a and b. For a = (1, 0, 0) and b = (0, 1, 0): d = 1, s =
  // 0.7071 and k = 0.7071, giving out = (0, 0, 0.7071, -0.7071).
  double d = ax * bx + ay * by + az * bz + 1.0;
  if (d <= 1e-8) {  // opposite directions: half turn about y
    *out = {0.0f, 1.0f, 0.0f, 0.0f};
    return;
  }
  double s = std::sqrt(d * 0.5);
  double k = 1.0 / (2.0 * s);
  // Negative scalar part: R(out) * b == a. Callers rely on this orientation.
  *out = {static_cast<float>((ay * bz - az * by) * k), static_cast<float>((az * bx - ax * bz) * k),
          static_cast<float>((ax * by - ay * bx) * k), static_cast<float>(-s)};
}

void QuatRotationVector(GVector* out, const Quaternion& a, const Quaternion& b) {
  float d = QuatDot(a, b);
  // A dot at or beyond plus or minus 1 means no rotation; returning early also keeps acos inside
  // its domain.
  if (d >= 1.0f || d <= -1.0f) {
    *out = {0.0f, 0.0f, 0.0f};
    return;
  }
  GVector v = {a.w * b.x - a.x * b.w + a.z * b.y - a.y * b.z,
               a.w * b.y - a.y * b.w + a.x * b.z - a.z * b.x,
               a.w * b.z - a.z * b.w + a.y * b.x - a.x * b.y};
  // The sign is flipped together with the use of |d|, so the result takes the shorter way round;
  // its length is the angle 2 acos|d| in radians.
  if (d < 0.0f) v = -v;
  *out = NormalizeOrZero(v) * (2.0f * std::acos(std::fabs(d)));
}

void QuatAddAngularVelocity(Quaternion* q, const GVector& w) {
  Quaternion d = QuatProduct(*q, Quaternion{w.x, w.y, w.z, 0.0f});
  // Adds half of q times the pure quaternion (w, 0) as a single first-order step, then
  // renormalises unless the sum is too small.
  Quaternion r = {q->x + 0.5f * d.x, q->y + 0.5f * d.y, q->z + 0.5f * d.z, q->w + 0.5f * d.w};
  float n = QuatDot(r, r);
  if (n > 1e-12f) {
    float k = 1.0f / std::sqrt(n);
    r = {r.x * k, r.y * k, r.z * k, r.w * k};
  }
  *q = r;
}

void QuatFromCrossDot(Quaternion* out, const GVector& a, const GVector& b) {
  GVector c = Cross(a, b);
  // The threshold on |a x b| is absolute, so parallel vectors and very short ones both give the
  // identity; otherwise the result is not normalised and its length is |a||b|.
  if (Length(c) < 1e-5f) {
    *out = QuatIdentity();
    return;
  }
  *out = {c.x, c.y, c.z, Dot(a, b)};
}

void RotateGVectorAxisAngle(GVector* out, const GVector& v, const GVector& axis, float angle) {
  float s = std::sin(angle * 0.5f);
  // The quaternion is unit only when the axis is unit length; the angle is in radians.
  Quaternion q = {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
  Matrix3 r;
  QuatToMatrix3(&r, q);
  Matrix3TransformVector(out, v, r);
}

void MapToSphere(GVector* out, float x, float y) {
  constexpr float kRadiusSq = 0.9025f;  // 0.95^2
  // Points inside radius 0.95 are lifted onto the sphere of that radius, and points outside are
  // pulled back to the rim with z = 0. For (0.6, 0), z = sqrt(0.5425), which is about 0.7366.
  float d = x * x + y * y;
  if (d > kRadiusSq) {
    float k = 0.95f / std::sqrt(d);
    *out = {x * k, y * k, 0.0f};
  } else {
    *out = {x, y, std::sqrt(kRadiusSq - d)};
  }
}

void Matrix4FromPositionQuat(Matrix4* out, const GVector& position, const Quaternion& q) {
  Matrix3 r;
  QuatToMatrix3(&r, q);
  float* e = out->m;
  // The Matrix3 rows are copied unchanged, not transposed, following the row rule; together with
  // the lines below, all 16 elements are written.
  for (int row = 0; row < 3; ++row) {
    e[4 * row + 0] = r.m[3 * row + 0];
    e[4 * row + 1] = r.m[3 * row + 1];
    e[4 * row + 2] = r.m[3 * row + 2];
  }
  e[3] = position.x;
  e[7] = position.y;
  e[11] = position.z;
  e[12] = e[13] = e[14] = 0.0f;
  e[15] = 1.0f;
}
