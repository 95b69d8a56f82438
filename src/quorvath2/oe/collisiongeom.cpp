// Closest points, squared distances and contact construction between points,
// segments and triangles. See collisiongeom.h for the conventions.
#include "quorvath2/oe/collisiongeom.h"

#include <cmath>

namespace {

const float kParallelDistanceSq = 1e30f;

bool AllBelow(const GVector& v, float limit) {
  return std::fabs(v.x) < limit && std::fabs(v.y) < limit && std::fabs(v.z) < limit;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

void Append(ContactList& list, const GVector& point, const GVector& normal, bool negate) {
  list.push_back({point, negate ? -normal : normal});
}

// Squared distance of the triangle point (s, t) from the point at diff = T0 -
// point, written with the quadratic form of the region method.
float QuadraticAt(float s, float t, float a00, float a01, float a11, float b0, float b1, float c) {
  return s * (a00 * s + a01 * t + 2.0f * b0) + t * (a01 * s + a11 * t + 2.0f * b1) + c;
}

// A point against a triangle without area: the nearest of its three edges.
float PointDegenerateTriangleDistanceSq(const GVector& point, const GVector* tri, float* s, float* t) {
  float u;
  float best = PointSegmentDistanceSq(point, tri[0], tri[1], &u);
  *s = u;
  *t = 0.0f;
  float d = PointSegmentDistanceSq(point, tri[0], tri[2], &u);
  if (d < best) { best = d; *s = 0.0f; *t = u; }
  d = PointSegmentDistanceSq(point, tri[1], tri[2], &u);
  if (d < best) { best = d; *s = 1.0f - u; *t = u; }
  return best;
}

struct SegmentTriangleBest {
  float distanceSq = kParallelDistanceSq;
  float r = 0.0f, s = 0.0f, t = 0.0f;
  bool any = false;

  void Offer(float d, float rr, float ss, float tt) {
    if (any && !(d < distanceSq)) return;
    any = true;
    distanceSq = d;
    r = rr; s = ss; t = tt;
  }
};

// The boundary problems of segment against triangle, in a fixed order: the
// segment against edges (T0,T1), (T0,T2), (T1,T2), then P and Q against the
// triangle. A later candidate replaces the best only when strictly smaller.
void SegmentTriangleBoundary(const GVector& p, const GVector& q, const GVector* tri,
                             SegmentTriangleBest* best) {
  float r = 0.0f, u = 0.0f;
  float d = SegmentSegmentDistanceSq(p, q, tri[0], tri[1], &r, &u);
  best->Offer(d, r, u, 0.0f);
  r = 0.0f; u = 0.0f;
  d = SegmentSegmentDistanceSq(p, q, tri[0], tri[2], &r, &u);
  best->Offer(d, r, 0.0f, u);
  r = 0.0f; u = 0.0f;
  d = SegmentSegmentDistanceSq(p, q, tri[1], tri[2], &r, &u);
  best->Offer(d, r, 1.0f - u, u);
  float s, t;
  d = PointTriangleDistanceSq(p, tri, nullptr, &s, &t);
  best->Offer(d, 0.0f, s, t);
  d = PointTriangleDistanceSq(q, tri, nullptr, &s, &t);
  best->Offer(d, 1.0f, s, t);
}

}  // namespace

int SegmentSegmentClosest(const GVector& p, const GVector& q, const GVector& e, const GVector& f,
                          float* s, float* t) {
  GVector ef = f - e;
  if (AllBelow(ef, 1e-6f)) return 0;
  GVector pq = q - p;
  if (AllBelow(pq, 1e-6f)) return 0;
  float de = Dot(pq, ef);
  float dd = Dot(pq, pq);
  float ee = Dot(ef, ef);
  float denominator = dd * ee - de * de;
  if (std::fabs(denominator) < 1e-6f) return -1;
  GVector w = p - e;
  float we = Dot(w, ef);
  float sv = (we * de - Dot(w, pq) * ee) / denominator;
  float tv = (we + sv * de) / ee;
  *s = sv;
  *t = tv;
  if (sv < 0.0f || sv > 1.0f) return 0;
  return (tv >= 0.0f && tv <= 1.0f) ? 1 : 0;
}

float SegmentSegmentDistanceSq(const GVector& p, const GVector& q, const GVector& e,
                               const GVector& f, float* s, float* t) {
  if (SegmentSegmentClosest(p, q, e, f, s, t) == -1) return kParallelDistanceSq;
  *s = Clamp01(*s);
  *t = Clamp01(*t);
  GVector a = p + (q - p) * *s;
  GVector b = e + (f - e) * *t;
  return LengthSquared(a - b);
}

float PointSegmentDistanceSq(const GVector& point, const GVector& start, const GVector& end,
                             float* t) {
  GVector w = point - start;
  GVector d = end - start;
  float p = Dot(w, d);
  float dd = Dot(d, d);
  float tv;
  float result;
  if (p <= 0.0f) {
    tv = 0.0f;
    result = LengthSquared(w);
  } else if (p >= dd) {
    tv = 1.0f;
    result = LengthSquared(point - end);
  } else {
    tv = p / dd;
    result = LengthSquared(w - d * tv);
  }
  if (t) *t = tv;
  return result;
}

bool PointNearSegment(const GVector& start, const GVector& end, const GVector& point,
                      float radiusSquared) {
  return radiusSquared > PointSegmentDistanceSq(point, start, end);
}

bool PointInTrianglePrism(const GVector& point, const GVector* triangle, const GVector& normal) {
  for (int i = 0; i < 3; ++i) {
    const GVector& a = triangle[i];
    const GVector& b = triangle[(i + 1) % 3];
    GVector c = Cross(normal, b - a);
    if (Dot(c, a) > Dot(c, point)) return false;
  }
  return true;
}

// Region method: the (s, t) of the unconstrained minimum decide which part of
// the triangle, if any, holds the closest point:
//
//   region   s       t       s + t     closest point on
//     0      >= 0    >= 0    <= 1      the inside
//     1      >= 0    >= 0    >  1      edge T1-T2
//     2      <  0            >  1      edge T1-T2 or T0-T2
//     3      <  0    >= 0    <= 1      edge T0-T2
//     4      <  0    <  0              edge T0-T1 or T0-T2
//     5      >= 0    <  0    <= 1      edge T0-T1
//     6              <  0    >  1      edge T0-T1 or T1-T2
// (s and t are scaled by the determinant until region 0 divides them out.)
float PointTriangleDistanceSq(const GVector& point, const GVector* triangle, GVector* closest,
                              float* sOut, float* tOut) {
  GVector diff = triangle[0] - point;
  GVector edge0 = triangle[1] - triangle[0];
  GVector edge1 = triangle[2] - triangle[0];
  float a00 = Dot(edge0, edge0), a01 = Dot(edge0, edge1), a11 = Dot(edge1, edge1);
  float b0 = Dot(diff, edge0), b1 = Dot(diff, edge1), c = Dot(diff, diff);
  float det = std::fabs(a00 * a11 - a01 * a01);
  float s = a01 * b1 - a11 * b0;
  float t = a01 * b0 - a00 * b1;
  float sq;

  if (s + t <= det) {
    if (s < 0.0f) {
      if (t < 0.0f) {  // region 4
        if (b0 < 0.0f) {
          t = 0.0f;
          if (-b0 >= a00) { s = 1.0f; sq = a00 + 2.0f * b0 + c; }
          else { s = -b0 / a00; sq = b0 * s + c; }
        } else {
          s = 0.0f;
          if (b1 >= 0.0f) { t = 0.0f; sq = c; }
          else if (-b1 >= a11) { t = 1.0f; sq = a11 + 2.0f * b1 + c; }
          else { t = -b1 / a11; sq = b1 * t + c; }
        }
      } else {  // region 3
        s = 0.0f;
        if (b1 >= 0.0f) { t = 0.0f; sq = c; }
        else if (-b1 >= a11) { t = 1.0f; sq = a11 + 2.0f * b1 + c; }
        else { t = -b1 / a11; sq = b1 * t + c; }
      }
    } else if (t < 0.0f) {  // region 5
      t = 0.0f;
      if (b0 >= 0.0f) { s = 0.0f; sq = c; }
      else if (-b0 >= a00) { s = 1.0f; sq = a00 + 2.0f * b0 + c; }
      else { s = -b0 / a00; sq = b0 * s + c; }
    } else if (det > 0.0f) {  // region 0: inside
      float inv = 1.0f / det;
      s *= inv;
      t *= inv;
      sq = QuadraticAt(s, t, a00, a01, a11, b0, b1, c);
    } else {
      // No area (only reachable with s = t = 0): the nearest edge answers.
      sq = PointDegenerateTriangleDistanceSq(point, triangle, &s, &t);
    }
  } else {
    if (s < 0.0f) {  // region 2
      float tmp0 = a01 + b0, tmp1 = a11 + b1;
      if (tmp1 > tmp0) {
        float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
        if (numer >= denom) { s = 1.0f; t = 0.0f; sq = a00 + 2.0f * b0 + c; }
        else { s = numer / denom; t = 1.0f - s; sq = QuadraticAt(s, t, a00, a01, a11, b0, b1, c); }
      } else {
        s = 0.0f;
        if (tmp1 <= 0.0f) { t = 1.0f; sq = a11 + 2.0f * b1 + c; }
        else if (b1 >= 0.0f) { t = 0.0f; sq = c; }
        else { t = -b1 / a11; sq = b1 * t + c; }
      }
    } else if (t < 0.0f) {  // region 6
      float tmp0 = a01 + b1, tmp1 = a00 + b0;
      if (tmp1 > tmp0) {
        float numer = tmp1 - tmp0, denom = a00 - 2.0f * a01 + a11;
        if (numer >= denom) { t = 1.0f; s = 0.0f; sq = a11 + 2.0f * b1 + c; }
        else { t = numer / denom; s = 1.0f - t; sq = QuadraticAt(s, t, a00, a01, a11, b0, b1, c); }
      } else {
        t = 0.0f;
        if (tmp1 <= 0.0f) { s = 1.0f; sq = a00 + 2.0f * b0 + c; }
        else if (b0 >= 0.0f) { s = 0.0f; sq = c; }
        else { s = -b0 / a00; sq = b0 * s + c; }
      }
    } else {  // region 1
      float numer = a11 + b1 - a01 - b0;
      if (numer <= 0.0f) { s = 0.0f; t = 1.0f; sq = a11 + 2.0f * b1 + c; }
      else {
        float denom = a00 - 2.0f * a01 + a11;
        if (numer >= denom) { s = 1.0f; t = 0.0f; sq = a00 + 2.0f * b0 + c; }
        else { s = numer / denom; t = 1.0f - s; sq = QuadraticAt(s, t, a00, a01, a11, b0, b1, c); }
      }
    }
  }

  if (closest) *closest = triangle[0] + edge0 * s + edge1 * t;
  if (sOut) *sOut = s;
  if (tOut) *tOut = t;
  return std::fabs(sq);
}

// Unconstrained minimum first: where the segment's line meets the triangle's
// plane. Inside the segment and the triangle it is a crossing (distance 0);
// otherwise the minimum lies on the boundary of the segment x triangle domain.
float SegmentTriangleDistanceSq(const GVector& p, const GVector& q, const GVector* triangle,
                                float* rOut, float* sOut, float* tOut) {
  GVector d = q - p;
  GVector edge0 = triangle[1] - triangle[0];
  GVector edge1 = triangle[2] - triangle[0];
  GVector n = Cross(edge0, edge1);
  float dn = Dot(d, n);
  float nn = Dot(n, n);
  SegmentTriangleBest best;
  // A zero-length segment or a triangle without area passes the crossing
  // test with dn = 0 but has no single crossing point: handled as parallel.
  bool crossing = LengthSquared(d) * 1e-6f * nn <= dn * dn && dn != 0.0f;
  if (crossing) {
    GVector w = p - triangle[0];
    float r = -Dot(w, n) / dn;
    GVector x = w + d * r;
    float a00 = Dot(edge0, edge0), a01 = Dot(edge0, edge1), a11 = Dot(edge1, edge1);
    float x0 = Dot(x, edge0), x1 = Dot(x, edge1);
    float s = (a11 * x0 - a01 * x1) / nn;
    float t = (a00 * x1 - a01 * x0) / nn;
    if (r >= 0.0f && r <= 1.0f && s >= 0.0f && t >= 0.0f && s + t <= 1.0f) {
      best.Offer(0.0f, r, s, t);
    }
  }
  if (!best.any) SegmentTriangleBoundary(p, q, triangle, &best);
  if (rOut) *rOut = best.r;
  if (sOut) *sOut = best.s;
  if (tOut) *tOut = best.t;
  return best.distanceSq;
}

float TriangleTriangleDistanceSq(const GVector* a, const GVector* b, float* sA, float* tA,
                                 float* sB, float* tB) {
  // Segment k of a triangle in triangle form at its parameter u.
  static const int kStart[3] = {0, 0, 1};
  static const int kEnd[3] = {1, 2, 2};
  float best = 0.0f, bestSA = 0.0f, bestTA = 0.0f, bestSB = 0.0f, bestTB = 0.0f;
  bool any = false;
  for (int side = 0; side < 2; ++side) {
    const GVector* segTri = side == 0 ? a : b;
    const GVector* other = side == 0 ? b : a;
    for (int k = 0; k < 3; ++k) {
      float u = 0.0f, s = 0.0f, t = 0.0f;
      float d = SegmentTriangleDistanceSq(segTri[kStart[k]], segTri[kEnd[k]], other, &u, &s, &t);
      if (any && !(d < best)) continue;
      any = true;
      best = d;
      float segS = k == 0 ? u : (k == 1 ? 0.0f : 1.0f - u);
      float segT = k == 0 ? 0.0f : u;
      if (side == 0) { bestSA = segS; bestTA = segT; bestSB = s; bestTB = t; }
      else { bestSB = segS; bestTB = segT; bestSA = s; bestTA = t; }
    }
  }
  if (sA) *sA = bestSA;
  if (tA) *tA = bestTA;
  if (sB) *sB = bestSB;
  if (tB) *tB = bestTB;
  return std::fabs(best);
}

void EdgeFaceContacts(const GVector& p, const GVector& q, const GVector* triangle,
                      const GVector& n, ContactList& list, bool negate) {
  int count = 0;
  bool pInside = PointInTrianglePrism(p, triangle, n);
  if (pInside) { Append(list, p, n, negate); ++count; }
  if (PointInTrianglePrism(q, triangle, n)) {
    Append(list, q, n, negate);
    ++count;
    if (pInside) return;
  }
  for (int edge = 0; edge < 3; ++edge) {
    if (edge == 2 && count >= 2) return;
    float s, t;
    if (SegmentSegmentClosest(p, q, triangle[edge], triangle[(edge + 1) % 3], &s, &t) == 1) {
      Append(list, p + (q - p) * s, n, negate);
      ++count;
    }
  }
}

void EdgePiercesFace(const GVector& p, const GVector& q, const GVector* triangle,
                     const GVector& n, ContactList& list, bool negate, float d) {
  GVector pq = q - p;
  float k = Dot(n, pq);
  if (std::fabs(static_cast<double>(k)) <= 1e-7) {
    EdgeFaceContacts(p, q, triangle, n, list, negate);
    return;
  }
  float r = (d - Dot(n, p)) / k;
  if (r < 0.0f || r > 1.0f) return;
  GVector x = p + pq * r;
  if (PointInTrianglePrism(x, triangle, n)) Append(list, x, n, negate);
}

void FaceFaceContacts(const GVector* a, const GVector& nA, const GVector* b, const GVector& nB,
                      ContactList& list) {
  int inside = 0;
  for (int i = 0; i < 3; ++i) {
    if (PointInTrianglePrism(a[i], b, nB)) { Append(list, a[i], nB, true); ++inside; }
  }
  if (inside == 3) return;
  inside = 0;
  for (int i = 0; i < 3; ++i) {
    if (PointInTrianglePrism(b[i], a, nA)) { Append(list, b[i], nA, false); ++inside; }
  }
  if (inside == 3) return;
  for (int j = 0; j < 3; ++j) {
    for (int i = 0; i < 3; ++i) {
      const GVector& p = a[i];
      const GVector& q = a[(i + 1) % 3];
      float s, t;
      if (SegmentSegmentClosest(p, q, b[j], b[(j + 1) % 3], &s, &t) == 1) {
        Append(list, p + (q - p) * s, nA, false);
      }
    }
  }
}

// Edges of `edges` whose end points lie on different sides of the plane
// n . X = d (or whose first end lies in it) are tested against `face`.
static void EdgesAgainstPlane(const GVector* edges, const GVector* face, const GVector& n,
                              ContactList& list, bool negate) {
  float d = Dot(n, face[0]);
  for (int i = 0; i < 3; ++i) {
    const GVector& a = edges[i];
    const GVector& b = edges[(i + 1) % 3];
    float da = Dot(n, a);
    if (da == d || (d > da) != (d > Dot(n, b))) EdgePiercesFace(a, b, face, n, list, negate, d);
  }
}

void CrossingTrianglesContacts(const GVector* a, const GVector& nA, const GVector* b,
                               const GVector& nB, ContactList& list) {
  float cosine = Dot(nA, nB);
  if (cosine > 0.999999f || cosine < -0.999999f) {
    FaceFaceContacts(a, nA, b, nB, list);
    return;
  }
  EdgesAgainstPlane(a, b, nB, list, true);
  EdgesAgainstPlane(b, a, nA, list, false);
}
