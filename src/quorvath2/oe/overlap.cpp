// Overlap tests of octree cells against query spheres and capsules.
#include "quorvath2/oe/overlap.h"

#include <cmath>

// Prepares capsule queries and tests them and spheres against octree cells. MakeCapsuleQuery
// computes length, unit direction and midpoint once, so each CapsuleOverlapsCube call only reads
// them. A squared length under 1e-8, a segment shorter than 1e-4, keeps length 0.
CapsuleQuery MakeCapsuleQuery(const GVector& start, const GVector& end, float radius) {
  CapsuleQuery q;
  q.start = start;
  q.end = end;
  q.radius = radius;
  GVector d = end - start;
  float lengthSquared = Dot(d, d);
  if (lengthSquared < 1e-8f) {
    q.length = 0.0f;
    q.direction = d;
  } else {
    q.length = std::sqrt(lengthSquared);
    q.direction = d * (1.0f / q.length);
  }
  q.midpoint = (start + end) * 0.5f;
  return q;
}

bool SphereOverlapsAABB(const GVector& centre, float radius, const AABBQuery& box) {
  const float c[3] = {centre.x, centre.y, centre.z};
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  for (int k = 0; k < 3; ++k) {
    // Centre x 10, radius 2 and a box x from 12 to 20 still overlap, since touching counts.
    if (lo[k] > c[k] + radius || hi[k] < c[k] - radius) return false;
  }
  return true;
}

bool CapsuleOverlapsCube(const CapsuleQuery& q, const CubeQuery& cube) {
  if (q.length == 0.0f) return false;
  const GVector& u = q.direction;
  const float h = cube.halfSize;
  const float rho = q.radius;
  const float halfLength = q.length * 0.5f;
  const GVector t = cube.centre - q.midpoint;

  // Along x with half length 2, cube half edge 1 and radius 0.5, a cube centre 4 away exceeds 3.5
  // and misses.
  if (std::fabs(t.x) > halfLength * std::fabs(u.x) + h + rho) return false;
  if (std::fabs(t.y) > halfLength * std::fabs(u.y) + h + rho) return false;
  if (std::fabs(t.z) > halfLength * std::fabs(u.z) + h + rho) return false;

  // Axes u x X, u x Y, u x Z (unnormalised; the segment projects to a point).
  const float ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
  // u·(u×X) is zero, so the segment adds no extent on these axes.
  if (std::fabs(t.z * u.y - t.y * u.z) > h * (ay + az) + rho) return false;
  if (std::fabs(t.x * u.z - t.z * u.x) > h * (ax + az) + rho) return false;
  if (std::fabs(t.y * u.x - t.x * u.y) > h * (ax + ay) + rho) return false;
  return true;
}
