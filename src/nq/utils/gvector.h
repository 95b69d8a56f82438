// Vectors, quaternions and 3x3 matrices: the engine's small geometry types.
//
// Layouts and conventions shared by the object engine, the collision code,
// the network state of objects and the scripts:
//
//   GVector     x y z                      three floats
//   Quaternion  x y z w                    four floats, scalar w LAST,
//                                          identity (0, 0, 0, 1)
//   Matrix3     m0 m1 m2                   row-major, element (r, c) at 3r + c;
//               m3 m4 m5                   vectors are columns: out = M * v
//               m6 m7 m8
//
// Rotation matrix of a unit quaternion (column-vector convention, so that
// R(q) * v == q * v * q^-1 with the Hamilton product):
//   row 0: 1 - 2(y^2 + z^2)   2(xy - wz)         2(xz + wy)
//   row 1: 2(xy + wz)         1 - 2(x^2 + z^2)   2(yz - wx)
//   row 2: 2(xz - wy)         2(yz + wx)         1 - 2(x^2 + y^2)
// The cross product is right-handed; a positive angle about an axis turns
// counter-clockwise when looking down the axis towards the origin.
//
// All operations are free functions without allocation; most write their
// result through an output pointer given first. Small operations are inline
// here, the rest live in gvector.cpp and quaternion.cpp.
#pragma once

#include <cmath>

struct GVector {
  float x, y, z;
};

struct Quaternion {
  float x, y, z, w;
};

struct Matrix3 {
  float m[9];
};

struct Matrix4;  // nq/utils/matrix4.h

static_assert(sizeof(GVector) == 12, "GVector is three packed floats");
static_assert(sizeof(Quaternion) == 16, "Quaternion is four packed floats");
static_assert(sizeof(Matrix3) == 36, "Matrix3 is nine packed floats");

// ---------------------------------------------------------------------------
// Vector arithmetic

inline GVector operator+(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline GVector operator-(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline GVector operator-(const GVector& a) { return {-a.x, -a.y, -a.z}; }
inline GVector operator*(const GVector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline GVector operator*(float s, const GVector& a) { return {a.x * s, a.y * s, a.z * s}; }
inline GVector& operator+=(GVector& a, const GVector& b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline GVector& operator-=(GVector& a, const GVector& b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }
inline GVector& operator*=(GVector& a, float s) { a.x *= s; a.y *= s; a.z *= s; return a; }

inline float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Right-handed: Cross((1,0,0), (0,1,0)) == (0,0,1).
inline GVector Cross(const GVector& a, const GVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float LengthSquared(const GVector& v) { return Dot(v, v); }
inline float Length(const GVector& v) { return std::sqrt(Dot(v, v)); }

// The engine-wide normalisation rule: a vector whose squared length is below
// 1e-6 normalises to the zero vector.
inline GVector NormalizeOrZero(const GVector& v) {
  float d = Dot(v, v);
  if (d < 1e-6f) return {0.0f, 0.0f, 0.0f};
  return v * (1.0f / std::sqrt(d));
}

// ---------------------------------------------------------------------------
// Quaternion basics

inline Quaternion QuatIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

inline float QuatDot(const Quaternion& a, const Quaternion& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

inline Quaternion QuatConjugate(const Quaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

// Hamilton product p (x) q: vector part p.w*q.v + q.w*p.v + p.v x q.v,
// scalar part p.w*q.w - p.v . q.v.
inline Quaternion QuatProduct(const Quaternion& p, const Quaternion& q) {
  return {p.w * q.x + q.w * p.x + (p.y * q.z - p.z * q.y),
          p.w * q.y + q.w * p.y + (p.z * q.x - p.x * q.z),
          p.w * q.z + q.w * p.z + (p.x * q.y - p.y * q.x),
          p.w * q.w - (p.x * q.x + p.y * q.y + p.z * q.z)};
}

// q = q (x) r in place; r may be q itself.
inline void QuatMultiply(Quaternion* q, const Quaternion& r) { *q = QuatProduct(*q, r); }

// ---------------------------------------------------------------------------
// 3x3 matrices

inline void Matrix3Identity(Matrix3* m) {
  *m = Matrix3{{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
}

// In place: swaps elements 1<->3, 2<->6, 5<->7.
inline void Matrix3Transpose(Matrix3* m) {
  float* e = m->m;
  float t;
  t = e[1]; e[1] = e[3]; e[3] = t;
  t = e[2]; e[2] = e[6]; e[6] = t;
  t = e[5]; e[5] = e[7]; e[7] = t;
}

// Expansion along the first row.
inline float Matrix3Determinant(const Matrix3& m) {
  const float* e = m.m;
  return e[0] * (e[4] * e[8] - e[5] * e[7]) + e[1] * (e[5] * e[6] - e[3] * e[8]) +
         e[2] * (e[3] * e[7] - e[4] * e[6]);
}

// out = M * v; out may alias v.
inline void Matrix3TransformVector(GVector* out, const GVector& v, const Matrix3& m) {
  const float* e = m.m;
  GVector r = {e[0] * v.x + e[1] * v.y + e[2] * v.z, e[3] * v.x + e[4] * v.y + e[5] * v.z,
               e[6] * v.x + e[7] * v.y + e[8] * v.z};
  *out = r;
}

// out = a * b; out may alias a or b.
void Matrix3Multiply(Matrix3* out, const Matrix3& a, const Matrix3& b);

// In place: when |det| > 1e-4, m = adjugate / det; otherwise m is unchanged.
void Matrix3Invert(Matrix3* m);

// ---------------------------------------------------------------------------
// Text parsing. Numbers are separated by single spaces; each part is read
// with atof just after the next space found, so extra spaces end up inside a
// part (atof skips them).

// out = (0, 0, 0), then x, y, z as far as present. A null text leaves zeros.
void ParseGVector(GVector* out, const char* text);
// out = identity; x, y, z as for a vector; a fourth part sets w and the whole
// quaternion is normalised. With three parts w stays 1, unnormalised.
void ParseQuaternion(Quaternion* out, const char* text);
// out = (1, 1, 1, 1); r, g, b, a as far as present.
void ParseRGBA(float out[4], const char* text);

// ---------------------------------------------------------------------------
// Quaternion family (quaternion.cpp)

// Shortest-path blend of a and b; plain linear blend unless the two are
// nearly orthogonal in four dimensions. The result is not normalised.
void QuatSlerp(Quaternion* out, const Quaternion& a, const Quaternion& b, float t);
void QuatToMatrix3(Matrix3* out, const Quaternion& q);
// Inverse of QuatToMatrix3 for rotation matrices.
void QuatFromMatrix3(Quaternion* out, const Matrix3& m);
// Rotation between two directions, oriented so that R(out) * b == a (the
// scalar part is negative: the conjugate of the usual arc from a to b).
void QuatFromGVectors(Quaternion* out, const GVector& a, const GVector& b);
// Rotation vector (unit axis * angle) of a^-1 (x) b; zero for equal inputs.
void QuatRotationVector(GVector* out, const Quaternion& a, const Quaternion& b);
// q += 1/2 q (x) (w, 0), w in the body frame (radians per step); normalised
// when |q|^2 > 1e-12.
void QuatAddAngularVelocity(Quaternion* q, const GVector& w);
// Trackball drag: (a x b, a . b) unnormalised, identity when |a x b| < 1e-5.
void QuatFromCrossDot(Quaternion* out, const GVector& a, const GVector& b);
// out = R(q) * v with q = (axis sin(angle/2), cos(angle/2)); axis taken as unit.
void RotateGVectorAxisAngle(GVector* out, const GVector& v, const GVector& axis, float angle);
// Trackball point for screen position (x, y) on a sphere of radius 0.95.
void MapToSphere(GVector* out, float x, float y);
// Upper 3x3 = R(q), translation = position, last row (0, 0, 0, 1).
void Matrix4FromPositionQuat(Matrix4* out, const GVector& position, const Quaternion& q);

// ---------------------------------------------------------------------------
// Other vector operations (gvector.cpp)

// Uniform point on the sphere zone radius * [min, max) in z, from two draws of
// the C library's rand() (azimuth first).
void RandomGVector(GVector* out, float radius, float min, float max);
// The same from two draws of RandomFloat01 (the process-wide MT generator).
void RandomGVectorMT(GVector* out, float radius, float min, float max);

// Lead aiming: the target sits at p relative to the shooter and moves with v
// relative to it; a projectile of speed s starts o units out. Writes the unit
// flight direction and returns the meeting time, 0 when the target is within
// reach at once (direction straight at it), or -1 when there is no solution
// (out untouched).
float SolveInterceptDirection(const GVector& p, const GVector& v, GVector* out, float s, float o);
// The same from world states: P = target - shooter, V = k * target velocity
// - shooter velocity.
float SolveInterceptFromStates(const GVector& shooterPosition, const GVector& shooterVelocity,
                               const GVector& targetPosition, const GVector& targetVelocity,
                               GVector* out, float o, float s, float k);

// Analog-stick radial dead zone d: inputs of magnitude <= d give (0, 0), the
// rest is rescaled to reach 1 at magnitude 1 (or at the saturation s).
void ApplyRadialDeadZone(float* outX, float* outY, float x, float y, float d);
void ApplyRadialDeadZoneSaturation(float* outX, float* outY, float x, float y, float d, float s);
