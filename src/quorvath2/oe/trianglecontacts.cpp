// Contact generation between triangles.
//
// Swept test. Every vertex moves linearly over the step (t from 0 to 1), so
// on one axis each vertex's projection is a line in t. For two convex bodies
// the triangles touch exactly while their intervals overlap on every axis:
//
//   axis k:   separated ... [entry_k ........ exit_k] ... separated
//   first contact = max over the axes of entry_k   (overlapping now: 0)
//   last contact  = min over the axes of exit_k
//   no contact when first > last or first lies beyond the step
//
// On one axis B lies strictly below A while every gap A_k(t) - B_j(t) is
// positive, strictly above while every gap is negative; each is an open
// interval of t (an intersection of nine half-lines):
//
//   side 1: B below A            side 2: B above A            side 0: overlap
//   ---[B]----gap----[A]--->     ---[A]----gap----[B]--->     ---[A [B] ]--->
//   entry = end of "below"       entry = end of "above"       entry = 0
//   exit  = start of the next separated interval after the entry
//
// The axis that gave the first contact records the side and both
// configurations. At that time the triangles are advanced, classified again
// on the recorded axis, and the facing features (vertex, edge or face at
// each end) give the contacts.
#include "quorvath2/oe/trianglecontacts.h"

#include <cmath>
#include <cstddef>

#include "quorvath2/oe/collisiongeom.h"
#include "quorvath2/oe/obbtree.h"

namespace {

constexpr double kTogether = 0.001;
// The step runs from 0 to 1; a contact up to this time counts as within it.
constexpr float kStartTime = 1.00001f;
// Below every entry time, so the first axis always records.
constexpr float kNothingRecorded = -1.0f;
constexpr float kOppositeNormals = -0.999999f;

// b - a > -tolerance: a is not above b beyond the tolerance. The difference is
// taken in single precision, the comparison in double.
bool NotAbove(float a, float b) { return static_cast<double>(b - a) > -kTogether; }
bool Distinct(float a, float b) { return std::fabs(static_cast<double>(a - b)) > kTogether; }

void SetConfig(ProjectionConfig* out, int32_t o0, int32_t o1, int32_t o2, float min, float max,
               float middle, int32_t map) {
  out->order[0] = o0;
  out->order[1] = o1;
  out->order[2] = o2;
  out->min = min;
  out->max = max;
  out->middle = middle;
  out->map = map;
}

// A face placed by a pose: world vertices, offsets from the body's position,
// displacement of each vertex over the step, edges and world normal.
struct PlacedTriangle {
  GVector p[3];
  GVector r[3];
  GVector u[3];
  GVector e[3];
  GVector n;
};

void PlaceFace(const OBBFace& face, const BodyPose& pose, PlacedTriangle* t) {
  for (int i = 0; i < 3; ++i) {
    const GVector& v = *face.v[i];
    GVector scaled = {v.x * pose.scale[0], v.y * pose.scale[1], v.z * pose.scale[2]};
    t->r[i] = RotateToWorld(pose.rotation, scaled);
    t->p[i] = pose.position + t->r[i];
    t->u[i] = pose.displacement - Cross(pose.spin, t->r[i]);
  }
  t->e[0] = t->p[1] - t->p[0];
  t->e[1] = t->p[2] - t->p[1];
  t->e[2] = t->p[0] - t->p[2];
  t->n = RotateToWorld(pose.rotation, face.normal);
}

void PlaceVertices(const OBBFace& face, const BodyPose& pose, GVector out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = PlaceTreePoint(pose, *face.v[i]);
}

// An open interval of t; empty when lo >= hi.
struct Window {
  float lo;
  float hi;
};

// The times at which B lies strictly below A (every gap A_k(t) - B_j(t)
// positive) and strictly above it (every gap negative). Each gap changes
// linearly and crosses 0 once, at tau, unless its rate is 0; one division
// per vertex pair serves both intervals.
void SeparatedWindows(const ProjectionConfig& a, const ProjectionConfig& b, const float speedA[3],
                      const float speedB[3], Window* below, Window* above) {
  const float levelsA[3] = {a.min, a.middle, a.max};
  const float levelsB[3] = {b.min, b.middle, b.max};
  *below = Window{-INFINITY, INFINITY};
  *above = Window{-INFINITY, INFINITY};
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) {
      const float gap = levelsA[k] - levelsB[j];
      const float rate = speedA[a.order[k]] - speedB[b.order[j]];
      if (rate > 0.0f) {  // positive after tau
        const float tau = -gap / rate;
        below->lo = std::fmax(below->lo, tau);
        above->hi = std::fmin(above->hi, tau);
      } else if (rate < 0.0f) {  // positive before tau
        const float tau = -gap / rate;
        below->hi = std::fmin(below->hi, tau);
        above->lo = std::fmax(above->lo, tau);
      } else if (rate == 0.0f) {  // constant
        if (!(gap > 0.0f)) *below = Window{INFINITY, -INFINITY};
        if (!(gap < 0.0f)) *above = Window{INFINITY, -INFINITY};
      }
    }
  }
}

// The first time at or after `entry` at which the window holds, or +inf when
// it has closed by then (or never opens).
float WindowStartFrom(const Window& w, float entry) {
  if (!(w.lo < w.hi) || !(w.hi > entry)) return INFINITY;
  return std::fmax(w.lo, entry);
}

void Push(ContactList& list, const GVector& point, const GVector& normal) {
  list.push_back(Contact{point, normal});
}

// Point on the edge p-q nearest the edge e-f. Parallel or degenerate edges
// give no parameter; the middle of p-q stands in then.
GVector EdgeEdgePoint(const GVector& p, const GVector& q, const GVector& e, const GVector& f) {
  float s = 0.5f;
  float t = 0.0f;
  SegmentSegmentClosest(p, q, e, f, &s, &t);
  return p + s * (q - p);
}

// B's high end meets A's low end.
void ContactsBBelowA(const GVector* a, const GVector& nA, const ProjectionConfig& cA,
                     const GVector* b, const GVector& nB, const ProjectionConfig& cB,
                     ContactList& list) {
  if (cB.map == 1 || cB.map == 3) {
    Push(list, b[cB.order[2]], nA);
  } else if (cA.map == 2 || cA.map == 3) {
    Push(list, a[cA.order[0]], -nB);
  } else if (cB.map == 0 && cA.map == 1) {
    EdgeFaceContacts(a[cA.order[0]], a[cA.order[1]], b, nB, list, true);
  } else if (cB.map == 0) {
    FaceFaceContacts(a, nA, b, nB, list);
  } else if (cA.map != 1) {
    EdgeFaceContacts(b[cB.order[1]], b[cB.order[2]], a, nA, list, false);
  } else {
    Push(list, EdgeEdgePoint(b[cB.order[1]], b[cB.order[2]], a[cA.order[0]], a[cA.order[1]]),
         -nB);
  }
}

// A's high end meets B's low end.
void ContactsBAboveA(const GVector* a, const GVector& nA, const ProjectionConfig& cA,
                     const GVector* b, const GVector& nB, const ProjectionConfig& cB,
                     ContactList& list) {
  if (cA.map == 1 || cA.map == 3) {
    Push(list, a[cA.order[2]], -nB);
  } else if (cB.map == 2 || cB.map == 3) {
    Push(list, b[cB.order[0]], nA);
  } else if (cA.map == 0 && cB.map == 1) {
    EdgeFaceContacts(b[cB.order[0]], b[cB.order[1]], a, nA, list, false);
  } else if (cA.map == 0) {
    FaceFaceContacts(a, nA, b, nB, list);
  } else if (cB.map != 1) {
    EdgeFaceContacts(a[cA.order[1]], a[cA.order[2]], b, nB, list, true);
  } else {
    Push(list, EdgeEdgePoint(a[cA.order[1]], a[cA.order[2]], b[cB.order[0]], b[cB.order[1]]),
         nA);
  }
}

bool VerticesDistinct(const OBBFace& f) {
  return f.v[0] != f.v[1] && f.v[1] != f.v[2] && f.v[0] != f.v[2];
}

// Tests the edges of `edgeFace` (placed at pe) against the plane of
// the other face (placed at pp, world normal n). Pushes the first crossing,
// with n negated when `negate` is set, and returns true.
bool EdgesAgainstFace(const OBBFace& edgeFace, const GVector pe[3], const GVector pp[3],
                      const GVector& n, bool negate, ContactList& list) {
  const float c = Dot(n, pp[0]);
  struct Segment {
    int from, to;
  };
  static const Segment kTriangleEdges[3] = {{2, 0}, {1, 2}, {0, 1}};
  const bool line = edgeFace.v[2] == edgeFace.v[0];
  for (int k = line ? 2 : 0; k < 3; ++k) {
    const GVector& q = pe[kTriangleEdges[k].from];
    const GVector& r = pe[kTriangleEdges[k].to];
    if ((c > Dot(n, q)) == (c > Dot(n, r))) continue;
    GVector x;
    if (SegmentCrossesTriangle(pp, q, r, n, c, &x)) {
      Push(list, x, negate ? -n : n);
      return true;
    }
  }
  return false;
}

}  // namespace

void ClassifyProjections(ProjectionConfig* out, float d0, float d1, float d2) {
  if (NotAbove(d0, d1)) {
    if (NotAbove(d1, d2)) {
      int32_t map = (Distinct(d0, d1) ? 2 : 0) + (Distinct(d1, d2) ? 1 : 0);
      SetConfig(out, 0, 1, 2, d0, d2, d1, map);
    } else if (NotAbove(d0, d2)) {
      SetConfig(out, 0, 2, 1, d0, d1, d2, Distinct(d0, d2) ? 3 : 1);
    } else {
      SetConfig(out, 2, 0, 1, d2, d1, d0, Distinct(d0, d1) ? 3 : 2);
    }
  } else if (NotAbove(d2, d1)) {
    SetConfig(out, 2, 1, 0, d2, d0, d1, Distinct(d2, d1) ? 3 : 1);
  } else if (NotAbove(d2, d0)) {
    SetConfig(out, 1, 2, 0, d1, d0, d2, Distinct(d2, d0) ? 3 : 2);
  } else {
    SetConfig(out, 1, 0, 2, d1, d2, d0, 3);
  }
}

void ProjectTriangle(const GVector& axis, const GVector* vertices, ProjectionConfig* out) {
  out->axis = axis;
  ClassifyProjections(out, Dot(vertices[0], axis), Dot(vertices[1], axis),
                      Dot(vertices[2], axis));
}

bool UpdateFirstContact(const ProjectionConfig& a, const ProjectionConfig& b, const float speedA[3],
                        const float speedB[3], ProjectionConfig* savedA, ProjectionConfig* savedB,
                        int32_t* side, float* first, float* last) {
  Window below;
  Window above;
  SeparatedWindows(a, b, speedA, speedB, &below, &above);
  int32_t newSide = 0;
  float entry = 0.0f;
  if (a.min > b.max) {
    newSide = 1;
    entry = below.hi;
  } else if (b.min > a.max) {
    newSide = 2;
    entry = above.hi;
  }
  // Never closing, or not within the step (a NaN entry counts as never).
  if (!(entry <= kStartTime)) return false;
  const float exit = std::fmin(WindowStartFrom(below, entry), WindowStartFrom(above, entry));
  if (entry > *first) {
    *first = entry;
    *side = newSide;
    *savedA = a;
    *savedB = b;
  }
  if (exit < *last) *last = exit;
  return *first <= *last;
}

void ContactSetFromConfigs(const GVector* a, const GVector& nA, const ProjectionConfig& cA,
                           const GVector* b, const GVector& nB, const ProjectionConfig& cB,
                           int32_t side, ContactList& list) {
  if (side == 1) {
    ContactsBBelowA(a, nA, cA, b, nB, cB, list);
  } else if (side == 2) {
    ContactsBAboveA(a, nA, cA, b, nB, cB, list);
  } else {
    CrossingTrianglesContacts(a, nA, b, nB, list);
  }
}

// The axis loop of the separating-axis test over the step; a long function
// on purpose, so that the up to eleven projections stay in this frame.
void SweptTriangleContacts(const OBBFace* faceA, const OBBFace* faceB, CollisionPair& pair) {
  if (faceA == nullptr || faceB == nullptr) return;
  PlacedTriangle ta;
  PlacedTriangle tb;
  PlaceFace(*faceA, pair.poseA, &ta);
  PlaceFace(*faceB, pair.poseB, &tb);
  const float facing = Dot(ta.n, tb.n);
  if (facing > 0.0f) return;

  GVector axes[11];
  int numAxes = 0;
  axes[numAxes++] = ta.n;
  if (facing > kOppositeNormals) {
    axes[numAxes++] = tb.n;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) axes[numAxes++] = Cross(ta.e[i], tb.e[j]);
  } else {
    for (int i = 0; i < 3; ++i) axes[numAxes++] = Cross(ta.n, ta.e[i]);
    for (int j = 0; j < 3; ++j) axes[numAxes++] = Cross(tb.n, tb.e[j]);
  }

  float first = kNothingRecorded;
  float last = INFINITY;
  int32_t side = 0;
  ProjectionConfig savedA;
  ProjectionConfig savedB;
  for (int k = 0; k < numAxes; ++k) {
    const GVector& axis = axes[k];
    ProjectionConfig ca;
    ProjectionConfig cb;
    ProjectTriangle(axis, ta.p, &ca);
    ProjectTriangle(axis, tb.p, &cb);
    const float speedA[3] = {Dot(ta.u[0], axis), Dot(ta.u[1], axis), Dot(ta.u[2], axis)};
    const float speedB[3] = {Dot(tb.u[0], axis), Dot(tb.u[1], axis), Dot(tb.u[2], axis)};
    if (!UpdateFirstContact(ca, cb, speedA, speedB, &savedA, &savedB, &side, &first, &last))
      return;
  }

  // first >= 0 also means an axis was recorded.
  const float t = first;
  if (!(t >= 0.0f) || !(t <= pair.timeOfImpact)) return;
  for (int i = 0; i < 3; ++i) {
    ta.p[i] += t * ta.u[i];
    tb.p[i] += t * tb.u[i];
  }
  ProjectTriangle(savedA.axis, ta.p, &savedA);
  ProjectTriangle(savedB.axis, tb.p, &savedB);
  // The list and the time change only when this pair adds contacts, so a
  // leaf pair that touches without a contact never discards another's.
  const size_t before = pair.contacts.size();
  ContactSetFromConfigs(ta.p, ta.n, savedA, tb.p, tb.n, savedB, side, pair.contacts);
  if (pair.contacts.size() == before || !(t < pair.timeOfImpact)) return;
  pair.contacts.erase(pair.contacts.begin(),
                      pair.contacts.begin() + static_cast<std::ptrdiff_t>(before));
  pair.timeOfImpact = t;
}

bool SegmentCrossesTriangle(const GVector* triangle, const GVector& q, const GVector& r,
                            const GVector& n, float c, GVector* point) {
  const GVector d = r - q;
  const float at = (c - Dot(n, q)) / Dot(n, d);
  if (!(at >= 0.0f && at <= 1.0f)) return false;
  const GVector x = q + at * d;
  for (int i = 0; i < 3; ++i) {
    const GVector& a = triangle[i];
    const GVector& b = triangle[(i + 1) % 3];
    const GVector m = Cross(n, b - a);
    if (Dot(m, a) > Dot(m, x)) return false;
  }
  *point = x;
  return true;
}

void StaticTriangleContacts(const OBBFace* faceA, const OBBFace* faceB, CollisionPair& pair) {
  // A pass needs both triangles: the edges of one against the plane of the other.
  if (faceA == nullptr || faceB == nullptr) return;
  GVector pa[3];
  GVector pb[3];
  PlaceVertices(*faceA, pair.poseA, pa);
  PlaceVertices(*faceB, pair.poseB, pb);
  if (VerticesDistinct(*faceB)) {
    const GVector nB = RotateToWorld(pair.poseB.rotation, faceB->normal);
    if (EdgesAgainstFace(*faceA, pa, pb, nB, true, pair.contacts)) return;
  }
  if (VerticesDistinct(*faceA)) {
    const GVector nA = RotateToWorld(pair.poseA.rotation, faceA->normal);
    EdgesAgainstFace(*faceB, pb, pa, nA, false, pair.contacts);
  }
}

bool SphereTriangleContact(const OBBFace* face, const Sphere& sphere, CollisionPair& pair) {
  if (face == nullptr) return false;
  GVector triangle[3];
  PlaceVertices(*face, pair.poseA, triangle);
  GVector closest;
  const float distanceSq = PointTriangleDistanceSq(sphere.centre, triangle, &closest);
  if (!(sphere.radius * sphere.radius > distanceSq)) return false;
  Push(pair.contacts, closest, -RotateToWorld(pair.poseA.rotation, face->normal));
  return true;
}
