// Distances, closest points, the prism test and contact construction.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "quorvath2/oe/collisiongeom.h"

namespace {

// kUp is the normal for which kTri winds counter-clockwise. kDown reverses it and is the normal
// expected when a call negates its contacts.
const GVector kUp = {0.0f, 0.0f, 1.0f};
const GVector kDown = {0.0f, 0.0f, -1.0f};
// Unit right triangle in the z = 0 plane, counter-clockwise seen from +z.
const GVector kTri[3] = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};

void ExpectNear(const GVector& actual, const GVector& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Contacts must match in number and in order. Points are compared within 1e-5 and normals with
// zero tolerance, since the expected normals are the very vectors passed in, or their negations.
void ExpectContacts(const ContactList& list, const std::vector<Contact>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(list[i].point, expected[i].point);
    ExpectNear(list[i].normal, expected[i].normal, 0.0f);
  }
}

// Gives the point with weight s along edge T0→T1 and t along T0→T2, the parameters the triangle
// routines return. For example, s = t = 0.25 on kTri gives (0.25, 0.25, 0).
GVector TrianglePoint(const GVector* tri, float s, float t) {
  return tri[0] + (tri[1] - tri[0]) * s + (tri[2] - tri[0]) * t;
}

// ---------------------------------------------------------------------------
// Segments

TEST(SegmentSegmentClosest, VerdictAndParameters) {
  const GVector p = {0, 0, 0}, q = {2, 0, 0};
  struct Case {
    const char* name;
    GVector p, q, e, f;
    // result is 1 when both parameters lie in [0, 1], 0 when either falls outside or a segment is
    // degenerate, and −1 for parallel lines. written says whether s and t get stored.
    int result;
    bool written;
    float s, t;
  } cases[] = {
      {"crossing", p, q, {1, -1, 0}, {1, 1, 0}, 1, true, 0.5f, 0.5f},
      {"skew lines far apart still count", p, q, {1, -1, 9}, {1, 1, 9}, 1, true, 0.5f, 0.5f},
      {"first parameter beyond", p, q, {3, -1, 0}, {3, 1, 0}, 0, true, 1.5f, 0.5f},
      {"second parameter before", p, q, {1, 1, 0}, {1, 3, 0}, 0, true, 0.5f, -0.5f},
      {"parallel", p, q, {0, 1, 0}, {2, 1, 0}, -1, false, 0, 0},
      {"second segment degenerate", p, q, {1, 1, 0}, {1.0000005f, 1, 0}, 0, false, 0, 0},
      {"first segment degenerate", p, {5e-7f, -5e-7f, 0}, {1, -1, 0}, {1, 1, 0}, 0, false, 0, 0},
  };
  // In "first parameter beyond", the second segment stands at x = 3 on a P–Q segment 2 long, so s
  // = 1.5 and the result is 0, yet t = 0.5 is still written. The skew case shows that the 9-unit
  // gap between the lines does not affect the result.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sentinel 7 shows whether the call wrote s and t: the parallel and degenerate cases leave
    // them untouched.
    float s = 7.0f, t = 7.0f;
    EXPECT_EQ(SegmentSegmentClosest(c.p, c.q, c.e, c.f, &s, &t), c.result);
    EXPECT_FLOAT_EQ(s, c.written ? c.s : 7.0f);
    EXPECT_FLOAT_EQ(t, c.written ? c.t : 7.0f);
  }
}

TEST(SegmentSegmentDistanceSq, ClampsEachParameterOnItsOwn) {
  struct Case {
    const char* name;
    GVector p, q, e, f;
    float sIn, tIn;
    // In "no re-projection", the clamped s = 1 gives (1, 0, 0) and t = 0.5 gives (2, 0, 0), 1
    // apart, though the second segment passes within sqrt(0.5) of (1, 0, 0). In the degenerate
    // case, inputs 5 and −2 come back as 1 and 0, and the distance from the origin to (1, 1, 0) is
    // 2. Parallel returns 1e30 and leaves both values as given.
    float distanceSq, s, t;
  } cases[] = {
      {"skew", {0, 0, 0}, {2, 0, 0}, {1, -1, 3}, {1, 1, 3}, 0, 0, 9.0f, 0.5f, 0.5f},
      // The lines meet at s = 2, t = 0.5; s alone is clamped, so Q is
      // measured to the line's crossing point, not to its nearest point.
      {"no re-projection", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {1, 1, 0}, 0, 0, 1.0f, 1.0f, 0.5f},
      {"degenerate uses the caller's clamped values", {0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 2, 0},
       5.0f, -2.0f, 2.0f, 1.0f, 0.0f},
      {"parallel", {0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}, 7.0f, 7.0f, 1e30f, 7.0f, 7.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // s and t are inputs as well as outputs, so each case seeds them.
    float s = c.sIn, t = c.tIn;
    EXPECT_FLOAT_EQ(SegmentSegmentDistanceSq(c.p, c.q, c.e, c.f, &s, &t), c.distanceSq);
    EXPECT_FLOAT_EQ(s, c.s);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(PointSegmentDistanceSq, ClampedParameterAndDistance) {
  const GVector start = {0, 0, 0}, end = {2, 0, 0};
  struct Case {
    GVector point, start, end;
    float distanceSq, t;
  } cases[] = {
      {{-1, 1, 0}, start, end, 2.0f, 0.0f},
      {{3, 1, 0}, start, end, 2.0f, 1.0f},
      {{0.5f, 1, 0}, start, end, 1.0f, 0.25f},
      {{1, 1, 1}, start, start, 3.0f, 0.0f},
  };
  // (0.5, 1, 0) projects to x = 0.5 on a segment 2 long, so t = 0.25 and the squared distance is
  // 1. With start equal to end, t stays 0 and the distance is to start: 1 + 1 + 1 = 3.
  for (const Case& c : cases) {
    float t = -9.0f;
    EXPECT_FLOAT_EQ(PointSegmentDistanceSq(c.point, c.start, c.end, &t), c.distanceSq);
    EXPECT_FLOAT_EQ(t, c.t);
    // The overload without t must give the same distance.
    EXPECT_FLOAT_EQ(PointSegmentDistanceSq(c.point, c.start, c.end), c.distanceSq);
  }
}

TEST(PointNearSegment, RadiusMustExceedTheDistance) {
  // The point is exactly 1 from the segment, so radius 1 fails because the test is strict. Past
  // the end, (3, 0, 0) is measured to the end point, 1 away.
  const GVector start = {0, 0, 0}, end = {2, 0, 0}, point = {1, 1, 0};
  EXPECT_FALSE(PointNearSegment(start, end, point, 1.0f));
  EXPECT_TRUE(PointNearSegment(start, end, point, 1.0001f));
  EXPECT_TRUE(PointNearSegment(start, end, {3, 0, 0}, 1.0001f));  // beyond the end
  EXPECT_FALSE(PointNearSegment(start, end, {3, 0, 0}, 0.9999f));
}

// ---------------------------------------------------------------------------
// Prism test

TEST(PointInTrianglePrism, InsideOnBoundaryAndOutside) {
  struct Case {
    GVector point;
    bool inside;
  } cases[] = {
      {{0.25f, 0.25f, 0}, true},   {{0.25f, 0.25f, 50}, true},   {{0.25f, 0.25f, -50}, true},
      {{0.5f, 0, 0}, true},        {{0, 0.5f, 0}, true},         {{0.5f, 0.5f, 0}, true},
      {{0, 0, 0}, true},           {{0.5f, -0.01f, 0}, false},   {{-0.01f, 0.5f, 0}, false},
      {{0.6f, 0.6f, 0}, false},    {{2, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    // The prism extends both ways along the normal, so the height z never matters, and edge and
    // corner points count as inside.
    EXPECT_EQ(PointInTrianglePrism(c.point, kTri, kUp), c.inside);
    // Scaling the normal by 7 must not change any verdict.
    EXPECT_EQ(PointInTrianglePrism(c.point, kTri, kUp * 7.0f), c.inside);
  }
  // The opposite normal takes the other winding as inside.
  EXPECT_FALSE(PointInTrianglePrism({0.25f, 0.25f, 0}, kTri, kDown));
}

TEST(PointInTrianglePrism, DegenerateTriangleAcceptsEverything) {
  const GVector line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // Both calls pass a zero normal, once with a collinear triangle and once with kTri itself; every
  // point is then inside.
  EXPECT_TRUE(PointInTrianglePrism({5, 5, 5}, line, {0, 0, 0}));
  EXPECT_TRUE(PointInTrianglePrism({-5, 3, 1}, kTri, {0, 0, 0}));
}

// ---------------------------------------------------------------------------
// Point against triangle

TEST(PointTriangleDistanceSq, EveryRegion) {
  struct Case {
    const char* region;
    GVector point;
    float distanceSq, s, t;
  } cases[] = {
      {"0 inside", {0.25f, 0.25f, 2}, 4.0f, 0.25f, 0.25f},
      {"1 hypotenuse", {1, 1, 0}, 0.5f, 0.5f, 0.5f},
      {"2 corner T2", {-1, 2, 0}, 2.0f, 0.0f, 1.0f},
      {"3 edge T0-T2", {-1, 0.5f, 1}, 2.0f, 0.0f, 0.5f},
      {"4 corner T0", {-1, -1, 0}, 2.0f, 0.0f, 0.0f},
      {"5 edge T0-T1", {0.5f, -1, 0}, 1.0f, 0.5f, 0.0f},
      {"6 corner T1", {2, -1, 0}, 2.0f, 1.0f, 0.0f},
  };
  // Each region is named by the feature of kTri nearest to it. From (1, 1, 0) the nearest point is
  // (0.5, 0.5, 0), at squared distance 0.25 + 0.25 = 0.5 with s = t = 0.5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.region);
    GVector closest;
    float s = -1, t = -1;
    EXPECT_NEAR(PointTriangleDistanceSq(c.point, kTri, &closest, &s, &t), c.distanceSq, 1e-5f);
    EXPECT_NEAR(s, c.s, 1e-6f);
    EXPECT_NEAR(t, c.t, 1e-6f);
    // The closest point must be the one named by the returned s and t.
    ExpectNear(closest, TrianglePoint(kTri, c.s, c.t));
    // The overload without outputs must give the same distance.
    EXPECT_NEAR(PointTriangleDistanceSq(c.point, kTri), c.distanceSq, 1e-5f);
  }
}

// Independent answer: the foot of the perpendicular when it lies inside,
// else the nearest edge.
float ReferencePointTriangle(const GVector& point, const GVector* tri) {
  // A zero normal here would make the prism test accept every point and return a height of 0, so
  // callers must pass triangles with area.
  GVector n = NormalizeOrZero(Cross(tri[1] - tri[0], tri[2] - tri[0]));
  float height = Dot(point - tri[0], n);
  // Inside the prism the nearest point is the foot of the perpendicular, height squared away.
  if (PointInTrianglePrism(point, tri, n)) return height * height;
  // Otherwise the nearest point lies on one of the three edges.
  float best = PointSegmentDistanceSq(point, tri[0], tri[1]);
  best = std::fmin(best, PointSegmentDistanceSq(point, tri[1], tri[2]));
  return std::fmin(best, PointSegmentDistanceSq(point, tri[2], tri[0]));
}

TEST(PointTriangleDistanceSq, AgreesWithTheReferenceOnRandomInput) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> coord(-3.0f, 3.0f);
  auto random = [&] { return GVector{coord(rng), coord(rng), coord(rng)}; };
  for (int i = 0; i < 2000; ++i) {
    GVector tri[3] = {random(), random(), random()};
    // Skips near-degenerate triangles, whose doubled area squared is below 1e-2, where the
    // reference's normal would be unreliable.
    if (LengthSquared(Cross(tri[1] - tri[0], tri[2] - tri[0])) < 1e-2f) continue;
    GVector point = random();
    GVector closest;
    float s, t;
    float d = PointTriangleDistanceSq(point, tri, &closest, &s, &t);
    float reference = ReferencePointTriangle(point, tri);
    // The tolerance grows with the distance, as float error does.
    ASSERT_NEAR(d, reference, 1e-3f * (1.0f + reference)) << "case " << i;
    ASSERT_NEAR(LengthSquared(point - closest), d, 1e-3f * (1.0f + d)) << "case " << i;
    // s and t must stay within the triangle, allowing 1e-5 for rounding.
    ASSERT_GE(s, -1e-5f);
    ASSERT_GE(t, -1e-5f);
    ASSERT_LE(s + t, 1.0f + 1e-5f);
  }
}

TEST(PointTriangleDistanceSq, TriangleWithoutAreaMeasuresToItsEdges) {
  // A line shape's leaf: all three corners on one line.
  const GVector line[3] = {{0, 0, 0}, {0, 0, -2}, {0, 0, -2}};
  GVector closest;
  float s = -1, t = -1;
  // (1, 0, −1) is 1 from the line's point (0, 0, −1), which lies within the segment from z = 0 to
  // z = −2.
  EXPECT_FLOAT_EQ(PointTriangleDistanceSq({1, 0, -1}, line, &closest, &s, &t), 1.0f);
  ExpectNear(closest, {0, 0, -1});
  const GVector point[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  // All corners coincide, so the distance is to that one point: 2 squared.
  EXPECT_FLOAT_EQ(PointTriangleDistanceSq({1, 1, 3}, point, &closest), 4.0f);
  ExpectNear(closest, {1, 1, 1});
}

// ---------------------------------------------------------------------------
// Segment and triangle against triangle

TEST(SegmentTriangleDistanceSq, CrossingParallelAndBeside) {
  struct Case {
    const char* name;
    GVector p, q;
    // r is the parameter on P–Q; s and t are on the triangle.
    float distanceSq, r, s, t;
  } cases[] = {
      {"crossing", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 0.0f, 0.5f, 0.25f, 0.25f},
      {"pointing away", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 3}, 1.0f, 0.0f, 0.25f, 0.25f},
      {"parallel above", {0, 0, 2}, {1, 0, 2}, 4.0f, 0.0f, 0.0f, 0.0f},
      {"beside in the plane", {2, 0, 0}, {2, 1, 0}, 1.0f, 0.0f, 1.0f, 0.0f},
      {"through an edge's line outside", {2, -1, 1}, {2, -1, -1}, 2.0f, 0.5f, 1.0f, 0.0f},
      {"zero length", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 1}, 1.0f, 0.0f, 0.25f, 0.25f},
  };
  // In "crossing", the segment meets z = 0 halfway, at r = 0.5, s = t = 0.25. In "parallel above",
  // every point is 2 above edge T0–T1, and the case expects r = 0 at T0. In "through an edge's
  // line outside", the segment meets z = 0 at (2, −1, 0) with r = 0.5, and its nearest triangle
  // point is T1, 1 + 1 = 2 away.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float r = -1, s = -1, t = -1;
    EXPECT_NEAR(SegmentTriangleDistanceSq(c.p, c.q, kTri, &r, &s, &t), c.distanceSq, 1e-5f);
    EXPECT_NEAR(r, c.r, 1e-5f);
    EXPECT_NEAR(s, c.s, 1e-5f);
    EXPECT_NEAR(t, c.t, 1e-5f);
  }
}

TEST(SegmentTriangleDistanceSq, TriangleWithoutAreaIsMeasuredByItsEdges) {
  const GVector line[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  // The segment at x = 0.5, y = 1 crosses z = 0 one unit from the x axis holding all three
  // corners, so the squared distance is 1.
  float d = SegmentTriangleDistanceSq({0.5f, 1, -1}, {0.5f, 1, 1}, line);
  EXPECT_FLOAT_EQ(d, 1.0f);
}

// The returned parameters name the two points whose distance is returned,
// they lie in their domains, and no answer is worse than an end point's.
TEST(SegmentTriangleDistanceSq, ParametersReproduceTheDistance) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> coord(-2.0f, 2.0f);
  auto random = [&] { return GVector{coord(rng), coord(rng), coord(rng)}; };
  int crossings = 0;
  for (int i = 0; i < 2000; ++i) {
    // These random triangles are not screened for area, so near-degenerate ones are covered too.
    GVector tri[3] = {random(), random(), random()};
    GVector p = random(), q = random();
    float r, s, t;
    float d = SegmentTriangleDistanceSq(p, q, tri, &r, &s, &t);
    GVector onSegment = p + (q - p) * r;
    GVector onTriangle = TrianglePoint(tri, s, t);
    ASSERT_NEAR(LengthSquared(onSegment - onTriangle), d, 1e-3f * (1.0f + d)) << "case " << i;
    ASSERT_TRUE(r >= 0.0f && r <= 1.0f && s >= -1e-5f && t >= -1e-5f && s + t <= 1.0f + 1e-5f);
    // The end points are candidates themselves, so the answer may never exceed the nearer end's
    // distance beyond rounding.
    float ends = std::fmin(PointTriangleDistanceSq(p, tri), PointTriangleDistanceSq(q, tri));
    ASSERT_LE(d, ends * (1.0f + 1e-5f) + 1e-6f) << "case " << i;
    // Counting exact zeros proves that crossing segments occur and are reported as distance 0.
    if (d == 0.0f) ++crossings;
  }
  EXPECT_GT(crossings, 0);
}

TEST(TriangleTriangleDistanceSq, SeparatedCrossingAndParameters) {
  // A copy of kTri lifted to z = 2: the squared distance is 4, and the returned parameters must
  // reproduce it.
  const GVector above[3] = {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}};
  float sA, tA, sB, tB;
  EXPECT_FLOAT_EQ(TriangleTriangleDistanceSq(kTri, above, &sA, &tA, &sB, &tB), 4.0f);
  EXPECT_FLOAT_EQ(LengthSquared(TrianglePoint(kTri, sA, tA) - TrianglePoint(above, sB, tB)), 4.0f);

  // The edge from (0.25, 0.25, −1) to (0.25, 0.25, 1) pierces kTri at (0.25, 0.25, 0). The
  // distance is exactly 0 in both argument orders, and both parameter pairs must name that point.
  const GVector piercing[3] = {{0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, {3, 3, 0}};
  EXPECT_EQ(TriangleTriangleDistanceSq(kTri, piercing, &sA, &tA, &sB, &tB), 0.0f);
  ExpectNear(TrianglePoint(kTri, sA, tA), TrianglePoint(piercing, sB, tB));
  EXPECT_EQ(TriangleTriangleDistanceSq(piercing, kTri), 0.0f);

  // Side by side in one plane, hypotenuses 1.5 / sqrt(2) apart.
  const GVector beside[3] = {{3, 3, 0}, {0.5f, 2, 0}, {2, 0.5f, 0}};
  // beside's edge from (0.5, 2) to (2, 0.5) lies on x + y = 2.5, parallel to kTri's hypotenuse on
  // x + y = 1: ((2.5 − 1) / sqrt(2)) squared is 2.25 / 2 = 1.125.
  float d = TriangleTriangleDistanceSq(kTri, beside, &sA, &tA, &sB, &tB);
  EXPECT_NEAR(d, 1.125f, 1e-5f);
  EXPECT_NEAR(LengthSquared(TrianglePoint(kTri, sA, tA) - TrianglePoint(beside, sB, tB)), d, 1e-5f);
  EXPECT_NEAR(TriangleTriangleDistanceSq(beside, kTri), d, 1e-5f);
}

// ---------------------------------------------------------------------------
// Contact routines

TEST(EdgeFaceContacts, EndPointsThenEdgeCrossings) {
  struct Case {
    const char* name;
    GVector p, q;
    // Expected points, in order: end points inside kTri's prism first, then crossings with the
    // triangle's edges.
    std::vector<GVector> points;
  } cases[] = {
      {"both ends inside", {0.1f, 0.1f, 0}, {0.3f, 0.3f, 0}, {{0.1f, 0.1f, 0}, {0.3f, 0.3f, 0}}},
      {"one end inside", {0.2f, 0.2f, 0}, {0.2f, -1, 0}, {{0.2f, 0.2f, 0}, {0.2f, 0, 0}}},
      {"passing through", {-1, 0.25f, 0}, {2, 0.25f, 0}, {{0.75f, 0.25f, 0}, {0, 0.25f, 0}}},
      // Through corner T0: edges 0 and 1 make two, so edge 2 is not tried.
      {"through a corner", {-1, -1, 0}, {1, 1, 0}, {{0, 0, 0}, {0.5f, 0.5f, 0}}},
      {"missing", {2, 2, 0}, {3, 2, 0}, {}},
  };
  // In "one end inside", (0.2, 0.2, 0) is inside and the segment leaves through edge T0–T1 (y = 0)
  // at (0.2, 0, 0). In "passing through", the hypotenuse crossing (0.75, 0.25, 0) comes before
  // edge T2–T0's crossing at x = 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // negate flips every contact normal from kUp to kDown.
    for (bool negate : {false, true}) {
      ContactList list = {{{9, 9, 9}, {1, 0, 0}}};  // appended to, never removed
      EdgeFaceContacts(c.p, c.q, kTri, kUp, list, negate);
      std::vector<Contact> expected = {{{9, 9, 9}, {1, 0, 0}}};
      // The expected list keeps the sentinel entry first.
      for (const GVector& point : c.points) expected.push_back({point, negate ? kDown : kUp});
      ExpectContacts(list, expected);
    }
  }
}

TEST(EdgePiercesFace, CrossingPointInsideTheFace) {
  struct Case {
    const char* name;
    GVector p, q;
    bool contact;
    GVector point;
  } cases[] = {
      {"piercing", {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, true, {0.25f, 0.25f, 0}},
      {"slanted", {0, 0, 1}, {0.5f, 0.5f, -1}, true, {0.25f, 0.25f, 0}},
      {"stopping short", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0.5f}, false, {}},
      {"outside the face", {2, 2, 1}, {2, 2, -1}, false, {}},
      {"touching with its end", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, true, {0.25f, 0.25f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContactList list;
    // The negating flag is set, so each contact carries kDown. The slanted segment from (0, 0, 1)
    // to (0.5, 0.5, −1) reaches z = 0 halfway, at (0.25, 0.25, 0). An end lying exactly in the
    // plane counts as piercing.
    EdgePiercesFace(c.p, c.q, kTri, kUp, list, true, 0.0f);
    if (c.contact) ExpectContacts(list, {{c.point, kDown}});
    else EXPECT_TRUE(list.empty());
  }
}

TEST(EdgePiercesFace, SegmentAlongThePlaneIsAnEdgeAgainstTheFace) {
  // Rises 5e-8 over its length: within the parallel limit.
  const GVector p = {-1, 0.25f, 0}, q = {2, 0.25f, 5e-8f};
  // The same segment goes through both routines; the almost flat one must be handled as an edge
  // against the face, giving the same two contacts.
  ContactList pierce, edgeFace;
  EdgePiercesFace(p, q, kTri, kUp, pierce, false, 0.0f);
  EdgeFaceContacts(p, q, kTri, kUp, edgeFace, false);
  ASSERT_EQ(pierce.size(), 2u);
  ExpectContacts(pierce, edgeFace);
  // Rising 1e-5 it crosses the plane at its start, outside the face.
  ContactList steeper;
  EdgePiercesFace(p, {2, 0.25f, 1e-5f}, kTri, kUp, steeper, false, 0.0f);
  EXPECT_TRUE(steeper.empty());
}

TEST(FaceFaceContacts, TriangleInsideTheOtherPrismGivesItsCorners) {
  const GVector big[3] = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
  const GVector small[3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};  // facing down
  ContactList list;
  // small comes first; its corners lie inside big's prism and carry small's normal, kDown.
  FaceFaceContacts(small, kDown, big, kUp, list);
  ExpectContacts(list, {{small[0], kDown}, {small[1], kDown}, {small[2], kDown}});

  // The other way round: B's corners inside A's prism, normal nA.
  list.clear();
  FaceFaceContacts(big, kUp, small, kDown, list);
  ExpectContacts(list, {{small[0], kUp}, {small[1], kUp}, {small[2], kUp}});
}

TEST(FaceFaceContacts, SixPointedStarGivesEveryEdgeCrossing) {
  // Two equilateral triangles of circumradius 1, centred on the z axis, point +y and −y, the
  // second half a unit higher. Their outlines form a star whose inner hexagon has corners at
  // squared radius 1/3.
  const float h = std::sqrt(3.0f) / 2.0f;
  const GVector up[3] = {{0, 1, 0}, {-h, -0.5f, 0}, {h, -0.5f, 0}};
  const GVector down[3] = {{0, -1, 0.5f}, {h, 0.5f, 0.5f}, {-h, 0.5f, 0.5f}};
  ContactList list;
  FaceFaceContacts(up, kUp, down, kDown, list);
  // Two crossings on each edge of A, so pairs of unlike indices count too;
  // every one lies on the inner hexagon and on A's plane.
  ASSERT_EQ(list.size(), 6u);
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(list[i].point.x * list[i].point.x + list[i].point.y * list[i].point.y, 1.0f / 3.0f,
                1e-5f);
    // Contacts lie in A's plane z = 0, though B sits at z = 0.5.
    EXPECT_EQ(list[i].point.z, 0.0f);
    ExpectNear(list[i].normal, kUp, 0.0f);
    // The hexagon's corners are 1/sqrt(3) ≈ 0.577 apart, 0.333 squared, so the 0.1 bound rules out
    // duplicates.
    for (size_t j = 0; j < i; ++j) EXPECT_GT(LengthSquared(list[i].point - list[j].point), 0.1f);
  }
}

TEST(CrossingTrianglesContacts, NearlyParallelFacesAreFaces) {
  const GVector big[3] = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
  const GVector small[3] = {{0, 0, 1}, {0, 1, 1}, {1, 0, 1}};
  // tilted is a unit vector whose dot with kUp is −0.9999995. The assertion confirms it is within
  // 1e-6 of opposite, and there the crossing routine must give FaceFaceContacts' answer.
  const float c = 0.9999995f;
  const GVector tilted = {-std::sqrt(1.0f - c * c), 0, -c};
  ASSERT_LT(Dot(tilted, kUp), -0.999999f);
  ContactList crossing, faces;
  CrossingTrianglesContacts(small, tilted, big, kUp, crossing);
  FaceFaceContacts(small, tilted, big, kUp, faces);
  ASSERT_EQ(crossing.size(), 3u);
  ExpectContacts(crossing, faces);
}

TEST(CrossingTrianglesContacts, PiercingEdgesOfBothTriangles) {
  // A lies in z = 0; B stands in x = 0.25 with its corner (0.25, 0.5, 0)
  // exactly in A's plane.
  const GVector a[3] = {{-1, -1, 0}, {2, -1, 0}, {-1, 2, 0}};
  // A's edge 0 runs along y = −1 and meets x = 0.25 at (0.25, −1, 0), inside B's outline. B's
  // corner (0.25, 0.5, 0) lies inside A, since 0.25 + 0.5 < 1, where 1 is the x + y of A's
  // hypotenuse.
  const GVector b[3] = {{0.25f, -2, -1}, {0.25f, -2, 1}, {0.25f, 0.5f, 0}};
  // With nB = (−1, 0, 0), the piercing contact's normal −nB is (1, 0, 0).
  const GVector nB = {-1, 0, 0};
  ContactList list;
  CrossingTrianglesContacts(a, kUp, b, nB, list);
  // A's edge 0 pierces B (normal -nB); B's edge 2 starts in A's plane.
  ExpectContacts(list, {{{0.25f, -1, 0}, {1, 0, 0}}, {{0.25f, 0.5f, 0}, kUp}});
}

}  // namespace
