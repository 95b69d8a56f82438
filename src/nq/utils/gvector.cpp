// Text parsing, random directions, lead aiming and analog dead zones.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "nq/utils/gvector.h"
#include "nq/utils/mtrand.h"

namespace {

// Reads up to `count` numbers into out[]: the first from the start of the
// text, each following one just after the next space. Returns the number of
// parts read.
int ParseParts(const char* text, float* out, int count) {
  if (text == nullptr || count <= 0) return 0;
  out[0] = static_cast<float>(std::atof(text));
  const char* p = text;
  int n = 1;
  while (n < count) {
    p = std::strchr(p, ' ');
    if (p == nullptr) break;
    ++p;
    out[n++] = static_cast<float>(std::atof(p));
  }
  return n;
}

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

void ParseGVector(GVector* out, const char* text) {
  float v[3] = {0.0f, 0.0f, 0.0f};
  ParseParts(text, v, 3);
  *out = {v[0], v[1], v[2]};
}

void ParseQuaternion(Quaternion* out, const char* text) {
  float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int n = ParseParts(text, v, 4);
  Quaternion q = {v[0], v[1], v[2], v[3]};
  if (n == 4) {
    float len = std::sqrt(QuatDot(q, q));
    // A zero quaternion has no direction; it reads as no rotation rather than
    // a quaternion of NaNs.
    if (len > 0.0f && std::isfinite(len)) {
      float k = 1.0f / len;
      q = {q.x * k, q.y * k, q.z * k, q.w * k};
    } else {
      q = QuatIdentity();
    }
  }
  *out = q;
}

void ParseRGBA(float out[4], const char* text) {
  float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  ParseParts(text, v, 4);
  for (int i = 0; i < 4; ++i) out[i] = v[i];
}

namespace {

// Point on the sphere of `radius` from a latitude fraction u in [0, 1] and an
// azimuth fraction a in [0, 1): z is uniform in radius * [min, max).
void SpherePoint(GVector* out, float radius, float min, float max, double a, double u) {
  double latitude = std::asin(u * (double(max) - double(min)) + double(min));
  double azimuth = a * kTwoPi;
  double cl = std::cos(latitude);
  *out = {static_cast<float>(radius * cl * std::cos(azimuth)),
          static_cast<float>(radius * cl * std::sin(azimuth)),
          static_cast<float>(radius * std::sin(latitude))};
}

}  // namespace

void RandomGVector(GVector* out, float radius, float min, float max) {
  int a = std::rand();  // azimuth draw first
  int b = std::rand();
  SpherePoint(out, radius, min, max, a / 2147483648.0, b / 2147483648.0);
}

void RandomGVectorMT(GVector* out, float radius, float min, float max) {
  float a = RandomFloat01();  // azimuth draw first
  float b = RandomFloat01();
  SpherePoint(out, radius, min, max, a, b);
}

// Solves |P + V t| = s t + o, i.e. a t^2 + b t + c = 0 with a = |V|^2 - s^2,
// b = 2 (P.V - s o), c = |P|^2 - o^2.
float SolveInterceptDirection(const GVector& p, const GVector& v, GVector* out, float s, float o) {
  if (s <= 0.0f) return -1.0f;
  float a = Dot(v, v) - s * s;
  float b = 2.0f * (Dot(p, v) - s * o);
  float c = Dot(p, p) - o * o;
  if (c <= 0.0f) {  // within the start offset: aim straight at it
    *out = NormalizeOrZero(p);
    return 0.0f;
  }
  if (a == 0.0f) return -1.0f;
  if (a > 0.0f && b > 0.0f) return -1.0f;  // both roots negative
  float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return -1.0f;
  // The earlier positive root for a faster target, the only positive root
  // for a slower one.
  float t = (b + std::sqrt(disc)) / (-2.0f * a);
  if (t <= 0.0f) {
    *out = NormalizeOrZero(p);
    return 0.0f;
  }
  *out = (p + v * t) * (1.0f / (s * t + o));
  return t;
}

float SolveInterceptFromStates(const GVector& shooterPosition, const GVector& shooterVelocity,
                               const GVector& targetPosition, const GVector& targetVelocity,
                               GVector* out, float o, float s, float k) {
  GVector p = targetPosition - shooterPosition;
  GVector v = targetVelocity * k - shooterVelocity;
  return SolveInterceptDirection(p, v, out, s, o);
}

namespace {

// Scales (x, y) of magnitude m by k / m. A zero span (dead zone equal to the
// full range) is taken at its limit k = 1: past the dead zone is full range.
void RescaleRadial(float* outX, float* outY, float x, float y, float m, float num, float span) {
  float k = span != 0.0f ? num / span : 1.0f;
  *outX = x / m * k;
  *outY = y / m * k;
}

}  // namespace

void ApplyRadialDeadZone(float* outX, float* outY, float x, float y, float d) {
  float m = std::sqrt(x * x + y * y);
  if (d < m) {
    RescaleRadial(outX, outY, x, y, m, std::fmin(m, 1.0f) - d, 1.0f - d);
  } else {
    *outX = 0.0f;
    *outY = 0.0f;
  }
}

void ApplyRadialDeadZoneSaturation(float* outX, float* outY, float x, float y, float d, float s) {
  float m = std::sqrt(x * x + y * y);
  if (d < m) {
    RescaleRadial(outX, outY, x, y, m, std::fmin(s, m) - d, s - d);
  } else {
    *outX = 0.0f;
    *outY = 0.0f;
  }
}
