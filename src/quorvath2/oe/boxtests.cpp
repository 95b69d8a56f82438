// Box tests of the collision walks: separating-axis tests of a placed tree
// node against another placed node, a sphere or a capsule.
//
// Notation: A0..A2, B0..B2 are the world axes of the two boxes, a[k] and b[k]
// their half-extents times the pose scale, T = centre B - centre A and
// Rij = Ai . Bj. On an axis L with projection s of T and radius sum r the
// boxes are apart when |s| > r (strictly, so touching is not apart).
//
//   axis        s                                   r
//   Ai          T.Ai                                a[i] + sum_j b[j] |Rij|'
//   Bj          sum_i Rij (T.Ai)                    b[j] + sum_i a[i] |Rij|'
//   Ai x Bj     (T.Ai+2) Ri+1,j - (T.Ai+1) Ri+2,j   a[i+1]|Ri+2,j|' + a[i+2]|Ri+1,j|'
//                                                   + b[j+1]|Ri,j+2|' + b[j+2]|Ri,j+1|'
//
// with |x|' = |x| + 1e-6 and indices modulo 3.
#include "quorvath2/oe/boxtests.h"

#include <cmath>

#include "quorvath2/oe/boxaxes.h"
#include "quorvath2/oe/collisionrecords.h"
#include "quorvath2/oe/obbtree.h"

namespace {
constexpr float kAxisEpsilon = 1e-6f;
}  // namespace

void MakeBoxPairFrame(BoxPairFrame* f, const GVector* axesA, const GVector* axesB,
                      const GVector& t, const float* a, const float* b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      f->r[i][j] = Dot(axesA[i], axesB[j]);
      f->absR[i][j] = std::fabs(f->r[i][j]) + kAxisEpsilon;
    }
    f->tA[i] = Dot(t, axesA[i]);
    f->a[i] = a[i];
    f->b[i] = b[i];
  }
}

void BoxAxisProjection(const BoxPairFrame& f, int axis, float* s, float* r) {
  if (axis < 3) {
    int i = axis;
    *s = f.tA[i];
    *r = f.a[i] + f.b[0] * f.absR[i][0] + f.b[1] * f.absR[i][1] + f.b[2] * f.absR[i][2];
  } else if (axis < 6) {
    int j = axis - 3;
    *s = f.r[0][j] * f.tA[0] + f.r[1][j] * f.tA[1] + f.r[2][j] * f.tA[2];
    *r = f.b[j] + f.a[0] * f.absR[0][j] + f.a[1] * f.absR[1][j] + f.a[2] * f.absR[2][j];
  } else {
    int i = (axis - 6) / 3, j = (axis - 6) % 3;
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
    *s = f.tA[i2] * f.r[i1][j] - f.tA[i1] * f.r[i2][j];
    *r = f.a[i1] * f.absR[i2][j] + f.a[i2] * f.absR[i1][j] + f.b[j1] * f.absR[i][j2] +
         f.b[j2] * f.absR[i][j1];
  }
}

namespace {

// +1 when B lies beyond A on the axis, -1 when before it, 0 when they meet.
int SideOnAxis(float s, float r) {
  if (s > r) return 1;
  if (s < -r) return -1;
  return 0;
}

void ScaledHalfExtents(float out[3], const OBBNode& node, const float* scale) {
  for (int k = 0; k < 3; ++k) out[k] = node.halfExtents[k] * scale[k];
}

// Projection of T on axis l and the radius sum of the two boxes on it; l
// need not be a unit vector (both scale alike).
void ProjectBoxesOnAxis(const GVector& l, const GVector* axesA, const float* a,
                        const GVector* axesB, const float* b, const GVector& t, float* s,
                        float* r) {
  *s = Dot(t, l);
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    sum += a[k] * std::fabs(Dot(axesA[k], l)) + b[k] * std::fabs(Dot(axesB[k], l));
  }
  *r = sum;
}

// The axes d x Ak and d x Bk, d the direction of the relative motion. On an
// axis square to the motion, the relative translation does not move the
// projections, so a gap there lasts through the step; it is checked with
// the axes at both ends, on the same side, as the fifteen axes are. T and
// both boxes are projected on the same (unnormalised) axis, so the gap is
// measured in one unit whatever the boxes' sizes: small boxes that touch are
// never called apart.
bool ApartAcrossMotion(const SweptBox& boxA, const SweptBox& boxB, const float* a,
                       const float* b, const GVector& t, const GVector& tEnd,
                       const GVector& motion) {
  GVector d = NormalizeOrZero(motion);
  for (int k = 0; k < 6; ++k) {
    GVector axis = k < 3 ? boxA.axesStart[k] : boxB.axesStart[k - 3];
    GVector l = Cross(d, axis);
    float s, r, sEnd, rEnd;
    ProjectBoxesOnAxis(l, boxA.axesStart, a, boxB.axesStart, b, t, &s, &r);
    ProjectBoxesOnAxis(l, boxA.axesEnd, a, boxB.axesEnd, b, tEnd, &sEnd, &rEnd);
    int side = SideOnAxis(s, r);
    if (side != 0 && side == SideOnAxis(sEnd, rEnd)) return true;
  }
  return false;
}

}  // namespace

bool PosedBoxesApart(const OBBNode& nodeA, const OBBNode& nodeB, const PosedBox& boxA,
                     const PosedBox& boxB) {
  float a[3], b[3];
  ScaledHalfExtents(a, nodeA, boxA.scale);
  ScaledHalfExtents(b, nodeB, boxB.scale);
  BoxPairFrame f;
  MakeBoxPairFrame(&f, boxA.axes, boxB.axes, boxB.centre - boxA.centre, a, b);
  float s, r;
  for (int axis = 0; axis < 6; ++axis) {
    BoxAxisProjection(f, axis, &s, &r);
    if (std::fabs(s) > r) return true;
  }
  // Cross products grouped by B's axis: A0xB0, A1xB0, A2xB0, A0xB1, ...
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      BoxAxisProjection(f, 6 + 3 * i + j, &s, &r);
      if (std::fabs(s) > r) return true;
    }
  }
  return false;
}

bool SweptBoxesApart(const OBBNode& nodeA, const OBBNode& nodeB, const SweptBox& boxA,
                     const SweptBox& boxB) {
  float a[3], b[3];
  ScaledHalfExtents(a, nodeA, boxA.scale);
  ScaledHalfExtents(b, nodeB, boxB.scale);
  const GVector t = boxB.centre - boxA.centre;
  const GVector motion = boxB.centreVelocity - boxA.centreVelocity;
  const GVector tEnd = t + motion;
  BoxPairFrame start, end;
  MakeBoxPairFrame(&start, boxA.axesStart, boxB.axesStart, t, a, b);
  MakeBoxPairFrame(&end, boxA.axesEnd, boxB.axesEnd, tEnd, a, b);
  for (int axis = 0; axis < 15; ++axis) {
    float s, r, sEnd, rEnd;
    BoxAxisProjection(start, axis, &s, &r);
    BoxAxisProjection(end, axis, &sEnd, &rEnd);
    int side = SideOnAxis(s, r);
    if (side != 0 && side == SideOnAxis(sEnd, rEnd)) return true;
  }
  return ApartAcrossMotion(boxA, boxB, a, b, t, tEnd, motion);
}

bool SphereBoxApart(const OBBNode& node, const Sphere& sphere, const PosedBox& box) {
  float a[3];
  ScaledHalfExtents(a, node, box.scale);
  const GVector t = sphere.centre - box.centre;
  const float local[3] = {Dot(t, box.axes[0]), Dot(t, box.axes[1]), Dot(t, box.axes[2])};
  for (int k = 0; k < 3; ++k) {
    if (std::fabs(local[k]) > a[k] + sphere.radius) return true;
  }
  // The axis from the box centre to the sphere centre. In the box's frame its
  // unit direction is local / L, so the box's radius on it is
  // sum_k a[k] |local[k]| / L. Each half-extent goes with the direction's
  // component along its own box axis: paired with world components instead,
  // a turned box would lose its reach along its long axis and spheres that
  // touch it would be pruned.
  float length = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
  if (!(length > 0.0f)) return false;  // centre at the box centre: no axis
  float boxRadius =
      (a[0] * std::fabs(local[0]) + a[1] * std::fabs(local[1]) + a[2] * std::fabs(local[2])) /
      length;
  return length > sphere.radius + boxRadius;
}

// ---------------------------------------------------------------------------
// Capsule against box

namespace {

// The capsule test's working values: box axes X, Y, Z with half-extents a,
// box centre C, segment start P, half axis h, unit axis, midpoint offset
// delta = P + h - C, and the capsule radius.
struct CapsuleFrame {
  GVector x[3];
  float a[3];
  GVector centre;
  GVector start;
  GVector axis;
  GVector half;
  GVector unitAxis;
  GVector delta;
  float radius;
};

enum CapsuleTerms { kTermsBox = 0, kTermsNoX, kTermsNoY, kTermsNoZ, kTermsBoxAndSegment };

// Apart on axis n (unit or zero) when |n . delta| exceeds the listed terms
// plus the radius. The zero axis never separates.
bool CapsuleApartOnAxis(const CapsuleFrame& f, const GVector& n, CapsuleTerms terms) {
  float sum = 0.0f;
  for (int k = 0; k < 3; ++k) {
    if (terms == kTermsNoX + k) continue;
    sum += f.a[k] * std::fabs(Dot(n, f.x[k]));
  }
  if (terms == kTermsBoxAndSegment) sum += std::fabs(Dot(n, f.half));
  return std::fabs(Dot(n, f.delta)) > sum + f.radius;
}

bool CapsuleApartOnCorner(const CapsuleFrame& f, float s0, float s1, float s2) {
  GVector corner = f.centre + f.x[0] * (s0 * f.a[0]) + f.x[1] * (s1 * f.a[1]) +
                   f.x[2] * (s2 * f.a[2]);
  GVector v = corner - (f.start + f.half);
  GVector n = NormalizeOrZero(v - f.unitAxis * Dot(f.unitAxis, v));
  return CapsuleApartOnAxis(f, n, kTermsBox);
}

// An end point of the segment against the box. Its coordinates are taken
// against the columns of the matrix whose rows are X, Y, Z, with bounds
// inclusive. Sets *inside when all three lie within the half-extents;
// otherwise tests the axis along the point's excess.
bool CapsuleApartOnEndPoint(const CapsuleFrame& f, const GVector& point, bool* inside) {
  GVector q = point - f.centre;
  const GVector column[3] = {{f.x[0].x, f.x[1].x, f.x[2].x},
                             {f.x[0].y, f.x[1].y, f.x[2].y},
                             {f.x[0].z, f.x[1].z, f.x[2].z}};
  float e[3];
  for (int k = 0; k < 3; ++k) {
    float c = Dot(q, column[k]);
    e[k] = c < -f.a[k] ? c + f.a[k] : (c > f.a[k] ? c - f.a[k] : 0.0f);
  }
  *inside = e[0] == 0.0f && e[1] == 0.0f && e[2] == 0.0f;
  if (*inside) return false;
  const GVector excess = {e[0], e[1], e[2]};
  GVector n = NormalizeOrZero({Dot(f.x[0], excess), Dot(f.x[1], excess), Dot(f.x[2], excess)});
  return CapsuleApartOnAxis(f, n, kTermsBoxAndSegment);
}

bool CapsuleApartOnCrossAxis(const CapsuleFrame& f, int k) {
  GVector n = NormalizeOrZero(Cross(f.unitAxis, f.x[k]));
  return CapsuleApartOnAxis(f, n, static_cast<CapsuleTerms>(kTermsNoX + k));
}

}  // namespace

bool CapsuleBoxApart(const OBBNode& node, const PosedBox& box, const Capsule& capsule,
                     const GVector& start) {
  CapsuleFrame f;
  for (int k = 0; k < 3; ++k) f.x[k] = box.axes[k];
  ScaledHalfExtents(f.a, node, box.scale);
  f.centre = box.centre;
  f.start = start;
  f.axis = capsule.axis;
  f.half = capsule.axis * 0.5f;
  f.unitAxis = NormalizeOrZero(capsule.axis);
  f.delta = start + f.half - box.centre;
  f.radius = capsule.radius;

  if (CapsuleApartOnCrossAxis(f, 0)) return true;
  if (CapsuleApartOnCorner(f, 1, 1, 1)) return true;
  if (CapsuleApartOnCorner(f, -1, 1, 1)) return true;
  if (CapsuleApartOnCorner(f, 1, -1, 1)) return true;
  if (CapsuleApartOnCrossAxis(f, 1)) return true;
  if (CapsuleApartOnCorner(f, -1, -1, 1)) return true;
  if (CapsuleApartOnCorner(f, 1, 1, -1)) return true;
  if (CapsuleApartOnCorner(f, -1, 1, -1)) return true;
  if (CapsuleApartOnCorner(f, 1, -1, -1)) return true;
  if (CapsuleApartOnCorner(f, -1, -1, -1)) return true;
  bool inside = false;
  if (CapsuleApartOnEndPoint(f, start, &inside)) return true;
  if (inside) return false;
  if (CapsuleApartOnCrossAxis(f, 2)) return true;
  if (CapsuleApartOnEndPoint(f, start + f.axis, &inside)) return true;
  return false;
}
